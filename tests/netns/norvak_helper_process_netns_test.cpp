// The real window program as a desktop user, through the real norvak-helper, up to a
// connected state: inside a network namespace of the test, norvak-helper runs as root on a
// socket of the test (group authorization, the stand-in pppd for its dial-up stack), and
// norvak runs under Xvfb as a non-root test user of the allowed group, on its default
// platform (every network change through the helper). It logs in against the stand-in
// backend, dials mode one and is connected with the backend's host route, the local
// network block and its DNS servers in place; killed with SIGKILL, it leaves nothing: the
// helper puts the routes and resolv.conf back and ends pppd.
//
// The programs default to the build tree's; NORVAK_TEST_CLIENT and NORVAK_TEST_HELPER name
// others (scripts/package-test runs this against the installed package). The build tree's
// window program runs as a copy in the test's folder, where the desktop user reaches it
// wherever the checkout lies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "devbackend/server/control_client.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Child;
using test::hasLine;
using test::ipRoute;
using test::slurp;
using test::waitFor;

// The desktop user (its own primary group) and the group the helper serves, of which the
// user is a member.
constexpr uid_t kUserId = 64821;
constexpr gid_t kUserGroupId = 64821;
constexpr const char* kUser = "nvkdesktop";
constexpr const char* kGroup = "nvkconnect";
constexpr const char* kServiceIp = "192.0.2.80";
constexpr const char* kResolvConf = "# the namespace's own\nnameserver 10.77.0.53\n";

fs::path program(const char* variable, const char* buildName) {
    const char* chosen = std::getenv(variable);
    return chosen && *chosen ? fs::path(chosen) : test::buildDirectory() / buildName;
}

// The dial-up link's interface ("nvk" and eight hex digits) once it has the stand-in's
// addresses; empty before.
std::string linkInterface() {
    std::string out;
    test::runProgram({"ip", "-4", "-o", "addr", "show"}, &out);
    static const std::regex line(
        R"(\d+: (nvk[0-9a-f]{8})\s+inet 10\.91\.0\.10 peer 10\.91\.0\.1/32)");
    std::smatch match;
    return std::regex_search(out, match, line) ? match[1].str() : std::string();
}

void giveToUser(const fs::path& path) {
    ASSERT_EQ(::chown(path.c_str(), kUserId, kUserGroupId), 0) << path;
    if (!fs::is_directory(path)) return;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        ASSERT_EQ(::lchown(entry.path().c_str(), kUserId, kUserGroupId), 0) << entry.path();
}

