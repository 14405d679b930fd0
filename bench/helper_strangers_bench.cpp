// A helper request round trip (hello, a route added and removed again) on a helper that a
// stranger holds 1,000 idle connections to, side by side with one nobody else uses.
// Target: the counter strangers_over_none at most 1.2. Both helpers run on threads of this
// program over fixed in-memory tables; the stranger is a child process of another user
// (nobody), so running it needs root.
#include <benchmark/benchmark.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "helper_on_thread.h"
#include "platform/remote/helper_channel.h"
#include "platform/remote/remote_network.h"

namespace {

using namespace norvak;

constexpr int kStrangerConnections = 1000;
constexpr uid_t kNobody = 65534;

// A process of nobody holding `count` connections to the socket until it is killed; its
// pid once they are open and the helper has dealt with each, or -1.
pid_t strangerHolding(const std::string& socketPath, int count) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        rlimit files{4096, 4096};
        ::setrlimit(RLIMIT_NOFILE, &files);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        int opened = 0;
        std::vector<int> fds;
        for (int i = 0; i < count; ++i) {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                break;
            fds.push_back(fd);
            ++opened;
        }
        // Ready once the helper has had each of them: what it answers, it answered.
        for (int fd : fds) {
            pollfd answered{fd, POLLIN, 0};
            ::poll(&answered, 1, 10000);
        }
        [[maybe_unused]] ssize_t n = ::write(ready[1], &opened, sizeof opened);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    int opened = 0;
    const bool told = ::read(ready[0], &opened, sizeof opened) == sizeof opened;
    ::close(ready[0]);
    if (!told || opened != count) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void HelperRoundTripWithIdleStrangers(benchmark::State& state) {
    if (::geteuid() != 0) {
        state.SkipWithError("needs root: the stranger is another user");
        return;
    }
    bench::HelperOnThread quiet("quiet", 100), crowded("crowded", 100);
    const pid_t stranger = strangerHolding(crowded.socket, kStrangerConnections);
    if (stranger < 0) {
        state.SkipWithError("the stranger could not open its connections");
        return;
    }
    platform::remote::HelperChannel quietChannel(quiet.socket), crowdedChannel(crowded.socket);
    platform::remote::RemoteRouteTable quietRoutes(quietChannel), crowdedRoutes(crowdedChannel);
    const platform::RouteRow row = quiet.table.row(5);
    auto roundTrip = [&](platform::remote::HelperChannel& channel,
                         platform::remote::RemoteRouteTable& routes) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok =
            platform::wire::flagOr(channel.call({{"op", "hello"}, {"version", 1}}), "ok") &&
            routes.createRoute(row).ok() && routes.deleteRoute(row).ok();
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        return ok ? took.count() : -1.0;
    };
    // One round trip on each per iteration, which goes first alternating.
    double quietUs = 0, crowdedUs = 0;
    long pairs = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool crowdedTurn = (turn == 0) == (pairs % 2 == 1);
            const double took = crowdedTurn ? roundTrip(crowdedChannel, crowdedRoutes)
                                            : roundTrip(quietChannel, quietRoutes);
            if (took < 0) {
                state.SkipWithError("a round trip failed");
                break;
            }
            (crowdedTurn ? crowdedUs : quietUs) += took;
        }
        ++pairs;
    }
    ::kill(stranger, SIGKILL);
    ::waitpid(stranger, nullptr, 0);
    if (pairs > 0 && quietUs > 0) {
        state.counters["none_us"] = quietUs / pairs;
        state.counters["strangers_us"] = crowdedUs / pairs;
        state.counters["strangers_over_none"] = crowdedUs / quietUs;
    }
}
// The counters are the figures; the time column holds both round trips.
BENCHMARK(HelperRoundTripWithIdleStrangers)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
