#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::size_t kUniqueLength = 6;  // mkostemp's "XXXXXX"

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// A new temporary file beside `target`, open and locked for as long as it is open; -1 with
// errno set when none can be made. A file that a cleanup removed between its creation and
// the lock (no name left) is made again.
int createLockedTemporary(const fs::path& target, std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = target.string() + std::string(kTemporaryMark) + std::string(kUniqueLength, 'X');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        int locked;
        do locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        // Where the file system has no locks, no cleanup can lock the file either, and it
        // never removes a file it could not lock.
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

bool isTemporaryNameOf(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + kUniqueLength || !name.starts_with(prefix)) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes `file` when it is a temporary file of ours whose writer is gone: a regular file
// (not reached through a link) of this user that no one holds locked, still under that name.
bool removeIfStale(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(file.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
        removed = ::unlink(file.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace

int removeStaleTemporaryFiles(const fs::path& target) {
    const std::string prefix = target.filename().string() + std::string(kTemporaryMark);
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folderOf(target), error), end; !error && it != end;
         it.increment(error)) {
        if (isTemporaryNameOf(it->path().filename().string(), prefix) && removeIfStale(it->path()))
            ++removed;
    }
    return removed;
}

int syncDirectory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

AtomicFileWrite writeFileAtomically(const fs::path& target, std::string_view content,
                                    const AtomicFileOptions& options) {
    AtomicFileWrite outcome;
    outcome.where = target;
    std::string temporary;
    const int fd = createLockedTemporary(target, temporary);
    if (fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    // The file stays open, and so locked, until it has taken the target's place: a
    // cleanup never takes it for a dead writer's.
    auto abandon = [&](int error) {
        ::unlink(temporary.c_str());
        ::close(fd);
        outcome.error = error;
        return outcome;
    };

    mode_t mode = static_cast<mode_t>(options.mode);
    struct stat existing {};
    if (options.keepExistingMode && ::stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, content) || ::fsync(fd) != 0)
        return abandon(errno);
    if (options.beforeReplace && !options.beforeReplace(temporary)) {
        outcome.interrupted = true;
        return abandon(0);
    }
    if (options.replaceExisting) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) return abandon(errno);
    } else {
        // link() refuses an existing target, so of two writers the first one stays.
        if (::link(temporary.c_str(), target.c_str()) != 0) return abandon(errno);
        ::unlink(temporary.c_str());
    }
    ::close(fd);  // the content was flushed above: nothing is left to report here
    const fs::path directory = folderOf(target);
    outcome.directoryError = syncDirectory(directory);
    if (outcome.directoryError != 0) outcome.where = directory;
    return outcome;
}

}  // namespace norvak::platform