class NorvakThroughHelper : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "setpriv"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        for (const fs::path& binary : {client(), helperProgram()})
            ASSERT_TRUE(fs::exists(binary)) << binary;
        // The desktop user and the group the helper serves exist only in this test.
        ASSERT_TRUE(
            accounts.add(std::string(kUser) + ":x:64821:64821::" + home().string() + ":/bin/sh\n",
                         std::string(kGroup) + ":x:64820:" + kUser + "\n" + kUser + ":x:64821:\n"));
        ASSERT_TRUE(buildNetwork()) << sandbox.lastError();
        writeBackendData();
        ASSERT_TRUE(backend.start({(test::buildDirectory() / "norvak-devbackend").string(),
                                   "--data", dir.file("backend.json").string()},
                                  {}, dir.file("backend.log")));
        ASSERT_TRUE(waitFor([] { return devbackend::BackendControl("127.0.0.1", 8099).reset(); }))
            << "the stand-in backend did not come up: " << backend.output();
        ASSERT_TRUE(startHelper()) << helper.output();
        ASSERT_NO_FATAL_FAILURE(prepareHome());
        ASSERT_NO_FATAL_FAILURE(prepareClientProgram());
        ASSERT_TRUE(display.start(dir.file("xvfb.log"))) << slurp(dir.file("xvfb.log"));
        routesBefore = ipRoute();
        resolvBefore = slurp("/etc/resolv.conf");
    }

    void TearDown() override {
        desktopClient.kill(SIGKILL);
        if (auto pid = test::runningStandinPppd(dir.path())) ::kill(*pid, SIGKILL);
        if (helper.running()) {
            helper.kill(SIGTERM);
            if (!helper.exitCode(60s)) helper.kill(SIGKILL);
        }
    }

    static fs::path client() { return program("NORVAK_TEST_CLIENT", "norvak"); }
    static fs::path helperProgram() { return program("NORVAK_TEST_HELPER", "norvak-helper"); }
    fs::path home() const { return dir.file("home"); }
    fs::path machine() const { return dir.file("machine"); }
    fs::path socket() const { return dir.file("run") / "helper.sock"; }

    // An uplink nvk0 with the default route to a gateway namespace (the gateway a known
    // neighbour), and the namespace's own resolv.conf.
    bool buildNetwork() {
        return sandbox.addNamespace("nvkgw") &&
               sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "gw0", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.77.0.1/24", "dev", "gw0"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "up"}) &&
               sandbox.ip({"addr", "add", "10.77.0.2/24", "dev", "nvk0"}) &&
               sandbox.ip({"link", "set", "nvk0", "up"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "nvk0"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.bindResolvConf(kResolvConf, dir.path());
    }

    // One area with one line; the node's service address is the backend host route's.
    void writeBackendData() {
        std::ofstream(dir.file("backend.json")) << R"({
  "node": {"serviceIp": ")" << kServiceIp << R"(", "version": "2.0", "level": "1",
           "interval": "218000"},
  "accounts": [{"user": "demo", "password": "demo123", "state": "ok", "info": "test"}],
  "areas": [{"name": "测试", "lines": [
    {"name": "测试-01", "address": "127.0.1.1", "onlinerate": "99%", "marknum": "2",
     "l2tpstatus": "1", "mode": "0"}]}]
})";
    }

    // The helper as root: the machine data and the phonebook in the test's folder, the
    // stand-in pppd for its dial-up stack, members of the test group served.
    bool startHelper() {
        fs::create_directories(machine());
        std::vector<std::string> environment = test::standinDialStackEnvironment(
            NORVAK_STANDIN_PPPD, dir.path(), machine() / "dialup");
        environment.insert(environment.end(),
                           {"NORVAK_REGISTRY_MACHINE=" + (machine() / "machine.reg").string(),
                            "NORVAK_REGISTRY_USER=" + dir.file("root.reg").string(),
                            "NORVAK_SECRET_KEY_FILE=" + dir.file("root.key").string()});
        return helper.start({helperProgram().string(), "--socket", socket().string(),
                             "--authorization", "group", "--group", kGroup},
                            environment, dir.file("helper.log")) &&
               waitFor([&] { return helper.output().find("listening on") != std::string::npos; });
    }

    // The user's home with the client's options (the local network block on, its own DNS
    // servers while connected), all of it the user's.
    void prepareHome() {
        fs::permissions(dir.path(), fs::perms(0755));
        fs::create_directories(home() / "runtime");
        fs::permissions(home() / "runtime", fs::perms(0700));
        ASSERT_TRUE(test::seedBlockAndDnsOptions(home() / "user.reg", dir.file("seed-machine.reg"),
                                                 "8.8.8.8,8.8.4.4"));
        giveToUser(home());
    }

    // The program the desktop user runs: a named one where it is, the build tree's copied
    // where the user can reach it (a folder above the checkout may be closed to others,
    // as /root and home folders are).
    void prepareClientProgram() {
        if (const char* chosen = std::getenv("NORVAK_TEST_CLIENT"); chosen && *chosen) {
            clientProgram = client();
        } else {
            test::ProgramCopy copy = test::copyBuildProgram("norvak", dir.file("programs"));
            clientProgram = copy.program;
            clientEnvironment = copy.environment;
        }
        ASSERT_EQ(test::runProgram(asDesktopUser({"test", "-x", clientProgram.string()})), 0)
            << "the desktop user (uid " << kUserId << ") cannot run " << clientProgram
            << ": a folder above it is closed to other users";
    }

    static std::vector<std::string> asDesktopUser(std::vector<std::string> argv) {
        argv.insert(argv.begin(),
                    {"setpriv", "--reuid=" + std::to_string(kUserId),
                     "--regid=" + std::to_string(kUserGroupId), "--init-groups", "--"});
        return argv;
    }

    // The window program as the desktop user, on its default platform: nothing but the
    // helper's socket says where the network is.
    bool startClient() {
        std::vector<std::string> environment = clientEnvironment;
        environment.insert(
            environment.end(),
            {"HOME=" + home().string(), "USER=" + std::string(kUser),
             "LOGNAME=" + std::string(kUser), "XDG_RUNTIME_DIR=" + (home() / "runtime").string(),
             "XDG_CONFIG_HOME=" + (home() / ".config").string(),
             "XDG_DATA_HOME=" + (home() / ".local/share").string(),
             "XDG_CACHE_HOME=" + (home() / ".cache").string(),
             "NORVAK_REGISTRY_USER=" + (home() / "user.reg").string(),
             "NORVAK_PLATFORM=", "NORVAK_REGISTRY_MACHINE=", "NORVAK_SECRET_KEY_FILE=",
             "NORVAK_HELPER_SOCKET=" + socket().string(), "DISPLAY=" + display.name(),
             "XAUTHORITY=", "QT_QPA_PLATFORM=xcb"});
        return desktopClient.start(asDesktopUser({clientProgram.string()}), environment,
                                   dir.file("norvak.log"));
    }

    // How the helper's log names the window program's requests (setpriv execs it: its pid
    // is the child's).
    std::string clientLogLead() const {
        return "norvak-helper: client \\d+ \\(uid " + std::to_string(kUserId) + " pid " +
               std::to_string(desktopClient.pid()) + "\\): ";
    }

    // The window started, logged in and connected in mode one: the link has the stand-in's
    // addresses, and the helper has given it the client's DNS servers (the client asks for
    // that only once the link is up).
    void connectInModeOne(std::string& link) {
        ASSERT_TRUE(startClient());
        const std::string main = display.logIn("demo", "demo123");
        ASSERT_FALSE(main.empty()) << diagnostics();
        display.click(main, test::main_window::kModeOneX, test::main_window::kModeOneY);
        display.click(main, test::main_window::kConnectX, test::main_window::kConnectY);
        const std::string client = clientLogLead();
        ASSERT_TRUE(waitFor(
            [&] {
                return !(link = linkInterface()).empty() &&
                       hasLine(helper.output(), client + "DNS of " + link + ": 8\\.8\\.8\\.8 ");
            },
            180s))
            << diagnostics();
    }

    std::string diagnostics() {
        std::string requests;
        if (auto list = devbackend::BackendControl("127.0.0.1", 8099).requests())
            for (const auto& request : *list) requests += request.path + "\n";
        return "routes:\n" + ipRoute() + "resolv.conf:\n" + slurp("/etc/resolv.conf") +
               "backend requests:\n" + requests + "helper:\n" + helper.output() + "client:\n" +
               desktopClient.output();
    }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    test::TestAccounts accounts;
    Child backend;
    Child helper;
    Child desktopClient;
    test::ClientDisplay display;
    fs::path clientProgram;
    std::vector<std::string> clientEnvironment;
    std::string routesBefore;
    std::string resolvBefore;
};

