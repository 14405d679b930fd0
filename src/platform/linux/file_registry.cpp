/*
 * Keeps the two registry roots as .reg text files, one Store each, and makes every public
 * operation take the mutex and go through current(). current() resolves the file's symbolic links,
 * reads the whole file and parses it again only when the bytes or the resolved place differ from
 * what the store last read or wrote. Reads answer from the store's document; writes go through
 * modify(), which edits a copy and adopts it only after save() has replaced the file atomically at
 * the resolved place. A file that is refused, unreadable or does not parse leaves the root with an
 * empty document and a problem recorded once in problems_; a damaged one is first renamed aside
 * under a free name. takeProblems() hands out only the entries added since its last call.
 */
#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/environment.h"

namespace norvak::platform {

namespace {

namespace fs = std::filesystem;

std::string errnoText(int error) {
    return std::strerror(error);
}

// HOME wins when set and non-empty; otherwise the passwd entry of the real user id is read into a
// 16384-byte buffer for its strings (a larger entry makes getpwuid_r fail), and "/" is used when
// neither gives a directory.
fs::path homeDirectory() {
    if (std::string home = environmentValue("HOME"); !home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

// Closes the descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor out and leaves -1, so the destructor no longer closes it.
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Appends to content instead of replacing it and restarts a read cut short by a signal; true only
// at end of file, false on any other read error with errno still that of read().
bool readAll(int fd, std::string& content) {
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content.append(buffer, static_cast<std::size_t>(n));
    }
}

// A bare name such as "user.reg" has an empty parent; "." keeps directory calls (create, sync)
// working on the current directory.
fs::path directoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Renames without replacing an existing target; false with errno set otherwise.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    // With RENAME_NOREPLACE an existing target makes the call fail with EEXIST, which
    // keepDamagedAside relies on to move to the next name.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // Only EINVAL and ENOSYS mean the flag is unsupported; any other failure, EEXIST included,
    // goes back to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Links followed from the store file to the file that holds its content.
constexpr int kMaxLinkHops = 40;
// Names for damaged files kept aside: "<file>.damaged", "<file>.damaged.1", ...
constexpr int kAsideNames = 1000;

// The store file's content (nullopt when there is none yet), or that it cannot be read and
// the errno of why (0: it is not a regular file).
struct FileRead {
    std::optional<std::string> content;
    // Not failed and no content means the file does not exist; failed with error 0 means it exists
    // but is not a regular file.
    bool failed = false;
    int error = 0;
};

// A missing file or a missing directory on its path gives an empty FileRead, so the root starts
// empty and the first write creates the file. The type is checked with fstat on the opened
// descriptor, so it is the same file that is then read.
FileRead readStoreFile(const fs::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    struct stat info {};
    // Reached both by an open that failed for another reason (EACCES, say) and by a failed fstat;
    // errno is that of whichever failed.
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) return {{}, true, errno};
    if (!S_ISREG(info.st_mode)) return {{}, true, 0};
    std::string content;
    if (!readAll(fd.get(), content)) return {{}, true, errno};
    return {std::move(content), false, 0};
}

// Where a store file's content lives: the file itself, or the end of the symbolic links
// it is, so that a link (to a folder of dotfiles, say) is written through and stays one.
// Only links of this process's user or of root are followed: a process of another user
// (root) never writes where a user's link points. A missing end is where a write creates
// the file.
struct StoreTarget {
    fs::path path;
    std::optional<RegistryProblem::Kind> refused;  // ForeignLink or Unreadable
    int error = 0;
};

// Each hop lstats the current path without following it: a missing path or anything but a link
// ends the walk and becomes the target, and a link's owner is checked before the link is read.
StoreTarget resolveStoreFile(const fs::path& file) {
    fs::path current = file;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) return {current, std::nullopt, 0};
            return {current, RegistryProblem::Kind::Unreadable, errno};
        }
        if (!S_ISLNK(info.st_mode)) return {current, std::nullopt, 0};
        // Only the link's own owner is checked here, not the owner of the file it leads to.
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return {current, RegistryProblem::Kind::ForeignLink, 0};
        std::error_code error;
        const fs::path next = fs::read_symlink(current, error);
        if (error) return {current, RegistryProblem::Kind::Unreadable, error.value()};
        // A relative link target counts from the link's own directory:
        // /home/u/.config/norvak/user.reg pointing to ../../dots/user.reg continues at
        // /home/u/.config/norvak/../../dots/user.reg.
        current = next.is_absolute() ? next : directoryOf(current) / next;
    }
    // After 40 links without reaching a non-link, the original file is refused as Unreadable with
    // ELOOP.
    return {file, RegistryProblem::Kind::Unreadable, ELOOP};
}

