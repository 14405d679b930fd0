// The whole client inside the scripts/vm-test guest, as a user would judge it: the real
// norvak program on the Linux platform, its windows on an Xvfb display driven with xdotool,
// the stand-in backend handing out two lines at the guest's real pptpd and xl2tpd servers
// (behind an "ISP" router), and the real pppd, pptp and xl2tpd dialling them. While
// connected an outside host sees the line server's address and gets the DNS queries
// through the tunnel, and a watch on the uplink sees nothing but the tunnel's own packets
// (no IPv4 beside it, no IPv6); after disconnect, close, a killed window or a drop, the
// routing tables, the rules and resolv.conf are back byte for byte.
#include <gtest/gtest.h>
#include <netdb.h>

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "devbackend/server/connection_exchanges.h"
#include "devbackend/server/control_client.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/pinger_linux.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
#include "support/outside_world.h"
#include "support/temp_dir.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::hasLine;
using test::ipRoute;
using test::slurp;
using test::waitFor;

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An address as a pattern that matches only itself.
std::string literal(const std::string& address) {
    return std::regex_replace(address, std::regex("\\."), "\\.");
}

// A dial-up link of the client: its interface ("nvk" and eight hex digits), its address
// and its peer.
struct Link {
    std::string interface;
    std::string address;
    std::string peer;
};

std::optional<Link> clientLink() {
    std::string out;
    test::runProgram({"ip", "-4", "-o", "addr", "show"}, &out);
    static const std::regex line(
        R"(\d+: (nvk[0-9a-f]{8})\s+inet (\d+\.\d+\.\d+\.\d+) peer (\d+\.\d+\.\d+\.\d+)/32)");
    std::smatch match;
    if (!std::regex_search(out, match, line)) return std::nullopt;
    return Link{match[1], match[2], match[3]};
}

std::uint64_t counter(const std::string& interface, const std::string& name) {
    std::string text = slurp("/sys/class/net/" + interface + "/statistics/" + name);
    return text.empty() ? 0 : std::stoull(text);
}

// pppd, pptp or xl2tpd processes in this network namespace: the servers' own run in a
// namespace of their own.
std::vector<std::string> dialProcessesHere() {
    std::error_code error;
    const fs::path ours = fs::read_symlink("/proc/self/ns/net", error);
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string name = slurp(entry.path() / "comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name != "pppd" && name != "pptp" && name != "xl2tpd") continue;
        std::error_code gone;
        if (fs::read_symlink(entry.path() / "ns/net", gone) == ours)
            found.push_back(name + " " + pid);
    }
    return found;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += item + "\n";
    return text;
}

constexpr const char* kServiceIp = "192.0.2.80";
constexpr const char* kLocalDns = "10.90.0.53";
constexpr const char* kResolvConf = "# the guest's own\nnameserver 10.90.0.53\n";
constexpr const char* kClientAddress = "10.90.0.2";  // the ISP's address for the computer
constexpr int kFirstLineX = 160, kFirstLineY = 218;  // the line tree's first row

// Routing tables of both families and the rules, as `ip` shows them.
std::string everyRoute() {
    std::string v4, v6, rules;
    test::runProgram({"ip", "route", "show", "table", "all"}, &v4);
    test::runProgram({"ip", "-6", "route", "show", "table", "all"}, &v6);
    test::runProgram({"ip", "rule"}, &rules);
    return v4 + "--\n" + v6 + "--\n" + rules;
}

// Asks the system's resolver (resolv.conf) for a name; the outside host answers "no such
// name", so only where the query went matters.
void lookUpAName() {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo("probe.norvak.test", nullptr, &hints, &found) == 0) freeaddrinfo(found);
}

