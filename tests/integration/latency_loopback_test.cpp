// Real ICMP echo to loopback addresses: the Linux pinger, the batch test and the single
// test over it. Only 127.0.0.0/8 is ever pinged here.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <latch>
#include <thread>

#include "devbackend/scramble/scrambler.h"
#include "lines/batch_latency_probe.h"
#include "lines/line_order.h"
#include "lines/single_latency_probe.h"
#include "platform/linux/pinger_linux.h"

namespace norvak {
namespace {

using namespace std::chrono_literals;
using platform::EchoOutcome;
using platform::LinuxPinger;

// The application is built once, on the first call; `argc` and `argv` are static because
// `QCoreApplication` keeps references to them for its whole life.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "latency_loopback_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(LinuxPinger, LoopbackAddressesAnswer) {
    for (LinuxPinger::SocketKind kind :
         {LinuxPinger::SocketKind::Automatic, LinuxPinger::SocketKind::RawOnly}) {
        // Raw sockets need root, so the RawOnly pass is skipped for other users.
        if (kind == LinuxPinger::SocketKind::RawOnly && ::geteuid() != 0) continue;
        LinuxPinger pinger(kind);
        for (const char* address : {"127.0.0.1", "127.0.0.2", "127.45.6.7"}) {
            // A zero-byte payload must get a reply too.
            for (std::size_t payload : {std::size_t{56}, std::size_t{32}, std::size_t{0}}) {
                const platform::EchoResult result = pinger.echo({address, payload, 64, 1000ms});
                EXPECT_EQ(result.outcome, EchoOutcome::Reply) << address << " " << payload;
                EXPECT_LT(result.roundTrip, 1000ms);
            }
        }
    }
}

TEST(LinuxPinger, RequestsThatCannotBeSentFail) {
    LinuxPinger pinger;
    // An empty address and a payload larger than the 65535-byte IPv4 packet limit both fail before
    // anything is sent.
    EXPECT_EQ(pinger.echo({"", 56, 64, 200ms}).outcome, EchoOutcome::Failed);
    EXPECT_EQ(pinger.echo({"127.0.0.1", 70000, 64, 200ms}).outcome, EchoOutcome::Failed);
}

// One socket per echo: the process may need more descriptors than a login shell allows.
bool allowOpenFiles(rlim_t count) {
    // Raises the soft limit as far as the hard limit allows and succeeds only if the whole count
    // fits: with count 1100 and a hard limit of 4096 the soft limit becomes 1100; with a hard
    // limit of 1024 it stops at 1024 and the function returns false.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur >= count) return true;
    limit.rlim_cur = std::min(count, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == count;
}

// Each echo of a thousand sent at once gets its own reply, four at a time to each of 250
// loopback addresses. On the raw path every other echo's request and reply reach each
// socket too.
TEST(LinuxPinger, ManyThreadsAtOnceEachGetTheirOwnReply) {
    constexpr int kEchoes = 1000;
    // 1000 echoes plus 100 descriptors of room for everything else.
    ASSERT_TRUE(allowOpenFiles(kEchoes + 100)) << "too few file descriptors allowed";
    const std::pair<LinuxPinger::SocketKind, const char*> kinds[] = {
        {LinuxPinger::SocketKind::Automatic, "automatic"},
        {LinuxPinger::SocketKind::RawOnly, "raw"}};
    for (const auto& [kind, name] : kinds) {
        if (kind == LinuxPinger::SocketKind::RawOnly && ::geteuid() != 0) continue;
        LinuxPinger pinger(kind);
        // Every thread waits at the latch, so all the echoes are sent at nearly the same moment.
        std::latch allReady(kEchoes);
        std::atomic<int> replies{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kEchoes; ++i) {
            threads.emplace_back([&, i] {
                const std::string address = "127.0.2." + std::to_string(1 + i % 250);
                allReady.arrive_and_wait();
                if (pinger.echo({address, 56, 64, 20s}).outcome == EchoOutcome::Reply) {
                    ++replies;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(replies.load(), kEchoes) << name;
    }
}

class FakeBatchView : public lines::BatchLatencyView {
  public:
    std::string btnSpeedCaption() const override { return caption; }
    void setBtnSpeedCaption(const std::string& text) override { caption = text; }
    std::string lineSelectorText() const override { return "L1"; }
    void focusLineSelector() override {}
    std::string caption = "批量测速";
};

TEST(BatchLatencyLoopback, EveryLoopbackLineGetsAMeasuredDelay) {
    // The Qt application must exist before the model and the probe are used.
    application();
    lines::LineTreeModel vt1;
    std::vector<service::ps> records;
    for (int i = 1; i <= 20; ++i) {
        service::ps record;
        record.setName("L" + std::to_string(i));
        record.setIp("127.0.3." + std::to_string(i));
        // "NA" is not an integer, so a row counts as measured only once the probe has written a
        // delay.
        record.setDelay("NA");
        records.push_back(record);
    }
    vt1.setLines(records);
    LinuxPinger pinger;
    std::atomic<int> language{0};
    FakeBatchView view;
    lines::BatchLatencySettings settings;
    // A 2 ms pace between sends keeps the 20 lines well inside the 10 s wait.
    settings.pacing = 2ms;
    lines::BatchLatencyProbe test(vt1, pinger, language, view, settings);

    // The first click starts the batch; the second click, after the wait, stops it.
    test.btn_speedClick();
    auto allMeasured = [&] {
        for (int row = 0; row < vt1.lineCount(); ++row) {
            if (!lines::parseInteger(vt1.line(row).delay())) return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumps the Qt event queue, at most 5 ms at a time, until every row holds an integer delay or
    // 10 s pass.
    while (!allMeasured() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    test.btn_speedClick();
    for (int row = 0; row < vt1.lineCount(); ++row) {
        EXPECT_GE(lines::parseInteger(vt1.line(row).delay()).value_or(-1), 0)
            << vt1.line(row).name() << " " << vt1.line(row).delay();
        EXPECT_EQ(vt1.line(row).losttimes(), 0);
    }
}

class SingleHost : public lines::SingleLatencyHost, public lines::SingleLatencyView {
  public:
    std::string lineSelectorText() const override { return "HK-1"; }
    std::string areaSelectorText() const override { return "Asia"; }
    void focusLineSelector() override {}
    void setCesuEnabled(bool) override {}
    void showMessage(const std::string&) override {}
    void processPendingEvents() override {}
    void clearReplies() override { replies.clear(); }
    void addReply(const std::string& text) override { replies.push_back(text); }
    void showBesideMainWindow() override {}
    std::vector<std::string> replies;
};

TEST(SingleLatencyLoopback, SevenRepliesFromTheLine) {
    service::ClientState state;
    state.lineList.load("[Asia]\nHK-1=" + devbackend::scrambleLineAddress("127.0.0.1") +
                        ",98%,1,1|0,\n");
    LinuxPinger pinger;
    SingleHost host;
    lines::SingleLatencyProbe test(state, pinger, host, host);
    test.cesuClick();
    // `cesuClick` has already finished all seven echoes when it returns, so the replies can be
    // counted right away.
    ASSERT_EQ(host.replies.size(), 7u);
    for (const std::string& reply : host.replies) {
        EXPECT_EQ(reply.rfind("HK-1:  time", 0), 0u) << reply;
    }
}

}  // namespace
}  // namespace norvak
