// Port calls through norvak-helper over its Unix socket, side by side with the same calls
// on the in-process port: one route change round trip (target: median under 0.2 ms), and
// DeleteRouteList against a 10,000-row table with two matching routes (target: under 20 ms).
// The helper runs on a thread of this program over a fixed in-memory table, so only the
// transport and the helper's checks are measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "helper_on_thread.h"
#include "netconfig/address_text.h"
#include "netconfig/route_manager.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_network.h"

namespace {

using namespace norvak;

bench::HelperOnThread& sharedHelper() {
    static bench::HelperOnThread helper("round-trip", 10000);
    return helper;
}

// One port call per iteration: a route added, then removed again by the next one.
void routeChanges(benchmark::State& state, platform::RouteTable& table) {
    platform::RouteRow row = sharedHelper().table.row(5);
    bool added = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(added ? table.deleteRoute(row) : table.createRoute(row));
        added = !added;
    }
    if (added) table.deleteRoute(row);
}

void BM_RouteCall_InProcess(benchmark::State& state) {
    routeChanges(state, sharedHelper().table);
}
BENCHMARK(BM_RouteCall_InProcess)->Unit(benchmark::kMicrosecond);

void BM_RouteCall_ThroughHelper(benchmark::State& state) {
    platform::remote::HelperChannel channel(sharedHelper().socket);
    platform::remote::RemoteRouteTable remote(channel);
    routeChanges(state, remote);
}
BENCHMARK(BM_RouteCall_ThroughHelper)->Unit(benchmark::kMicrosecond);

// The two matching routes are added by the route manager (untimed) before each pass, so
// that it knows them as its own and the helper lets this client delete them.
void deleteRouteList(benchmark::State& state, platform::RouteTable& table) {
    netconfig::RouteManager routes(table, netconfig::kRouteListSize);
    netconfig::Tmyrouters& list = bench::fillTwoAddableRoutes(routes);
    for (auto _ : state) {
        state.PauseTiming();
        routes.AddRouteList(list);
        state.ResumeTiming();
        auto outcome = routes.DeleteRouteList(list);
        if (outcome.failed != 0 || outcome.attempted != 2) state.SkipWithError("deletion refused");
        benchmark::DoNotOptimize(outcome);
    }
}

void BM_DeleteRouteList_InProcess(benchmark::State& state) {
    deleteRouteList(state, sharedHelper().table);
}
BENCHMARK(BM_DeleteRouteList_InProcess)->Unit(benchmark::kMillisecond);

void BM_DeleteRouteList_ThroughHelper(benchmark::State& state) {
    platform::remote::HelperChannel channel(sharedHelper().socket);
    platform::remote::RemoteRouteTable remote(channel);
    deleteRouteList(state, remote);
}
BENCHMARK(BM_DeleteRouteList_ThroughHelper)->Unit(benchmark::kMillisecond);

}  // namespace