class ClientVm : public ::testing::Test {
  protected:
    void SetUp() override {
        server = env("NORVAK_VM_SERVER");
        ASSERT_FALSE(server.empty()) << "vm tests run inside the guest of scripts/vm-test";
        serverB = env("NORVAK_VM_SERVER_B");
        outside = env("NORVAK_VM_OUTSIDE");
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        const std::string routes = ipRoute();
        std::smatch match;
        ASSERT_TRUE(std::regex_search(routes, match, std::regex(R"(default via (\S+) dev (\S+))")))
            << routes;
        gateway = match[1];
        uplink = match[2];

        // The account the backend hands out for the lines, known to the servers.
        chapSecretsBefore = slurp("/etc/ppp/chap-secrets");
        const std::string name = devbackend::issuedDialName("demo");
        std::ofstream secrets(chapSecrets(), std::ios::app);
        // Line A's servers are named pptpd and l2tpd, line B's pptpd-b (scripts/vm-guest).
        const std::string passwordA = devbackend::issuedDialPassword("demo", server);
        const std::string passwordB = devbackend::issuedDialPassword("demo", serverB);
        secrets << "\"" << name << "\" pptpd \"" << passwordA << "\" *\n"
                << "\"" << name << "\" l2tpd \"" << passwordA << "\" *\n"
                << "\"" << name << "\" pptpd-b \"" << passwordB << "\" *\n";
        secrets.close();
        touchedChapSecrets = true;

        resolvConfOfGuest = slurp("/etc/resolv.conf");
        std::ofstream("/etc/resolv.conf", std::ios::trunc) << kResolvConf;
        touchedResolvConf = true;

        writeBackendData();
        ASSERT_TRUE(backend.start({(test::buildDirectory() / "norvak-devbackend").string(),
                                   "--data", dir.file("backend.json").string()},
                                  {}, dir.file("backend.log")));
        ASSERT_TRUE(waitFor([] { return devbackend::BackendControl("127.0.0.1", 8099).reset(); }))
            << "the stand-in backend did not come up: " << backend.output();
        machine = dir.file("machine");
        fs::create_directories(machine);
        markModeTwoSetUp();
        ASSERT_TRUE(display.start(dir.file("xvfb.log"))) << slurp(dir.file("xvfb.log"));
        if (auto problem = outsideHost.start("outside")) FAIL() << *problem;
        if (auto problem = watch.start("isp", "vmisp", {server, serverB, kLocalDns, kServiceIp}))
            FAIL() << *problem;
        // The computer before the client: the outside host sees the ISP's address.
        ASSERT_EQ(test::addressSeenBy(outside).value_or("nothing"), kClientAddress);
        routesBefore = everyRoute();
        resolvBefore = slurp("/etc/resolv.conf");
    }

    void TearDown() override {
        // A client a failed case left running puts the network back as it closes, so the
        // next case starts on the guest's own network.
        client.kill(SIGTERM);
        client.exitCode(60s);
        client.kill(SIGKILL);
        // A link left up by a client that failed is ended here, so the next case starts
        // without it.
        for (const std::string& process : dialProcessesHere())
            ::kill(std::stoi(process.substr(process.find(' ') + 1)), SIGKILL);
        if (systemBusPid > 0) {
            QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
            ::kill(systemBusPid, SIGTERM);
        }
        if (touchedChapSecrets) std::ofstream(chapSecrets(), std::ios::trunc) << chapSecretsBefore;
        if (touchedResolvConf)
            std::ofstream("/etc/resolv.conf", std::ios::trunc) << resolvConfOfGuest;
    }

    // A computer where mode two was set up before: its first use waits on a message box
    // (covered by the connect procedure's tests) before it dials.
    void markModeTwoSetUp() {
        platform::FileRegistry registry(dir.file("user.reg"), machine / "machine.reg");
        const std::string key = "SYSTEM\\CurrentControlSet\\Services\\RasMan\\Parameters";
        const auto root = platform::RegistryRoot::LocalMachine;
        ASSERT_TRUE(registry.openKey(root, key, true));
        registry.writeFlag(root, key, "ProhibitIpSec", 1);
    }

    // The DNS servers while connected are the outside host, which records where queries
    // come from: chosen by the client, or (`serversDns`) the computer's own choice, which
    // takes the servers the line's server assigns. The local network block on or off, and
    // the change-IP key on, so that `norvak --change-line` changes the line.
    void seedOptions(bool block, bool serversDns = false) {
        ASSERT_TRUE(
            test::seedBlockAndDnsOptions(dir.file("user.reg"), machine / "machine.reg", outside));
        platform::FileRegistry registry(dir.file("user.reg"), machine / "machine.reg");
        const std::string key = "Software\\norvakredovi";
        const auto user = platform::RegistryRoot::CurrentUser;
        if (serversDns) registry.writeText(user, key, "selectdnsindex", "1");
        registry.writeFlag(user, key, "stoplocalcheck", block ? 1 : 0);
        registry.writeFlag(user, key, "shortcutkeycheck", 1);
        registry.writeText(user, key, "shortcutname", "F8");
    }

