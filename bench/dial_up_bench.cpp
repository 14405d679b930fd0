// Timings of the pppd dial-up stack.
//  - HangUp: hang-up of a link whose pppd ends on SIGTERM, and of one whose pppd ignores
//    it (the stand-in pppd of the tests, in a private network namespace; needs root).
//  - DialToConnected: dial start to Connected through the client's stack, and through
//    pppd started by hand with the same options, in turns, against the pptpd of the
//    vm-test guest (scripts/vm-test --bench); elsewhere it reports that it needs the guest.
//    Its counters give the mean of each and their ratio.
//  - DialToFirstAnswer: dial start to the first answer of the guest's outside host through
//    the tunnel, through the client's stack (its routes made and journaled as in use) and
//    through pppd started by hand with the same routes added by a shell script, in turns
//    as above.
#include <benchmark/benchmark.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/journaled_network.h"
#include "platform/linux/linux_dial_up.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "platform/linux/ppp_options.h"
#include "platform/network_journal.h"
#include "support/outside_world.h"

using namespace norvak::platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

fs::path scratch() {
    fs::path dir = fs::temp_directory_path() / ("norvak-dial-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

bool hasIpv4(const std::string& ifname) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* item = list; item; item = item->ifa_next)
        if (item->ifa_name && ifname == item->ifa_name && item->ifa_addr &&
            item->ifa_addr->sa_family == AF_INET)
            found = true;
    freeifaddrs(list);
    return found;
}

// Waits for `ifname` to get an IPv4 address, woken by the kernel's address notifications
// rather than polling: on the guest's single emulated CPU a busy poll slows the pppd being
// measured. `notifications` is subscribed before the dial starts, so no change is missed.
bool waitForIpv4(int notifications, const std::string& ifname) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    char buffer[8192];
    while (!hasIpv4(ifname)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{notifications, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        while (::recv(notifications, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
    }
    return true;
}

int addressNotifications() {
    int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_IPV4_IFADDR;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// No pppd, pptp or pptpd call manager runs (the server's run in a namespace of their own,
// so they are told by name only); waits up to 30 s for it.
bool serverIdle() {
    const auto until = std::chrono::steady_clock::now() + 30s;
    for (;;) {
        bool busy = false;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            if (std::getline(comm, name) &&
                (name == "pppd" || name == "pptp" || name == "pptpctrl"))
                busy = true;
        }
        if (!busy) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
}

// Dials the entry and waits, asleep, until the stack reports Connected; false on a dial
// error. With `notifications`, `addressAt` is when the link's interface got its address.
bool dialAndWait(LinuxDialUp& dialUp, ConnectionHandle& handle, int notifications = -1,
                 std::chrono::steady_clock::time_point* addressAt = nullptr) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint32_t state = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    DialStart start = dialUp.dial("bench", [outcome](ConnectionHandle, std::uint32_t value) {
        if (value != dial::kConnected && !isDialError(value)) return;
        std::lock_guard lock(outcome->mutex);
        outcome->state = value;
        outcome->changed.notify_all();
    });
    handle = start.handle;
    if (start.result != 0) return false;
    if (notifications >= 0 && addressAt &&
        waitForIpv4(notifications, LinuxDialUp::interfaceName(handle)))
        *addressAt = std::chrono::steady_clock::now();
    std::unique_lock lock(outcome->mutex);
    outcome->changed.wait_for(lock, 60s, [&] { return outcome->state != 0; });
    return outcome->state == dial::kConnected;
}

void HangUp(benchmark::State& state) {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0) {
        state.SkipWithError("needs root for a private network namespace");
        return;
    }
    const fs::path dir = scratch();
    const fs::path standIn = fs::canonical("/proc/self/exe").parent_path().parent_path() / "tests" /
                             "support" / "standin_pppd" / "norvak-standin-pppd";
    std::ofstream(dir / "script") << (state.range(0) ? "ignore-term\n" : "");
    ::setenv("NORVAK_STANDIN_SCRIPT", (dir / "script").c_str(), 1);
    LinuxDialUpSettings settings;
    settings.phonebookFolder = dir / "phonebook";
    settings.runFolder = dir / "run";
    settings.pppd = standIn;
    settings.pptp = "true";
    LinuxDialUp dialUp(settings);
    DialEntry entry;
    entry.vpnStrategy = 2;
    entry.localPhoneNumber = "127.0.0.1";
    dialUp.writeEntry("bench", entry);
    dialUp.writeCredentials("bench", {"user", "password", ""});
    for (auto _ : state) {
        state.PauseTiming();
        ConnectionHandle handle = 0;
        if (!dialAndWait(dialUp, handle)) {
            state.SkipWithError("the stand-in link did not come up");
            break;
        }
        state.ResumeTiming();
        dialUp.hangUp(handle, 3000ms);
    }
    fs::remove_all(dir);
}
BENCHMARK(HangUp)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ignoresSigterm")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

using Millis = std::chrono::duration<double, std::milli>;

// One measured call: its time, or why it failed.
struct Call {
    std::optional<double> ms;
    const char* failure = nullptr;
};

// One call of each kind per iteration, which goes first alternating, so that the guest's
// drift (the server's side shares its one CPU) weighs on both alike; each call starts once
// the server has let go of the last. Sets the counters client_ms, by_hand_ms and
// client_over_by_hand (means over the pairs); the pairs made, 0 when a call failed.
int alternatePairs(benchmark::State& state, const std::function<Call()>& byHand,
                   const std::function<Call()>& client) {
    double clientMs = 0, byHandMs = 0;
    int pairs = 0;
    for (auto _ : state) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool handFirst = pairs % 2 == 1;
            const bool handNow = (turn == 0) == handFirst;
            const Call call = handNow ? byHand() : client();
            const char* failure = call.ms ? nullptr : call.failure;
            if (!failure && !serverIdle()) failure = "the server's side of the last call stayed";
            if (failure) {
                state.SkipWithError(failure);
                return 0;
            }
            (handNow ? byHandMs : clientMs) += *call.ms;
        }
        ++pairs;
    }
    if (pairs > 0 && byHandMs > 0) {
        state.counters["client_ms"] = clientMs / pairs;
        state.counters["by_hand_ms"] = byHandMs / pairs;
        state.counters["client_over_by_hand"] = clientMs / byHandMs;
    }
    return pairs;
}

