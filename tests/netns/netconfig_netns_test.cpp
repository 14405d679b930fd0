// Routes, the local network block and DNS switching for real, inside network namespaces
// this test makes: the client is the test's own namespace, with two uplinks to a gateway
// namespace and a stand-in tunnel link. Every address is a private test address that
// exists only there; nothing reaches the host's network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <fstream>
#include <sstream>

#include "netconfig/network_configurator.h"
#include "platform/journaled_network.h"
#include "platform/linux/dns_config_linux.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"

namespace norvak::netconfig {
namespace {

// Gives the address in the same byte order as the route rows it is compared with, so that hasRoute
// can compare them with ==.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Reads the whole file; a file that can't be opened gives an empty string.
std::string slurp(const char* path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::optional<std::string> numericOnly(const std::string& name) {
    in_addr a{};
    if (inet_pton(AF_INET, name.c_str(), &a) != 1) return std::nullopt;
    return name;
}

constexpr const char* kServiceIp = "10.200.0.8";
constexpr const char* kResolvConf =
    "search netns.test\nnameserver 10.77.0.53\nnameserver 10.77.0.54\n";

class NetnsFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        // A failed build stops the test with the last ip error instead of running on a half-built
        // network.
        ASSERT_TRUE(build()) << sandbox.lastError();
    }

