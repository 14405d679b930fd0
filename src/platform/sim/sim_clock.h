#pragma once

#include <chrono>
#include <mutex>

#include "platform/clock.h"

namespace norvak::platform {

// A clock that moves only when told to; its local time zone is UTC. Starts at
// 9 March 2026 07:05:03.045. Safe to read from any thread.
class SimClock : public Clock {
  public:
    SimClock();
    explicit SimClock(std::chrono::system_clock::time_point start) : now_(start) {}

    std::chrono::system_clock::time_point now() override;
    LocalDateTime local(std::chrono::system_clock::time_point moment) override;
    std::chrono::milliseconds ticks() override;

    void advance(std::chrono::milliseconds step);
    void set(std::chrono::system_clock::time_point moment);

  private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_;
    std::chrono::milliseconds ticks_{1000};
};

}  // namespace norvak::platform