// pppd started by hand with `options`, in a session of its own.
pid_t startPppdByHand(const fs::path& options) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::execl("/usr/sbin/pppd", "pppd", "file", options.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

void stopPppdByHand(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

// The guest's pptpd account as the client's entry "bench": mode one, MPPE-128.
void writeGuestEntry(LinuxDialUp& dialUp, const std::string& server) {
    DialEntry entry;
    entry.vpnStrategy = 2;
    entry.localPhoneNumber = server;
    entry.encryptionType = 2;
    dialUp.writeEntry("bench", entry);
    dialUp.writeCredentials("bench", {env("NORVAK_VM_USER"), env("NORVAK_VM_PASSWORD"), ""});
}

// pptp options as the client writes them, with the password inline (by hand).
void writeHandOptions(const fs::path& file, const std::string& server,
                      const std::string& pptpFlags) {
    PppOptionsFile options;
    for (const char* flag :
         {"noauth", "nodetach", "refuse-pap", "refuse-chap", "refuse-mschap", "refuse-eap",
          "require-mppe-128", "nobsdcomp", "nodeflate", "noipdefault", "nodefaultroute"})
        options.flag(flag);
    options.option("ifname", "nvkhand");
    options.option("user", env("NORVAK_VM_USER"));
    options.option("password", env("NORVAK_VM_PASSWORD"));
    options.option("pty", "/usr/sbin/pptp " + server + pptpFlags + " --nolaunchpppd");
    options.option("lcp-echo-interval", "10");
    options.option("lcp-echo-failure", "3");
    std::ofstream(file) << options.text();
}

void DialToConnected(benchmark::State& state) {
    const std::string server = env("NORVAK_VM_SERVER");
    if (server.empty()) {
        state.SkipWithError("runs inside the vm-test guest (scripts/vm-test --bench)");
        return;
    }
    const fs::path dir = scratch();
    LinuxDialUpSettings settings;
    settings.phonebookFolder = dir / "phonebook";
    settings.runFolder = dir / "run";
    LinuxDialUp dialUp(settings);
    writeGuestEntry(dialUp, server);
    writeHandOptions(dir / "hand-options", server, "");

    const int notifications = addressNotifications();
    if (notifications < 0) {
        state.SkipWithError("no netlink socket for address notifications");
        return;
    }
    // One call first, not measured: the first of a boot reads pppd, pptp, the plugin and
    // their libraries over the guest's 9p share, which would weigh on whichever side ran
    // first.
    ConnectionHandle warmUp = 0;
    if (!dialAndWait(dialUp, warmUp)) state.SkipWithError("the warm-up call did not connect");
    dialUp.hangUp(warmUp, 3000ms);
    if (!serverIdle()) state.SkipWithError("the server's side of the warm-up call stayed");
    double clientAddressMs = 0;
    const int pairs = alternatePairs(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            const pid_t pid = startPppdByHand(dir / "hand-options");
            const bool up = waitForIpv4(notifications, "nvkhand");
            const Millis took = std::chrono::steady_clock::now() - start;
            stopPppdByHand(pid);
            return up ? Call{took.count()} : Call{std::nullopt, "pppd by hand did not connect"};
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            auto addressAt = start;
            ConnectionHandle handle = 0;
            const bool up = dialAndWait(dialUp, handle, notifications, &addressAt);
            const Millis took = std::chrono::steady_clock::now() - start;
            clientAddressMs += Millis(addressAt - start).count();
            dialUp.hangUp(handle, 3000ms);
            return up ? Call{took.count()}
                      : Call{std::nullopt, "the client's dial did not connect"};
        });
    // Of the client's time, until the link's interface had its address, as by hand.
    if (pairs > 0) state.counters["client_address_ms"] = clientAddressMs / pairs;
    ::close(notifications);
    fs::remove_all(dir);
}
// The counters are the figures; the time column also holds the hang-ups and the waits
// for the server.
BENCHMARK(DialToConnected)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

bool shell(const std::string& script) {
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

// The first answer of the outside host from this end: it answers with the address it saw.
std::optional<std::string> firstAnswer(const std::string& outside) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until)
        if (auto seen = norvak::test::addressSeenBy(outside, 5000)) return seen;
    return std::nullopt;
}

