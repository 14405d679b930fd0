#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
    std::vector<platform::RouteRow> removed;  // the rows a removal took out, as they were
};

// Whether a service address announced by the backend may become a host route: a dotted
// IPv4 address other than 0.0.0.0 (anything else would parse to 0.0.0.0/32).
bool isServiceAddress(const std::string& text);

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
    // The interface of `gateway`: its neighbour entry's, else that of the most specific
    // route reaching it (a gateway the system has not spoken to yet has no neighbour
    // entry); 65540 when neither knows it.
    std::uint32_t interfaceIndexFor(const std::string& gateway);

    // Installs the filled entries of `list` (nothing when entry 0 is free), each a copy of
    // the table's first row with the entry's addresses. routerlist2 takes its interface by
    // the neighbour lookup of its gateway and keeps the template's type and protocol; every
    // other list uses ifindexdef, type direct and protocol network management.
    RouteListOutcome AddRouteList(const Tmyrouters& list);
    // routerlistdef (the local network block) removes every route whose destination is
    // that of a filled entry, whatever its mask, next hop or interface. Every other list
    // removes exactly the routes this manager installed from it (destination, mask, next
    // hop, interface), never a route of the user's to the same destination.
    RouteListOutcome DeleteRouteList(const Tmyrouters& list);

    // routerlist2 := (serviceIp, 255.255.255.255, local gateway); routergwdef; ifindexdef.
    // While the default route is removed (the block) the gateway and interface found
    // when the block began are kept: the table no longer names the local gateway. An
    // announced address that is not a usable IPv4 address leaves the list empty.
    void PrepareServiceRoute(const std::string& serviceIp);
    // The route mode change: item 0 (global, the only mode) prepares the service route.
    void routetypeChange(int routeModeItem, const std::string& serviceIp);
    // At a connection start: installs the service route once per run (item 0 only).
    // Returns whether the route was installed now.
    bool addServiceRouteAtConnect(int routeModeItem, const std::string& serviceIp);
    // At close: removes the service route when it was installed.
    void removeServiceRouteAtClose();

  private:
    RouteListOutcome deleteByDestination(const Tmyrouters& list,
                                         const std::vector<platform::RouteRow>& table);
    RouteListOutcome deleteInstalled(const Tmyrouters& list,
                                     const std::vector<platform::RouteRow>& table);

    platform::RouteTable& table_;
    RouteLists lists_;
    RouteFlags flags_;
    // The routes created from each list and not removed yet.
    std::map<const Tmyrouters*, std::vector<platform::RouteRow>> installed_;
};

}  // namespace norvak::netconfig
