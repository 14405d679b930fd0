// The routes of a dial-up link: which route keeps the tunnel's own packets on the uplink,
// the two halves that carry everything else, and what is made and taken back, in order.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "platform/linux/link_routes.h"
#include "platform/sim/memory_route_table.h"

namespace norvak::platform {
namespace {

// Parses dotted text into network byte order. Text that does not parse leaves the address at 0.
std::uint32_t ip(const char* text) {
    in_addr address{};
    inet_pton(AF_INET, text, &address);
    return address.s_addr;
}

// Builds a route row with one metric and a type of 4 by default; subnet rows in these tests pass
// 3. The case named for a route that carries nothing passes 2.
RouteRow route(const char* destination, const char* mask, const char* nextHop,
               std::uint32_t interfaceIndex, std::uint32_t metric, std::uint32_t type = 4) {
    RouteRow row;
    row.destination = ip(destination);
    row.mask = ip(mask);
    row.nextHop = ip(nextHop);
    row.interfaceIndex = interfaceIndex;
    row.metric[0] = metric;
    row.type = type;
    return row;
}

// Writes a route as text so a mismatch reads clearly; no route gives "none".
std::string text(const std::optional<RouteRow>& row) {
    if (!row) return "none";
    return dottedAddress(row->destination) + "/" + dottedAddress(row->mask) + " via " +
           dottedAddress(row->nextHop) + " if " + std::to_string(row->interfaceIndex) + " metric " +
           std::to_string(row->metric[0]);
}

// kOtherLink is the index the predicate below reports as one of our own links.
constexpr std::uint32_t kWired = 2, kWireless = 3, kOtherLink = 9;

TEST(LinkRoutesTest, TheServerRouteFollowsTheWayTheTableTakesToTheServer) {
    struct Case {
        const char* name;
        std::vector<RouteRow> table;
        const char* server;
        std::string expected;
    };
    const RouteRow wiredDefault = route("0.0.0.0", "0.0.0.0", "192.168.1.1", kWired, 100);
    const RouteRow wiredSubnet = route("192.168.1.0", "255.255.255.0", "0.0.0.0", kWired, 100, 3);
    // The server route is a /32 through the next hop of the route the table would use. Among
    // default routes, metric 100 beats 600. A /24 beats a default route even with metric 500
    // against 10. A server on the subnet gets next hop 0.0.0.0. An existing /32 line route gives
    // none. Routes on our own link and type-2 routes are ignored, and with no matching route the
    // result is none.
    const Case cases[] = {
        {"through the default gateway",
         {wiredDefault, wiredSubnet},
         "203.0.113.7",
         "203.0.113.7/255.255.255.255 via 192.168.1.1 if 2 metric 100"},
        {"the lowest metric among default routes",
         {wiredDefault, route("0.0.0.0", "0.0.0.0", "10.0.0.1", kWireless, 600), wiredSubnet},
         "203.0.113.7",
         "203.0.113.7/255.255.255.255 via 192.168.1.1 if 2 metric 100"},
        {"the longest prefix wins over a lower metric",
         {route("0.0.0.0", "0.0.0.0", "10.0.0.1", kWireless, 10),
          route("203.0.113.0", "255.255.255.0", "192.168.1.1", kWired, 500)},
         "203.0.113.7",
         "203.0.113.7/255.255.255.255 via 192.168.1.1 if 2 metric 500"},
        {"a server on the uplink's own subnet gets a link route",
         {wiredDefault, wiredSubnet},
         "192.168.1.40",
         "192.168.1.40/255.255.255.255 via 0.0.0.0 if 2 metric 100"},
        {"the local network block's line route is that route already",
         {wiredSubnet, route("203.0.113.7", "255.255.255.255", "192.168.1.1", kWired, 0)},
         "203.0.113.7",
         "none"},
        {"another link of ours is no uplink",
         {route("0.0.0.0", "128.0.0.0", "0.0.0.0", kOtherLink, 0, 3),
          route("128.0.0.0", "128.0.0.0", "0.0.0.0", kOtherLink, 0, 3), wiredDefault},
         "203.0.113.7",
         "203.0.113.7/255.255.255.255 via 192.168.1.1 if 2 metric 100"},
        {"a route that carries nothing does not count",
         {route("203.0.113.0", "255.255.255.0", "0.0.0.0", kWired, 0, 2), wiredDefault},
         "203.0.113.7",
         "203.0.113.7/255.255.255.255 via 192.168.1.1 if 2 metric 100"},
        {"no way to the server at all (the block removed the default route)",
         {wiredSubnet},
         "203.0.113.7",
         "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The predicate marks which interface indexes are our own links, so their routes are never
        // taken as the uplink.
        auto row = serverRouteFor(c.table, ip(c.server),
                                  [](std::uint32_t index) { return index == kOtherLink; });
        EXPECT_EQ(text(row), c.expected);
    }
}

TEST(LinkRoutesTest, TheTwoHalvesCoverEveryAddressAndWinOverEveryDefaultRoute) {
    const auto halves = tunnelRoutes(7);
    std::vector<RouteRow> table{route("0.0.0.0", "0.0.0.0", "192.168.1.1", kWired, 0), halves[0],
                                halves[1]};
    for (const char* destination :
         {"0.0.0.1", "8.8.8.8", "127.255.255.255", "128.0.0.0", "203.0.113.7", "255.255.255.254"}) {
        SCOPED_TRACE(destination);
        auto way = routeTowards(table, ip(destination));
        ASSERT_TRUE(way);
        EXPECT_EQ(way->interfaceIndex, 7u);
        EXPECT_EQ(way->nextHop, 0u);
    }
}

// The table as a link's life changes it, on the system's rules for route changes.
class LinkRoutesLife : public ::testing::Test {
  protected:
    // Adds a wired interface with a default route and a subnet route, then keeps that table as the
    // state remove() must restore.
    void SetUp() override {
        table.addInterface(kWired);
        table.addRoute(route("0.0.0.0", "0.0.0.0", "192.168.1.1", kWired, 100));
        table.addRoute(route("192.168.1.0", "255.255.255.0", "0.0.0.0", kWired, 100, 3));
        before = table.routes();
    }
    MemoryRouteTable table;
    std::vector<RouteRow> before;
    std::vector<std::string> gone;
    // Collects every name passed to the callback; these tests expect it never to be called.
    LinkRoutes routes{table, [this](const std::string& name) { gone.push_back(name); }};
};

TEST_F(LinkRoutesLife, ServerRouteBeforeTheDialEverythingGoesAtTheEnd) {
    // A nullopt result means success: one server route is added, giving three routes.
    ASSERT_FALSE(routes.routeServer(ip("203.0.113.7"), {}));
    ASSERT_EQ(table.routes().size(), 3u);
    // The link's interface is "lo" here: index 1 on every Linux computer.
    table.addInterface(1);
    // Carrying traffic adds the two halves, giving five routes, and one IPv6 block with
    // kLinkIpv6BlockMetric.
    ASSERT_FALSE(routes.carryTraffic("lo"));
    EXPECT_EQ(table.routes().size(), 5u);
    EXPECT_EQ(table.ipv6Blocks(), std::set<std::uint32_t>{kLinkIpv6BlockMetric});

    // remove() restores the original route count and clears the IPv6 block; calling it again
    // changes nothing.
    routes.remove();
    EXPECT_EQ(table.routes().size(), before.size());
    EXPECT_TRUE(table.ipv6Blocks().empty());
    EXPECT_TRUE(gone.empty());
    routes.remove();  // a second end changes nothing
    EXPECT_EQ(table.routes().size(), before.size());
}

TEST_F(LinkRoutesLife, ALinkWithoutItsInterfaceOrARefusedRouteIsReported) {
    // An interface name the table does not know is reported as a problem.
    EXPECT_TRUE(routes.carryTraffic("nvk-no-such-if").has_value());
    table.setRefuseChanges(true);
    // When the table refuses changes, the reported text contains the server address.
    auto problem = routes.routeServer(ip("203.0.113.7"), {});
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("203.0.113.7"), std::string::npos) << *problem;
    table.setRefuseChanges(false);
    // After failed changes, remove() still brings the table back to its original route count.
    routes.remove();
    EXPECT_EQ(table.routes().size(), before.size());
}

}  // namespace
}  // namespace norvak::platform
