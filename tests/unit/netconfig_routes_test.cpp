// Route list rules and the local network block on the in-memory route table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <fstream>

#include "netconfig/local_block.h"
#include "netconfig/route_manager.h"
#include "netconfig/route_scripts.h"
#include "platform/sim/memory_route_table.h"
#include "support/temp_dir.h"

namespace norvak::netconfig {
namespace {

using platform::RouteRow;

// Records a test failure for any literal that inet_pton rejects, and returns the address in
// network byte order as route rows hold it.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1) << dotted;
    return a.s_addr;
}

// The type follows the next hop: 4 for a row through a gateway, 3 for an on-link row. The protocol
// is always 2, and the metric defaults to 100.
RouteRow route(const char* destination, const char* mask, const char* nextHop, std::uint32_t index,
               std::uint32_t metric = 100) {
    RouteRow row;
    row.destination = ip(destination);
    row.mask = ip(mask);
    row.nextHop = ip(nextHop);
    row.interfaceIndex = index;
    row.type = row.nextHop ? 4 : 3;
    row.protocol = 2;
    row.metric[0] = metric;
    return row;
}

// Interface 2 with gateway 10.77.0.1 (neighbour known), interface 3 a second uplink.
class RouteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        table.addInterface(2);
        table.addInterface(3);
        table.addRoute(route("0.0.0.0", "0.0.0.0", "10.77.0.1", 2, 100));
        table.addRoute(route("0.0.0.0", "0.0.0.0", "10.66.0.1", 3, 200));
        table.addRoute(route("10.77.0.0", "255.255.255.0", "0.0.0.0", 2));
        table.addNeighbour({2, {1, 2, 3, 4, 5, 6}, ip("10.77.0.1"), 3});
    }
    // Matches on destination, mask and next hop only, ignoring interface and metric.
    bool hasRoute(const char* destination, const char* mask, const char* nextHop) {
        for (const auto& row : table.routes())
            if (row.destination == ip(destination) && row.mask == ip(mask) &&
                row.nextHop == ip(nextHop))
                return true;
        return false;
    }
    // Counts every row whose destination and mask are both zero, whatever its interface or
    // gateway.
    int defaultRoutes() {
        int count = 0;
        for (const auto& row : table.routes()) count += row.destination == 0 && row.mask == 0;
        return count;
    }

    platform::MemoryRouteTable table;
    RouteManager routes{table, 50};
    // The block works through the same manager, so the flags and lists it sets are read back
    // through routes.
    LocalNetworkBlock block{routes};
};

// A list keeps its number of entries through filling; entries never set read as free.
TEST(RouteList, KeepsItsSizeAndReadsUnsetEntriesAsFree) {
    // Entry 1 is set before the clear, so the checks show that clear empties entries without
    // shrinking the list; afterwards only entry 0 is filled.
    Tmyrouters list(kRouteListSize);
    list.set(1, {"10.0.0.2", "255.255.255.255", "10.0.0.1"});
    list.clear();
    list.set(0, {"10.0.0.1", "255.255.255.255", "10.0.0.1"});
    EXPECT_EQ(list.size(), kRouteListSize);
    EXPECT_TRUE(list.firstFilled());
    EXPECT_EQ(list[1].destionation, "");  // cleared by the fill
    EXPECT_EQ(list[kRouteListSize - 1].destionation, "");
    int filled = 0;
    for (const Tmyrouter& entry : list) filled += !entry.destionation.empty();
    EXPECT_EQ(filled, 1);
    list.set(kRouteListSize, {"10.0.0.9", "255.255.255.255", "10.0.0.1"});  // grows the list
    EXPECT_EQ(list.size(), kRouteListSize + 1);
    EXPECT_EQ(list[kRouteListSize].destionation, "10.0.0.9");
}

// With entry 0 free, the list counts as empty: the filled entry 1 is ignored and the table never
// changes.
TEST_F(RouteFixture, ListWithFreeFirstEntryAddsNothing) {
    routes.lists().ifindexdef = 2;
    routes.lists().routerlistip.set(1, {"10.99.1.10", "255.255.255.255", "10.77.0.1"});
    auto outcome = routes.AddRouteList(routes.lists().routerlistip);
    EXPECT_EQ(outcome.attempted, 0);
    EXPECT_EQ(table.changeCount(), 0);
}

// Each added row takes its interface from ifindexdef and gets type 3 and protocol 3, whatever the
// entry holds; both entries count as attempted.
TEST_F(RouteFixture, ManagedListUsesIfindexdefAndTemplateMetric) {
    routes.lists().ifindexdef = 2;
    routes.lists().routerlistdns.set(0, {"10.77.0.53", "255.255.255.255", "10.77.0.1"});
    routes.lists().routerlistdns.set(1, {"10.77.0.54", "255.255.255.255", "10.77.0.1"});
    EXPECT_EQ(routes.AddRouteList(routes.lists().routerlistdns).attempted, 2);
    for (const auto& row : table.routes()) {
        if (row.destination != ip("10.77.0.53")) continue;
        EXPECT_EQ(row.interfaceIndex, 2u);
        EXPECT_EQ(row.type, 3u);
        EXPECT_EQ(row.protocol, 3u);
        EXPECT_EQ(row.metric[0], 100u);  // from the first row, the lowest default route
    }
    EXPECT_TRUE(hasRoute("10.77.0.54", "255.255.255.255", "10.77.0.1"));
}

