// Timings of the pppd dial-up stack.
//  - HangUp: hang-up of a link whose pppd ends on SIGTERM, and of one whose pppd ignores
//    it (the stand-in pppd of the tests, in a private network namespace; needs root).
//  - DialToConnected: dial start to Connected through the client's stack, and through
//    pppd started by hand with the same options, against the pptpd of the vm-test guest
//    (scripts/vm-test --bench); elsewhere they report that they need the guest.
#include <benchmark/benchmark.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/linux/linux_dial_up.h"
#include "platform/linux/ppp_options.h"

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

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = 60s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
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

// Dials the entry and waits until the stack reports Connected; false on a dial error.
bool dialAndWait(LinuxDialUp& dialUp, ConnectionHandle& handle) {
    auto state = std::make_shared<std::atomic<std::uint32_t>>(0);
    DialStart start = dialUp.dial("bench", [state](ConnectionHandle, std::uint32_t value) {
        if (value == dial::kConnected || isDialError(value)) *state = value;
    });
    handle = start.handle;
    if (start.result != 0) return false;
    waitFor([&] { return state->load() != 0; });
    return state->load() == dial::kConnected;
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

// pptp options as the client writes them, with the password inline (by hand).
void DialToConnected(benchmark::State& state) {
    const std::string server = env("NORVAK_VM_SERVER");
    if (server.empty()) {
        state.SkipWithError("runs inside the vm-test guest (scripts/vm-test --bench)");
        return;
    }
    const bool byHand = state.range(0) == 1;
    const fs::path dir = scratch();
    LinuxDialUpSettings settings;
    settings.phonebookFolder = dir / "phonebook";
    settings.runFolder = dir / "run";
    LinuxDialUp dialUp(settings);
    DialEntry entry;
    entry.vpnStrategy = 2;
    entry.localPhoneNumber = server;
    entry.encryptionType = 2;
    dialUp.writeEntry("bench", entry);
    dialUp.writeCredentials("bench", {env("NORVAK_VM_USER"), env("NORVAK_VM_PASSWORD"), ""});

    PppOptionsFile options;
    for (const char* flag :
         {"noauth", "nodetach", "refuse-pap", "refuse-chap", "refuse-mschap", "refuse-eap",
          "require-mppe-128", "nobsdcomp", "nodeflate", "noipdefault", "nodefaultroute"})
        options.flag(flag);
    options.option("ifname", "nvkhand");
    options.option("user", env("NORVAK_VM_USER"));
    options.option("password", env("NORVAK_VM_PASSWORD"));
    options.option("pty", "/usr/sbin/pptp " + server + " --nolaunchpppd");
    options.option("lcp-echo-interval", "10");
    options.option("lcp-echo-failure", "3");
    std::ofstream(dir / "hand-options") << options.text();

    for (auto _ : state) {
        if (byHand) {
            pid_t pid = ::fork();
            if (pid == 0) {
                ::setsid();
                ::execl("/usr/sbin/pppd", "pppd", "file", (dir / "hand-options").c_str(), nullptr);
                ::_exit(127);
            }
            const bool up = waitFor([] { return hasIpv4("nvkhand"); });
            state.PauseTiming();
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            if (!up) state.SkipWithError("pppd by hand did not connect");
        } else {
            ConnectionHandle handle = 0;
            const bool up = dialAndWait(dialUp, handle);
            state.PauseTiming();
            dialUp.hangUp(handle, 3000ms);
            if (!up) state.SkipWithError("the client's dial did not connect");
        }
        std::this_thread::sleep_for(1s);  // the server lets go of the last call
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(DialToConnected)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("pppdByHand")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
