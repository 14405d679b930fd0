#pragma once

#include <functional>

namespace norvak::platform {

// The system's sleep and resume. After start(), `changed(true)` comes just before the
// computer sleeps and `changed(false)` when it has woken, on the thread that called
// start(). A system that cannot tell (no system bus, no login manager) never calls it.
class SleepWatcher {
  public:
    using Changed = std::function<void(bool sleeping)>;
    virtual ~SleepWatcher() = default;
    virtual void start(Changed changed) = 0;
    virtual void stop() = 0;
};

}  // namespace norvak::platform
