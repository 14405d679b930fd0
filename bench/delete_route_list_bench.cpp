// DeleteRouteList against a routing table of 10,000 rows with a route list of 20,000
// entries of which two are filled. Target: under 20 ms per call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "netconfig/address_text.h"
#include "netconfig/route_manager.h"

namespace {

using namespace norvak;

// A fixed table: reading gives the same rows every time, deletions are only counted, so
// every iteration does the same work.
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
            row.interfaceIndex = 2;
            row.type = 4;
            row.protocol = 3;
            rows_.rows.push_back(row);
        }
    }
    platform::RouteRead readRoutes() override { return rows_; }
    platform::NeighbourRead readNeighbours() override { return {}; }
    platform::AdapterRead readAdapters() override { return {}; }
    platform::RouteChange createRoute(const platform::RouteRow&) override { return {}; }
    platform::RouteChange deleteRoute(const platform::RouteRow&) override {
        ++deletions;
        return {};
    }
    long deletions = 0;

  private:
    platform::RouteRead rows_;
};

void fillList(netconfig::Tmyrouters& list) {
    list.set(0, {"10.0.0.7", "255.255.255.255", "192.168.1.1"});
    list.set(1, {"10.0.39.15", "255.255.255.255", "192.168.1.1"});
}

void BM_DeleteRouteList(benchmark::State& state) {
    FixedRouteTable table(10000);
    netconfig::RouteManager routes(table, netconfig::kRouteListSize);
    fillList(routes.lists().routerlistdns);
    for (auto _ : state) {
        auto outcome = routes.DeleteRouteList(routes.lists().routerlistdns);
        benchmark::DoNotOptimize(outcome);
    }
    if (table.deletions != 2 * static_cast<long>(state.iterations()))
        state.SkipWithError("wrong number of deletions");
}
BENCHMARK(BM_DeleteRouteList)->Unit(benchmark::kMillisecond);

// The literal reading of the rule (every entry parsed for every row), for comparison.
void BM_DeleteRouteListNaive(benchmark::State& state) {
    FixedRouteTable table(10000);
    netconfig::Tmyrouters list(netconfig::kRouteListSize);
    fillList(list);
    for (auto _ : state) {
        auto rows = table.readRoutes();
        for (const auto& row : rows.rows)
            for (const auto& entry : list)
                if (netconfig::ParseAddress(entry.destionation) == row.destination &&
                    !entry.destionation.empty())
                    table.deleteRoute(row);
    }
}
BENCHMARK(BM_DeleteRouteListNaive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
