// Healing the link: the decision table, and the controller acting on it with simulated
// ports (a dropped link redialled when the way out works again, the local network block
// holding across a drop and an uplink change, a link found dead after a resume).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <deque>

#include "connection/connection_controller.h"
#include "connection/heal_decisions.h"
#include "devbackend/scramble/scrambler.h"
#include "netconfig/address_text.h"
#include "platform/sim/sim_sleep_watcher.h"
#include "platform/sim/sim_uplink_watcher.h"
#include "support/connection_harness.h"

using namespace norvak;
using namespace norvak::connection;
using namespace std::chrono_literals;
using Outcome = platform::SimDialOutcome;

namespace {

using E = HealEvent;
using L = HealLink;

HealActions actions(bool followGateway, bool holdBlock, bool hangUpLink, bool judgeLinkNow,
                    bool checkLink, bool redialNow) {
    HealActions a;
    a.followGateway = followGateway;
    a.holdBlock = holdBlock;
    a.hangUpLink = hangUpLink;
    a.judgeLinkNow = judgeLinkNow;
    a.checkLink = checkLink;
    a.redialNow = redialNow;
    return a;
}

TEST(HealDecisions, Table) {
    struct Row {
        const char* name;
        HealSituation situation;
        HealActions expected;
    };
    const HealActions none;
    const std::vector<Row> rows = {
        // A link's end is judged at once only while the link counts as up.
        {"end while up", {E::linkEnded, L::connected, false, false}, actions(0, 0, 0, 1, 0, 0)},
        {"end while up, block and redial",
         {E::linkEnded, L::connected, true, true},
         actions(0, 0, 0, 1, 0, 0)},
        {"end already judged", {E::linkEnded, L::dropped, true, true}, none},
        {"end of an earlier dial", {E::linkEnded, L::dialling, false, true}, none},
        {"end after a disconnect", {E::linkEnded, L::idle, false, false}, none},
        // After a resume the link is checked; a dropped one is redialled when the option is on.
        {"resume up", {E::resumed, L::connected, false, false}, actions(1, 0, 0, 0, 1, 0)},
        {"resume up, block", {E::resumed, L::connected, true, true}, actions(1, 1, 0, 0, 1, 0)},
        {"resume dropped, redial",
         {E::resumed, L::dropped, false, true},
         actions(1, 0, 0, 0, 0, 1)},
        {"resume dropped, no redial",
         {E::resumed, L::dropped, true, false},
         actions(1, 1, 0, 0, 0, 0)},
        {"resume idle", {E::resumed, L::idle, false, true}, actions(1, 0, 0, 0, 0, 0)},
        // A dead link is hung up and judged; a check that comes late changes nothing.
        {"check failed up",
         {E::linkCheckFailed, L::connected, false, true},
         actions(0, 0, 1, 1, 0, 0)},
        {"check failed dropped", {E::linkCheckFailed, L::dropped, false, true}, none},
        // A changed or returning uplink: the routes follow, the block holds on it.
        {"uplink changed up",
         {E::uplinkChanged, L::connected, false, false},
         actions(1, 0, 0, 0, 1, 0)},
        {"uplink changed up, block",
         {E::uplinkChanged, L::connected, true, false},
         actions(1, 1, 0, 0, 1, 0)},
        {"uplink changed dropped, redial",
         {E::uplinkChanged, L::dropped, true, true},
         actions(1, 1, 0, 0, 0, 1)},
        {"uplink changed while dialling",
         {E::uplinkChanged, L::dialling, true, true},
         actions(1, 1, 0, 0, 0, 0)},
        {"uplink back dropped, redial",
         {E::uplinkBack, L::dropped, false, true},
         actions(1, 0, 0, 0, 0, 1)},
        {"uplink back dropped, no redial",
         {E::uplinkBack, L::dropped, false, false},
         actions(1, 0, 0, 0, 0, 0)},
        {"uplink back while disconnecting",
         {E::uplinkBack, L::disconnecting, true, true},
         actions(1, 1, 0, 0, 0, 0)},
        // A lost uplink: nothing until it is back; the block keeps holding.
        {"uplink lost up", {E::uplinkLost, L::connected, true, true}, none},
        {"uplink lost dropped", {E::uplinkLost, L::dropped, true, true}, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decideHeal(row.situation), row.expected);
    }
}

platform::RouteRow defaultRouteVia(const std::string& gateway, std::uint32_t interfaceIndex) {
    platform::RouteRow row;
    row.nextHop = netconfig::ParseAddress(gateway);
    row.interfaceIndex = interfaceIndex;
    row.type = 4;
    row.protocol = 3;
    row.metric[0] = 100;
    return row;
}

bool hasDefaultRoute(const std::vector<platform::RouteRow>& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const auto& r) { return r.destination == 0 && r.mask == 0; });
}

