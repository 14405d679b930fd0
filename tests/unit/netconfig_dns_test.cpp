// DNS switching on the in-memory ports: discovery, apply, restore, refusal.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "netconfig/dns_configurator.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_route_table.h"

namespace norvak::netconfig {
namespace {

// Returns the address in network byte order, the form that route rows hold and compare against.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Builds an adapter with the given name, index, first gateway and address/mask pairs; an empty
// gateway string is how these tests model an adapter that carries none.
platform::AdapterRecord adapter(const char* name, std::uint32_t index, const char* gateway,
                                std::vector<platform::AdapterAddress> addresses) {
    platform::AdapterRecord record;
    record.name = name;
    record.index = index;
    record.type = 6;
    record.firstGateway = gateway;
    record.addresses = std::move(addresses);
    return record;
}

// "eth0" carries the default gateway 10.77.0.1; "eth1" is another adapter without one.
class DnsFixture : public ::testing::Test {
  protected:
    // eth1 is added before eth0, so discovery has to match by gateway rather than take the first
    // adapter listed; the only default route goes through interface 2 to 10.77.0.1.
    void SetUp() override {
        table.addAdapter(adapter("eth1", 3, "", {{"10.66.0.2", "255.255.255.0"}}));
        table.addAdapter(adapter("eth0", 2, "10.77.0.1", {{"10.77.0.2", "255.255.255.0"}}));
        platform::RouteRow defaultRoute;
        defaultRoute.nextHop = ip("10.77.0.1");
        defaultRoute.interfaceIndex = 2;
        table.addRoute(defaultRoute);
    }
    void addTunnels() {
        table.addAdapter(adapter("ppp1", 8, "", {{"10.0.0.50", "255.255.255.255"}}));
        table.addAdapter(adapter("ppp0", 9, "", {{"10.0.0.5", "255.255.255.255"}}));
    }

