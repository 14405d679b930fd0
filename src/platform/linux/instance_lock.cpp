#include "platform/linux/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace norvak::platform {

namespace fs = std::filesystem;

namespace {

// A directory of ours that nobody else can enter, reached without a symbolic link.
bool privateDirectory(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

std::optional<fs::path> makePrivateDirectory(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!privateDirectory(path)) return std::nullopt;
    return path;
}

}  // namespace

std::optional<fs::path> userRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::path(runtime).is_absolute())
        return makePrivateDirectory(fs::path(runtime) / "norvak");
    // Without a session runtime directory: a directory of the user's own under /tmp,
    // which a squatter holding that name (another user, a link) makes unusable.
    return makePrivateDirectory(fs::path("/tmp") / ("norvak-" + std::to_string(::geteuid())));
}

std::pair<InstanceLock::Outcome, std::unique_ptr<InstanceLock>> InstanceLock::tryAcquire(
    const fs::path& directory) {
    const fs::path file = directory / "instance.lock";
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {Outcome::Failed, nullptr};
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return {held ? Outcome::HeldElsewhere : Outcome::Failed, nullptr};
    }
    return {Outcome::Acquired, std::unique_ptr<InstanceLock>(new InstanceLock(fd))};
}

InstanceLock::~InstanceLock() {
    ::close(fd_);  // releases the lock
}

}  // namespace norvak::platform