    // The redial option, checked every 15 s after the first redial.
    void seedRedial(bool on) {
        platform::FileRegistry registry(dir.file("user.reg"), machine / "machine.reg");
        const std::string key = "Software\\norvakredovi";
        const auto user = platform::RegistryRoot::CurrentUser;
        ASSERT_TRUE(registry.openKey(user, key, true));
        registry.writeFlag(user, key, "redialcheck", on ? 1 : 0);
        registry.writeText(user, key, "redialtime", "15");
    }

    // Cuts (or restores) the path between the ISP and `address` in the ISP's router: its
    // packets are dropped both ways, so nothing answers and nothing is refused.
    void cutPathTo(const std::string& address, bool cut) {
        auto nft = [](std::vector<std::string> words) {
            words.insert(words.begin(), {"ip", "netns", "exec", "isp", "nft"});
            return test::runProgram(words);
        };
        if (!cut) {
            ASSERT_EQ(nft({"delete", "table", "inet", "norvakcut"}), 0);
            return;
        }
        ASSERT_EQ(nft({"add", "table", "inet", "norvakcut"}), 0);
        ASSERT_EQ(nft({"add", "chain", "inet", "norvakcut", "forward",
                       "{ type filter hook forward priority -10 ; policy accept ; }"}),
                  0);
        ASSERT_EQ(
            nft({"add", "rule", "inet", "norvakcut", "forward", "ip", "daddr", address, "drop"}),
            0);
        ASSERT_EQ(
            nft({"add", "rule", "inet", "norvakcut", "forward", "ip", "saddr", address, "drop"}),
            0);
    }