    platform::MemoryRouteTable table;
    platform::MemoryDnsConfig dns;
    // Members are built in declaration order: the manager uses the filled table, and the
    // configurator uses that manager and the shared DNS store, so this order must be kept.
    RouteManager routes{table, 10};
    DnsConfigurator configurator{routes, dns};
};

// If a static list is present, it is saved as is with kind "2". If the static list is empty, the
// blank-separated DHCP list is saved with kind "3", and when both are empty an empty list is still
// saved as kind "3". Any successful discovery leaves dnsState at "1".
TEST_F(DnsFixture, DiscoveryTakesStaticListElseDhcpList) {
    struct Case {
        platform::AdapterDnsServers servers;
        const char* saved;
        const char* kind;
    };
    const Case cases[] = {
        {{"192.168.1.1", "10.77.0.53"}, "192.168.1.1", "2"},
        {{"", "10.77.0.53 10.77.0.54"}, "10.77.0.53 10.77.0.54", "3"},
        {{"", ""}, "", "3"},
    };
    for (const auto& c : cases) {
        // Each case gets its own DNS store and configurator, so one case's saved list cannot reach
        // the next; the route manager is shared because the table never changes.
        platform::MemoryDnsConfig local;
        local.setAdapter("eth0", c.servers);
        DnsConfigurator fresh(routes, local);
        ASSERT_TRUE(fresh.discoverAtStart());
        EXPECT_EQ(fresh.gwipdef(), "10.77.0.1");
        EXPECT_EQ(fresh.state().localAdapterName, "eth0");
        EXPECT_EQ(fresh.state().savedLocalDns, c.saved);
        EXPECT_EQ(fresh.state().savedLocalDnsKind, c.kind);
        EXPECT_EQ(fresh.state().dnsState, "1");
    }
}

TEST_F(DnsFixture, FailedOrUnmatchedDiscovery) {
    platform::MemoryRouteTable empty;
    RouteManager emptyRoutes(empty, 10);
    DnsConfigurator noTable(emptyRoutes, dns);
    EXPECT_FALSE(noTable.discoverAtStart());
    EXPECT_EQ(noTable.state().dnsState, "");
    EXPECT_TRUE(noTable.ApplyChosenDns("8.8.8.8", "").ok());
    EXPECT_TRUE(dns.writes().empty());  // with dnsState empty nothing ever acts

    // A gateway no adapter carries: no local adapter, writes go nowhere.
    // No default route: the first line's next hop is 0.0.0.0, which no adapter carries
    // (adapters without a gateway list blanks, never 0.0.0.0).
    platform::MemoryRouteTable onLink;
    onLink.addAdapter(adapter("eth1", 3, "", {}));
    platform::RouteRow subnet;
    subnet.destination = ip("10.66.0.0");
    subnet.mask = ip("255.255.255.0");
    subnet.interfaceIndex = 3;
    onLink.addRoute(subnet);
    RouteManager onLinkRoutes(onLink, 10);
    DnsConfigurator noGateway(onLinkRoutes, dns);
    EXPECT_TRUE(noGateway.discoverAtStart());
    EXPECT_EQ(noGateway.gwipdef(), "0.0.0.0");
    EXPECT_EQ(noGateway.state().localAdapterName, "");

    platform::MemoryRouteTable other;
    other.addAdapter(adapter("eth0", 2, "10.55.0.1", {}));
    platform::RouteRow row;
    row.nextHop = ip("10.77.0.1");
    other.addRoute(row);
    RouteManager otherRoutes(other, 10);
    DnsConfigurator unmatched(otherRoutes, dns);
    EXPECT_TRUE(unmatched.discoverAtStart());
    EXPECT_EQ(unmatched.state().localAdapterName, "");
    unmatched.ApplyChosenDns("8.8.8.8,8.8.4.4", "");
    EXPECT_EQ(unmatched.state().dnsState, "2");
    unmatched.RestoreLocalDns();
    EXPECT_EQ(unmatched.state().dnsState, "1");
    EXPECT_TRUE(dns.writes().empty());
}

// Apply writes the chosen list to eth0 and sets dnsState to "2". Restore writes the saved static
// list back and returns dnsState to "1", so the cycle can repeat for each connection.
TEST_F(DnsFixture, StaticAdapterGetsItsListBack) {
    dns.setAdapter("eth0", {"192.168.1.1", ""});
    ASSERT_TRUE(configurator.discoverAtStart());
    configurator.ApplyChosenDns("8.8.8.8,8.8.4.4", "");
    EXPECT_EQ(dns.adapter("eth0").nameServer, "8.8.8.8,8.8.4.4");
    EXPECT_EQ(configurator.state().dnsState, "2");
    configurator.RestoreLocalDns();
    EXPECT_EQ(dns.adapter("eth0").nameServer, "192.168.1.1");
    EXPECT_EQ(configurator.state().dnsState, "1");
    // A second connection writes again.
    configurator.ApplyChosenDns("8.8.8.8,8.8.4.4", "");
    EXPECT_EQ(dns.adapter("eth0").nameServer, "8.8.8.8,8.8.4.4");
}

// With a saved list of the DHCP kind, restore clears eth0's static list to empty rather than
// writing the DHCP servers. The chosen servers go to the tunnel whose address contains the given
// text, and restore empties that tunnel as well.
TEST_F(DnsFixture, DhcpAdapterIsClearedAndTunnelGivenBack) {
    dns.setAdapter("eth0", {"", "10.77.0.53 10.77.0.54"});
    addTunnels();
    ASSERT_TRUE(configurator.discoverAtStart());
    configurator.ApplyChosenDns("223.5.5.5,223.6.6.6", "10.0.0.5");
    // "contains": 10.0.0.5 also matches 10.0.0.50, and the first adapter listed wins.
    EXPECT_EQ(dns.adapter("ppp1").nameServer, "223.5.5.5,223.6.6.6");
    EXPECT_EQ(dns.adapter("ppp0").nameServer, "");
    configurator.RestoreLocalDns();
    EXPECT_EQ(dns.adapter("eth0").nameServer, "");
    EXPECT_EQ(dns.adapter("ppp1").nameServer, "");
}

// Each list is refused before any write: an embedded newline, a semicolon separator, three octets,
// non-numeric fields, an IPv6 entry and an empty entry. dnsState stays "1", so a refused apply
// needs no restore.
TEST_F(DnsFixture, MalformedListsAreRefusedAndNothingIsWritten) {
    dns.setAdapter("eth0", {"192.168.1.1", ""});
    ASSERT_TRUE(configurator.discoverAtStart());
    for (const char* list :
         {"1.1.1.1\noptions x", "1.1.1.1;2.2.2.2", "8.8.8", "a.b.c.d", "1.1.1.1,::1", ","}) {
        auto written = configurator.ApplyChosenDns(list, "");
        EXPECT_EQ(written.status, platform::DnsWriteStatus::Refused) << list;
        EXPECT_EQ(configurator.state().dnsState, "1") << list;
    }
    EXPECT_TRUE(dns.writes().empty());
    EXPECT_TRUE(configurator.ApplyChosenDns("", "").ok());  // choice "1": nothing at all
    EXPECT_TRUE(dns.writes().empty());
}

// A refused restore reports Failed and leaves dnsState at "2", so the state still records the
// chosen servers as in place and a later restore retries the write.
TEST_F(DnsFixture, FailedWriteKeepsStateForALaterRestore) {
    dns.setAdapter("eth0", {"192.168.1.1", ""});
    ASSERT_TRUE(configurator.discoverAtStart());
    configurator.ApplyChosenDns("8.8.8.8", "");
    dns.setRefuseWrites(true);
    EXPECT_EQ(configurator.RestoreLocalDns().status, platform::DnsWriteStatus::Failed);
    EXPECT_EQ(configurator.state().dnsState, "2");
    dns.setRefuseWrites(false);
    EXPECT_TRUE(configurator.RestoreLocalDns().ok());
    EXPECT_EQ(dns.adapter("eth0").nameServer, "192.168.1.1");
}

// keepOwnServers puts the saved list back on the adapter but leaves dnsState at "2", whereas
// RestoreLocalDns also resets it to "1".
TEST_F(DnsFixture, KeepingOwnServersWhileConnected) {
    dns.setAdapter("eth0", {"192.168.1.1", ""});
    ASSERT_TRUE(configurator.discoverAtStart());
    configurator.ApplyChosenDns("8.8.8.8,8.8.4.4", "");
    configurator.keepOwnServers();
    EXPECT_EQ(dns.adapter("eth0").nameServer, "192.168.1.1");
    EXPECT_EQ(configurator.state().dnsState, "2");
}

}  // namespace
}  // namespace norvak::netconfig
