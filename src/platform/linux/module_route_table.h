#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/route_table.h"

namespace norvak::platform {

// The routing, neighbour and adapter tables over rtnetlink (LinuxRouteTable), from the
// netlink module, which is loaded with the first call: a program that never touches a route
// does not load libnl at its start. Without the module every call fails with ELIBACC.
class ModuleRouteTable : public RouteTable {
  public:
    // Gives an adapter's first DNS server for the adapter listing (may be empty).
    using FirstDnsServer = std::function<std::string(const std::string& adapterName)>;

    // `module`: the netlink module's name (another only to test a missing module).
    explicit ModuleRouteTable(FirstDnsServer firstDnsServer = {},
                              std::string module = "norvak_netlink")
        : firstDnsServer_(std::move(firstDnsServer)), module_(std::move(module)) {}
    ~ModuleRouteTable() override;

    RouteRead readRoutes() override;
    NeighbourRead readNeighbours() override;
    AdapterRead readAdapters() override;
    RouteChange createRoute(const RouteRow& row) override;
    RouteChange deleteRoute(const RouteRow& row) override;
    RouteChange blockIpv6(std::uint32_t metric) override;
    RouteChange unblockIpv6(std::uint32_t metric) override;

  private:
    RouteTable* table();  // null without the module

    FirstDnsServer firstDnsServer_;
    std::string module_;
    std::once_flag loaded_;
    std::unique_ptr<RouteTable> table_;
};

}  // namespace norvak::platform
