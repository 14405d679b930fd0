/*
 * Reads wall-clock time, splits a moment into local calendar fields with milliseconds, and gives
 * monotonic ticks from the steady clock.
 */
#include <time.h>

#include "platform/clock.h"

namespace norvak::platform {

std::chrono::system_clock::time_point SystemClock::now() {
    return std::chrono::system_clock::now();
}

LocalDateTime SystemClock::local(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const time_t seconds = system_clock::to_time_t(time_point_cast<std::chrono::seconds>(moment));
    // to_time_t may round; take the milliseconds from the same whole second.
    const auto whole = system_clock::from_time_t(seconds);
    long long millis = duration_cast<milliseconds>(moment - whole).count();
    time_t second = seconds;
    // Before the epoch the cast truncates toward zero and leaves a negative remainder: -1.3 s
    // gives second -1 and millis -300, corrected here to second -2 and millis 700.
    if (millis < 0) {
        millis += 1000;
        --second;
    }
    tm fields{};
    localtime_r(&second, &fields);
    return {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,          fields.tm_hour,
            fields.tm_min,         fields.tm_sec,     static_cast<int>(millis)};
}

std::chrono::milliseconds SystemClock::ticks() {
    using namespace std::chrono;
    // The steady clock's origin is unspecified, so ticks can only be compared with other ticks.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch());
}

}  // namespace norvak::platform
