#pragma once

// Qt timers run on the simulated clock: a watched timer fires when its interval has
// passed on the clock since it was (re)started, so tests go through minutes of timer
// ticks at once. The loop sees a restart by the timer's new id (stop and start) or its
// new interval (setInterval on a running timer, which may keep the id). Header-only.

#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "platform/sim/sim_clock.h"

namespace norvak::test {

class SimTimerLoop {
  public:
    using ms = std::chrono::milliseconds;

    // `afterAdvance` runs each time the clock moved (the dial's notifications).
    explicit SimTimerLoop(platform::SimClock& clock, std::function<void()> afterAdvance = {})
        : clock_(clock), afterAdvance_(std::move(afterAdvance)), origin_(clock.now()) {}

    void watch(QTimer& timer) { watched_.push_back({&timer, -1, 0, ms(0)}); }
    // Runs `action` (a click, a drop) when the loop reaches `moment` since its start.
    void at(ms moment, std::function<void()> action) {
        actions_.push_back({moment, std::move(action)});
    }

    // Simulated time since the loop was made.
    ms elapsed() const { return std::chrono::duration_cast<ms>(clock_.now() - origin_); }

    // Fires the watched timers that come due while the clock moves `duration` on; the
    // handlers may wait (and so run this loop) themselves.
    void runFor(ms duration) {
        const ms end = elapsed() + duration;
        for (;;) {
            sync();
            Watched* next = nullptr;
            for (Watched& w : watched_)
                if (w.timer->isActive() && w.due <= end && (!next || w.due < next->due)) next = &w;
            auto action = actions_.end();
            for (auto it = actions_.begin(); it != actions_.end(); ++it)
                if (it->first <= end && (action == actions_.end() || it->first < action->first))
                    action = it;
            if (action != actions_.end() && (!next || action->first < next->due)) {
                moveTo(action->first);
                auto run = std::move(action->second);
                actions_.erase(action);
                run();
                continue;
            }
            if (!next) {
                moveTo(end);
                return;
            }
            moveTo(next->due);
            next->due += ms(next->timer->interval());
            if (next->timer->isSingleShot()) next->timer->stop();
            QMetaObject::invokeMethod(next->timer, "timeout", Qt::DirectConnection);
        }
    }

  private:
    struct Watched {
        QTimer* timer;
        int id;
        int interval;
        ms due;
    };

    void sync() {
        for (Watched& w : watched_) {
            if (!w.timer->isActive()) {
                w.id = -1;
            } else if (w.timer->timerId() != w.id || w.timer->interval() != w.interval) {
                w.id = w.timer->timerId();
                w.interval = w.timer->interval();
                w.due = elapsed() + ms(w.timer->interval());
            }
        }
    }

    void moveTo(ms moment) {
        if (moment <= elapsed()) return;
        clock_.advance(moment - elapsed());
        if (afterAdvance_) afterAdvance_();
    }

    platform::SimClock& clock_;
    std::function<void()> afterAdvance_;
    std::chrono::system_clock::time_point origin_;
    std::vector<Watched> watched_;
    std::vector<std::pair<ms, std::function<void()>>> actions_;
};

}  // namespace norvak::test
