// DeleteRouteList against a routing table of 10,000 rows with a route list of 20,000
// entries of which two are filled. Target: under 20 ms per call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "fixed_route_table.h"
#include "netconfig/address_text.h"
#include "netconfig/route_manager.h"

namespace {

using namespace norvak;

// The default route's list: every row of the table whose destination is on the list goes,
// the whole table against the whole list.
void BM_DeleteRouteList(benchmark::State& state) {
    bench::FixedRouteTable table(10000);
    netconfig::RouteManager routes(table, netconfig::kRouteListSize);
    bench::fillTwoMatchingRoutes(routes.lists().routerlistdef);
    for (auto _ : state) {
        auto outcome = routes.DeleteRouteList(routes.lists().routerlistdef);
        benchmark::DoNotOptimize(outcome);
    }
    if (table.deletions != 2 * static_cast<long>(state.iterations()))
        state.SkipWithError("wrong number of deletions");
}
BENCHMARK(BM_DeleteRouteList)->Unit(benchmark::kMillisecond);

// The other lists: only the routes the client added from the list go (added, untimed,
// before each pass).
void BM_DeleteRouteListAdded(benchmark::State& state) {
    bench::FixedRouteTable table(10000);
    netconfig::RouteManager routes(table, netconfig::kRouteListSize);
    netconfig::Tmyrouters& list = bench::fillTwoAddableRoutes(routes);
    for (auto _ : state) {
        state.PauseTiming();
        routes.AddRouteList(list);
        state.ResumeTiming();
        auto outcome = routes.DeleteRouteList(list);
        benchmark::DoNotOptimize(outcome);
    }
    if (table.deletions != 2 * static_cast<long>(state.iterations()))
        state.SkipWithError("wrong number of deletions");
}
BENCHMARK(BM_DeleteRouteListAdded)->Unit(benchmark::kMillisecond);

// The literal reading of the rule (every entry parsed for every row), for comparison.
void BM_DeleteRouteListNaive(benchmark::State& state) {
    bench::FixedRouteTable table(10000);
    netconfig::Tmyrouters list(netconfig::kRouteListSize);
    bench::fillTwoMatchingRoutes(list);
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
