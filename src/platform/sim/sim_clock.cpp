/*
 * Supplies a wall clock and a tick counter that move only through advance and set, each read under
 * the mutex. advance moves both by the same step, while set moves only the wall time and leaves
 * ticks untouched.
 */
#include "platform/sim/sim_clock.h"

namespace norvak::platform {

using namespace std::chrono;

SimClock::SimClock()
    : now_(sys_days{year{2026} / March / 9} + hours{7} + minutes{5} + seconds{3} +
           milliseconds{45}) {}

system_clock::time_point SimClock::now() {
    std::lock_guard lock(mutex_);
    return now_;
}

// Reads no state and takes no lock; it treats the moment as UTC. Example: 07:05:03.045 gives hours
// 7, minutes 5, seconds 3 and subseconds 45.
LocalDateTime SimClock::local(system_clock::time_point moment) {
    const auto millis = time_point_cast<milliseconds>(moment);
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{millis - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            static_cast<int>(time.subseconds().count())};
}

milliseconds SimClock::ticks() {
    std::lock_guard lock(mutex_);
    return ticks_;
}

void SimClock::advance(milliseconds step) {
    std::lock_guard lock(mutex_);
    now_ += step;
    ticks_ += step;
}

void SimClock::set(system_clock::time_point moment) {
    std::lock_guard lock(mutex_);
    now_ = moment;
}

}  // namespace norvak::platform