// The host routes (mask /32) as "destination via gateway".
std::vector<std::string> hostRoutes(const std::vector<platform::RouteRow>& rows) {
    std::vector<std::string> found;
    for (const auto& r : rows)
        if (r.mask == 0xFFFFFFFFu)
            found.push_back(platform::dottedAddress(r.destination) + " via " +
                            platform::dottedAddress(r.nextHop));
    std::sort(found.begin(), found.end());
    return found;
}

// A connection on simulated ports whose echoes answer as each test scripts: the line's
// server 10.1.0.1 and the link's far end 10.8.0.1.
class HealTest : public testing::Test {
  protected:
    void SetUp() override {
        h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") +
                   ",90%,1,1|0,\n");
        h.c().setEchoCheck([this](const std::string& address, std::function<void(bool)> done) {
            echoes.push_back(address);
            bool answered = true;
            auto& queued = answers[address];
            if (!queued.empty()) {
                answered = queued.front();
                queued.pop_front();
            }
            done(answered);
        });
        h.c().watchUplink(uplink);
        h.c().watchSleep(sleep);
    }
    void connect() {
        h.dialUp.scriptDial(Outcome::connecting(1000ms));
        h.c().btn_connClick();
        for (int i = 0; i < 2 && h.state().connected == 0; ++i) {
            h.advance(1000ms);
            if (h.c().timers().dialupstatus.isActive()) h.c().dialupstatusTimer();
        }
        ASSERT_EQ(h.state().connected, 1);
    }
    // Lets the queued calls (the stack's notices, the watcher's facts) run.
    void deliver() {
        h.advance(10ms);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    platform::UplinkFacts facts(const std::string& gateway, std::uint32_t index,
                                const std::string& address) {
        platform::UplinkFacts f;
        f.present = !gateway.empty();
        f.gateway = gateway;
        f.interfaceIndex = index;
        f.addresses = {address};
        return f;
    }

    platform::SimUplinkWatcher uplink;  // outlive the controller, which stops them
    platform::SimSleepWatcher sleep;
    test::ConnectionHarness h;
    std::vector<std::string> echoes;
    std::map<std::string, std::deque<bool>> answers;
};

// The path to the server is cut: the redial right after the drop cannot reach it, and the
// next one comes as soon as the server answers again, long before the watchdog's tick.
TEST_F(HealTest, ADroppedLinkIsRedialledAsSoonAsTheLineAnswersAgain) {
    h.options.redial = true;
    h.options.redialTime = "60";
    connect();
    h.dialUp.scriptDial(Outcome::failing(800, 500ms));  // the redial at the drop
    h.dialUp.dropConnection(h.state().connectionHandle);
    deliver();  // the stack's notice: a drop, and its redial at once
    EXPECT_EQ(h.dialUp.dialCount(), 2);
    h.advance(1000ms);
    h.c().dialupstatusTimer();  // the redial failed
    ASSERT_EQ(h.c().healLink(), HealLink::dropped);

    answers["10.1.0.1"] = {false, false, true};
    h.dialUp.scriptDial(Outcome::connecting(1000ms));
    h.c().uplinkProbeTimer();
    h.c().uplinkProbeTimer();
    EXPECT_EQ(h.dialUp.dialCount(), 2);  // silence: nothing dialled
    h.c().uplinkProbeTimer();            // the server answers: dialled at once
    EXPECT_EQ(h.dialUp.dialCount(), 3);
    EXPECT_EQ(h.state().redialCount, 2);
    h.advance(1000ms);
    h.c().dialupstatusTimer();
    EXPECT_EQ(h.state().connected, 1);
    EXPECT_EQ(std::count(echoes.begin(), echoes.end(), "10.1.0.1"), 3);

    // A server that answered all along is no return: no redial beyond the watchdog's.
    h.options.redial = false;
    h.c().uplinkProbeTimer();
    EXPECT_EQ(h.dialUp.dialCount(), 3);
}