TEST_F(NorvakThroughHelper, DesktopUserConnectsAndAKilledWindowLeavesNothing) {
    std::string link;
    ASSERT_NO_FATAL_FAILURE(connectInModeOne(link));
    const std::string client = clientLogLead();
    const std::string routes = ipRoute();
    EXPECT_TRUE(hasLine(routes, "192\\.0\\.2\\.80 via 10\\.77\\.0\\.1 dev nvk0")) << routes;
    EXPECT_FALSE(hasLine(routes, "default")) << routes;
    EXPECT_TRUE(hasLine(routes, "10\\.91\\.0\\.1 dev " + link + " ")) << routes;
    const std::string resolv = slurp("/etc/resolv.conf");
    EXPECT_TRUE(hasLine(resolv, "nameserver 8\\.8\\.8\\.8")) << resolv;
    EXPECT_TRUE(hasLine(resolv, "nameserver 8\\.8\\.4\\.4")) << resolv;
    EXPECT_FALSE(hasLine(resolv, "nameserver 10\\.77\\.0\\.53")) << resolv;
    ASSERT_TRUE(test::runningStandinPppd(dir.path()));

    // Every change came through the helper, asked for by the desktop user's window program
    // (setpriv execs it: its pid is the child's).
    const std::string log = helper.output();
    EXPECT_TRUE(hasLine(log, client + "connected")) << log;
    EXPECT_TRUE(hasLine(log, client + "dial \\S+: result 0")) << log;
    EXPECT_TRUE(hasLine(log, client + "add route 192\\.0\\.2\\.80/")) << log;
    EXPECT_TRUE(hasLine(log, client + "delete route 0\\.0\\.0\\.0/")) << log;
    // A normal run asks nothing the helper takes for a bad request.
    EXPECT_FALSE(hasLine(log, client + "(bad request|refused)")) << log;

    // The window dies: the helper hangs up, and the network is as it was.
    desktopClient.kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] {
        return ipRoute() == routesBefore && slurp("/etc/resolv.conf") == resolvBefore &&
               !test::runningStandinPppd(dir.path()) && linkInterface().empty();
    })) << diagnostics();
    EXPECT_EQ(ipRoute(), routesBefore);
    EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
    EXPECT_TRUE(hasLine(helper.output(), client + "ended: hang up connection")) << helper.output();
    EXPECT_TRUE(helper.running()) << helper.output();
    // The user's own files (its registry, the window's lock and socket) were made by the
    // user's process, never as root.
    for (const auto& entry : fs::recursive_directory_iterator(home())) {
        struct stat owner {};
        ASSERT_EQ(::lstat(entry.path().c_str(), &owner), 0);
        EXPECT_EQ(owner.st_uid, kUserId) << entry.path();
    }
}

