#pragma once

#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "lines/line_tree_model.h"
#include "lines/worker_pool.h"
#include "platform/pinger.h"

namespace norvak::lines {

// What the batch test needs of the main window: the button btn_speed and the line
// selector IPAddrTxt.
class BatchLatencyView {
  public:
    virtual ~BatchLatencyView() = default;
    virtual std::string btnSpeedCaption() const = 0;
    virtual void setBtnSpeedCaption(const std::string& caption) = 0;
    virtual std::string lineSelectorText() const = 0;
    virtual void focusLineSelector() = 0;
};

struct BatchLatencySettings {
    WorkerPool::Limits pool{};             // tp1: 10 to 40 threads, adjusted every 2 s
    std::chrono::milliseconds pacing{50};  // pause of the producer before each line
    std::chrono::milliseconds timer1Interval{2000};
    platform::EchoRequest echo{{}, 56, 64, std::chrono::milliseconds{4000}};
};

// One ping request of the batch test: the line (by id, never the node) and its address.
struct MythreadData {
    LineId Pv = 0;
    std::string ip;
    std::uint64_t generation = 0;  // the run of the test that queued it
};

// The batch latency test: while on, the producer pingthread queues one ping per line of
// the tree every `pacing`, the pool tp1 pings, and each result is handed to this object on
// the user-interface thread, which writes the line's delay; Timer1 keeps the tree sorted.
// Workers never touch the tree. A line whose request is still pending is not queued again,
// so the queue never holds more requests than there are lines. Results of a stopped run
// are dropped. Lives on the user-interface thread; destruction stops the producer and
// waits for running pings (at most the echo time-out).
class BatchLatencyProbe : public QObject {
  public:
    BatchLatencyProbe(LineTreeModel& vt1, platform::Pinger& pinger,
                      const std::atomic<int>& uiLanguage, BatchLatencyView& view,
                      BatchLatencySettings settings = {});
    ~BatchLatencyProbe() override;

    // The button btn_speed: starts the test when off, stops it (one sort) when on.
    void btn_speedClick();
    // Stops a running test from outside (a link came up, the main window closes): the
    // flag, the caption, the producer and Timer1.
    void stopSpeedTest();
    // Timer1: sorts the tree by its sort column, ascending.
    void Timer1Timer();

    bool speedTestRunning() const { return speedTestRunning_.load() != 0; }
    QTimer& Timer1() { return Timer1_; }

    // Observation for tests and benchmarks.
    std::size_t pendingLineCount() const;
    std::size_t queuedRequestCount() const { return tp1_->queuedCount(); }
    int poolThreadCount() const { return tp1_->threadCount(); }
    bool producerRunning() const;
    std::uint64_t passCount() const { return passCount_.load(); }

  private:
    struct Target {
        LineId id;
        std::string ip;
    };

    void startProducer();
    void stopProducer();
    void pingthreadExecute();
    bool pause(std::chrono::milliseconds duration);
    bool producerCancelled() const;
    std::vector<Target> requestPass();
    void tp1ProcessRequest(const MythreadData& data);
    void applyResult(const MythreadData& data, const platform::EchoResult& result);
    bool markPending(LineId id);
    void clearPending(LineId id);

    LineTreeModel& vt1_;
    platform::Pinger& pinger_;
    const std::atomic<int>& uiLanguage_;
    BatchLatencyView& view_;
    const BatchLatencySettings settings_;

    // The only values the threads share: the run flag and the run's generation.
    std::atomic<std::uint8_t> speedTestRunning_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<std::uint64_t> passCount_{0};

    mutable std::mutex pendingMutex_;
    std::unordered_set<LineId> pending_;

    mutable std::mutex producerMutex_;
    std::condition_variable producerWake_;
    bool producerCancelled_ = true;
    bool producerExited_ = true;
    std::thread pingthread_;

    std::unique_ptr<WorkerPool> tp1_;
    QTimer Timer1_;
};

// The latency text of a reply: 90% of the round trip in whole milliseconds, truncated.
std::string replyDelayText(std::chrono::microseconds roundTrip);

}  // namespace norvak::lines