// The uplink went and came back (a cable, a Wi-Fi): a dropped link is redialled at once;
// with the option off it is only followed.
TEST_F(HealTest, TheUplinksReturnRedialsADroppedLink) {
    for (bool redial : {false, true}) {
        SCOPED_TRACE(redial);
        h.options.redial = redial;
        uplink.announce(facts("192.168.1.1", 2, "192.168.1.100"));
        deliver();
        connect();
        const int dials = h.dialUp.dialCount();
        if (redial) h.dialUp.scriptDial(Outcome::failing(800, 500ms));
        h.dialUp.dropConnection(h.state().connectionHandle);
        uplink.announce(facts("", 0, ""));
        deliver();
        h.advance(1000ms);
        h.c().dialupstatusTimer();
        ASSERT_EQ(h.c().healLink(), HealLink::dropped);
        const int afterDrop = h.dialUp.dialCount();
        EXPECT_EQ(afterDrop, dials + (redial ? 1 : 0));
        if (redial) h.dialUp.scriptDial(Outcome::connecting(1000ms));
        uplink.announce(facts("192.168.1.1", 2, "192.168.1.100"));
        deliver();
        EXPECT_EQ(h.dialUp.dialCount(), afterDrop + (redial ? 1 : 0));
        h.c().btn_disconnClick();
    }
}

// With the block on nothing leaves outside the tunnel from the drop to the new link (no
// default route, IPv6 cut), and once the link is back its routes are exactly as before.
TEST_F(HealTest, TheBlockHoldsFromTheDropToTheNewLinkAndItsRoutesComeBackAsTheyWere) {
    h.options.redial = true;
    h.options.stopLocal = true;
    connect();
    const auto before = h.routeTable.routes();
    ASSERT_FALSE(hasDefaultRoute(before));
    h.dialUp.scriptDial(Outcome::failing(800, 500ms));
    h.dialUp.dropConnection(h.state().connectionHandle);
    deliver();
    h.advance(1000ms);
    h.c().dialupstatusTimer();
    ASSERT_EQ(h.c().healLink(), HealLink::dropped);
    EXPECT_FALSE(hasDefaultRoute(h.routeTable.routes()));
    EXPECT_EQ(h.routeTable.ipv6Blocks().count(platform::kLocalBlockIpv6Metric), 1u);
    // Only the line stays reachable (to be asked whether it answers again), beside the
    // backend's service route.
    const std::vector<std::string> whileDropped = {"10.1.0.1 via 192.168.1.1",
                                                   "198.51.100.10 via 192.168.1.1"};
    EXPECT_EQ(hostRoutes(h.routeTable.routes()), whileDropped);

    // The network comes back with its default route (a DHCP renewal): it is taken out
    // again at once, and the link redialled.
    h.routeTable.addRoute(defaultRouteVia("192.168.1.1", 2));
    h.dialUp.scriptDial(Outcome::connecting(1000ms));
    uplink.announce(facts("192.168.1.1", 2, "192.168.1.100"));
    deliver();
    EXPECT_FALSE(hasDefaultRoute(h.routeTable.routes()));
    h.advance(1000ms);
    h.c().dialupstatusTimer();
    ASSERT_EQ(h.state().connected, 1);
    const auto after = h.routeTable.routes();
    EXPECT_EQ(hostRoutes(after), hostRoutes(before));
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(h.routeTable.ipv6Blocks().count(platform::kLocalBlockIpv6Metric), 1u);

    // The close puts the default route back once, as it was.
    h.c().closeSteps();
    auto closed = h.routeTable.routes();
    EXPECT_EQ(std::count_if(closed.begin(), closed.end(),
                            [](const auto& r) { return r.destination == 0 && r.mask == 0; }),
              1);
}

// The route to the line kept through a drop serves that line only: a connect to another
// line replaces it.
TEST_F(HealTest, TheLineRouteKeptThroughADropGivesWayToAnotherLine) {
    h.setLines("[Asia]\nHK-01=" + devbackend::scrambleLineAddress("10.1.0.1") +
               ",90%,1,1|0,\nHK-02=" + devbackend::scrambleLineAddress("10.1.0.2") +
               ",90%,1,1|0,\n");
    h.options.redial = true;
    h.options.stopLocal = true;
    connect();
    h.dialUp.scriptDial(Outcome::failing(800, 500ms));
    h.dialUp.dropConnection(h.state().connectionHandle);
    deliver();
    h.advance(1000ms);
    h.c().dialupstatusTimer();
    ASSERT_EQ(h.c().healLink(), HealLink::dropped);
    auto routes = hostRoutes(h.routeTable.routes());
    EXPECT_NE(std::find(routes.begin(), routes.end(), "10.1.0.1 via 192.168.1.1"), routes.end());

    h.view.line = "HK-02";
    connect();
    routes = hostRoutes(h.routeTable.routes());
    EXPECT_EQ(std::find(routes.begin(), routes.end(), "10.1.0.1 via 192.168.1.1"), routes.end());
    EXPECT_NE(std::find(routes.begin(), routes.end(), "10.1.0.2 via 192.168.1.1"), routes.end());
}

