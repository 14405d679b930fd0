// A window that dies holding a tunnel, routes, the local network block and DNS: the helper
// undoes all of it. The window is a child process (this program again, in a client role)
// that makes its changes through the remote ports and is killed with SIGKILL.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

#include "helper/helper_service.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_dial_up.h"
#include "platform/remote/remote_network.h"
#include "support/helper_fixture.h"
#include "support/netns_sandbox.h"

extern char** environ;

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
namespace remote = platform::remote;

constexpr const char* kClientRole = "NORVAK_TEST_HELPER_CLIENT";

std::uint32_t ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// The client role: changes everything it can through the helper, says "ready HANDLE",
// then waits for its end.
int clientRole(const char* socketPath) {
    // All changes below go through this one channel, so the helper sees them as one client's, to
    // be undone when that client ends.
    remote::HelperChannel channel(socketPath);
    remote::RemoteRouteTable routes(channel);
    remote::RemoteDnsConfig dns(channel);
    remote::RemoteDialUp dialUp(channel);
    platform::RouteRow host;
    host.destination = ip("10.66.0.1");
    host.mask = ip("255.255.255.255");
    host.interfaceIndex = if_nametoindex("nvkd0");
    host.type = 3;
    // Each step that fails exits with its own code (10 to 14), and "ready" is never printed, so
    // the parent's check on its first line fails.
    if (!routes.createRoute(host).ok()) return 10;
    // The local network block: the default route SetUp added (destination and mask both 0) is
    // deleted, and blocked records whether that deletion succeeded.
    bool blocked = false;
    for (const auto& row : routes.readRoutes().rows)
        if (row.destination == 0 && row.mask == 0) blocked = routes.deleteRoute(row).ok();
    if (!blocked) return 11;
    if (!dns.writeServers("nvkd0", {"10.99.0.53"}).ok()) return 12;
    platform::DialEntry entry;
    entry.localPhoneNumber = "10.9.0.254";
    if (dialUp.writeEntry("vpn", entry) != 0 ||
        dialUp.writeCredentials("vpn", {"user", "secret", ""}) != 0)
        return 13;
    // The dial must report a connected handle before the role says ready, so the parent can check
    // that the helper hangs up this very handle.
    platform::DialStart start = dialUp.dial("vpn", {});
    if (start.result != 0 || dialUp.connectionState(start.handle) != platform::dial::kConnected)
        return 14;
    // Flushed at once because stdout is a pipe: buffered output would only be written at exit, and
    // a process killed with SIGKILL never gets there.
    std::printf("ready %u\n", start.handle);
    std::fflush(stdout);
    char byte;
    // Waits for the parent's end of stdin to close; the test kills the process before that.
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    return 0;
}

// Runs before the tests when this program was started in the client role.
const bool kRoleChecked = [] {
    // A namespace-scope initializer, so it runs before the test runner starts; _Exit leaves with
    // clientRole's code without running any test, destructor or atexit handler.
    if (const char* socket = std::getenv(kClientRole)) std::_Exit(clientRole(socket));
    return true;
}();

class HelperCleanup : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        ASSERT_TRUE(sandbox.ip({"link", "add", "nvkd0", "type", "veth", "peer", "name", "nvkd1"}) &&
                    sandbox.ip({"link", "set", "nvkd1", "up"}) &&
                    sandbox.ip({"addr", "add", "10.9.0.1/24", "dev", "nvkd0"}) &&
                    sandbox.ip({"link", "set", "nvkd0", "up"}) &&
                    sandbox.ip({"route", "add", "default", "via", "10.9.0.254"}))
            << sandbox.lastError();
        // Created only after the links and routes exist; the child connects to its socketPath.
        helper = std::make_unique<InProcessHelper>();
        ASSERT_TRUE(helper->listening);
    }

    bool hasRoute(const char* destination, std::uint32_t mask, const char* nextHop = nullptr) {
        for (const auto& row : helper->routes.readRoutes().rows)
            if (row.destination == ip(destination) && row.mask == mask &&
                (!nextHop || row.nextHop == ip(nextHop)))
                return true;
        return false;
    }

    NetnsSandbox sandbox;
    std::unique_ptr<InProcessHelper> helper;
};

TEST_F(HelperCleanup, KilledWindowLeavesNothingBehind) {
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies on stdin and stdout without close-on-exec, so only they reach the
    // child; the originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // The role variable comes first, ahead of a copy of this process's own environment.
    std::string role = std::string(kClientRole) + "=" + helper->socketPath;
    std::vector<char*> env{role.data()};
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    // Starts this same test program again; the role variable makes it act as the window.
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);

    std::string said;
    char c;
    while (::read(fromChild[0], &c, 1) == 1 && c != '\n') said += c;
    ::close(fromChild[0]);
    ASSERT_EQ(said.rfind("ready ", 0), 0u) << "client role ended: " << said;
    // The handle follows the six characters of "ready ".
    platform::ConnectionHandle handle = std::stoul(said.substr(6));

    const std::uint32_t hostMask = ip("255.255.255.255");
    ASSERT_TRUE(hasRoute("10.66.0.1", hostMask));
    ASSERT_FALSE(hasRoute("0.0.0.0", 0));
    ASSERT_NE(helper->resolvConf().find("10.99.0.53"), std::string::npos);
    ASSERT_EQ(helper->dialUp.connectionState(handle), platform::dial::kConnected);

    // Reaped before toChild is closed, so the child can only end by the kill, as a window that
    // dies would; the helper is then given up to 60 seconds to finish one ended session.
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ::waitpid(child, nullptr, 0);
    ::close(toChild[1]);
    ASSERT_TRUE(helper->service.waitForEndedSessions(1, 60s));

    EXPECT_FALSE(hasRoute("10.66.0.1", hostMask));
    EXPECT_TRUE(hasRoute("0.0.0.0", 0, "10.9.0.254"));
    // resolv.conf must be back to the contents the in-process helper started with.
    EXPECT_EQ(helper->resolvConf(), InProcessHelper::kResolvConf);
    auto hungUp = helper->dialUp.hungUp();
    EXPECT_NE(std::find(hungUp.begin(), hungUp.end(), handle), hungUp.end());
    EXPECT_NE(helper->dialUp.connectionState(handle), platform::dial::kConnected);
}

}  // namespace
}  // namespace norvak::test
