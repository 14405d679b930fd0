// The whole client inside the scripts/vm-test guest: the real norvak program on the Linux
// platform, its windows on an Xvfb display driven with xdotool, the stand-in backend
// handing out a line at the guest's real pptpd and xl2tpd servers, and the real pppd,
// pptp and xl2tpd dialling them. While connected the backend's host route, the local
// network block and the client's DNS servers are in place and a ping crosses the tunnel;
// after disconnect and close the main routing table and resolv.conf are back byte for
// byte and no dial-up process of the client is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "devbackend/server/connection_exchanges.h"
#include "devbackend/server/control_client.h"
#include "platform/linux/file_registry.h"
#include "platform/linux/pinger_linux.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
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

class ClientVm : public ::testing::Test {
  protected:
    void SetUp() override {
        server = env("NORVAK_VM_SERVER");
        ASSERT_FALSE(server.empty()) << "vm tests run inside the guest of scripts/vm-test";
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        const std::string routes = ipRoute();
        std::smatch match;
        ASSERT_TRUE(std::regex_search(routes, match, std::regex(R"(default via (\S+) dev (\S+))")))
            << routes;
        gateway = match[1];
        uplink = match[2];

        // The account the backend hands out for this line, known to both servers.
        chapSecretsBefore = slurp("/etc/ppp/chap-secrets");
        const std::string name = devbackend::issuedDialName("demo");
        const std::string password = devbackend::issuedDialPassword("demo", server);
        std::ofstream(chapSecrets(), std::ios::app)
            << "\"" << name << "\" pptpd \"" << password << "\" *\n"
            << "\"" << name << "\" l2tpd \"" << password << "\" *\n";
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
        ASSERT_TRUE(test::seedBlockAndDnsOptions(dir.file("user.reg"), machine / "machine.reg",
                                                 "8.8.8.8,8.8.4.4"));
        markModeTwoSetUp();
        ASSERT_TRUE(display.start(dir.file("xvfb.log"))) << slurp(dir.file("xvfb.log"));
        routesBefore = ipRoute();
        resolvBefore = slurp("/etc/resolv.conf");
    }

    void TearDown() override {
        client.kill(SIGKILL);
        // A link left up by a client that failed is ended here, so the next case starts
        // without it.
        for (const std::string& process : dialProcessesHere())
            ::kill(std::stoi(process.substr(process.find(' ') + 1)), SIGKILL);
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

    static fs::path chapSecrets() { return "/etc/ppp/chap-secrets"; }

    // One area with one line at the guest's server; its type has the backend issue the
    // dial account (the ipcheck exchange).
    void writeBackendData() {
        std::ofstream(dir.file("backend.json")) << R"({
  "node": {"serviceIp": ")" << kServiceIp << R"(", "version": "2.0", "level": "1",
           "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "vm"}],
  "areas": [{"name": "测试", "lines": [
    {"name": "测试-01", "address": ")" << server << R"(", "onlinerate": "99%",
     "marknum": "2", "l2tpstatus": "1", "mode": "0"}]}]
})";
    }

    bool startClient() {
        fs::create_directories(dir.file("runtime"));
        ::chmod(dir.file("runtime").c_str(), 0700);
        return client.start(
            {(test::buildDirectory() / "norvak").string()},
            {"NORVAK_REGISTRY_USER=" + dir.file("user.reg").string(),
             "NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
             "NORVAK_SECRET_KEY_FILE=" + dir.file("secret.key").string(),
             "NORVAK_DIALUP_DIR=" + (machine / "dialup").string(),
             "NORVAK_DIALUP_RUN_DIR=" + runFolder().string(),
             "XDG_RUNTIME_DIR=" + dir.file("runtime").string(), "NORVAK_PLATFORM=local",
             "DISPLAY=" + display.name(), "QT_QPA_PLATFORM=xcb"},
            dir.file("norvak.log"));
    }

    fs::path runFolder() const { return dir.file("run"); }

    std::string diagnostics() {
        std::string requests;
        if (auto list = devbackend::BackendControl("127.0.0.1", 8099).requests())
            for (const auto& request : *list) requests += request.path + "\n";
        return "routes:\n" + ipRoute() + "resolv.conf:\n" + slurp("/etc/resolv.conf") +
               "backend requests:\n" + requests + "client:\n" + client.output();
    }

