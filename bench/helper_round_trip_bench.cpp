// Port calls through norvak-helper over its Unix socket, side by side with the same calls
// on the in-process port: one route change round trip (target: median under 0.2 ms), and
// DeleteRouteList against a 10,000-row table with two matching routes (target: under 20 ms).
// The helper runs on a thread of this program over a fixed in-memory table, so only the
// transport and the helper's checks are measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <thread>

#include "fixed_route_table.h"
#include "helper/helper_server.h"
#include "helper/helper_service.h"
#include "netconfig/address_text.h"
#include "netconfig/route_manager.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_network.h"
#include "platform/sim/memory_dns_config.h"
#include "platform/sim/memory_registry.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_dial_up.h"
#include "platform/sim/sim_services.h"

namespace {

using namespace norvak;

// The helper on a thread, serving the fixed table.
struct Helper {
    Helper()
        : service({table, dns, dialUp, services, registry}),
          authorizer({helper::PeerAuthorizer::Mode::GroupOnly, "root", "pkcheck", "none"}),
          server(service, authorizer) {
        socket = (std::filesystem::temp_directory_path() /
                  ("norvak-bench-" + std::to_string(::getpid()) + ".sock"))
                     .string();
        std::string error;
        if (server.listenOn(socket, error)) thread = std::thread([this] { server.run(); });
    }
    ~Helper() {
        server.stop();
        if (thread.joinable()) thread.join();
    }

    bench::FixedRouteTable table{10000};
    platform::MemoryDnsConfig dns;
    platform::SimClock clock;
    platform::SimDialUp dialUp{clock};
    platform::SimServices services;
    platform::MemoryRegistry registry;
    helper::HelperService service;
    helper::PeerAuthorizer authorizer;
    helper::HelperServer server;
    std::string socket;
    std::thread thread;
};

Helper& sharedHelper() {
    static Helper helper;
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
