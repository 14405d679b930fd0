// The window's remote ports against a helper served from a thread of the test: what the
// window sees when the helper is missing, restarted, or busy with another window's tunnel.
// Nothing here changes the computer: the helper only reads the route table.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "helper/helper_service.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_dial_up.h"
#include "platform/remote/remote_network.h"
#include "platform/remote/remote_registry.h"
#include "platform/sim/memory_registry.h"
#include "support/helper_fixture.h"

namespace norvak::test {
namespace {

using namespace std::chrono_literals;
namespace remote = platform::remote;
using platform::RegistryRoot;

// Only `localPhoneNumber` is set, holding the server address; every other field stays default.
platform::DialEntry entryTo(const char* server) {
    platform::DialEntry entry;
    entry.localPhoneNumber = server;
    return entry;
}

// Dials entry "vpn" and returns the start result.
platform::DialStart dialVpn(platform::DialUp& dialUp) {
    // The first step that returns a nonzero code ends the function, and its code is returned as
    // the start result with a zero handle, so a refusal while writing the entry or the credentials
    // looks the same to the caller as a refused dial.
    if (std::uint32_t code = dialUp.writeEntry("vpn", entryTo("10.1.2.3"))) return {code, 0};
    if (std::uint32_t code = dialUp.writeCredentials("vpn", {"user", "secret", ""}))
        return {code, 0};
    // Dials with an empty progress callback.
    return dialUp.dial("vpn", {});
}

// Each remote port (route table, registry, dial-up, services) gives the window the same results as
// the helper's own in-process objects behind it.
TEST(HelperRemote, PortsBehaveAsInProcess) {
    InProcessHelper helper(InProcessHelper::groupOnly("root"));
    ASSERT_TRUE(helper.listening);
    remote::HelperChannel channel(helper.socketPath);
    // nullopt from `probe` means there is no problem to report.
    EXPECT_EQ(channel.probe(), std::nullopt);

    remote::RemoteRouteTable routes(channel);
    platform::RouteRead viaHelper = routes.readRoutes();
    ASSERT_TRUE(viaHelper.ok()) << viaHelper.errorText;
    // Same row count as the helper's own table read in this process.
    EXPECT_EQ(viaHelper.rows.size(), helper.routes.readRoutes().rows.size());

    // The machine root lives in the helper's file, the user root stays in this process.
    auto user = std::make_unique<platform::MemoryRegistry>();
    platform::MemoryRegistry& userRoot = *user;
    // The registry takes ownership of the user root, so `userRoot` was bound before the move to
    // check it afterwards.
    remote::RemoteRegistry registry(std::move(user), channel);
    registry.writeFlag(RegistryRoot::LocalMachine, "SYSTEM\\Params", "Prohibit", 1);
    registry.writeText(RegistryRoot::CurrentUser, "Software\\Norvak", "user", "me");
    EXPECT_EQ(helper.registry.readFlag(RegistryRoot::LocalMachine, "SYSTEM\\Params", "Prohibit"),
              1u);
    // The key path matches in lowercase too, so machine-root paths are compared without regard to
    // case.
    EXPECT_EQ(registry.readFlag(RegistryRoot::LocalMachine, "system\\params", "Prohibit"), 1u);
    // The value was written as a flag, and reading it as text through the channel throws
    // `RegistryError`.
    EXPECT_THROW(registry.readText(RegistryRoot::LocalMachine, "SYSTEM\\Params", "Prohibit"),
                 platform::RegistryError);
    EXPECT_EQ(userRoot.readText(RegistryRoot::CurrentUser, "Software\\Norvak", "user"), "me");
    // The user-root value never reached the helper.
    EXPECT_FALSE(
        helper.registry.valueExists(RegistryRoot::CurrentUser, "Software\\Norvak", "user"));

    // Dial progress reaches the window; the credentials come back to the user who stored them.
    remote::RemoteDialUp dialUp(channel);
    // `once` makes sure `set_value` runs at most once; a second call on the promise would throw
    // `std::future_error` if the callback reported `kConnected` again.
    std::promise<void> connected;
    std::atomic<bool> once{false};
    ASSERT_EQ(dialUp.writeEntry("vpn", entryTo("10.1.2.3")), 0u);
    // A quote and a backslash in the password must come back unchanged from the helper.
    ASSERT_EQ(dialUp.writeCredentials("vpn", {"user", "p\"w\\d", ""}), 0u);
    platform::DialCredentials stored;
    ASSERT_EQ(dialUp.readCredentials("vpn", stored), 0u);
    EXPECT_EQ(stored.password, "p\"w\\d");
    platform::DialStart start =
        dialUp.dial("vpn", [&](platform::ConnectionHandle, std::uint32_t state) {
            if (state == platform::dial::kConnected && !once.exchange(true)) connected.set_value();
        });
    ASSERT_EQ(start.result, 0u);
    EXPECT_EQ(connected.get_future().wait_for(30s), std::future_status::ready);
    dialUp.hangUp(start.handle, 1s);
    // The hang-up reached the helper's dial-up with the same handle, and it is the only hang-up
    // recorded.
    EXPECT_EQ(helper.dialUp.hungUp(), std::vector<platform::ConnectionHandle>{start.handle});

    // Whether the computer can dial is the helper's answer, asked before any route changes.
    remote::RemoteServices services(channel);
    // The argument is recorded by the helper; the last check expects both calls' values, 2 then 3,
    // in order.
    EXPECT_EQ(services.prepareDialStack(2).code, 0u);
    // The helper's stub answer is changed between calls, so the second call must fetch a fresh
    // answer from the helper.
    helper.services.dialStack = platform::DialStackCheck::failed(
        633, "not installed: xl2tpd (packages ppp, xl2tpd); the kernel lacks l2tp_ppp");
    helper.services.dialStack.missingPrograms = {"xl2tpd"};
    helper.services.dialStack.packages = "ppp, xl2tpd";
    helper.services.dialStack.missingModules = {"l2tp_ppp"};
    helper.services.dialStack.modprobeMissing = true;
    platform::DialStackCheck check = services.prepareDialStack(3);
    EXPECT_EQ(check.code, 633u);
    EXPECT_EQ(check.problem, helper.services.dialStack.problem);
    // What is missing reaches the window by name, for its message in its user's language.
    EXPECT_EQ(check.missingPrograms, std::vector<std::string>{"xl2tpd"});
    EXPECT_EQ(check.packages, "ppp, xl2tpd");
    EXPECT_EQ(check.missingModules, std::vector<std::string>{"l2tp_ppp"});
    EXPECT_TRUE(check.modprobeMissing);
    // Fields the helper left unset arrive empty.
    EXPECT_EQ(check.missingDevice, "");
    EXPECT_EQ(helper.services.preparedStrategies, (std::vector<int>{2, 3}));
}

TEST(HelperRemote, SecondWindowIsRefusedWhileTheFirstHoldsTheTunnel) {
    InProcessHelper helper;
    ASSERT_TRUE(helper.listening);
    // The first window's channel and dial-up live on the heap so they can be destroyed in
    // mid-test; the dial-up, which was built on the channel, is reset before it.
    auto firstChannel = std::make_unique<remote::HelperChannel>(helper.socketPath);
    auto first = std::make_unique<remote::RemoteDialUp>(*firstChannel);
    remote::HelperChannel secondChannel(helper.socketPath);
    remote::RemoteDialUp second(secondChannel);

    platform::DialStart held = dialVpn(*first);
    ASSERT_EQ(held.result, 0u);
    platform::DialStart refused = dialVpn(second);
    // The helper refuses the second session's dial while the first holds the tunnel.
    EXPECT_EQ(refused.result, platform::wire::kHeldByAnotherWindow);
    EXPECT_NE(second.errorText(refused.result).find("Another Norvak window"), std::string::npos);
    // A session asking about another session's handle gets `kNoStatus`, even though the helper
    // itself reports it connected.
    EXPECT_EQ(second.connectionState(held.handle), platform::dial::kNoStatus);  // not its own
    EXPECT_EQ(helper.dialUp.connectionState(held.handle), platform::dial::kConnected);

    // The first window goes away: its tunnel is hung up and the second may dial.
    first.reset();
    firstChannel.reset();
    // Blocks until the helper has seen one session end, so the next dial does not race the hang-up
    // of the first window's tunnel.
    ASSERT_TRUE(helper.service.waitForEndedSessions(1, 30s));
    EXPECT_EQ(dialVpn(second).result, 0u);
}

TEST(HelperRemote, RestartedHelperIsNoticedAndTheNextCallRecovers) {
    InProcessHelper helper;
    ASSERT_TRUE(helper.listening);
    remote::HelperChannel channel(helper.socketPath);
    std::atomic<int> lost{0};
    // Counts how often the channel reports the connection as lost.
    channel.setLostHandler([&] { ++lost; });
    remote::RemoteRouteTable routes(channel);
    ASSERT_TRUE(routes.readRoutes().ok());

    // Restarting on the same socket path leaves the channel's old connection dead.
    helper.stop();
    helper.start();
    ASSERT_TRUE(helper.listening);
    platform::RouteRead read = routes.readRoutes();
    // The first read after the restart succeeds and reports the loss once; the read after it
    // reports nothing more.
    EXPECT_TRUE(read.ok()) << read.errorText;
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(routes.readRoutes().ok());
    EXPECT_EQ(lost, 1);
}

TEST(HelperRemote, MissingHelperIsExplainedEverywhere) {
    TempDir dir;
    // A socket path in a fresh temporary directory, where nothing listens.
    remote::HelperChannel channel(dir.file("helper.sock").string());
    std::optional<std::string> problem = channel.probe();
    ASSERT_TRUE(problem);
    // The probe's text tells the user how to start the helper's socket unit.
    EXPECT_NE(problem->find("systemctl start norvak-helper.socket"), std::string::npos);

    remote::RemoteDialUp dialUp(channel);
    platform::DialStart start = dialVpn(dialUp);
    EXPECT_EQ(start.result, platform::wire::kHelperUnreachable);
    EXPECT_NE(dialUp.errorText(start.result).find("norvak-helper"), std::string::npos);

    remote::RemoteServices services(channel);
    platform::DialStackCheck check = services.prepareDialStack(2);
    EXPECT_EQ(check.code, platform::wire::kHelperUnreachable);
    EXPECT_NE(check.problem.find("norvak-helper"), std::string::npos);

    remote::RemoteDnsConfig dns(channel);
    // The DNS port reports the failure as a status rather than an exception.
    EXPECT_EQ(dns.writeServers("lo", {"10.1.1.1"}).status, platform::DnsWriteStatus::Failed);
    remote::RemoteRouteTable routes(channel);
    EXPECT_FALSE(routes.readRoutes().ok());
    remote::RemoteRegistry registry(std::make_unique<platform::MemoryRegistry>(), channel);
    // A machine-root write throws, while the read below just returns nullopt.
    EXPECT_THROW(registry.writeFlag(RegistryRoot::LocalMachine, "SYSTEM", "x", 1),
                 platform::RegistryError);
    EXPECT_EQ(registry.readFlag(RegistryRoot::LocalMachine, "SYSTEM", "x"), std::nullopt);
}

}  // namespace
}  // namespace norvak::test