// The aside copy that gives way when every name is taken: the one with the oldest content
// (modification time), the first name among equals; nullopt when none is a regular file.
std::optional<fs::path> oldestAside(const std::vector<fs::path>& names) {
    // Paths that cannot be lstat-ed or are not regular files are skipped; the strict comparison of
    // seconds, then nanoseconds, keeps the earliest name among equal times.
    std::optional<fs::path> oldest;
    timespec oldestTime{};
    for (const fs::path& name : names) {
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const timespec& time = info.st_mtim;
        if (!oldest || time.tv_sec < oldestTime.tv_sec ||
            (time.tv_sec == oldestTime.tv_sec && time.tv_nsec < oldestTime.tv_nsec)) {
            oldest = name;
            oldestTime = time;
        }
    }
    return oldest;
}

// A file the store cannot use (not KeptAside).
RegistryProblem refusal(RegistryProblem::Kind kind, const fs::path& file, int error) {
    // Only kind, the given path and the errno are set; line, reason and aside keep their defaults.
    RegistryProblem problem;
    problem.kind = kind;
    problem.file = file.string();
    problem.error = error;
    return problem;
}

// For the exceptions of refused writes, which the callers swallow: never shown.
std::string describe(const RegistryProblem& problem) {
    // An error of 0 is what readStoreFile reports for a file that is not regular, hence that
    // wording; the return after the switch covers a kind outside the enum.
    const std::string file = "registry file " + problem.file;
    const std::string why = problem.error ? errnoText(problem.error) : "not a regular file";
    switch (problem.kind) {
        case RegistryProblem::Kind::KeptAside:
            return file + " was damaged and kept as " + problem.aside;
        case RegistryProblem::Kind::NotKeptAside:
            return file + " is damaged (line " + std::to_string(problem.line) + ": " +
                   problem.reason + ") and could not be kept aside (" + why + ")";
        case RegistryProblem::Kind::Unreadable:
            return file + " cannot be read (" + why + ")";
        case RegistryProblem::Kind::ForeignLink:
            return file + " is a symbolic link of another user";
    }
    return file;
}

}  // namespace

// Index 0 holds the user root and index 1 the machine root; current() maps every root that is not
// CurrentUser to index 1.
FileRegistry::FileRegistry(fs::path userFile, fs::path machineFile) {
    stores_[0].file = std::move(userFile);
    stores_[0].root = RegistryRoot::CurrentUser;
    stores_[1].file = std::move(machineFile);
    stores_[1].root = RegistryRoot::LocalMachine;
}

// An XDG_CONFIG_HOME that is empty or relative is ignored, and the home directory is used instead.
FileRegistry::Paths FileRegistry::pathsFromEnvironment() {
    Paths paths;
    if (std::string user = environmentValue("NORVAK_REGISTRY_USER"); !user.empty()) {
        paths.user = user;
    } else if (fs::path config = environmentValue("XDG_CONFIG_HOME"); config.is_absolute()) {
        paths.user = config / "norvak" / "user.reg";
    } else {
        paths.user = homeDirectory() / ".config" / "norvak" / "user.reg";
    }
    std::string machine = environmentValue("NORVAK_REGISTRY_MACHINE");
    paths.machine = machine.empty() ? fs::path("/var/lib/norvak/machine.reg") : fs::path(machine);
    return paths;
}

std::unique_ptr<FileRegistry> FileRegistry::fromEnvironment() {
    Paths paths = pathsFromEnvironment();
    return std::make_unique<FileRegistry>(std::move(paths.user), std::move(paths.machine));
}

// ---- Port operations ----

bool FileRegistry::openKey(RegistryRoot root, const std::string& keyPath, bool create) {
    // Finding the key never writes; creating it saves the file even though nothing else changes,
    // and a refused root or a failed save turns the thrown RegistryError into false.
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    if (current(root).document.hasKey(*path)) return true;
    if (!create) return false;
    try {
        modify(root, [&](RegDocument& document) {
            document.ensureKey(*path);
            return true;
        });
        return true;
    } catch (const RegistryError&) {
        return false;
    }
}

std::optional<std::string> FileRegistry::readText(RegistryRoot root, const std::string& keyPath,
                                                  const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return std::nullopt;
    // current() may re-read the file first; on a refused root the document is empty, so a value
    // that is on disk is not seen.
    return readTextValue(current(root).document, *path, name);
}

std::optional<std::uint32_t> FileRegistry::readFlag(RegistryRoot root, const std::string& keyPath,
                                                    const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return std::nullopt;
    return readFlagValue(current(root).document, *path, name);
}

