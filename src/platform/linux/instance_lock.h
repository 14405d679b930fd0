#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace norvak::platform {

// The desktop user's private directory for the client's lock and socket:
// $XDG_RUNTIME_DIR/norvak, else /tmp/norvak-UID. Created with mode 0700; refused (empty)
// when it is a symbolic link, not a directory, not owned by the user or open to others.
std::optional<std::filesystem::path> userRuntimeDirectory();

// One client per desktop user: an advisory lock (flock) on a file in the user's runtime
// directory, held for the life of the object. The system drops it when the process ends,
// however it ends, so a crashed client never blocks the next start.
class InstanceLock {
  public:
    enum class Outcome {
        Acquired,       // this process is the client
        HeldElsewhere,  // another process of the user holds it
        Failed,         // the lock file could not be opened
    };

    // Tries once, without waiting.
    static std::pair<Outcome, std::unique_ptr<InstanceLock>> tryAcquire(
        const std::filesystem::path& directory);

    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace norvak::platform
