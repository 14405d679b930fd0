#pragma once

// The routing table of the route benchmarks: 10.x.y.z/32 host routes via 192.168.1.1,
// the same rows at every read; changes are only counted, so every iteration does the
// same work.
#include <cstddef>
#include <cstdint>

#include "netconfig/address_text.h"
#include "netconfig/route_list.h"
#include "netconfig/route_manager.h"
#include "platform/route_table.h"

namespace norvak::bench {

// The interface of every row.
constexpr std::uint32_t kFixedRouteInterface = 2;

class FixedRouteTable : public platform::RouteTable {
  public:
    explicit FixedRouteTable(int rows) {
        for (int i = 0; i < rows; ++i) {
            platform::RouteRow row;
            row.destination = netconfig::addressFromOctets(10, static_cast<std::uint8_t>(i >> 16),
                                                           static_cast<std::uint8_t>(i >> 8),
                                                           static_cast<std::uint8_t>(i));
            row.mask = netconfig::ParseAddress("255.255.255.255");
            row.nextHop = netconfig::ParseAddress("192.168.1.1");
            row.interfaceIndex = kFixedRouteInterface;
            row.type = 4;
            row.protocol = 3;
            rows_.rows.push_back(row);
        }
    }
    platform::RouteRead readRoutes() override { return rows_; }
    platform::NeighbourRead readNeighbours() override { return {}; }
    platform::AdapterRead readAdapters() override { return {}; }
    platform::RouteChange createRoute(const platform::RouteRow&) override { return {}; }
    platform::RouteChange blockIpv6(std::uint32_t) override { return {}; }
    platform::RouteChange unblockIpv6(std::uint32_t) override { return {}; }
    platform::RouteChange deleteRoute(const platform::RouteRow&) override {
        ++deletions;
        return {};
    }
    const platform::RouteRow& row(int i) const { return rows_.rows[static_cast<std::size_t>(i)]; }
    long deletions = 0;

  private:
    platform::RouteRead rows_;
};

// Two entries of a route list that match rows of the table (10.0.0.7 and 10.0.39.15).
inline void fillTwoMatchingRoutes(netconfig::Tmyrouters& list) {
    list.set(0, {"10.0.0.7", "255.255.255.255", "192.168.1.1"});
    list.set(1, {"10.0.39.15", "255.255.255.255", "192.168.1.1"});
}

// The same two routes on a list whose routes the manager removes only once it has added
// them itself (AddRouteList) on the table's interface.
inline netconfig::Tmyrouters& fillTwoAddableRoutes(netconfig::RouteManager& routes) {
    netconfig::Tmyrouters& list = routes.lists().routerlistdns;
    fillTwoMatchingRoutes(list);
    routes.lists().ifindexdef = kFixedRouteInterface;
    return list;
}

}  // namespace norvak::bench
