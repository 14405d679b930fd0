#pragma once

#include <utility>

#include "platform/sleep_watcher.h"

namespace norvak::platform {

// Sleep and resume by hand, for tests and the demo.
class SimSleepWatcher : public SleepWatcher {
  public:
    void start(Changed changed) override { changed_ = std::move(changed); }
    void stop() override { changed_ = nullptr; }
    void announce(bool sleeping) {
        if (changed_) changed_(sleeping);
    }

  private:
    Changed changed_;
};

}  // namespace norvak::platform