// The helper dies (SIGKILL) under a connected window: its link ends with it (the stand-in
// pppd has the helper as parent), the window shows the drop and says that the network is
// not back yet, since no helper answers; a new helper undoes the dead one's changes from its
// journal as it starts, and the window, asking again, says so only then.
TEST_F(NorvakThroughHelper, AKilledHelperIsADropAndTheNextHelperPutsTheNetworkBack) {
    std::string link;
    ASSERT_NO_FATAL_FAILURE(connectInModeOne(link));
    const std::string connectedRoutes = ipRoute();
    EXPECT_TRUE(hasLine(connectedRoutes, "0\\.0\\.0\\.0/1 dev " + link)) << connectedRoutes;
    EXPECT_TRUE(hasLine(connectedRoutes, "128\\.0\\.0\\.0/1 dev " + link)) << connectedRoutes;

    helper.kill(SIGKILL);
    ASSERT_TRUE(helper.exitCode(60s));
    EXPECT_TRUE(waitFor([&] { return linkInterface().empty(); })) << diagnostics();
    ASSERT_TRUE(waitFor([&] {
        return hasLine(desktopClient.output(),
                       "norvak: lost the network helper; the network changes are not undone yet");
    })) << diagnostics();
    EXPECT_NE(ipRoute(), routesBefore);  // the block's changes: nobody has undone them yet
    EXPECT_FALSE(hasLine(desktopClient.output(), "restarted helper put the network back"));

    const std::string deadHelperLog = helper.output();
    ASSERT_TRUE(startHelper()) << helper.output();
    EXPECT_TRUE(waitFor([&] {
        return hasLine(desktopClient.output(),
                       "norvak: lost the network helper; the restarted helper put the network "
                       "back");
    })) << diagnostics();
    // Everything the dead helper made is undone; the local network block, on in this test,
    // holds while the window is disconnected, so the default route the new helper put back
    // is taken out again by the window (through the new helper, which puts it back when the
    // window ends).
    std::string blockHolding = routesBefore;
    const std::string defaultRoute = "default via 10.77.0.1 dev nvk0 \n";
    ASSERT_NE(blockHolding.find(defaultRoute), std::string::npos) << routesBefore;
    blockHolding.erase(blockHolding.find(defaultRoute), defaultRoute.size());
    EXPECT_TRUE(waitFor([&] {
        return ipRoute() == blockHolding && slurp("/etc/resolv.conf") == resolvBefore;
    })) << diagnostics();
    EXPECT_EQ(ipRoute(), blockHolding);
    EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
    EXPECT_TRUE(hasLine(helper.output().substr(deadHelperLog.size()),
                        "norvak-helper: network journal: undid"))
        << helper.output();
    EXPECT_FALSE(test::runningStandinPppd(dir.path()));
    EXPECT_TRUE(desktopClient.running()) << desktopClient.output();
    // The window ends: the new helper gives the default route back.
    desktopClient.kill(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return ipRoute() == routesBefore; })) << diagnostics();
}

}  // namespace
}  // namespace norvak