bool FileRegistry::valueExists(RegistryRoot root, const std::string& keyPath,
                               const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    const RegKey* key = current(root).document.findKey(*path);
    return key && key->findValue(name);
}

void FileRegistry::writeText(RegistryRoot root, const std::string& keyPath, const std::string& name,
                             const std::string& value) {
    // Checked before the lock is taken; the non-empty reason from invalidText becomes the
    // exception's message.
    if (std::string why = invalidText(value); !why.empty()) throw RegistryError(why);
    writeValue(root, keyPath, RegValue::makeText(name, value));
}

void FileRegistry::writeFlag(RegistryRoot root, const std::string& keyPath, const std::string& name,
                             std::uint32_t value) {
    writeValue(root, keyPath, RegValue::makeFlag(name, value));
}

void FileRegistry::writeValue(RegistryRoot root, const std::string& keyPath, RegValue value) {
    if (std::string why = invalidValueName(value.name); !why.empty()) throw RegistryError(why);
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    // Unlike the readers, which answer empty, a bad key path throws here.
    if (!path) throw RegistryError("invalid key path \"" + keyPath + "\"");
    modify(root, [&](RegDocument& document) {
        RegKey& key = document.ensureKey(*path);
        // The old name is copied into the comparison so that a name findValue matches but spells
        // differently does not by itself count as a change; a value equal in everything else
        // returns false and nothing is saved.
        if (const RegValue* old = key.findValue(value.name)) {
            RegValue renamed = value;
            renamed.name = old->name;
            if (*old == renamed) return false;  // unchanged: spare the disk a write
        }
        key.setValue(value);
        return true;
    });
}

bool FileRegistry::deleteValue(RegistryRoot root, const std::string& keyPath,
                               const std::string& name) {
    std::lock_guard lock(mutex_);
    const std::optional<std::string> path = rootedKeyPath(root, keyPath);
    if (!path) return false;
    // A missing key or value returns false without a save; on a refused root, modify throws
    // RegistryError out of this call.
    return modify(root, [&](RegDocument& document) {
        RegKey* key = document.findKey(*path);
        return key && key->removeValue(name);
    });
}

std::vector<RegistryProblem> FileRegistry::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

std::vector<RegistryProblem> FileRegistry::takeProblems() {
    std::lock_guard lock(mutex_);
    // problems_ only grows, so problemsTaken_ never exceeds its size: with 3 entries and 2 taken,
    // this returns the third and sets the count to 3, while problems() still returns all three.
    std::vector<RegistryProblem> fresh(
        problems_.begin() + static_cast<std::ptrdiff_t>(problemsTaken_), problems_.end());
    problemsTaken_ = problems_.size();
    return fresh;
}

void FileRegistry::setBeforeReplaceHook(BeforeReplaceHook hook) {
    std::lock_guard lock(mutex_);
    beforeReplace_ = std::move(hook);
}

void FileRegistry::report(RegistryProblem problem) {
    // Callers already hold mutex_.
    problems_.push_back(std::move(problem));
}

// ---- Loading ----

FileRegistry::Store& FileRegistry::current(RegistryRoot root) {
    // Every call resolves the links and reads the whole file, even for a loaded store. The cached
    // document is kept only when the store is loaded and usable, the read succeeded, and both the
    // place and the bytes equal the last ones. Any other case rebuilds the store from scratch, so
    // a root whose file was refused becomes usable again once the file is put right.
    Store& store = stores_[root == RegistryRoot::CurrentUser ? 0 : 1];
    const StoreTarget target = resolveStoreFile(store.file);
    // Cleaned only on the first load and only when the file is not refused; both the resolved
    // place and, when links lead elsewhere, the link's own path are cleaned.
    if (!store.loaded && !target.refused) {
        // Temporary files of saves whose process was killed before the rename.
        removeStaleTemporaryFiles(target.path);
        if (target.path != store.file) removeStaleTemporaryFiles(store.file);
    }
    FileRead read;
    if (!target.refused) read = readStoreFile(target.path);
    if (store.loaded && !target.refused && !read.failed && !store.unavailable &&
        target.path == store.target && read.content == store.content) {
        return store;
    }
    // Kept so that a problem found again on every call (an unreadable file, say) is reported once;
    // report() runs only when the new problem differs from this one.
    const std::optional<RegistryProblem> previousProblem = std::move(store.unavailable);
    store.loaded = true;
    store.target = target.path;
    store.document = {};
    // Stored even when the content will not parse, so later calls can tell whether it changed.
    store.content = std::move(read.content);
    store.unavailable.reset();
    if (target.refused) {
        store.unavailable = refusal(*target.refused, store.file, target.error);
    } else if (read.failed) {
        store.unavailable = refusal(RegistryProblem::Kind::Unreadable, store.file, read.error);
    } else if (store.content) {
        RegParseResult parsed = parseRegFile(*store.content);
        if (parsed.ok()) {
            store.document = std::move(parsed.document);
        } else {
            // nullopt when the file was moved aside (reported inside as kept aside), leaving an
            // empty, usable root; otherwise a NotKeptAside problem that makes the root refuse
            // writes.
            store.unavailable = keepDamagedAside(store, *parsed.error);
        }
    }
    if (store.unavailable && store.unavailable != previousProblem) report(*store.unavailable);
    return store;
}

