#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace norvak::platform {

// Starts programs in sessions of their own, each bound to this process's life: a child
// starts with default signal handlers and an empty signal mask, and gets SIGTERM when the
// process ends, however it ends (its parent-death signal). That signal follows the thread
// that forked the child, so every child is forked by one thread of this object, which
// lives as long as the object; destroying the object ends its children.
class SessionLauncher {
  public:
    SessionLauncher();
    ~SessionLauncher();
    SessionLauncher(const SessionLauncher&) = delete;
    SessionLauncher& operator=(const SessionLauncher&) = delete;

    // Runs `program` as the leader of a new session: stdin from /dev/null, stdout and
    // stderr appended to `log`, `passwordFd` on descriptor `passwordSlot`, every other
    // descriptor closed. The child's pid, or -1 when it could not be started.
    pid_t start(const std::string& program, const std::vector<std::string>& arguments,
                const std::filesystem::path& log, int passwordFd, int passwordSlot);

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool done_ = false;
    std::thread thread_;
};

}  // namespace norvak::platform
