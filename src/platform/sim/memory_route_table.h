#pragma once

#include <mutex>
#include <set>
#include <vector>

#include "platform/route_table.h"

namespace norvak::platform {

// Routing, neighbour and adapter tables held in memory, with the system's rules for
// changes: a route needs an existing interface, an identical route cannot be created
// twice, and a deletion must name an existing route. For tests and the demo; tables can
// be made unreadable and changes refused.
class MemoryRouteTable : public RouteTable {
  public:
    MemoryRouteTable() = default;

    RouteRead readRoutes() override;
    NeighbourRead readNeighbours() override;
    AdapterRead readAdapters() override;
    RouteChange createRoute(const RouteRow& row) override;
    RouteChange deleteRoute(const RouteRow& row) override;
    RouteChange blockIpv6(std::uint32_t metric) override;
    RouteChange unblockIpv6(std::uint32_t metric) override;

    // Set-up and inspection. Adapters bring their interface index into existence.
    void addRoute(const RouteRow& row);
    void addNeighbour(const NeighbourRow& row);
    void addAdapter(const AdapterRecord& adapter);
    void removeAdapter(const std::string& name);  // and the routes through its interface
    void addInterface(std::uint32_t index);       // an interface without adapter record
    std::vector<RouteRow> routes() const;
    std::set<std::uint32_t> ipv6Blocks() const;  // the metrics of the blocks in place
    void setUnreadable(bool unreadable);
    void setRefuseChanges(bool refuse);
    int changeCount() const;  // routes created or deleted so far

  private:
    bool interfaceExists(std::uint32_t index) const;

    mutable std::mutex mutex_;
    std::vector<RouteRow> routes_;
    std::vector<NeighbourRow> neighbours_;
    std::vector<AdapterRecord> adapters_;
    std::set<std::uint32_t> interfaces_;
    std::set<std::uint32_t> ipv6Blocks_;
    bool unreadable_ = false;
    bool refuseChanges_ = false;
    int changes_ = 0;
};

// A small home network for the demo: adapter "eth0" (index 2, 192.168.1.100/24, gateway
// and DNS server 192.168.1.1), its default and subnet routes and the gateway's neighbour
// entry.
void fillDemoNetwork(MemoryRouteTable& table);

}  // namespace norvak::platform