    // The path to the line's server is cut for 45 s with the block on: the drop is seen
    // within 35 s (the link's echo requests), nothing leaves beside the tunnel meanwhile;
    // with the redial on the link is back within 15 s of the path's return, without it
    // the block holds on.
    void cutThePathFor45Seconds(bool redial) {
        seedOptions(true);
        ASSERT_NO_FATAL_FAILURE(seedRedial(redial));
        const std::string main = logInAndConnect(kModeOne);
        ASSERT_FALSE(main.empty()) << diagnostics();
        ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));

        const auto cutAt = std::chrono::steady_clock::now();
        ASSERT_NO_FATAL_FAILURE(cutPathTo(server, true));
        EXPECT_TRUE(waitFor([&] { return !clientLink(); }, 35s))
            << "no drop seen within 35 s of the cut\n"
            << diagnostics();
        EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";
        while (std::chrono::steady_clock::now() - cutAt < 45s) {
            EXPECT_FALSE(hasLine(ipRoute(), "default")) << ipRoute();
            std::this_thread::sleep_for(1s);  // the cut lasts 45 s by the clock
        }
        expectNoLeak();
        ASSERT_NO_FATAL_FAILURE(cutPathTo(server, false));

        if (redial) {
            EXPECT_TRUE(waitFor(
                [&] {
                    auto link = clientLink();
                    return link && link->peer == env("NORVAK_VM_PPTP_PEER");
                },
                15s))
                << "not connected again within 15 s of the path's return\n"
                << diagnostics();
            ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));
            disconnect(main);
        } else {
            EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";
            EXPECT_FALSE(clientLink());
            expectNoLeak();
        }
        closeAndExpectEverythingBack();
    }

    static fs::path chapSecrets() { return "/etc/ppp/chap-secrets"; }

    // One area with a line at each of the guest's servers; their type has the backend
    // issue the dial account (the ipcheck exchange).
    void writeBackendData() {
        std::ofstream(dir.file("backend.json")) << R"({
  "node": {"serviceIp": ")" << kServiceIp << R"(", "version": "2.0", "level": "1",
           "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "vm"}],
  "areas": [{"name": "测试", "lines": [
    {"name": "测试-01", "address": ")" << server << R"(", "onlinerate": "99%",
     "marknum": "2", "l2tpstatus": "1", "mode": "0"},
    {"name": "测试-02", "address": ")" << serverB
                                                << R"(", "onlinerate": "99%",
     "marknum": "2", "l2tpstatus": "1", "mode": "0"}]}]
})";
    }

    // A system bus of the test's own for the client, where the test plays the login
    // manager.
    void startPrivateSystemBus() {
        std::string output;
        ASSERT_EQ(test::runProgram({"dbus-daemon", "--session", "--fork", "--print-address=1",
                                    "--print-pid=1", "--nosyslog"},
                                   &output),
                  0);
        const auto lineEnd = output.find('\n');
        systemBus = output.substr(0, lineEnd);
        systemBusPid = std::atoi(output.substr(lineEnd + 1).c_str());
        static int argc = 1;
        static char name[] = "client_vm_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        QDBusConnection login1 = QDBusConnection::connectToBus(QString::fromStdString(systemBus),
                                                               QStringLiteral("login1"));
        ASSERT_TRUE(login1.isConnected());
        ASSERT_TRUE(login1.interface()->registerService(QStringLiteral("org.freedesktop.login1")));
    }

    void sendPrepareForSleep(bool sleeping) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << sleeping;
        ASSERT_TRUE(QDBusConnection(QStringLiteral("login1")).send(signal));
    }

    std::vector<std::string> clientEnvironment() {
        fs::create_directories(dir.file("runtime"));
        ::chmod(dir.file("runtime").c_str(), 0700);
        std::vector<std::string> environment = clientEnvironmentBase();
        if (!systemBus.empty()) environment.push_back("DBUS_SYSTEM_BUS_ADDRESS=" + systemBus);
        return environment;
    }

    std::vector<std::string> clientEnvironmentBase() {
        return {"NORVAK_REGISTRY_USER=" + dir.file("user.reg").string(),
                "NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
                "NORVAK_SECRET_KEY_FILE=" + dir.file("secret.key").string(),
                "NORVAK_DIALUP_DIR=" + (machine / "dialup").string(),
                "NORVAK_DIALUP_RUN_DIR=" + runFolder().string(),
                "XDG_RUNTIME_DIR=" + dir.file("runtime").string(),
                "NORVAK_PLATFORM=local",
                "DISPLAY=" + display.name(),
                "QT_QPA_PLATFORM=xcb"};
    }

    bool startClient(Child& process) {
        return process.start({(test::buildDirectory() / "norvak").string()}, clientEnvironment(),
                             dir.file("norvak.log"));
    }

    // `norvak --change-line`, as the change-IP key does it.
    int changeLine() {
        std::vector<std::string> command = clientEnvironment();
        command.insert(command.begin(), "env");
        command.push_back((test::buildDirectory() / "norvak").string());
        command.push_back("--change-line");
        return test::runProgram(command);
    }

    fs::path runFolder() const { return dir.file("run"); }

    std::string diagnostics() {
        std::string requests;
        if (auto list = devbackend::BackendControl("127.0.0.1", 8099).requests())
            for (const auto& request : *list) requests += request.path + "\n";
        return "routes:\n" + everyRoute() + "resolv.conf:\n" + slurp("/etc/resolv.conf") +
               "backend requests:\n" + requests + "client:\n" + client.output();
    }

    struct Mode {
        const char* name;
        int radioX, radioY;
    };
    static constexpr Mode kModeOne{"mode one", test::main_window::kModeOneX,
                                   test::main_window::kModeOneY};
    static constexpr Mode kModeTwo{"mode two", test::main_window::kModeTwoX,
                                   test::main_window::kModeTwoY};

    // Logs in and connects to the first line; the main window, empty on failure.
    std::string logInAndConnect(const Mode& mode) {
        EXPECT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        watch.clear();  // the set-up's own look at the outside host is no leak
        if (!startClient(client)) return {};
        const std::string main = display.logIn("demo", "demo123");
        if (main.empty()) return {};
        // The line in focus is the one connected, and the one a line change starts from.
        display.click(main, kFirstLineX, kFirstLineY);
        display.click(main, mode.radioX, mode.radioY);
        display.click(main, test::main_window::kConnectX, test::main_window::kConnectY);
        return main;
    }

    // Connected to the line at `lineServer` through `peer`: the link is up with the client's
    // DNS servers in place, and the outside host sees the line server's address.
    void expectConnectedThrough(const std::string& lineServer, const std::string& peer) {
        std::optional<Link> link;
        ASSERT_TRUE(waitFor(
            [&] {
                return (link = clientLink()) && link->peer == peer &&
                       hasLine(slurp("/etc/resolv.conf"), "nameserver " + literal(outside));
            },
            180s))
            << diagnostics();
        EXPECT_EQ(test::addressSeenBy(outside).value_or("nothing"), lineServer) << diagnostics();

        const std::string routes = ipRoute();
        const std::string viaUplink = " via " + gateway + " dev " + uplink;
        // The backend's and the line server's host routes keep to the uplink; everything
        // else takes the link, whatever default route there is.
        EXPECT_TRUE(hasLine(routes, literal(kServiceIp) + viaUplink)) << routes;
        EXPECT_TRUE(hasLine(routes, literal(lineServer) + viaUplink)) << routes;
        EXPECT_TRUE(hasLine(routes, "0\\.0\\.0\\.0/1 dev " + link->interface)) << routes;
        EXPECT_TRUE(hasLine(routes, "128\\.0\\.0\\.0/1 dev " + link->interface)) << routes;

        // DNS through the tunnel, IPv6 nowhere.
        const std::size_t queries = outsideHost.dnsSources().size();
        lookUpAName();
        const std::vector<std::string> sources = outsideHost.dnsSources();
        EXPECT_GT(sources.size(), queries) << "no DNS query reached the outside host";
        for (std::size_t i = queries; i < sources.size(); ++i)
            EXPECT_EQ(sources[i], lineServer) << "a DNS query left beside the tunnel";
        EXPECT_FALSE(test::addressSeenBy(env("NORVAK_VM_OUTSIDE6"), 3000));

        // A ping to the far end goes through the link's interface.
        const std::uint64_t sent = counter(link->interface, "tx_bytes");
        platform::LinuxPinger pinger;
        EXPECT_EQ(pinger.echo({link->peer, 200, 64, 5000ms}).outcome, platform::EchoOutcome::Reply);
        EXPECT_GE(counter(link->interface, "tx_bytes"), sent + 228);
        expectNoLeak();
    }

    void expectNoLeak() {
        const std::vector<std::string> leaks = watch.leaks();
        EXPECT_TRUE(leaks.empty()) << "beside the tunnel on the uplink:\n" << joined(leaks);
        watch.clear();
    }

    void disconnect(const std::string& main) {
        display.click(main, test::main_window::kDisconnectX, test::main_window::kDisconnectY);
        EXPECT_TRUE(waitFor(
            [&] { return !clientLink() && slurp("/etc/resolv.conf") == resolvBefore; }, 60s))
            << diagnostics();
    }

    // The client closes (SIGTERM) and leaves the computer as it found it.
    void closeAndExpectEverythingBack() {
        client.kill(SIGTERM);
        EXPECT_EQ(client.exitCode(120s), 0) << client.output();
        expectEverythingBack();
    }

    void expectEverythingBack() {
        EXPECT_EQ(everyRoute(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
        EXPECT_TRUE(!fs::exists(runFolder()) || fs::is_empty(runFolder()));
        std::vector<std::string> left;
        EXPECT_TRUE(waitFor([&] { return (left = dialProcessesHere()).empty(); }, 30s))
            << joined(left);
        EXPECT_EQ(test::addressSeenBy(outside).value_or("nothing"), kClientAddress);
    }

    test::TempDir dir;
    Child backend;
    test::ClientDisplay display;
    Child client;
    test::OutsideHost outsideHost;
    test::UplinkWatch watch;
    std::string server;
    std::string serverB;
    std::string outside;
    std::string gateway;
    std::string uplink;
    fs::path machine;
    std::string chapSecretsBefore;
    std::string resolvConfOfGuest;
    bool touchedChapSecrets = false;
    bool touchedResolvConf = false;
    std::string routesBefore;
    std::string resolvBefore;
    std::string systemBus;
    int systemBusPid = 0;
};

// Mode one with the local network block: line A, then line B after a manual change; after
// disconnect the block holds (nothing leaves but toward the lines), after close all is back.
TEST_F(ClientVm, ModeOneWithTheBlockChangesLineAndLeaksNothing) {
    seedOptions(true);
    const std::string main = logInAndConnect(kModeOne);
    ASSERT_FALSE(main.empty()) << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));

    ASSERT_EQ(changeLine(), 0);
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(serverB, env("NORVAK_VM_PPTP_PEER_B")));

    disconnect(main);
    EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";
    EXPECT_FALSE(test::addressSeenBy(env("NORVAK_VM_OUTSIDE6"), 3000));
    expectNoLeak();
    closeAndExpectEverythingBack();
}

