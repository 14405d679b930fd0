#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "netconfig/route_manager.h"

namespace norvak::netconfig {

// What following the uplink did.
struct UplinkFollow {
    bool defaultRoutesTakenOut = false;  // default routes that came while the block holds
    bool gatewayMoved = false;           // the routes through the local gateway moved
};

// Resolves a host name or dotted address to its first IPv4 address as dotted text;
// nullopt on failure.
using HostResolver = std::function<std::optional<std::string>(const std::string& name)>;

// The local network block: while the option is on, the local default route is removed and
// only host routes to the local DNS servers and the line's server go through the local
// gateway, so the outside is reached through the tunnel only; IPv6, which the tunnel does not
// carry, is cut off beyond the local links while the default route is out. Works on routes
// alone.
// The flags live in the RouteManager's RouteFlags; each is set even when its step failed.
class LocalNetworkBlock {
  public:
    explicit LocalNetworkBlock(RouteManager& routes) : routes_(routes) {}

    // routerlistdef := (0.0.0.0, 0.0.0.0, local gateway); routergwdef; ifindexdef.
    void PrepareDefaultRouteRemoval();
    // routerlistdef2 := (0.0.0.0, 0.0.0.0, routergwdef).
    void PrepareDefaultRouteRestore();
    // routerlistip := (address, 255.255.255.255, routergwdef).
    void PrepareLineRoute(const std::string& address);
    // routerlistdns := the first two servers of the comma-separated list through
    // routergwdef; an empty list keeps the servers of the previous call.
    void PrepareDnsRoutes(const std::string& serverList);

    // At a connection start, after the service route step. localBlockOn "2" blocks (each of
    // the three changes once), "1" undoes whichever is in place; any other value does
    // nothing. `serverName` is the line's server; `savedLocalDns` the adapter's own list.
    void blockAtConnect(const std::string& localBlockOn, const std::string& serverName,
                        const std::string& savedLocalDns, const HostResolver& resolve);
    // At every end of a tunnel: the host routes go, the default route stays removed. With
    // `keepLineRoute` (a dropped link waiting for its redial) the line's host route stays,
    // so that the line can be asked whether it answers again; the next connection start
    // keeps it for the same line and replaces it for another.
    void releaseAtStop(bool keepLineRoute = false);
    // At close: host routes go and the default route comes back.
    void closeSteps();
    // The uplink changed (another gateway or interface, or it came back): with `holdBlock`
    // and the default route removed, every default route now in the table is taken out
    // again and saved to be put back at close; the routes the client made through the
    // local gateway (the service route, the DNS and line host routes) move to the gateway
    // of the uplink's default route. Nothing moves while no default route names one.
    UplinkFollow followUplink(bool holdBlock);

    const std::string& firstLocalDns() const { return firstLocalDns_; }
    const std::string& secondLocalDns() const { return secondLocalDns_; }
    // The default routes the block took out and has not put back.
    const std::vector<platform::RouteRow>& removedDefaultRoutes() const { return removed_; }
    bool ipv6Blocked() const { return ipv6Blocked_; }

  private:
    // Puts back every default route the block removed, each with its own gateway,
    // interface and metric; a route refused now stays listed for the next attempt.
    void restoreDefaultRoutes();
    bool routePresent(const platform::RouteRow& row);
    void setIpv6Blocked(bool blocked);

    RouteManager& routes_;
    std::vector<platform::RouteRow> removed_;
    bool ipv6Blocked_ = false;
    bool lineRouteKept_ = false;
    std::string firstLocalDns_;
    std::string secondLocalDns_;
};

}  // namespace norvak::netconfig
