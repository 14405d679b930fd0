#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "netconfig/listings.h"
#include "netconfig/route_list.h"
#include "platform/route_table.h"

namespace norvak::netconfig {

inline constexpr std::size_t kRouteListSize = 20000;
inline constexpr std::uint32_t kManagedRouteType = 3;      // direct
inline constexpr std::uint32_t kManagedRouteProtocol = 3;  // network management

// The main window's six route lists and the gateway facts found while filling them.
struct RouteLists {
    explicit RouteLists(std::size_t size = kRouteListSize)
        : routerlist(size),
          routerlist2(size),
          routerlistdef(size),
          routerlistdef2(size),
          routerlistip(size),
          routerlistdns(size) {}

    Tmyrouters routerlist;         // route mode lists: stays empty (only the global mode exists)
    Tmyrouters routerlist2;        // host route to the service address through the local gateway
    Tmyrouters routerlistdef;      // default route to remove (local network block)
    Tmyrouters routerlistdef2;     // default route to put back
    Tmyrouters routerlistip;       // host route to the line's server
    Tmyrouters routerlistdns;      // host routes to the local DNS servers
    std::string routergwdef;       // local default gateway, dotted, no blanks
    std::uint32_t ifindexdef = 0;  // interface for routes through it; 65540 when not found
};

// Each flag guards one install so that it happens once until it is undone.
struct RouteFlags {
    bool serviceRouteAdded = false;
    bool defaultRouteRemoved = false;
    bool lineRouteAdded = false;
    bool dnsRoutesAdded = false;
};

// What one install or removal did; callers may ignore it (each step is best effort).
struct RouteListOutcome {
    bool tableRead = false;
    int attempted = 0;
    int failed = 0;
};

// Reads the route, neighbour and adapter listings and installs and removes route lists on
// a RouteTable; holds the route lists, the route flags and the service address route.
// Single-threaded: the user-interface thread only.
class RouteManager {
  public:
    explicit RouteManager(platform::RouteTable& table, std::size_t listSize = kRouteListSize);

    platform::RouteTable& table() { return table_; }
    RouteLists& lists() { return lists_; }
    const RouteLists& lists() const { return lists_; }
    RouteFlags& flags() { return flags_; }
    const RouteFlags& flags() const { return flags_; }

    void ListRoutes(std::vector<std::string>& lines);
    void ListNeighbours(std::vector<std::string>& lines);
    void ListAdapters(std::vector<std::string>& lines);

    // Field 3 of the first routing line, blanks removed.
    std::string firstRouteGateway();
    // The neighbour lookup: interface index of `gateway`, 65540 when not found.
    std::uint32_t interfaceIndexFor(const std::string& gateway);

    // Installs the filled entries of `list` (nothing when entry 0 is free), each a copy of
    // the table's first row with the entry's addresses. routerlist2 takes its interface by
    // the neighbour lookup of its gateway and keeps the template's type and protocol; every
    // other list uses ifindexdef, type direct and protocol network management.
    RouteListOutcome AddRouteList(const Tmyrouters& list);
    // Deletes every route whose destination equals the destination of a filled entry,
    // whatever its mask, next hop or interface.
    RouteListOutcome DeleteRouteList(const Tmyrouters& list);

    // routerlist2 := (serviceIp, 255.255.255.255, local gateway); routergwdef; ifindexdef.
    void PrepareServiceRoute(const std::string& serviceIp);
    // The route mode change: item 0 (global, the only mode) prepares the service route.
    void routetypeChange(int routeModeItem, const std::string& serviceIp);
    // At a connection start: installs the service route once per run (item 0 only).
    // Returns whether the route was installed now.
    bool addServiceRouteAtConnect(int routeModeItem, const std::string& serviceIp);
    // At close: removes the service route when it was installed.
    void removeServiceRouteAtClose();

  private:
    platform::RouteTable& table_;
    RouteLists lists_;
    RouteFlags flags_;
};

}  // namespace norvak::netconfig
