#pragma once

#include <chrono>

namespace norvak::platform {

// A moment broken down into the fields of the local calendar and clock.
struct LocalDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

// The current date-time and the millisecond tick counter. Passed in, so that tests drive
// time themselves.
class Clock {
  public:
    virtual ~Clock() = default;
    // The current date-time.
    virtual std::chrono::system_clock::time_point now() = 0;
    // `moment` in the local time zone.
    virtual LocalDateTime local(std::chrono::system_clock::time_point moment) = 0;
    // Monotonic milliseconds since an arbitrary origin (the tick counter).
    virtual std::chrono::milliseconds ticks() = 0;
};

// The computer's clock and time zone.
class SystemClock : public Clock {
  public:
    std::chrono::system_clock::time_point now() override;
    LocalDateTime local(std::chrono::system_clock::time_point moment) override;
    std::chrono::milliseconds ticks() override;
};

}  // namespace norvak::platform
