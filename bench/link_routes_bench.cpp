// A dial-up link's routes on the computer's real table, journaled as the client makes them,
// with 10,000 other routes in the table: the set-up before the dial and at link up (the
// server's host route, 0.0.0.0/1 and 128.0.0.0/1 on the link, IPv6 cut off) and the removal
// at the link's end. Target: under 20 ms each. Beside them, the two costs they are made of.
//
// Needs root: it runs in a network namespace of its own (nothing of the computer's is
// touched), with an uplink that carries the 10,000 routes and a link (veth pairs: any kernel has
// them).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/journaled_network.h"
#include "platform/linux/link_routes.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "platform/network_journal.h"

namespace {

using namespace norvak;
namespace fs = std::filesystem;

constexpr int kOtherRoutes = 10000;
constexpr const char* kServer = "198.51.100.7";

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The namespace: an uplink with a default route and 10,000 routes (10.0.0.0/24 up to
// 10.39.15.0/24 through its gateway), and the link's interface.
bool buildNetwork(std::string& problem) {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
        problem = "needs root (a network namespace of its own)";
        return false;
    }
    const char* setup[] = {
        "ip link set lo up",
        "ip link add nvkup type veth peer name nvkgw",
        "ip link set nvkgw up",
        "ip addr add 10.200.0.2/24 dev nvkup",
        "ip link set nvkup up",
        "ip route add default via 10.200.0.1 dev nvkup",
        "ip link add nvklink type veth peer name nvkfar",
        "ip link set nvkfar up",
        "ip addr add 10.91.0.10 peer 10.91.0.1/32 dev nvklink",
        "ip link set nvklink up",
    };
    for (const char* command : setup)
        if (!run(command)) {
            problem = std::string("failed: ") + command;
            return false;
        }
    const fs::path batch = fs::temp_directory_path() / "norvak-link-routes-bench.batch";
    if (FILE* file = std::fopen(batch.c_str(), "w")) {
        for (int i = 0; i < kOtherRoutes; ++i)
            std::fprintf(file, "route add 10.%d.%d.0/24 via 10.200.0.1 dev nvkup\n", i / 256,
                         i % 256);
        std::fclose(file);
    }
    const bool filled = run("ip -batch " + batch.string());
    fs::remove(batch);
    if (!filled) problem = "the 10,000 routes could not be added";
    return filled;
}

struct Network {
    Network() { ready = buildNetwork(problem); }
    bool ready = false;
    std::string problem;
};

Network& network() {
    static Network built;
    return built;
}

// The client's table: the system's, with every change journaled to disk first.
struct ClientTable {
    ClientTable()
        : folder(fs::temp_directory_path() /
                 ("norvak-link-routes-bench-" + std::to_string(::getpid()))),
          journal((fs::create_directories(folder), folder / "network.journal")),
          routes(std::make_unique<platform::LinuxRouteTable>(), journal) {}
    ~ClientTable() { fs::remove_all(folder); }
    fs::path folder;
    platform::NetworkJournal journal;
    platform::JournaledRouteTable routes;
};

std::uint32_t serverAddress() {
    in_addr address{};
    ::inet_pton(AF_INET, kServer, &address);
    return address.s_addr;
}

bool setUp(platform::LinkRoutes& link, benchmark::State& state) {
    const auto noLinksOfOurs = [](std::uint32_t) { return false; };
    if (auto problem = link.routeServer(serverAddress(), noLinksOfOurs)) {
        state.SkipWithError(problem->c_str());
        return false;
    }
    if (auto problem = link.carryTraffic("nvklink")) {
        state.SkipWithError(problem->c_str());
        return false;
    }
    return true;
}

void BM_LinkRoutesSetUp(benchmark::State& state) {
    if (!network().ready) return state.SkipWithError(network().problem.c_str());
    ClientTable table;
    for (auto _ : state) {
        platform::LinkRoutes link(table.routes, {});
        if (!setUp(link, state)) break;
        state.PauseTiming();
        link.remove();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LinkRoutesSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LinkRoutesRemoval(benchmark::State& state) {
    if (!network().ready) return state.SkipWithError(network().problem.c_str());
    ClientTable table;
    for (auto _ : state) {
        state.PauseTiming();
        platform::LinkRoutes link(table.routes, {});
        const bool made = setUp(link, state);
        state.ResumeTiming();
        if (!made) break;
        link.remove();
    }
}
BENCHMARK(BM_LinkRoutesRemoval)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two costs the set-up is made of: a whole read of the table (the way to the server,
// and the check before each route is journaled that the table does not have it already)
// and one durable journal change (written, flushed to disk, renamed over the old file).
void BM_ReadWholeTable(benchmark::State& state) {
    if (!network().ready) return state.SkipWithError(network().problem.c_str());
    platform::LinuxRouteTable table;
    for (auto _ : state) {
        platform::RouteRead read = table.readRoutes();
        if (read.rows.size() < kOtherRoutes) state.SkipWithError("the table is short");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadWholeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JournalChange(benchmark::State& state) {
    ClientTable table;
    platform::JournalEntry entry;
    entry.kind = platform::JournalEntry::Kind::RouteAdded;
    entry.route.destination = serverAddress();
    entry.route.mask = 0xffffffffu;
    for (auto _ : state) {
        std::string error;
        if (!table.journal.record(entry, &error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        table.journal.forget(entry);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_JournalChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
