#include "platform/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

}  // namespace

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
    std::string temporary = target.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        outcome.error = errno;
        return outcome;
    }
    auto abandon = [&](int error) {
        ::unlink(temporary.c_str());
        outcome.error = error;
        return outcome;
    };

    mode_t mode = static_cast<mode_t>(options.mode);
    struct stat existing {};
    if (options.keepExistingMode && ::stat(target.c_str(), &existing) == 0)
        mode = existing.st_mode & 07777;
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, content) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return abandon(error);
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
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    outcome.directoryError = syncDirectory(directory);
    if (outcome.directoryError != 0) outcome.where = directory;
    return outcome;
}

}  // namespace norvak::platform
