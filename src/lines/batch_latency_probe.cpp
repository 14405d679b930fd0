/*
 * Runs a repeated echo test over the lines of a tree model while the speed button is on. A
 * producer thread asks the GUI thread for a snapshot of line ids and addresses. Paced by the
 * settings, it then queues one echo per line into a worker pool, skipping lines whose earlier
 * request is still pending. Workers post results back through queued calls, where applyResult
 * writes the delay into the model; a timer and each finished pass re-sort it. A generation
 * counter, bumped at each start, lets requests and results from an ended run be dropped.
 */
#include "lines/batch_latency_probe.h"

#include <future>

#include "lines/lines_texts.h"
#include "settings/languages.h"
#include "util/strings.h"

namespace norvak::lines {

std::string replyDelayText(std::chrono::microseconds roundTrip) {
    // Integer arithmetic on whole milliseconds: a 47 ms round trip shows as 47*9/10 = 42.
    return std::to_string(platform::wholeMilliseconds(roundTrip) * 9 / 10);
}

BatchLatencyProbe::BatchLatencyProbe(LineTreeModel& vt1, platform::Pinger& pinger,
                                     const std::atomic<int>& uiLanguage, BatchLatencyView& view,
                                     BatchLatencySettings settings)
    : vt1_(vt1),
      pinger_(pinger),
      uiLanguage_(uiLanguage),
      view_(view),
      settings_(std::move(settings)),
      tp1_(std::make_unique<WorkerPool>(settings_.pool)) {
    Timer1_.setInterval(static_cast<int>(settings_.timer1Interval.count()));
    QObject::connect(&Timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

BatchLatencyProbe::~BatchLatencyProbe() {
    // With the flag cleared first, queued requests return without echoing and late results are
    // ignored.
    speedTestRunning_.store(0);
    stopProducer();
    // The producer thread uses this object, so it must be joined before the members it reads are
    // destroyed.
    if (pingthread_.joinable()) pingthread_.join();
    // Workers may still post results to this object until the pool is gone; the
    // posted calls die with the object.
    tp1_.reset();
}

void BatchLatencyProbe::btn_speedClick() {
    if (util::trimmed(view_.lineSelectorText()).empty()) {
        view_.focusLineSelector();
        return;
    }
    const std::string on = settings::PickWording(uiLanguage_.load(), texts::kBatchSpeedOn);
    // The caption holds the state: any caption but the "on" wording starts a run, and the "on"
    // wording stops it.
    if (view_.btnSpeedCaption() != on) {
        vt1_.setSortState(kDelayColumn, true);
        // The generation is bumped before the flag is set, so requests and results still queued
        // from the previous run no longer match and are discarded.
        generation_.fetch_add(1);
        speedTestRunning_.store(1);
        startProducer();
        view_.setBtnSpeedCaption(on);
        Timer1_.start();
        return;
    }
    speedTestRunning_.store(0);
    view_.setBtnSpeedCaption(settings::PickWording(uiLanguage_.load(), texts::kBatchSpeedOff));
    vt1_.sortBy(vt1_.sortColumn(), true);
    stopProducer();
    Timer1_.stop();
}

void BatchLatencyProbe::stopSpeedTest() {
    speedTestRunning_.store(0);
    view_.setBtnSpeedCaption(settings::PickWording(uiLanguage_.load(), texts::kBatchSpeedOff));
    stopProducer();
    Timer1_.stop();
}

void BatchLatencyProbe::Timer1Timer() {
    vt1_.sortBy(vt1_.sortColumn(), true);
}

void BatchLatencyProbe::startProducer() {
    {
        std::lock_guard lock(producerMutex_);
        // producerExited_ marks the thread's lifetime. A cancelled thread that has not yet run its
        // exit check is revived by clearing the cancellation, because that check then declines to
        // quit.
        if (!producerExited_) {
            // Still running (perhaps on its way out after a stop): it carries on.
            producerCancelled_ = false;
            return;
        }
    }
    // The old thread has already marked itself exited; it is joined because assigning to a
    // joinable std::thread terminates the program.
    if (pingthread_.joinable()) pingthread_.join();
    std::lock_guard lock(producerMutex_);
    producerCancelled_ = false;
    producerExited_ = false;
    pingthread_ = std::thread([this] { pingthreadExecute(); });
}

void BatchLatencyProbe::stopProducer() {
    {
        std::lock_guard lock(producerMutex_);
        producerCancelled_ = true;
    }
    // Wakes a producer sleeping in pause(), so the cancellation is seen at once rather than after
    // a full pacing interval.
    producerWake_.notify_all();
}

bool BatchLatencyProbe::producerRunning() const {
    std::lock_guard lock(producerMutex_);
    return !producerExited_;
}

bool BatchLatencyProbe::producerCancelled() const {
    std::lock_guard lock(producerMutex_);
    return producerCancelled_;
}

bool BatchLatencyProbe::pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(producerMutex_);
    // True when the whole duration passed without a cancellation; false as soon as one is seen.
    return !producerWake_.wait_for(lock, duration, [this] { return producerCancelled_; });
}

std::vector<BatchLatencyProbe::Target> BatchLatencyProbe::requestPass() {
    // The promise is shared so that the queued call still owns it if this wait returns early on a
    // cancellation.
    auto promise = std::make_shared<std::promise<std::vector<Target>>>();
    std::future<std::vector<Target>> pass = promise->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, promise] {
            std::vector<Target> targets;
            targets.reserve(static_cast<std::size_t>(vt1_.lineCount()));
            for (int row = 0; row < vt1_.lineCount(); ++row) {
                targets.push_back(Target{vt1_.lineId(row), std::string(vt1_.line(row).ip())});
            }
            promise->set_value(std::move(targets));
        },
        Qt::QueuedConnection);
    // The model is read only on the GUI thread. This thread waits in 20 ms slices, so a
    // cancellation during the wait ends it with an empty pass.
    while (pass.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (producerCancelled()) return {};
    }
    return pass.get();
}