// Names are built from store.target, so the copy sits beside the content rather than beside a
// link. They are tried in order: .damaged, then .damaged.1 up to .damaged.999.
std::optional<RegistryProblem> FileRegistry::keepDamagedAside(Store& store,
                                                              const RegParseError& error) {
    RegistryProblem problem;
    problem.file = store.file.string();
    problem.line = error.line;
    problem.reason = error.reason;
    auto keptAs = [&](const fs::path& aside) {
        // Makes the rename durable before the root carries on empty.
        syncDirectory(directoryOf(store.target));  // cannot be undone: not reported
        // The file is gone now, so the next current() reads no content; resetting this makes that
        // read match, and the empty document is kept instead of being rebuilt.
        store.content.reset();
        problem.aside = aside.string();
        report(problem);
        return std::nullopt;
    };
    std::vector<fs::path> names;
    for (int n = 0; n < kAsideNames; ++n) {
        names.push_back(store.target.string() + ".damaged" +
                        (n == 0 ? "" : "." + std::to_string(n)));
        if (renameNoReplace(store.target, names.back())) return keptAs(names.back());
        // errno is still that of renameNoReplace; any failure other than a taken name (EACCES,
        // EXDEV) stops at once.
        if (errno != EEXIST) {
            problem.kind = RegistryProblem::Kind::NotKeptAside;
            problem.error = errno;
            return problem;
        }
    }
    // Every name is taken: the oldest copy gives way rather than this content.
    if (const std::optional<fs::path> oldest = oldestAside(names)) {
        // A plain rename replaces the chosen copy; replacedOldest tells the reader that an older
        // damaged copy was lost.
        if (::rename(store.target.c_str(), oldest->c_str()) == 0) {
            problem.replacedOldest = true;
            return keptAs(*oldest);
        }
        problem.error = errno;
    } else {
        // None of the 1000 names is a regular file (all directories or links, say), so there is
        // nothing to replace.
        problem.error = EEXIST;
    }
    problem.kind = RegistryProblem::Kind::NotKeptAside;
    return problem;
}

// ---- Saving ----

bool FileRegistry::modify(RegistryRoot root, const std::function<bool(RegDocument&)>& change) {
    // current() runs first, so the change applies to what is on disk now, and an unavailable root
    // throws with describe()'s text. The store's document is replaced only after save() returns,
    // so when save throws the store keeps both its old document and its old content.
    Store& store = current(root);
    if (store.unavailable) throw RegistryError(describe(*store.unavailable));
    RegDocument changed = store.document;
    if (!change(changed)) return false;
    save(store, changed);
    store.document = std::move(changed);
    return true;
}

void FileRegistry::save(Store& store, const RegDocument& changed) {
    // The directory is that of store.file, not of the resolved target.
    const fs::path dir = directoryOf(store.file);
    const std::string where = "registry file " + store.file.string();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw RegistryError(where + " cannot be written: " + ec.message());

    // A new user file holds the protected password: only its owner reads it. A replaced
    // file keeps its mode.
    AtomicFileOptions options;
    options.mode = store.root == RegistryRoot::CurrentUser ? 0600 : 0644;
    options.keepExistingMode = true;
    // The hook is copied here, under the lock the caller holds.
    options.beforeReplace = beforeReplace_;
    std::string content = writeRegFile(changed);
    // Through a link, the file it leads to is replaced: the link stays and no second copy
    // appears beside it.
    const AtomicFileWrite written = writeFileAtomically(store.target, content, options);
    if (written.interrupted)
        throw RegistryError(where + " cannot be written: interrupted before the rename");
    if (!written.ok())
        throw RegistryError(where + " cannot be written: " + errnoText(written.error));
    // Recording the written bytes makes the next current() see the file as unchanged and keep this
    // document instead of parsing it again.
    store.content = std::move(content);
}

}  // namespace norvak::platform
