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
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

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

fs::path directoryOf(const fs::path& file) {
    fs::path dir = file.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

// Renames without replacing an existing target; false with errno set otherwise.
bool renameNoReplace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing target too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// The store file's content (nullopt when there is none yet), or why it cannot be read.
struct FileRead {
    std::optional<std::string> content;
    std::string problem;
};

FileRead readStoreFile(const fs::path& file) {
    const std::string cannotRead = "registry file " + file.string() + " cannot be read (";
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        return {{}, cannotRead + errnoText(errno) + ")"};
    }
    if (!S_ISREG(info.st_mode)) return {{}, cannotRead + "not a regular file)"};
    std::string content;
    if (!readAll(fd.get(), content)) return {{}, cannotRead + errnoText(errno) + ")"};
    return {std::move(content), {}};
}

}  // namespace

FileRegistry::FileRegistry(fs::path userFile, fs::path machineFile) {
    stores_[0].file = std::move(userFile);
    stores_[0].root = RegistryRoot::CurrentUser;
    stores_[1].file = std::move(machineFile);
    stores_[1].root = RegistryRoot::LocalMachine;
}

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
    if (!path) throw RegistryError("invalid key path \"" + keyPath + "\"");
    modify(root, [&](RegDocument& document) {
        RegKey& key = document.ensureKey(*path);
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
    return modify(root, [&](RegDocument& document) {
        RegKey* key = document.findKey(*path);
        return key && key->removeValue(name);
    });
}

std::vector<std::string> FileRegistry::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

std::vector<std::string> FileRegistry::takeProblems() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> fresh(problems_.begin() + static_cast<std::ptrdiff_t>(problemsTaken_),
                                   problems_.end());
    problemsTaken_ = problems_.size();
    return fresh;
}

void FileRegistry::setBeforeReplaceHook(BeforeReplaceHook hook) {
    std::lock_guard lock(mutex_);
    beforeReplace_ = std::move(hook);
}

void FileRegistry::report(std::string problem) {
    problems_.push_back(std::move(problem));
}

// ---- Loading ----

FileRegistry::Store& FileRegistry::current(RegistryRoot root) {
    Store& store = stores_[root == RegistryRoot::CurrentUser ? 0 : 1];
    FileRead read = readStoreFile(store.file);
    if (store.loaded && read.problem.empty() && store.unavailable.empty() &&
        read.content == store.content) {
        return store;
    }
    const std::string previousProblem = store.unavailable;
    store.loaded = true;
    store.document = {};
    store.content = std::move(read.content);
    store.unavailable = std::move(read.problem);
    if (store.unavailable.empty() && store.content) {
        RegParseResult parsed = parseRegFile(*store.content);
        if (parsed.ok()) {
            store.document = std::move(parsed.document);
        } else {
            store.unavailable = keepDamagedAside(store, *parsed.error);
        }
    }
    if (!store.unavailable.empty() && store.unavailable != previousProblem) {
        report(store.unavailable);
    }
    return store;
}

std::string FileRegistry::keepDamagedAside(Store& store, const RegParseError& error) {
    const std::string file = store.file.string();
    const std::string damaged = "registry file " + file + " is damaged (" + error.describe() + ")";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string aside =
            file + ".damaged" + (attempt == 0 ? "" : "." + std::to_string(attempt));
        if (renameNoReplace(store.file, aside)) {
            syncDirectory(directoryOf(store.file));  // cannot be undone: not reported
            store.content.reset();
            report("registry file " + file + " was damaged and kept as " + aside + " (" +
                   error.describe() + ")");
            return {};
        }
        if (errno != EEXIST) {
            return damaged + " and could not be kept aside (" + errnoText(errno) + ")";
        }
    }
    return damaged + " and every name to keep it aside is taken";
}

// ---- Saving ----

bool FileRegistry::modify(RegistryRoot root, const std::function<bool(RegDocument&)>& change) {
    Store& store = current(root);
    if (!store.unavailable.empty()) throw RegistryError(store.unavailable);
    RegDocument changed = store.document;
    if (!change(changed)) return false;
    save(store, changed);
    store.document = std::move(changed);
    return true;
}

void FileRegistry::save(Store& store, const RegDocument& changed) {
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
    options.beforeReplace = beforeReplace_;
    std::string content = writeRegFile(changed);
    const AtomicFileWrite written = writeFileAtomically(store.file, content, options);
    if (written.interrupted)
        throw RegistryError(where + " cannot be written: interrupted before the rename");
    if (!written.ok())
        throw RegistryError(where + " cannot be written: " + errnoText(written.error));
    store.content = std::move(content);
}

}  // namespace norvak::platform