    struct Mode {
        const char* name;
        int radioX, radioY;
        std::string peer;
    };

    void connectCheckAndClose(const Mode& mode) {
        SCOPED_TRACE(mode.name);
        ASSERT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        ASSERT_TRUE(startClient());
        const std::string main = display.logIn("demo", "demo123");
        ASSERT_FALSE(main.empty()) << diagnostics();
        display.click(main, mode.radioX, mode.radioY);
        display.click(main, test::main_window::kConnectX, test::main_window::kConnectY);

        // Connected: the link has its addresses and the client's DNS servers are in place.
        std::optional<Link> link;
        ASSERT_TRUE(waitFor(
            [&] {
                return (link = clientLink()) &&
                       hasLine(slurp("/etc/resolv.conf"), "nameserver 8\\.8\\.8\\.8");
            },
            180s))
            << diagnostics();
        EXPECT_EQ(link->peer, mode.peer);

        const std::string routes = ipRoute();
        const std::string viaUplink = " via " + gateway + " dev " + uplink;
        // The backend's host route bypasses the tunnel.
        EXPECT_TRUE(hasLine(routes, literal(kServiceIp) + viaUplink)) << routes;
        // The local network block: no default route, the line's server and the local DNS
        // server still reached through the uplink.
        EXPECT_FALSE(hasLine(routes, "default")) << routes;
        EXPECT_TRUE(hasLine(routes, literal(server) + viaUplink)) << routes;
        EXPECT_TRUE(hasLine(routes, literal(kLocalDns) + viaUplink)) << routes;
        const std::string resolv = slurp("/etc/resolv.conf");
        EXPECT_TRUE(hasLine(resolv, "nameserver 8\\.8\\.4\\.4")) << resolv;
        EXPECT_FALSE(hasLine(resolv, "nameserver 10\\.90\\.0\\.53")) << resolv;

        // A ping to the far end goes through the link's interface.
        const std::uint64_t sent = counter(link->interface, "tx_bytes");
        const std::uint64_t received = counter(link->interface, "rx_bytes");
        platform::LinuxPinger pinger;
        EXPECT_EQ(pinger.echo({link->peer, 200, 64, 5000ms}).outcome, platform::EchoOutcome::Reply);
        EXPECT_GE(counter(link->interface, "tx_bytes"), sent + 228);
        EXPECT_GE(counter(link->interface, "rx_bytes"), received + 228);

        // Disconnect: the link and the client's DNS servers go; the block stays until close.
        display.click(main, test::main_window::kDisconnectX, test::main_window::kDisconnectY);
        EXPECT_TRUE(waitFor(
            [&] { return !clientLink() && slurp("/etc/resolv.conf") == resolvBefore; }, 60s))
            << diagnostics();

        client.kill(SIGTERM);
        EXPECT_EQ(client.exitCode(120s), 0) << client.output();
        EXPECT_EQ(ipRoute(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
        EXPECT_TRUE(!fs::exists(runFolder()) || fs::is_empty(runFolder()));
        std::vector<std::string> left;
        EXPECT_TRUE(waitFor([&] { return (left = dialProcessesHere()).empty(); }, 30s))
            << joined(left);
    }

    test::TempDir dir;
    Child backend;
    test::ClientDisplay display;
    Child client;
    std::string server;
    std::string gateway;
    std::string uplink;
    fs::path machine;
    std::string chapSecretsBefore;
    std::string resolvConfOfGuest;
    bool touchedChapSecrets = false;
    bool touchedResolvConf = false;
    std::string routesBefore;
    std::string resolvBefore;
};

TEST_F(ClientVm, ModeOneConnectsThroughPptpAndEverythingIsBackAfterClose) {
    connectCheckAndClose({"mode one", test::main_window::kModeOneX, test::main_window::kModeOneY,
                          env("NORVAK_VM_PPTP_PEER")});
}

TEST_F(ClientVm, ModeTwoConnectsThroughL2tpAndEverythingIsBackAfterClose) {
    connectCheckAndClose({"mode two", test::main_window::kModeTwoX, test::main_window::kModeTwoY,
                          env("NORVAK_VM_L2TP_PEER")});
}

}  // namespace
}  // namespace norvak
