#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/route_table.h"

namespace norvak::platform {

// Whether routes through an interface do not count when looking for the way to a server.
using SkipInterface = std::function<bool(std::uint32_t interfaceIndex)>;

// The route the main table takes to `destination` (network byte order): the longest
// prefix that covers it, then the lowest metric. Routes that carry nothing (type 2) and
// routes through interfaces that `skip` names do not count. nullopt when none covers it.
std::optional<RouteRow> routeTowards(const std::vector<RouteRow>& rows, std::uint32_t destination,
                                     const SkipInterface& skip = {});

// The host route that keeps a tunnel's own packets to `server` on the uplink: the server
// /32 the way the table takes to it now, through that route's gateway, or on the link when
// the server is on the uplink's own subnet. nullopt when the table has a host route to the
// server already (the local network block's line route: one route, not two) or no route
// to it at all.
std::optional<RouteRow> serverRouteFor(const std::vector<RouteRow>& rows, std::uint32_t server,
                                       const SkipInterface& skip = {});

// 0.0.0.0/1 and 128.0.0.0/1 on the link's interface. Together they cover every address;
// as longer prefixes than any default route they win over all of them whatever their
// metrics, and they leave those routes (which the local network block removes and puts
// back) as they are.
std::array<RouteRow, 2> tunnelRoutes(std::uint32_t interfaceIndex);

// The routes of one dial-up link: made through `routes` (the computer's journaled table),
// taken back newest first when the link ends. Thread-safe; remove() may run more than once.
class LinkRoutes {
  public:
    // `interfaceGone(name)` is told when the link's interface went before its routes were
    // deleted: the system took them with it, and the journal must forget them.
    LinkRoutes(RouteTable& routes, std::function<void(const std::string&)> interfaceGone);
    ~LinkRoutes();
    LinkRoutes(const LinkRoutes&) = delete;
    LinkRoutes& operator=(const LinkRoutes&) = delete;

    // Before the dial: the server's host route, when the table needs one (the interfaces
    // `ourLinks` names, other links of the client, do not count as uplinks). The reason
    // when it could not be made.
    std::optional<std::string> routeServer(std::uint32_t server, const SkipInterface& ourLinks);
    // The link is up on `interfaceName`: every IPv4 packet goes through it, and IPv6 is cut
    // off (the tunnel carries IPv4 only). The reason when that could not be done; what was
    // made stays for remove().
    std::optional<std::string> carryTraffic(const std::string& interfaceName);
    // Everything made goes, newest first.
    void remove();

    // What became of the link when the uplink moved (followUplink).
    enum class UplinkOutcome {
        unchanged,      // the tunnel's packets go the way they went
        followed,       // the gateway changed on the same interface: the server route moved
        cannotSurvive,  // the tunnel's uplink interface or its address went, or the way
                        // to the server is through another interface now
    };
    // Looks at the way to the server now (routeServer's server; interfaces `ourLinks`
    // names do not count) against the one the tunnel took when the dial began. No way at
    // all is `unchanged`: whether the link lives is for its echo requests to tell.
    UplinkOutcome followUplink(const SkipInterface& ourLinks);

  private:
    RouteTable& routes_;
    std::function<void(const std::string&)> interfaceGone_;
    std::mutex mutex_;
    std::optional<RouteRow> serverRoute_;
    // The tunnel's uplink as the dial began: the server, the interface of the way to it
    // and that interface's IPv4 addresses (network byte order).
    std::uint32_t server_ = 0;
    std::uint32_t uplinkIndex_ = 0;
    std::vector<std::uint32_t> uplinkAddresses_;
    std::vector<RouteRow> linkRoutes_;
    std::string linkInterface_;
    bool ipv6Blocked_ = false;
};

}  // namespace norvak::platform