TEST_F(RouteFixture, DeletingZeroDestinationRemovesEveryDefaultRoute) {
    routes.lists().routerlistdef.set(0, {"0.0.0.0", "255.255.255.255", "1.2.3.4"});
    auto outcome = routes.DeleteRouteList(routes.lists().routerlistdef);
    EXPECT_EQ(outcome.attempted, 2);
    EXPECT_EQ(defaultRoutes(), 0);  // both interfaces, whatever mask and gateway the entry had
    EXPECT_TRUE(hasRoute("10.77.0.0", "255.255.255.0", "0.0.0.0"));
}

// When the table cannot be read, both calls report tableRead false and change nothing, even with
// filled lists and a known interface.
TEST_F(RouteFixture, UnreadableTableChangesNothing) {
    table.setUnreadable(true);
    routes.lists().ifindexdef = 2;
    routes.lists().routerlistip.set(0, {"10.99.1.10", "255.255.255.255", "10.77.0.1"});
    routes.lists().routerlistdef.set(0, {"0.0.0.0", "0.0.0.0", "10.77.0.1"});
    EXPECT_FALSE(routes.AddRouteList(routes.lists().routerlistip).tableRead);
    EXPECT_FALSE(routes.DeleteRouteList(routes.lists().routerlistdef).tableRead);
    table.setUnreadable(false);
    EXPECT_EQ(table.changeCount(), 0);
}

// routetypeChange with 0 only works out the gateway and its interface from the default route and
// the neighbour entry. addServiceRouteAtConnect then installs the host route, and returns false
// once the route is in place, so a second connect leaves one change in the table.
TEST_F(RouteFixture, ServiceRouteOncePerRunAndRemovedAtClose) {
    routes.routetypeChange(0, "10.200.0.8");
    EXPECT_EQ(routes.lists().routergwdef, "10.77.0.1");
    EXPECT_EQ(routes.lists().ifindexdef, 2u);
    EXPECT_EQ(table.changeCount(), 0);  // prepared, not installed

    EXPECT_TRUE(routes.addServiceRouteAtConnect(0, "10.200.0.8"));
    EXPECT_TRUE(hasRoute("10.200.0.8", "255.255.255.255", "10.77.0.1"));
    EXPECT_FALSE(routes.addServiceRouteAtConnect(0, "10.200.0.8"));
    EXPECT_EQ(table.changeCount(), 1);

    // Closing deletes the host route and clears the flag, so a later connect may add it again.
    routes.removeServiceRouteAtClose();
    EXPECT_FALSE(hasRoute("10.200.0.8", "255.255.255.255", "10.77.0.1"));
    EXPECT_FALSE(routes.flags().serviceRouteAdded);
}

// The flag is set only when the table accepts the route, so a refused attempt leaves it false and
// the next connect tries again.
TEST_F(RouteFixture, RefusedServiceRouteIsTriedAgain) {
    table.setRefuseChanges(true);
    EXPECT_FALSE(routes.addServiceRouteAtConnect(0, "10.200.0.8"));
    EXPECT_FALSE(routes.flags().serviceRouteAdded);
    table.setRefuseChanges(false);
    EXPECT_TRUE(routes.addServiceRouteAtConnect(0, "10.200.0.8"));
}

TEST_F(RouteFixture, GatewayWithoutNeighbourTakesTheInterfaceOfItsRoute) {
    platform::MemoryRouteTable bare;
    bare.addInterface(2);
    bare.addInterface(3);
    bare.addRoute(route("0.0.0.0", "0.0.0.0", "10.77.0.1", 3));
    bare.addRoute(route("10.77.0.0", "255.255.255.0", "0.0.0.0", 2));
    RouteManager bareRoutes(bare, 10);
    bareRoutes.PrepareServiceRoute("10.200.0.8");
    EXPECT_EQ(bareRoutes.lists().ifindexdef, 2u);  // the subnet route, not the default's
    EXPECT_TRUE(bareRoutes.addServiceRouteAtConnect(0, "10.200.0.8"));
    EXPECT_EQ(bareRoutes.interfaceIndexFor("10.55.0.1"), kNoInterfaceIndex);
}