    // Client nvk0 10.77.0.2/24 and nvk1 10.66.0.2/24 to the gateway namespace (10.77.0.1,
    // 10.66.0.1), default routes through both; nvktun 10.88.0.5/32 stands for the tunnel.
    bool build() {
        return sandbox.addNamespace("nvkgw") &&
               sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "gw0", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"link", "add", "nvk1", "type", "veth", "peer", "name", "gw1", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"link", "add", "nvktun", "type", "veth", "peer", "name", "gwtun",
                           "netns", "nvkgw"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "address", "02:00:00:77:00:01"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.77.0.1/24", "dev", "gw0"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.66.0.1/24", "dev", "gw1"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "up"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw1", "up"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gwtun", "up"}) &&
               sandbox.ip({"addr", "add", "10.77.0.2/24", "dev", "nvk0"}) &&
               sandbox.ip({"addr", "add", "10.66.0.2/24", "dev", "nvk1"}) &&
               sandbox.ip({"addr", "add", "10.88.0.5/32", "dev", "nvktun"}) &&
               sandbox.ip({"link", "set", "nvk0", "up"}) &&
               sandbox.ip({"link", "set", "nvk1", "up"}) &&
               sandbox.ip({"link", "set", "nvktun", "up"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "nvk0", "metric",
                           "100"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.66.0.1", "dev", "nvk1", "metric",
                           "200"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.bindResolvConf(kResolvConf, dir.path());
    }

    // The NetworkManager and dhclient lease paths point at a file that is never created. Only
    // leases that writeLease puts in the leases directory can take part.
    platform::LinuxDnsConfig::Options dnsOptions() {
        platform::LinuxDnsConfig::Options options;
        options.backend = platform::LinuxDnsConfig::Backend::ResolvConf;
        options.stateDirectory = dir.file("state");
        options.networkdLeases = dir.file("leases");
        options.networkManagerLeases = dir.file("none");
        options.dhclientLeases = dir.file("none");
        return options;
    }

    void writeLease(const char* link, const std::string& servers) {
        std::filesystem::create_directories(dir.file("leases"));
        std::ofstream(dir.file("leases") / std::to_string(if_nametoindex(link)))
            << "# lease\nADDRESS=10.77.0.2\nDNS=" << servers << "\n";
    }

    bool hasRoute(const char* destination, const char* mask, const char* nextHop) {
        for (const auto& row : table.readRoutes().rows)
            if (row.destination == ip(destination) && row.mask == ip(mask) &&
                row.nextHop == ip(nextHop))
                return true;
        return false;
    }
    int routesTo(const char* destination) {
        int count = 0;
        for (const auto& row : table.readRoutes().rows) count += row.destination == ip(destination);
        return count;
    }
    bool hasDefaultVia(const char* gateway) { return hasRoute("0.0.0.0", "0.0.0.0", gateway); }

    ConnectRouteRequest connect(const char* blockOn, const char* server) {
        // The third field is the blocking option: the tests below use "2" to block and "1" to
        // leave it off.
        return {0, kServiceIp, blockOn, server, numericOnly};
    }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    platform::LinuxRouteTable table;
};

TEST_F(NetnsFixture, ListingsReadTheNamespace) {
    // RouteManager reads the namespace's real route table through the fixture's LinuxRouteTable.
    RouteManager routes(table, 10);
    std::vector<std::string> lines;
    routes.ListRoutes(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(firstLineGateway(lines), "10.77.0.1");  // the lowest-metric default route
    EXPECT_EQ(routes.interfaceIndexFor("10.77.0.1"), if_nametoindex("nvk0"));
    // No neighbour entry: the interface of the route that reaches it.
    EXPECT_EQ(routes.interfaceIndexFor("10.66.0.1"), if_nametoindex("nvk1"));
    EXPECT_EQ(routes.interfaceIndexFor("10.55.0.1"), kNoInterfaceIndex);  // unreachable

    routes.ListAdapters(lines);
    // Each adapter appears as a header line followed by two detail lines: field 5 of the first
    // holds the gateway, and the second holds the address count and the addresses.
    auto nvk0 = std::find(lines.begin(), lines.end(), "nvk0|veth|nvk0");
    ASSERT_NE(nvk0, lines.end());
    EXPECT_EQ(listingField(*(nvk0 + 1), 5), "10.77.0.1");
    EXPECT_EQ(*(nvk0 + 2), "1 IP Addresse(s): 10.77.0.2/255.255.255.0 | ");
}

TEST_F(NetnsFixture, ServiceRouteOncePerRunRemovedAtClose) {
    platform::LinuxDnsConfig dns(dnsOptions());
    NetworkConfigurator net(table, dns, 100);
    // initialise() alone adds no route; the service route appears only at the first connect.
    net.initialise(0, kServiceIp);
    EXPECT_EQ(routesTo(kServiceIp), 0);  // prepared only

    // The service host route goes through the lowest-metric default gateway, 10.77.0.1.
    net.atConnectStart(connect("1", "10.99.1.10"));
    EXPECT_TRUE(hasRoute(kServiceIp, "255.255.255.255", "10.77.0.1"));
    net.atLinkEnd();
    // A second connect in the same run leaves the one service route in place instead of adding
    // another.
    net.atConnectStart(connect("1", "10.99.1.10"));
    EXPECT_EQ(routesTo(kServiceIp), 1);
    EXPECT_TRUE(hasDefaultVia("10.77.0.1"));  // option off: nothing else changes

    // Closing removes the service route added at the first connect.
    net.atClose();
    EXPECT_EQ(routesTo(kServiceIp), 0);
}

TEST_F(NetnsFixture, BlockedBetweenConnectionsAndLiftedWhenTheOptionIsCleared) {
    platform::LinuxDnsConfig dns(dnsOptions());
    NetworkConfigurator net(table, dns, 100);
    net.initialise(0, kServiceIp);

    net.atConnectStart(connect("2", "10.99.1.10"));
    EXPECT_FALSE(hasDefaultVia("10.77.0.1"));
    EXPECT_FALSE(hasDefaultVia("10.66.0.1"));  // every default route, on every interface
    EXPECT_TRUE(hasRoute("10.77.0.53", "255.255.255.255", "10.77.0.1"));
    EXPECT_TRUE(hasRoute("10.77.0.54", "255.255.255.255", "10.77.0.1"));
    EXPECT_TRUE(hasRoute("10.99.1.10", "255.255.255.255", "10.77.0.1"));

    // After the link ends, the block stays and the per-connection host routes go, but the service
    // route stays for the rest of the run.
    net.atLinkEnd();
    EXPECT_EQ(routesTo("0.0.0.0"), 0);
    EXPECT_EQ(routesTo("10.77.0.53") + routesTo("10.77.0.54") + routesTo("10.99.1.10"), 0);
    EXPECT_TRUE(hasRoute(kServiceIp, "255.255.255.255", "10.77.0.1"));

    net.atConnectStart(connect("2", "10.99.2.20"));  // another line
    EXPECT_TRUE(hasRoute("10.77.0.53", "255.255.255.255", "10.77.0.1"));
    EXPECT_TRUE(hasRoute("10.99.2.20", "255.255.255.255", "10.77.0.1"));
    EXPECT_EQ(routesTo("0.0.0.0"), 0);
    net.atLinkEnd();

    // Clearing the option puts the default route back, removes the block's host routes and resets
    // the removal flag.
    net.atConnectStart(connect("1", "10.99.2.20"));  // option cleared
    EXPECT_TRUE(hasDefaultVia("10.77.0.1"));
    EXPECT_EQ(routesTo("10.77.0.53") + routesTo("10.99.2.20"), 0);
    EXPECT_FALSE(net.routes().flags().defaultRouteRemoved);
}

TEST_F(NetnsFixture, CloseWhileBlockedRestoresTheDefaultRoute) {
    platform::LinuxDnsConfig dns(dnsOptions());
    NetworkConfigurator net(table, dns, 100);
    net.initialise(0, kServiceIp);
    net.atConnectStart(connect("2", "10.99.1.10"));
    net.atLinkEnd();
    ASSERT_EQ(routesTo("0.0.0.0"), 0);
    // Closing while blocked restores the default route and also drops the service route.
    net.atClose();
    EXPECT_TRUE(hasDefaultVia("10.77.0.1"));
    EXPECT_EQ(routesTo(kServiceIp), 0);
}

TEST_F(NetnsFixture, DnsHostRoutesFollowTheSavedList) {
    struct Case {
        const char* resolvConf;
        const char* lease;  // DHCP list of nvk0, "" for none
        std::vector<const char*> expected;
    };
    // The cases cover one server, two servers, no nameserver lines at all, and a DHCP lease whose
    // servers take the place of the resolv.conf ones.
    const Case cases[] = {
        {"nameserver 10.77.0.53\n", "", {"10.77.0.53"}},
        {kResolvConf, "", {"10.77.0.53", "10.77.0.54"}},
        {"search only\n", "", {}},
        {"nameserver 10.77.0.53\n", "10.77.0.61 10.77.0.62", {"10.77.0.61", "10.77.0.62"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolvConf + std::string(" / ") + c.lease);
        ASSERT_TRUE(sandbox.bindResolvConf(c.resolvConf, dir.path()));
        std::filesystem::remove_all(dir.file("leases"));
        if (*c.lease) writeLease("nvk0", c.lease);
        platform::LinuxDnsConfig dns(dnsOptions());
        NetworkConfigurator net(table, dns, 100);
        net.initialise(0, kServiceIp);
        net.atConnectStart(connect("2", "10.99.1.10"));
        int hostRoutes = 0;
        // Counts /32 routes other than the service and line routes, which leaves only the DNS host
        // routes.
        for (const auto& row : table.readRoutes().rows)
            hostRoutes += row.mask == ip("255.255.255.255") && row.destination != ip(kServiceIp) &&
                          row.destination != ip("10.99.1.10");
        EXPECT_EQ(hostRoutes, static_cast<int>(c.expected.size()));
        for (const char* server : c.expected)
            EXPECT_TRUE(hasRoute(server, "255.255.255.255", "10.77.0.1")) << server;
        EXPECT_EQ(routesTo("0.0.0.0"), 0);  // no 0.0.0.0 host route from a blank-separated list
        net.atClose();
        EXPECT_TRUE(hasDefaultVia("10.77.0.1"));
        // The route is replaced rather than added, so the metric-200 default via nvk1 is present
        // for the next case whether or not close put it back.
        ASSERT_TRUE(sandbox.ip(
            {"route", "replace", "default", "via", "10.66.0.1", "dev", "nvk1", "metric", "200"}));
    }
}

TEST_F(NetnsFixture, DnsAppliedOnConnectAndRestoredOnDisconnect) {
    for (bool dhcpOnly : {false, true}) {
        SCOPED_TRACE(dhcpOnly ? "DHCP-only adapter" : "static adapter");
        std::filesystem::remove_all(dir.file("leases"));
        if (dhcpOnly) writeLease("nvk0", "10.77.0.53 10.77.0.54");
        ASSERT_TRUE(sandbox.bindResolvConf(kResolvConf, dir.path()));
        platform::LinuxDnsConfig dns(dnsOptions());
        NetworkConfigurator net(table, dns, 100);
        net.initialise(0, kServiceIp);
        EXPECT_EQ(net.dns().state().localAdapterName, "nvk0");
        // Shows that a static adapter and a DHCP-only one are recorded as different kinds.
        EXPECT_EQ(net.dns().state().savedLocalDnsKind, dhcpOnly ? "3" : "2");

        // A server list containing a newline is refused, and resolv.conf is left byte for byte as
        // it was.
        EXPECT_FALSE(net.atLinkUp("1.1.1.1\noptions x", "10.88.0.5").ok());
        EXPECT_EQ(slurp("/etc/resolv.conf"), kResolvConf);

        // The comma-separated list becomes one nameserver line per server, with the search line
        // kept.
        ASSERT_TRUE(net.atLinkUp("8.8.8.8,8.8.4.4", "10.88.0.5").ok());
        EXPECT_EQ(slurp("/etc/resolv.conf"),
                  "search netns.test\nnameserver 8.8.8.8\nnameserver 8.8.4.4\n");
        EXPECT_EQ(net.dns().state().dnsState, "2");

        // Ending the link writes the saved file back exactly and returns the state from "2" to
        // "1".
        ASSERT_TRUE(net.atLinkEnd().ok());
        EXPECT_EQ(slurp("/etc/resolv.conf"), kResolvConf);
        EXPECT_EQ(net.dns().state().dnsState, "1");
        net.atClose();
    }
}

// The routing table as `ip route` shows it, for exact comparisons.
std::string ipRoute() {
    std::string out;
    // The output of `ip route` is captured as text, so metrics and route order also take part in
    // the comparison.
    test::runProgram({"ip", "route", "show", "table", "main"}, &out);
    return out;
}

TEST_F(NetnsFixture, RefusedServiceRouteRetriedWhileBlockedKeepsTheBlocksGateway) {
    struct Case {
        const char* name;
        const char* serviceIp;
        std::vector<std::string> setUp;  // ip arguments that make the service route fail
    };
    // Each case makes adding the service route fail in its own way: the route already exists, no
    // service address is given, or the gateway is missing from the neighbour table.
    const Case cases[] = {
        {"route already there",
         kServiceIp,
         {"route", "add", "10.200.0.8/32", "via", "10.77.0.1", "dev", "nvk0", "metric", "100"}},
        {"no service address", "", {}},
        {"gateway not in the neighbour table",
         kServiceIp,
         {"neigh", "del", "10.77.0.1", "dev", "nvk0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.setUp.empty()) {
            ASSERT_TRUE(sandbox.ip(c.setUp)) << sandbox.lastError();
        }
        const std::string before = ipRoute();
        platform::LinuxDnsConfig dns(dnsOptions());
        NetworkConfigurator net(table, dns, 100);
        net.initialise(0, c.serviceIp);
        ConnectRouteRequest request{0, c.serviceIp, "2", "10.99.1.10", numericOnly};
        net.atConnectStart(request);
        net.atLinkEnd();
        // Even with the service route refused, the block's host routes must still use the gateway
        // 10.77.0.1.
        net.atConnectStart(request);  // the service route step runs again while blocked
        EXPECT_TRUE(hasRoute("10.77.0.53", "255.255.255.255", "10.77.0.1"));
        EXPECT_TRUE(hasRoute("10.99.1.10", "255.255.255.255", "10.77.0.1"));
        net.atLinkEnd();
        net.atClose();
        // The whole table must match its state before the case, so a route the user already had is
        // neither removed nor duplicated.
        EXPECT_EQ(ipRoute(), before);
        // Undoes this case's setup so that the next case starts from the fixture's network.
        if (!c.setUp.empty() && c.setUp[0] == "route") {
            ASSERT_TRUE(sandbox.ip({"route", "del", "10.200.0.8/32"}));
        }
        if (!c.setUp.empty() && c.setUp[0] == "neigh") {
            ASSERT_TRUE(sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01",
                                    "dev", "nvk0", "nud", "permanent"}));
        }
    }
}

TEST_F(NetnsFixture, ServiceAddressThatIsNotAnAddressAddsNoRouteAndTakesNone) {
    // The inputs are a non-digit octet, the zero address, a word, five parts and a leading blank.
    // None of them may change the table.
    for (const char* serviceIp : {"1.2.3.x", "0.0.0.0", "abc", "1.2.3.4.5", " 10.200.0.8"}) {
        SCOPED_TRACE(serviceIp);
        const std::string before = ipRoute();
        platform::LinuxDnsConfig dns(dnsOptions());
        NetworkConfigurator net(table, dns, 100);
        net.initialise(0, serviceIp);
        net.atConnectStart({0, serviceIp, "1", "10.99.1.10", numericOnly});
        EXPECT_EQ(ipRoute(), before);
        net.atLinkEnd();
        net.atClose();
        EXPECT_EQ(ipRoute(), before);
    }
}

TEST_F(NetnsFixture, BlockPutsBackEveryDefaultRouteWithItsMetric) {
    const std::string before = ipRoute();
    for (const char* lift : {"close", "option cleared"}) {
        SCOPED_TRACE(lift);
        platform::LinuxDnsConfig dns(dnsOptions());
        NetworkConfigurator net(table, dns, 100);
        net.initialise(0, kServiceIp);
        net.atConnectStart(connect("2", "10.99.1.10"));
        ASSERT_EQ(routesTo("0.0.0.0"), 0);
        net.atLinkEnd();
        if (std::string(lift) == "option cleared") {
            net.atConnectStart(connect("1", "10.99.1.10"));
            // Clearing the option also brings back the second default route through nvk1, not just
            // the preferred one.
            EXPECT_NE(ipRoute().find("default via 10.66.0.1 dev nvk1"), std::string::npos);
        }
        net.atClose();
        // Exact equality with the earlier listing also checks that each default route came back
        // with its own metric.
        EXPECT_EQ(ipRoute(), before);
    }
}

TEST_F(NetnsFixture, RemovingTheClientsRoutesLeavesTheUsersToTheSameDestinations) {
    // The user's own routes to the line server and the service address, through the
    // second uplink.
    ASSERT_TRUE(sandbox.ip(
        {"route", "add", "10.99.1.10/32", "via", "10.66.0.1", "dev", "nvk1", "metric", "7"}));
    ASSERT_TRUE(sandbox.ip(
        {"route", "add", "10.200.0.8/32", "via", "10.66.0.1", "dev", "nvk1", "metric", "7"}));
    const std::string before = ipRoute();
    platform::LinuxDnsConfig dns(dnsOptions());
    NetworkConfigurator net(table, dns, 100);
    net.initialise(0, kServiceIp);
    net.atConnectStart(connect("2", "10.99.1.10"));
    EXPECT_TRUE(hasRoute("10.99.1.10", "255.255.255.255", "10.77.0.1"));
    EXPECT_TRUE(hasRoute(kServiceIp, "255.255.255.255", "10.77.0.1"));
    net.atLinkEnd();
    EXPECT_TRUE(hasRoute("10.99.1.10", "255.255.255.255", "10.66.0.1"));
    net.atClose();
    EXPECT_EQ(ipRoute(), before);
}

// The client's ports with the journal, as the program composes them.
struct JournaledPorts {
    // Members are built in declaration order, so the journal exists before the two wrappers that
    // record into it and outlives them. Each wrapper owns its real port through a unique_ptr.
    JournaledPorts(const std::filesystem::path& file, platform::LinuxDnsConfig::Options options)
        : journal(file),
          routes(std::make_unique<platform::LinuxRouteTable>(), journal),
          dns(std::make_unique<platform::LinuxDnsConfig>(options), journal) {}
    platform::NetworkJournal journal;
    platform::JournaledRouteTable routes;
    platform::JournaledDnsConfig dns;
};

TEST_F(NetnsFixture, JournalUndoesWhatARunThatDiedLeftAndIsGoneAfterAClose) {
    const std::string routesBefore = ipRoute();
    const std::string resolvBefore = slurp("/etc/resolv.conf");
    const auto file = dir.file("state") / "network.journal";
    // In the dying run, the scope ends without atLinkEnd or atClose, so the routes, resolv.conf
    // and the journal file are left behind. A fresh journal then recovers from that file. After a
    // clean close there is no file, and recovery reports Nothing.
    for (bool dies : {true, false}) {
        SCOPED_TRACE(dies ? "the run dies" : "the run closes");
        {
            JournaledPorts ports(file, dnsOptions());
            NetworkConfigurator net(ports.routes, ports.dns, 100);
            net.initialise(0, kServiceIp);
            net.atConnectStart(connect("2", "10.99.1.10"));
            ASSERT_TRUE(net.atLinkUp("8.8.8.8,8.8.4.4", "10.88.0.5").ok());
            ASSERT_NE(ipRoute(), routesBefore);
            ASSERT_NE(slurp("/etc/resolv.conf"), resolvBefore);
            if (!dies) {
                net.atLinkEnd();
                net.atClose();
                EXPECT_FALSE(std::filesystem::exists(file));
            }
        }
        EXPECT_EQ(std::filesystem::exists(file), dies);
        platform::NetworkJournal journal(file);
        platform::LinuxDnsConfig servers(dnsOptions());
        // In both cases, recovery must leave the table and resolv.conf as they were and delete the
        // journal file.
        platform::NetworkRecovery recovery = journal.recover(table, servers);
        EXPECT_EQ(recovery.status, dies ? platform::NetworkRecovery::Status::Undone
                                        : platform::NetworkRecovery::Status::Nothing);
        EXPECT_TRUE(recovery.skipped.empty()) << recovery.logLine();
        EXPECT_EQ(ipRoute(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

// A route added on an interface that is gone went with it: undone, not skipped.
TEST_F(NetnsFixture, RouteOfAGoneInterfaceWentWithItAndTheOthersAreUndone) {
    const std::string routesBefore = ipRoute();
    const auto file = dir.file("state") / "network.journal";
    {
        JournaledPorts ports(file, dnsOptions());
        // Three journaled changes are made here: one route on nvktun and the deletion of both
        // default routes.
        platform::RouteRow tunnelRoute;
        tunnelRoute.destination = ip("10.99.5.5");
        tunnelRoute.mask = ip("255.255.255.255");
        tunnelRoute.interfaceIndex = if_nametoindex("nvktun");
        ASSERT_TRUE(ports.routes.createRoute(tunnelRoute).ok());
        for (const auto& row : table.readRoutes().rows) {
            if (row.destination == 0) {
                ASSERT_TRUE(ports.routes.deleteRoute(row).ok());
            }
        }
    }
    // Deleting the link takes the tunnel route with it. Recovery still counts that route as
    // undone, along with the two restored default routes, for 3 in all.
    ASSERT_TRUE(sandbox.ip({"link", "del", "nvktun"}));
    platform::NetworkJournal journal(file);
    platform::LinuxDnsConfig servers(dnsOptions());
    platform::NetworkRecovery recovery = journal.recover(table, servers);
    EXPECT_EQ(recovery.undone, 3);
    EXPECT_TRUE(recovery.skipped.empty()) << recovery.logLine();
    // The log line must stay on a single line.
    EXPECT_EQ(recovery.logLine().find('\n'), std::string::npos);
    EXPECT_EQ(ipRoute(), routesBefore);  // both default routes back
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace norvak::netconfig