// Mode two without the block and with the DNS servers the server assigns: the L2TP
// server's address while connected, the ISP's again after disconnect.
TEST_F(ClientVm, ModeTwoWithoutTheBlockAndBackToTheIspAfterDisconnect) {
    seedOptions(false, true);
    const std::string main = logInAndConnect(kModeTwo);
    ASSERT_FALSE(main.empty()) << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_L2TP_PEER")));
    disconnect(main);
    EXPECT_EQ(test::addressSeenBy(outside).value_or("nothing"), kClientAddress);
    closeAndExpectEverythingBack();
}

// The link ends with a killed window; the next start undoes the rest.
TEST_F(ClientVm, AKilledWindowsLinkEndsAndTheNextStartPutsEverythingBack) {
    seedOptions(true);
    ASSERT_FALSE(logInAndConnect(kModeOne).empty()) << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));
    client.kill(SIGKILL);
    client.exitCode(30s);
    std::vector<std::string> left;
    EXPECT_TRUE(waitFor([&] { return (left = dialProcessesHere()).empty(); }, 30s)) << joined(left);
    EXPECT_FALSE(clientLink());
    EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";

    ASSERT_TRUE(startClient(client));
    ASSERT_TRUE(waitFor([&] { return !display.window("349x323").empty(); }, 120s))
        << client.output();
    client.kill(SIGTERM);
    EXPECT_EQ(client.exitCode(120s), 0) << client.output();
    expectEverythingBack();
}

