// The batch latency test over the simulated pinger: result texts, the button, late
// results after a stop, and the bound on queued requests when lines never answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "lines/batch_latency_probe.h"
#include "platform/sim/sim_pinger.h"

namespace norvak::lines {
namespace {

using namespace std::chrono_literals;

// The application is built once, on first call, and lives for the whole process. argc and argv are
// static because Qt keeps referring to them after construction.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "lines_batch_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop until `done` holds or the limit passes.
template <typename Predicate>
bool runUntil(Predicate done, std::chrono::milliseconds limit = 5s) {
    // Each round handles events for up to 5 ms and then sleeps 1 ms. Past the deadline the
    // function returns false without testing `done` again.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class FakeBatchView : public BatchLatencyView {
  public:
    std::string btnSpeedCaption() const override { return caption; }
    void setBtnSpeedCaption(const std::string& text) override { caption = text; }
    std::string lineSelectorText() const override { return selector; }
    void focusLineSelector() override { ++focused; }
    // The caption starts as the idle button text, and the selector starts with a line selected.
    std::string caption = "批量测速", selector = "L1";
    int focused = 0;
};

class BatchTest : public ::testing::Test {
  protected:
    // Makes sure the application exists before any test runs the event loop.
    BatchTest() { application(); }

    void lines(int count) {
        std::vector<service::ps> records;
        for (int i = 1; i <= count; ++i) {
            service::ps record;
            record.setName("L" + std::to_string(i));
            record.setIp("127.0.1." + std::to_string(i));
            record.setDelay("NA");
            records.push_back(record);
        }
        vt1.setLines(std::move(records));
    }
    // Rows are looked up by name because sorting moves them; "<gone>" marks a name not in the
    // model.
    std::string delayOf(const std::string& name) const {
        for (int row = 0; row < vt1.lineCount(); ++row) {
            if (vt1.line(row).name() == name) return std::string(vt1.line(row).delay());
        }
        return "<gone>";
    }
    int lossesOf(const std::string& name) const {
        for (int row = 0; row < vt1.lineCount(); ++row) {
            if (vt1.line(row).name() == name) return vt1.line(row).losttimes();
        }
        return -1;
    }
    std::unique_ptr<BatchLatencyProbe> makeTest() {
        BatchLatencySettings settings;
        // A 1 ms pacing keeps the passes short enough for the tests' time limits.
        settings.pacing = 1ms;
        return std::make_unique<BatchLatencyProbe>(vt1, pinger, language, view, settings);
    }