// Dial start to the outside host's first answer through the tunnel.
void DialToFirstAnswer(benchmark::State& state) {
    const std::string server = env("NORVAK_VM_SERVER");
    const std::string outside = env("NORVAK_VM_OUTSIDE");
    if (server.empty() || outside.empty()) {
        state.SkipWithError("runs inside the vm-test guest (scripts/vm-test --bench)");
        return;
    }
    norvak::test::OutsideHost outsideHost;
    if (auto problem = outsideHost.start("outside")) {
        state.SkipWithError(problem->c_str());
        return;
    }
    const fs::path dir = scratch();
    NetworkJournal journal(dir / "network.journal");
    JournaledRouteTable routes(std::make_unique<LinuxRouteTable>(), journal);
    LinuxDialUpSettings settings;
    settings.phonebookFolder = dir / "phonebook";
    settings.runFolder = dir / "run";
    LinuxDialUp dialUp(settings, LinkRouting{&routes, [&routes](const std::string& name) {
                                                 routes.forgetRoutesOf(name);
                                             }});
    writeGuestEntry(dialUp, server);
    writeHandOptions(dir / "hand-options", server, " --nohostroute");
    // The script's routes: the server the way the table takes to it now, then every IPv4
    // packet through the link and IPv6 cut off, as the client does.
    const std::string serverRoute = "ip route add $(ip -4 -o route get " + server +
                                    " | sed -n 's/^\\([0-9.]*\\) \\(via [0-9.]* \\)\\{0,1\\}dev "
                                    "\\([^ ]*\\).*/\\1 \\2dev \\3/p')";
    const std::string linkRoutes =
        "ip route add 0.0.0.0/1 dev nvkhand && ip route add 128.0.0.0/1 dev nvkhand && "
        "ip -6 route add unreachable ::/1 metric 1001 && "
        "ip -6 route add unreachable 8000::/1 metric 1001";
    const std::string undoRoutes =
        "ip -6 route del unreachable ::/1 metric 1001; "
        "ip -6 route del unreachable 8000::/1 metric 1001; ip route del " +
        server + "/32";

    const int notifications = addressNotifications();
    if (notifications < 0) {
        state.SkipWithError("no netlink socket for address notifications");
        return;
    }
    ConnectionHandle warmUp = 0;
    if (!dialAndWait(dialUp, warmUp) || !firstAnswer(outside))
        state.SkipWithError("the warm-up call did not reach the outside host");
    dialUp.hangUp(warmUp, 3000ms);
    if (!serverIdle()) state.SkipWithError("the server's side of the warm-up call stayed");
    alternatePairs(
        state,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            std::optional<std::string> answer;
            shell(serverRoute);
            const pid_t pid = startPppdByHand(dir / "hand-options");
            if (waitForIpv4(notifications, "nvkhand") && shell(linkRoutes))
                answer = firstAnswer(outside);
            const Millis took = std::chrono::steady_clock::now() - start;
            stopPppdByHand(pid);
            shell(undoRoutes);
            return answer == server ? Call{took.count()}
                                    : Call{std::nullopt, "no answer through pppd by hand"};
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            std::optional<std::string> answer;
            ConnectionHandle handle = 0;
            if (dialAndWait(dialUp, handle)) answer = firstAnswer(outside);
            const Millis took = std::chrono::steady_clock::now() - start;
            dialUp.hangUp(handle, 3000ms);
            return answer == server ? Call{took.count()}
                                    : Call{std::nullopt, "no answer through the client's link"};
        });
    ::close(notifications);
    fs::remove_all(dir);
}
BENCHMARK(DialToFirstAnswer)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