// The server ends the link: the block holds with nothing leaking, and the close puts all
// back.
TEST_F(ClientVm, ADropLeavesTheBlockHoldingAndNothingElse) {
    seedOptions(true);
    ASSERT_FALSE(logInAndConnect(kModeOne).empty()) << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));
    ASSERT_EQ(test::runProgram({"ip", "netns", "exec", "linea", "pkill", "-x", "pppd"}), 0);
    EXPECT_TRUE(waitFor([&] { return !clientLink(); }, 60s)) << diagnostics();
    const std::string routes = ipRoute();
    EXPECT_FALSE(hasLine(routes, "default")) << routes;
    EXPECT_FALSE(hasLine(routes, "0\\.0\\.0\\.0/1")) << routes;
    EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";
    expectNoLeak();
    closeAndExpectEverythingBack();
}

// The computer wakes up (the login manager's PrepareForSleep false on the client's system
// bus) while the path to the line's server is cut: the link is asked at once and found
// dead, a drop within 5 s of the resume (long before its echo requests would tell); once
// the path is back the redial brings the link back.
TEST_F(ClientVm, CutPathFoundAtResumeIsADropAndTheRedialHealsIt) {
    ASSERT_NO_FATAL_FAILURE(startPrivateSystemBus());
    seedOptions(true);
    ASSERT_NO_FATAL_FAILURE(seedRedial(true));
    const std::string main = logInAndConnect(kModeOne);
    ASSERT_FALSE(main.empty()) << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));

    ASSERT_NO_FATAL_FAILURE(sendPrepareForSleep(true));
    ASSERT_NO_FATAL_FAILURE(cutPathTo(server, true));
    ASSERT_NO_FATAL_FAILURE(sendPrepareForSleep(false));
    EXPECT_TRUE(waitFor([&] { return !clientLink(); }, 5s)) << "no drop within 5 s of the resume\n"
                                                            << diagnostics();
    EXPECT_FALSE(test::addressSeenBy(outside, 3000)) << "the block let a connection out";
    expectNoLeak();
    ASSERT_NO_FATAL_FAILURE(cutPathTo(server, false));
    EXPECT_TRUE(waitFor(
        [&] {
            auto link = clientLink();
            return link && link->peer == env("NORVAK_VM_PPTP_PEER");
        },
        60s))
        << diagnostics();
    ASSERT_NO_FATAL_FAILURE(expectConnectedThrough(server, env("NORVAK_VM_PPTP_PEER")));
    disconnect(main);
    closeAndExpectEverythingBack();
}

TEST_F(ClientVm, CutPathIsADropAndWithoutRedialTheBlockHolds) {
    cutThePathFor45Seconds(false);
}

TEST_F(ClientVm, CutPathIsADropAndTheRedialHealsItWhenThePathReturns) {
    cutThePathFor45Seconds(true);
}

}  // namespace
}  // namespace norvak