// All cases run on the same manager, and every entry gets routergwdef as its gateway. A non-empty
// list replaces all earlier entries, as the second case's empty second slot shows. A malformed
// entry is skipped, so the next real address moves up to slot 0.
TEST_F(RouteFixture, DnsRouteLists) {
    struct Case {
        const char* list;
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"10.77.0.53,10.77.0.54", "10.77.0.53", "10.77.0.54"},
        {"10.77.0.53", "10.77.0.53", ""},
        {"", "10.77.0.53", ""},  // empty keeps the previous call's servers
        {"10.77.0.53 10.77.0.54", "10.77.0.53", "10.77.0.54"},  // DHCP lists use blanks
        {"8.8.8,10.77.0.54", "10.77.0.54", ""},  // only real addresses become host routes
    };
    routes.lists().routergwdef = "10.77.0.1";
    for (const auto& c : cases) {
        block.PrepareDnsRoutes(c.list);
        const auto& list = routes.lists().routerlistdns;
        EXPECT_EQ(list[0].destionation, c.first) << c.list;
        EXPECT_EQ(list[1].destionation, c.second) << c.list;
        EXPECT_EQ(list[0].gateway, "10.77.0.1");
    }
}

// With every change refused and the name unresolved, blockAtConnect still sets all three flags, so
// the undo steps run later; only the line route entry stays empty. releaseAtStop clears the line
// and DNS route flags but keeps defaultRouteRemoved.
TEST_F(RouteFixture, BlockFlagsAreSetEvenWhenStepsFail) {
    table.setRefuseChanges(true);
    block.blockAtConnect("2", "10.99.1.10", "10.77.0.53",
                         [](const std::string&) { return std::nullopt; });
    EXPECT_TRUE(routes.flags().defaultRouteRemoved);
    EXPECT_TRUE(routes.flags().dnsRoutesAdded);
    EXPECT_TRUE(routes.flags().lineRouteAdded);
    EXPECT_EQ(routes.lists().routerlistip[0].destionation, "");  // unresolved: no line route
    table.setRefuseChanges(false);
    block.releaseAtStop();
    EXPECT_FALSE(routes.flags().lineRouteAdded);
    EXPECT_FALSE(routes.flags().dnsRoutesAdded);
    EXPECT_TRUE(routes.flags().defaultRouteRemoved);
}

// IPv6 is cut off exactly while the default routes are out: through a stop, until the
// option is cleared or the client closes.
TEST_F(RouteFixture, BlockCutsOffIpv6WhileTheDefaultRoutesAreOut) {
    const std::set<std::uint32_t> blocked{platform::kLocalBlockIpv6Metric};
    // The resolver returns the name itself as its resolution, so the line address is used as
    // given.
    auto resolve = [](const std::string& name) { return std::optional<std::string>(name); };
    block.blockAtConnect("2", "10.99.1.10", "10.77.0.53", resolve);
    EXPECT_EQ(table.ipv6Blocks(), blocked);
    block.releaseAtStop();
    EXPECT_EQ(table.ipv6Blocks(), blocked);
    // Blocking again while already blocked still leaves a single IPv6 block entry.
    block.blockAtConnect("2", "10.99.1.10", "10.77.0.53", resolve);
    EXPECT_EQ(table.ipv6Blocks(), blocked);
    // Option "1" lifts the IPv6 cut and puts both default routes back in the table.
    block.blockAtConnect("1", "10.99.1.10", "10.77.0.53", resolve);
    EXPECT_TRUE(table.ipv6Blocks().empty());
    EXPECT_EQ(defaultRoutes(), 2);
    block.blockAtConnect("2", "10.99.1.10", "10.77.0.53", resolve);
    // closeSteps lifts the IPv6 cut and resets ipv6Blocked, even right after a fresh block.
    block.closeSteps();
    EXPECT_TRUE(table.ipv6Blocks().empty());
    EXPECT_FALSE(block.ipv6Blocked());
}

TEST(RouteBadInputTest, NoDefaultRouteTakesTheFirstLinesNextHop) {
    platform::MemoryRouteTable table;
    table.addInterface(2);
    table.addRoute(route("10.77.0.0", "255.255.255.0", "0.0.0.0", 2));
    table.addRoute(route("10.99.0.0", "255.255.0.0", "10.77.0.1", 2));
    RouteManager routes(table, 10);
    LocalNetworkBlock block(routes);
    routes.PrepareServiceRoute("10.200.0.8");
    EXPECT_EQ(routes.lists().routergwdef, "0.0.0.0");
    EXPECT_EQ(routes.lists().ifindexdef, kNoInterfaceIndex);
    block.blockAtConnect("2", "10.99.1.10", "10.77.0.53",
                         [](const std::string& name) { return name; });
    block.closeSteps();  // nothing to restore through: the platform refuses, no crash
    EXPECT_EQ(table.routes().size(), 2u);
}

// Only route.bat is removed and other files stay. A directory that does not exist is passed
// without the call throwing.
TEST(RouteScriptsTest, RemovedWhetherOrNotTheyExist) {
    test::TempDir dir;
    std::ofstream(dir.file("route.bat")) << "route add";
    std::ofstream(dir.file("other.txt")) << "kept";
    deleteRouteScripts(dir.path());
    deleteRouteScripts(dir.path() / "missing");
    EXPECT_FALSE(std::filesystem::exists(dir.file("route.bat")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("other.txt")));
}

}  // namespace
}  // namespace norvak::netconfig
