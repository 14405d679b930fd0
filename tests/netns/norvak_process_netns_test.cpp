// The real norvak program on the Linux platform, inside a network namespace of the test
// with its own resolv.conf and machine data folder: what it changed on the network comes
// back after kill -9 and a restart, and after SIGTERM; a second client leaves a running
// one's changes alone. The windows are driven under Xvfb with xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <chrono>
#include <fstream>

#include "devbackend/server/control_client.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::Child;
using test::ipRoute;
using test::slurp;
using test::waitFor;

// The stand-in backend's demo data, in the source tree the build was configured from.
fs::path demoData() {
    return test::sourceDirectory() / "devbackend/demo.json";
}

constexpr const char* kResolvConf =
    "# the namespace's own\nsearch netns.test\n"
    "nameserver 10.77.0.53\nnameserver 10.77.0.54\n";

class NorvakProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(build()) << sandbox.lastError();
        ASSERT_TRUE(backend.start({(test::buildDirectory() / "norvak-devbackend").string(),
                                   "--data", demoData().string()},
                                  {}, dir.file("backend.log")));
        ASSERT_TRUE(waitFor([] { return devbackend::BackendControl("127.0.0.1", 8099).reset(); }))
            << "the stand-in backend did not come up";
        machine = dir.file("machine");
        fs::create_directories(machine);
        seedOptions();
        routesBefore = ipRoute();
        resolvBefore = slurp("/etc/resolv.conf");
    }

    // Uplinks nvk0 (default, metric 100, its gateway a known neighbour) and nvk1 (default,
    // metric 200) to a gateway namespace.
    bool build() {
        return sandbox.addNamespace("nvkgw") &&
               sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "gw0", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"link", "add", "nvk1", "type", "veth", "peer", "name", "gw1", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.77.0.1/24", "dev", "gw0"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.66.0.1/24", "dev", "gw1"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "up"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw1", "up"}) &&
               sandbox.ip({"addr", "add", "10.77.0.2/24", "dev", "nvk0"}) &&
               sandbox.ip({"addr", "add", "10.66.0.2/24", "dev", "nvk1"}) &&
               sandbox.ip({"link", "set", "nvk0", "up"}) &&
               sandbox.ip({"link", "set", "nvk1", "up"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "nvk0", "metric",
                           "100"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.66.0.1", "dev", "nvk1", "metric",
                           "200"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.bindResolvConf(kResolvConf, dir.path());
    }

    // The local network block on, and the client's DNS servers while connected.
    void seedOptions() {
        ASSERT_TRUE(test::seedBlockAndDnsOptions(dir.file("user.reg"), machine / "machine.reg",
                                                 "8.8.8.8,8.8.4.4"));
    }

    // This kernel has no PPP: the client's dial-up stack runs the stand-in pppd, which makes
    // the link's interface in the namespace, and is told where pretend PPP modules and a
    // PPP device are. The phonebook and the run folders stay inside the test's folders.
    std::vector<std::string> dialStackEnvironment() {
        return test::standinDialStackEnvironment(NORVAK_STANDIN_PPPD, dir.path(),
                                                 machine / "dialup");
    }

    std::vector<std::string> clientEnvironment(const std::string& user) {
        fs::create_directories(dir.file("runtime-" + user));
        ::chmod(dir.file("runtime-" + user).c_str(), 0700);
        std::vector<std::string> environment = dialStackEnvironment();
        environment.insert(
            environment.end(),
            {"NORVAK_REGISTRY_USER=" + dir.file("user.reg").string(),
             "NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
             "NORVAK_SECRET_KEY_FILE=" + dir.file("secret.key").string(),
             "XDG_RUNTIME_DIR=" + dir.file("runtime-" + user).string(), "NORVAK_PLATFORM=local",
             "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"});
        return environment;
    }

    bool startClient(Child& client, const std::string& user = "first") {
        return client.start({(test::buildDirectory() / "norvak").string()}, clientEnvironment(user),
                            dir.file("norvak-" + user + ".log"));
    }

    bool startDisplay() { return display.start(dir.file("xvfb.log")); }
    std::string window(const std::string& size) { return display.window(size); }
    std::string logIn() { return display.logIn("demo", "demo123"); }
    void click(const std::string& main, int x, int y) { display.click(main, x, y); }

    bool blocked() { return ipRoute().find("default") == std::string::npos; }
    bool clientDnsApplied() {
        return slurp("/etc/resolv.conf").find("nameserver 8.8.8.8") != std::string::npos;
    }

    enum class Stage { BlockedIdle, Connecting, Connected };

    // Drives a logged-in client to the stage; false when it did not get there.
    bool reach(Stage stage, const std::string& main) {
        if (stage == Stage::Connecting) {
            devbackend::ScriptedReply hang;
            hang.exchange = "ipcheck";
            hang.kind = devbackend::ScriptedReply::Kind::hang;
            if (!devbackend::BackendControl("127.0.0.1", 8099).script(hang)) return false;
        }
        click(main, test::main_window::kModeOneX, test::main_window::kModeOneY);
        click(main, test::main_window::kConnectX, test::main_window::kConnectY);
        if (stage == Stage::Connecting) return waitFor([&] { return blocked(); });
        if (!waitFor([&] { return blocked() && clientDnsApplied(); })) return false;
        if (stage == Stage::Connected) return true;
        click(main, test::main_window::kDisconnectX, test::main_window::kDisconnectY);
        return waitFor([&] { return blocked() && slurp("/etc/resolv.conf") == resolvBefore; });
    }

    // The backend's requests, for failure messages.
    static std::string requestLog() {
        std::string log;
        if (auto requests = devbackend::BackendControl("127.0.0.1", 8099).requests())
            for (const auto& request : *requests) log += request.path + " " + request.body + "\n";
        return log;
    }

    // A link a failed case left up is ended here.
    void TearDown() override {
        if (auto pid = test::runningStandinPppd(dir.path())) ::kill(*pid, SIGKILL);
    }

    void expectNetworkAsBefore() {
        EXPECT_EQ(ipRoute(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
    }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    Child backend;
    test::ClientDisplay display;
    fs::path machine;
    std::string routesBefore;
    std::string resolvBefore;
};

const char* stageName(int stage) {
    static const char* names[] = {"blocked and idle", "during connect", "connected"};
    return names[stage];
}

TEST_F(NorvakProcessTest, KillNineThenRestartPutsTheNetworkBackByteForByte) {
    ASSERT_TRUE(startDisplay());
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stageName(stage));
        ASSERT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        Child client;
        ASSERT_TRUE(startClient(client));
        std::string main = logIn();
        ASSERT_FALSE(main.empty()) << client.output();
        ASSERT_TRUE(reach(static_cast<Stage>(stage), main))
            << ipRoute() << requestLog() << client.output();
        client.kill(SIGKILL);
        ASSERT_NE(ipRoute(), routesBefore);  // the block stayed behind

        Child restarted;
        ASSERT_TRUE(startClient(restarted));
        // Undone before the login window appears, with one line in the log; the link
        // ended with the killed client.
        ASSERT_TRUE(waitFor([&] { return !window("349x323").empty(); })) << restarted.output();
        EXPECT_FALSE(test::runningStandinPppd(dir.path()));
        expectNetworkAsBefore();
        std::string log = restarted.output();
        EXPECT_NE(log.find("network journal: undid"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
        restarted.kill(SIGTERM);
        EXPECT_EQ(restarted.exitCode(60s), 0);
    }
}

TEST_F(NorvakProcessTest, TerminationSignalPutsTheNetworkBackWithoutARestart) {
    ASSERT_TRUE(startDisplay());
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stageName(stage));
        ASSERT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        Child client;
        ASSERT_TRUE(startClient(client));
        std::string main = logIn();
        ASSERT_FALSE(main.empty()) << client.output();
        ASSERT_TRUE(reach(static_cast<Stage>(stage), main))
            << ipRoute() << requestLog() << client.output();
        client.kill(SIGTERM);
        EXPECT_EQ(client.exitCode(120s), 0) << client.output();
        expectNetworkAsBefore();
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
    }
}

// A client of another desktop user starting while the first holds the network: it ends
// and leaves the first one's journal and DNS servers alone.
TEST_F(NorvakProcessTest, SecondClientLeavesTheRunningClientsNetworkAlone) {
    ASSERT_TRUE(startDisplay());
    Child first;
    ASSERT_TRUE(startClient(first, "first"));
    ASSERT_TRUE(waitFor([&] { return !window("349x323").empty(); })) << first.output();
    // What the first client changed while connected, as it left it.
    const std::string journal = "norvak network journal 1\ndns nvk0 10.77.0.53,10.77.0.54\nend\n";
    std::ofstream(machine / "network.journal") << journal;
    std::ofstream(machine / "resolv.conf.saved") << resolvBefore;
    const std::string clientResolvConf = "nameserver 8.8.8.8\n";
    ASSERT_TRUE(sandbox.bindResolvConf(clientResolvConf, dir.path()));

    Child second;
    ASSERT_TRUE(startClient(second, "second"));
    EXPECT_EQ(second.exitCode(60s), 0) << second.output();
    EXPECT_EQ(slurp(machine / "network.journal"), journal);
    EXPECT_EQ(slurp("/etc/resolv.conf"), clientResolvConf);
    EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace norvak