// A new network while the block holds: its default route is taken out, the host routes
// through the local gateway (service, DNS, line) move to its gateway, and the close puts
// the new default route back.
TEST_F(HealTest, ANewGatewayWhileTheBlockHoldsIsTakenOutAndTheHostRoutesFollowIt) {
    h.options.stopLocal = true;
    uplink.announce(facts("192.168.1.1", 2, "192.168.1.100"));
    deliver();
    connect();
    platform::AdapterRecord wlan;
    wlan.name = "wlan0";
    wlan.index = 3;
    wlan.type = 71;
    wlan.addresses = {{"172.16.5.20", "255.255.255.0"}};
    h.routeTable.addAdapter(wlan);
    h.routeTable.removeAdapter("eth0");
    platform::RouteRow subnet;
    subnet.destination = netconfig::ParseAddress("172.16.5.0");
    subnet.mask = netconfig::ParseAddress("255.255.255.0");
    subnet.interfaceIndex = 3;
    subnet.type = 3;
    subnet.protocol = 2;
    h.routeTable.addRoute(subnet);
    h.routeTable.addRoute(defaultRouteVia("172.16.5.1", 3));
    uplink.announce(facts("172.16.5.1", 3, "172.16.5.20"));
    deliver();
    const auto rows = h.routeTable.routes();
    EXPECT_FALSE(hasDefaultRoute(rows));
    const std::vector<std::string> expected = {
        "10.1.0.1 via 172.16.5.1", "192.168.1.1 via 172.16.5.1", "198.51.100.10 via 172.16.5.1"};
    EXPECT_EQ(hostRoutes(rows), expected);
    EXPECT_EQ(h.network.routes().lists().routergwdef, "172.16.5.1");
    for (const auto& r : rows) {
        if (r.mask == 0xFFFFFFFFu) {
            EXPECT_EQ(r.interfaceIndex, 3u);
        }
    }

    h.c().closeSteps();
    const auto closed = h.routeTable.routes();
    ASSERT_TRUE(hasDefaultRoute(closed));
    for (const auto& r : closed) {
        if (r.destination == 0 && r.mask == 0) {
            EXPECT_EQ(platform::dottedAddress(r.nextHop), "172.16.5.1");
        }
    }
    EXPECT_TRUE(hostRoutes(closed).empty());
}

// After a resume or an uplink change the link is asked: its far end answers, or anything
// came in, and it stays; otherwise it is a drop at once, hung up and told.
TEST_F(HealTest, ALinkFoundDeadAfterAResumeIsADrop) {
    connect();
    const auto handle = h.state().connectionHandle;
    sleep.announce(true);
    deliver();
    EXPECT_TRUE(echoes.empty());  // going to sleep asks nothing
    sleep.announce(false);
    deliver();
    EXPECT_EQ(h.state().connected, 1);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes.back(), "10.8.0.1");

    answers["10.8.0.1"] = {false};
    sleep.announce(false);
    deliver();
    EXPECT_EQ(h.state().connected, 0);
    EXPECT_EQ(h.view.status(), "已断开连接");
    EXPECT_EQ(h.dialUp.hungUp().front(), handle);
    EXPECT_EQ(h.c().healLink(), HealLink::dropped);

    // Silence with traffic coming in is a link that works.
    connect();
    const auto second = h.state().connectionHandle;
    h.c().setEchoCheck([&](const std::string&, std::function<void(bool)> done) {
        h.dialUp.addTraffic(second, 0, 300);
        done(false);
    });
    uplink.announce(facts("192.168.1.1", 2, "192.168.1.100"));
    deliver();
    uplink.announce(facts("192.168.1.254", 2, "192.168.1.100"));
    deliver();
    EXPECT_EQ(h.state().connected, 1);
}

}  // namespace
