// Lines that never answer, made inside a network namespace of the test's own: loopback
// there ignores every echo request. Needs root; skipped otherwise.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "lines/batch_latency_probe.h"
#include "platform/linux/pinger_linux.h"
#include "support/netns_sandbox.h"

namespace norvak {
namespace {

using namespace std::chrono_literals;
using platform::EchoOutcome;
using platform::LinuxPinger;

// Builds one QCoreApplication on first use and returns it afterwards. argc and argv are static
// because Qt keeps references to them for as long as the application lives. The batch test needs
// an application instance so that it can pump events.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "latency_silent_line_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Writes a sysctl of the calling thread's network namespace.
bool setSysctl(const std::string& name, const std::string& value) {
    // /proc/sys/net belongs to the network namespace, so this write changes only the namespace the
    // calling thread has entered. It fails, and the function returns false, when the file can't be
    // opened, for example for an unknown name or a non-root user.
    std::ofstream file("/proc/sys/net/ipv4/" + name);
    file << value;
    // Flushing here makes a rejected write show up in the stream state before it is checked.
    // Without the flush, the write could happen only in the destructor, and its failure would go
    // unseen.
    file.flush();
    return static_cast<bool>(file);
}

// Counts how many echoes to the same address run at once.
class CountingPinger : public platform::Pinger {
  public:
    // Forwards every echo to inner, which is held by reference and must outlive this wrapper.
    explicit CountingPinger(platform::Pinger& inner) : inner_(inner) {}
    platform::EchoResult echo(const platform::EchoRequest& request) override {
        {
            std::lock_guard lock(mutex_);
            int& running = running_[request.address];
            ++running;
            mostAtOnce_ = std::max(mostAtOnce_, running);
            ++sent_;
        }
        // The inner call runs without the lock so that concurrent echoes can really overlap.
        // Holding the lock here would serialise them and hide exactly the overlap being counted.
        platform::EchoResult result = inner_.echo(request);
        std::lock_guard lock(mutex_);
        --running_[request.address];
        return result;
    }
    int mostAtOnce() const {
        std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

  private:
    platform::Pinger& inner_;
    // It is mutable so that the const mostAtOnce() can lock it.
    mutable std::mutex mutex_;
    std::map<std::string, int> running_;
    int mostAtOnce_ = 0;
    int sent_ = 0;
};

// Keeps the caption the probe sets so that the probe can read it back. It always reports L1 as the
// selected line.
class FakeBatchView : public lines::BatchLatencyView {
  public:
    std::string btnSpeedCaption() const override { return caption; }
    void setBtnSpeedCaption(const std::string& text) override { caption = text; }
    std::string lineSelectorText() const override { return "L1"; }
    void focusLineSelector() override {}
    std::string caption = "批量测速";
};

class SilentLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // enter() returns a reason only when the sandbox can't be used, for example without root;
        // the test is then skipped rather than failed.
        if (auto reason = sandbox.enter()) GTEST_SKIP() << *reason;
        // This range lets every group ID open unprivileged ICMP datagram sockets in this
        // namespace, which the DatagramOnly pinger needs.
        ASSERT_TRUE(setSysctl("ping_group_range", "0 2147483647"));
    }
    test::NetnsSandbox sandbox;
};

TEST_F(SilentLineTest, BothSocketKindsAnswerThenTimeOutWhenEchoesAreIgnored) {
    const std::pair<LinuxPinger::SocketKind, const char*> kinds[] = {
        {LinuxPinger::SocketKind::DatagramOnly, "datagram"},
        {LinuxPinger::SocketKind::RawOnly, "raw"}};
    // First proves that both socket kinds get replies on loopback. A NoReply later can then come
    // only from the sysctl below, not from a socket that never worked.
    for (const auto& [kind, name] : kinds) {
        LinuxPinger pinger(kind);
        EXPECT_EQ(pinger.echo({"127.0.0.1", 56, 64, 1000ms}).outcome, EchoOutcome::Reply) << name;
    }
    // Makes this namespace's kernel drop every echo request, including those to loopback.
    ASSERT_TRUE(setSysctl("icmp_echo_ignore_all", "1"));
    for (const auto& [kind, name] : kinds) {
        LinuxPinger pinger(kind);
        const platform::EchoResult result = pinger.echo({"127.0.0.1", 56, 64, 300ms});
        EXPECT_EQ(result.outcome, EchoOutcome::NoReply) << name;
        // A round trip of at least the 300 ms timeout shows that the pinger waited the whole
        // timeout instead of giving up early.
        EXPECT_GE(result.roundTrip, 300ms) << name;
    }
}

TEST_F(SilentLineTest, UnreachableNetworkGivesNoReplyAtOnce) {
    // An unreachable route makes the kernel refuse the echo locally, so no packet is sent.
    ASSERT_TRUE(sandbox.ip({"route", "add", "unreachable", "10.77.0.0/24"})) << sandbox.lastError();
    LinuxPinger pinger;
    const platform::EchoResult result = pinger.echo({"10.77.0.5", 56, 64, 2000ms});
    EXPECT_EQ(result.outcome, EchoOutcome::NoReply);
    // A bound of 1000 ms, well under the 2000 ms timeout, shows that the refusal ended the wait
    // instead of the timeout.
    EXPECT_LT(result.roundTrip, 1000ms);
}

// A router's ICMP error about the echo ends it at once on both socket kinds: the echo's
// time-to-live runs out at the router, or the router has no way on.
TEST_F(SilentLineTest, ARoutersErrorAboutTheEchoEndsItAtOnce) {
    ASSERT_TRUE(sandbox.addNamespace("nvkrouter") &&
                sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "rt0", "netns",
                            "nvkrouter"}) &&
                sandbox.ip({"addr", "add", "10.79.0.2/24", "dev", "nvk0"}) &&
                sandbox.ip({"link", "set", "nvk0", "up"}) &&
                sandbox.ip({"route", "add", "10.80.0.0/16", "via", "10.79.0.1"}) &&
                sandbox.ip({"-n", "nvkrouter", "addr", "add", "10.79.0.1/24", "dev", "rt0"}) &&
                sandbox.ip({"-n", "nvkrouter", "link", "set", "rt0", "up"}) &&
                sandbox.ip({"-n", "nvkrouter", "link", "add", "beyond", "type", "veth", "peer",
                            "name", "beyond1"}) &&
                sandbox.ip({"-n", "nvkrouter", "link", "set", "beyond", "up"}) &&
                sandbox.ip({"-n", "nvkrouter", "route", "add", "10.80.1.0/24", "dev", "beyond"}) &&
                sandbox.ip({"-n", "nvkrouter", "route", "add", "prohibit", "10.80.2.0/24"}))
        << sandbox.lastError();
    // setSysctl would reach only the test's own namespace, so forwarding is switched on inside the
    // router's namespace through ip netns exec.
    ASSERT_EQ(test::runProgram({"ip", "netns", "exec", "nvkrouter", "sh", "-c",
                                "echo 1 > /proc/sys/net/ipv4/ip_forward"}),
              0);
    struct Case {
        const char* name;
        const char* address;
        int ttl;
    };
    const Case cases[] = {{"time exceeded", "10.80.1.5", 1}, {"unreachable", "10.80.2.5", 64}};
    const std::pair<LinuxPinger::SocketKind, const char*> kinds[] = {
        {LinuxPinger::SocketKind::DatagramOnly, "datagram"},
        {LinuxPinger::SocketKind::RawOnly, "raw"}};
    for (const Case& c : cases) {
        for (const auto& [kind, name] : kinds) {
            LinuxPinger pinger(kind);
            const platform::EchoResult result = pinger.echo({c.address, 56, c.ttl, 10s});
            EXPECT_EQ(result.outcome, EchoOutcome::NoReply) << c.name << ", " << name;
            // A bound of 5 s, against a 10 s timeout, shows that the ICMP error ended the echo.
            EXPECT_LT(result.roundTrip, 5s) << c.name << ", " << name;
        }
    }
}

