#pragma once

#include <functional>
#include <string>

#include "platform/route_table.h"

namespace norvak::platform {

// The routing, neighbour and adapter tables of the network namespace of the calling
// thread, over rtnetlink (libnl-route-3). Routes are those of the main table; routes it
// creates carry the protocol "static" unless the row names the system's own protocol (a
// removed route put back keeps its protocol and preferred source). An adapter is named by its
// interface name; WINS and DHCP server fields stay empty, the DHCP flag is set when an IPv4 address
// of the link has a limited lifetime (one handed out by a DHCP client). Loopback links are not
// adapters. Each call opens its own netlink socket.
class LinuxRouteTable : public RouteTable {
  public:
    // Gives an adapter's first DNS server for the adapter listing (may be empty).
    using FirstDnsServer = std::function<std::string(const std::string& adapterName)>;

    explicit LinuxRouteTable(FirstDnsServer firstDnsServer = {})
        : firstDnsServer_(std::move(firstDnsServer)) {}

    RouteRead readRoutes() override;
    NeighbourRead readNeighbours() override;
    AdapterRead readAdapters() override;
    RouteChange createRoute(const RouteRow& row) override;
    RouteChange deleteRoute(const RouteRow& row) override;
    RouteChange blockIpv6(std::uint32_t metric) override;
    RouteChange unblockIpv6(std::uint32_t metric) override;

  private:
    FirstDnsServer firstDnsServer_;
};

}  // namespace norvak::platform