void BatchLatencyProbe::pingthreadExecute() {
    auto exit = [this] {
        std::lock_guard lock(producerMutex_);
        if (!producerCancelled_) return false;  // revived by a new start
        producerExited_ = true;
        return true;
    };
    for (;;) {
        const std::vector<Target> targets = requestPass();
        // With an empty model, the thread pauses one pacing interval and leaves only if cancelled
        // and not revived; otherwise it asks again.
        if (targets.empty() && !pause(settings_.pacing) && exit()) return;
        for (const Target& target : targets) {
            // Each queued echo waits one pacing pause first. The thread leaves when cancelled or
            // when the run was stopped, but only if exit() confirms that no restart cleared the
            // cancellation.
            if ((!pause(settings_.pacing) || speedTestRunning_.load() == 0) && exit()) return;
            // A line whose earlier echo is still queued or in flight gets no second one.
            if (!markPending(target.id)) continue;
            MythreadData data{target.id, target.ip, generation_.load()};
            tp1_->add([this, data] { tp1ProcessRequest(data); });
        }
        ++passCount_;
        // After a pass with lines, a re-sort is queued to the GUI thread, and it runs only if the
        // test is still on by then.
        if (!targets.empty()) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (speedTestRunning()) vt1_.sortBy(vt1_.sortColumn(), true);
                },
                Qt::QueuedConnection);
        }
    }
}

bool BatchLatencyProbe::markPending(LineId id) {
    std::lock_guard lock(pendingMutex_);
    return pending_.insert(id).second;
}

void BatchLatencyProbe::clearPending(LineId id) {
    std::lock_guard lock(pendingMutex_);
    pending_.erase(id);
}

std::size_t BatchLatencyProbe::pendingLineCount() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.size();
}

void BatchLatencyProbe::tp1ProcessRequest(const MythreadData& data) {
    try {
        // A request queued by a run that has ended is not sent at all.
        if (speedTestRunning_.load() == 0 || data.generation != generation_.load()) {
            // Clearing the mark lets a later run queue this line again.
            clearPending(data.Pv);
            return;
        }
        platform::EchoRequest request = settings_.echo;
        request.address = data.ip;
        const platform::EchoResult result = pinger_.echo(request);
        // The result is handed over before the line counts as no longer pending, so a
        // line without a pending request has no result on its way either.
        if (speedTestRunning_.load() != 0) {
            QMetaObject::invokeMethod(
                this, [this, data, result] { applyResult(data, result); }, Qt::QueuedConnection);
        }
        clearPending(data.Pv);
    } catch (...) {
        // An exception from the echo still clears the pending mark; without it, the line would be
        // skipped in every later pass.
        clearPending(data.Pv);
    }
}

void BatchLatencyProbe::applyResult(const MythreadData& data, const platform::EchoResult& result) {
    // Checked again on the GUI thread, because the run may have stopped or restarted while this
    // call was queued.
    if (speedTestRunning_.load() == 0 || data.generation != generation_.load()) return;
    const std::optional<int> row = vt1_.rowOf(data.Pv);
    // The line may have left the model since the pass was taken.
    if (!row) return;
    switch (result.outcome) {
        case platform::EchoOutcome::Reply:
            vt1_.setDelay(*row, replyDelayText(result.roundTrip), false);
            break;
        case platform::EchoOutcome::NoReply:
            vt1_.setDelay(*row, settings::PickWording(uiLanguage_.load(), texts::kNoReplyDelay),
                          true);
            break;
        // A failed echo leaves the line's shown delay as it was.
        case platform::EchoOutcome::Failed:
            break;
    }
}

}  // namespace norvak::lines