    LineTreeModel vt1;
    platform::SimPinger pinger;
    std::atomic<int> language{0};
    FakeBatchView view;
};

// The expected texts fit 90% of the reply time, rounded down: 35 ms shows 31, and 1 ms shows 0.
TEST_F(BatchTest, ResultsBecomeLatencyTextsAndTheStopSortsOnce) {
    lines(4);
    pinger.setReply("127.0.1.1", 35ms);
    pinger.setReply("127.0.1.2", 1ms);
    pinger.setNoReply("127.0.1.3");  // 127.0.1.4 fails: nothing is sent
    auto test = makeTest();

    test->btn_speedClick();
    EXPECT_TRUE(test->speedTestRunning());
    EXPECT_EQ(view.caption, "暂停测速");
    EXPECT_TRUE(test->Timer1().isActive());
    // While the test runs, the timer fires every 2000 ms.
    EXPECT_EQ(test->Timer1().interval(), 2000);
    ASSERT_TRUE(runUntil([&] {
        return delayOf("L1") == "31" && delayOf("L2") == "0" && delayOf("L3") == "禁ping";
    }));
    EXPECT_GE(lossesOf("L3"), 1);
    EXPECT_EQ(lossesOf("L1"), 0);
    EXPECT_EQ(delayOf("L4"), "NA");
    // Every request sent uses a 56-byte payload, TTL 64 and a 4000 ms timeout.
    for (const platform::EchoRequest& request : pinger.requests()) {
        EXPECT_EQ(request.payloadSize, 56u);
        EXPECT_EQ(request.ttl, 64);
        EXPECT_EQ(request.timeout, 4000ms);
    }

    vt1.setSortState(kNameColumn, false);  // a header click while the test runs
    test->btn_speedClick();
    EXPECT_FALSE(test->speedTestRunning());
    EXPECT_EQ(view.caption, "批量测速");
    EXPECT_FALSE(test->Timer1().isActive());
    // The header click asked for the name column with false, yet L1 comes first: the stop sorts
    // once by that column, ascending.
    EXPECT_EQ(vt1.line(0).name(), "L1") << "sorted once by the current column, ascending";
    // The producer thread must also end after the stop.
    EXPECT_TRUE(runUntil([&] { return !test->producerRunning(); }));
}

TEST_F(BatchTest, EnglishNoReplyTextAndDelayOrderDuringTheTest) {
    lines(3);
    language = 2;
    view.caption = "Bat Speed";
    pinger.setNoReply("127.0.1.1");
    pinger.setReply("127.0.1.2", 300ms);
    pinger.setReply("127.0.1.3", 20ms);
    auto test = makeTest();
    test->btn_speedClick();
    EXPECT_EQ(view.caption, "Pause Speed");
    ASSERT_TRUE(runUntil([&] {
        return delayOf("L1") == "Unknown" && delayOf("L2") == "270" && delayOf("L3") == "18";
    }));
    // A timer tick sorts by delay during the run: L3 (18) comes first and the unanswered L1 comes
    // last.
    test->Timer1Timer();
    EXPECT_EQ(vt1.line(0).name(), "L3");
    EXPECT_EQ(vt1.line(2).name(), "L1");
    test->stopSpeedTest();
    EXPECT_EQ(view.caption, "Bat Speed");
    EXPECT_FALSE(test->Timer1().isActive());
}

TEST_F(BatchTest, NoSelectedLineOnlyFocusesTheSelector) {
    lines(2);
    // A selector holding only spaces counts as no line selected.
    view.selector = "  ";
    auto test = makeTest();
    test->btn_speedClick();
    EXPECT_EQ(view.focused, 1);
    EXPECT_FALSE(test->speedTestRunning());
    EXPECT_EQ(view.caption, "批量测速");
    EXPECT_FALSE(test->producerRunning());
}

TEST_F(BatchTest, ResultsArrivingAfterAStopAreDropped) {
    lines(1);
    // The queued 500 ms result comes first. Held, its request stays waiting until release, so the
    // result arrives only after the stop.
    pinger.queueResult("127.0.1.1", {platform::EchoOutcome::Reply, 500ms});
    pinger.setReply("127.0.1.1", 35ms);
    pinger.hold("127.0.1.1");
    auto test = makeTest();
    std::vector<std::string> written;
    QObject::connect(&vt1, &QAbstractItemModel::dataChanged,
                     [&] { written.emplace_back(vt1.line(0).delay()); });

    test->btn_speedClick();
    ASSERT_TRUE(runUntil([&] { return pinger.waitingCount("127.0.1.1") == 1; }));
    test->btn_speedClick();
    pinger.release("127.0.1.1");
    ASSERT_TRUE(runUntil([&] { return test->pendingLineCount() == 0; }));
    // Delivers anything the worker posted to the event loop before the delay is checked.
    QCoreApplication::processEvents();  // whatever the worker handed over
    EXPECT_EQ(delayOf("L1"), "NA");

    // A new run takes no result of the old one.
    pinger.hold("127.0.1.1");
    pinger.queueResult("127.0.1.1", {platform::EchoOutcome::Reply, 500ms});
    test->btn_speedClick();
    ASSERT_TRUE(runUntil([&] { return pinger.waitingCount("127.0.1.1") == 1; }));
    test->btn_speedClick();
    // Stop and start again while the old request is still held, so its late result meets a new
    // run.
    test->btn_speedClick();
    pinger.release("127.0.1.1");
    ASSERT_TRUE(runUntil([&] { return delayOf("L1") == "31"; }));
    // "450" would be the text of the old 500 ms result; only the new run's 31 may be written.
    EXPECT_EQ(std::count(written.begin(), written.end(), "450"), 0);
    test->btn_speedClick();
}

TEST_F(BatchTest, LinesThatNeverAnswerAreQueuedOnceEach) {
    constexpr int kLines = 60;  // more than the pool's 40 threads
    lines(kLines);
    for (int i = 1; i <= kLines; ++i) pinger.hold("127.0.1." + std::to_string(i));
    auto test = makeTest();
    test->btn_speedClick();
    // With every line held, each of the 60 lines stays pending.
    ASSERT_TRUE(runUntil([&] { return test->pendingLineCount() == kLines; }));
    const std::uint64_t passes = test->passCount();
    ASSERT_TRUE(runUntil([&] { return test->passCount() >= passes + 3; }, 30s));

    EXPECT_EQ(test->pendingLineCount(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(test->poolThreadCount(), 40);
    EXPECT_EQ(pinger.requests().size(), 40u) << "one request per busy thread";
    // After three more passes, only the 40 threads' requests have been sent and only 20 wait in
    // the queue, so passes do not queue a line again.
    EXPECT_EQ(test->queuedRequestCount(), static_cast<std::size_t>(kLines - 40));

    test->btn_speedClick();
    pinger.releaseAll();
    ASSERT_TRUE(runUntil([&] { return test->pendingLineCount() == 0; }));
    // Releasing after the stop sends nothing from the 20 queued lines.
    EXPECT_EQ(pinger.requests().size(), 40u) << "requests of a stopped run are not sent";
}

}  // namespace
}  // namespace norvak::lines