TEST_F(SilentLineTest, BatchTestQueuesEachSilentLineOnlyOnce) {
    application();
    // With echoes ignored, all eight loopback addresses stay silent.
    ASSERT_TRUE(setSysctl("icmp_echo_ignore_all", "1"));
    constexpr int kLines = 8;
    lines::LineTreeModel vt1;
    std::vector<service::ps> records;
    for (int i = 1; i <= kLines; ++i) {
        service::ps record;
        record.setName("L" + std::to_string(i));
        record.setIp("127.0.0." + std::to_string(i));
        record.setDelay("NA");
        records.push_back(record);
    }
    vt1.setLines(records);
    LinuxPinger realPinger;
    CountingPinger pinger(realPinger);
    std::atomic<int> language{0};
    FakeBatchView view;
    lines::BatchLatencySettings settings;
    // Short pacing and a 300 ms timeout let every line time out at least twice well within the 10
    // s deadline below.
    settings.pacing = 5ms;
    settings.echo.timeout = 300ms;
    lines::BatchLatencyProbe test(vt1, pinger, language, view, settings);

    test.btn_speedClick();
    std::size_t mostPending = 0, mostQueued = 0;
    // Two losses per line mean that each line was probed again after a timed-out echo, which gives
    // a duplicate queueing the chance to appear.
    auto everyLineLostTwice = [&] {
        for (int row = 0; row < vt1.lineCount(); ++row) {
            if (vt1.line(row).losttimes() < 2) return false;
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Pumps Qt events in 5 ms slices and samples the pending and queued peaks between them. If the
    // deadline passes first, the check below fails instead of the test hanging.
    while (!everyLineLostTwice() && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        mostPending = std::max(mostPending, test.pendingLineCount());
        mostQueued = std::max(mostQueued, test.queuedRequestCount());
        std::this_thread::sleep_for(2ms);
    }
    // The probe is clicked a second time once the loop ends, before the results are checked.
    test.btn_speedClick();

    EXPECT_TRUE(everyLineLostTwice());
    for (int row = 0; row < vt1.lineCount(); ++row) EXPECT_EQ(vt1.line(row).delay(), "禁ping");
    // A peak of 1 means no address ever had two echoes in flight at once.
    EXPECT_EQ(pinger.mostAtOnce(), 1) << "a line with a pending request is not queued again";
    // With each line held at most once, neither list can grow past the eight lines.
    EXPECT_LE(mostPending, static_cast<std::size_t>(kLines));
    EXPECT_LE(mostQueued, static_cast<std::size_t>(kLines));
}

}  // namespace
}  // namespace norvak
