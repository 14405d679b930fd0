// The pppd dial-up stack against real servers, inside the scripts/vm-test guest (a kernel
// with PPP): pptpd requiring MPPE-128 and an xl2tpd LNS, both with an MS-CHAPv2 account,
// in a network namespace of their own. scripts/vm-guest starts them and says where they
// are through NORVAK_VM_* variables.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/linux/linux_dial_up.h"
#include "platform/linux/linux_services.h"
#include "platform/linux/pinger_linux.h"
#include "platform/linux/process_tree.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Returns an empty string for an unset variable, so callers test emptiness rather than null; SetUp
// relies on this to notice it is running outside the guest.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Polls every 20 ms and checks the predicate before the clock, so a condition that already holds
// returns true at once; false comes only after the deadline passes with the predicate still false.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline) {
    const auto until = SteadyClock::now() + deadline;
    while (!ready()) {
        if (SteadyClock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Reads every regular file under the folder in full, in binary mode, and searches it for the exact
// bytes; an iteration error ends the walk early and counts as not found.
bool treeHolds(const fs::path& folder, const std::string& secret) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find(secret) != std::string::npos) return true;
    }
    return false;
}

// The enumerator values are the strategy numbers handed to both prepareDialStack and
// DialEntry::vpnStrategy.
enum class Mode { pptp = 2, l2tp = 3 };

class DialUpVm : public ::testing::Test {
  protected:
    void SetUp() override {
        server = env("NORVAK_VM_SERVER");
        // A failed assert here leaves dialUp null, which is why TearDown starts by checking it.
        ASSERT_FALSE(server.empty()) << "vm tests run inside the guest of scripts/vm-test";
        settings.phonebookFolder = dir.file("phonebook");
        settings.runFolder = dir.file("run");
        dialUp = std::make_unique<LinuxDialUp>(settings);
    }
    void TearDown() override {
        if (!dialUp) return;
        // Repeats until firstActiveConnection reports none, so a test that stops at a failed
        // assert still releases every link it brought up.
        while (auto active = dialUp->firstActiveConnection())
            dialUp->hangUp(active->handle, 3000ms);
    }

    ConnectionHandle dial(Mode mode, const std::string& address, const std::string& password) {
        const int strategy = static_cast<int>(mode);
        expectDialStackReady(strategy);
        DialEntry entry;
        entry.vpnStrategy = strategy;
        entry.localPhoneNumber = address;
        entry.encryptionType = mode == Mode::pptp ? 2 : 3;
        // Only the L2TP entry turns on PAP, CHAP and MS-CHAP; the PPTP entry relies on its
        // encryption type alone.
        if (mode == Mode::l2tp) entry.requirePap = entry.requireChap = entry.requireMsChap = true;
        // Every dial reuses the same entry name, so each call overwrites the previous entry and
        // credentials.
        EXPECT_EQ(dialUp->writeEntry("030975345", entry), 0u);
        EXPECT_EQ(dialUp->writeCredentials("030975345", {env("NORVAK_VM_USER"), password, ""}), 0u);
        // Cleared before the dial so that outcome() waits for this dial's callback and not a
        // finished earlier one.
        done = false;
        DialStart start = dialUp->dial("030975345", [this](ConnectionHandle, std::uint32_t state) {
            last = state;
            if (state == dial::kConnected || isDialError(state)) done = true;
        });
        // The handle is returned even when the start fails, so callers can still hang it up.
        EXPECT_EQ(start.result, 0u) << dialUp->lastStartProblem();
        return start.handle;
    }
    void expectDialStackReady(int strategy) {
        DialStackCheck check = LinuxServices().prepareDialStack(strategy);
        EXPECT_EQ(check.code, 0u) << check.problem;
    }
    // The dial's outcome: Connected or its error code.
    std::uint32_t outcome() {
        // After a timeout this returns whatever state was last reported, which is 0 if the
        // callback never ran.
        EXPECT_TRUE(waitFor([&] { return done.load(); }, 60s)) << "the dial never ended";
        return last.load();
    }

    test::TempDir dir;
    LinuxDialUpSettings settings;
    std::unique_ptr<LinuxDialUp> dialUp;
    std::string server;
    std::atomic<std::uint32_t> last{0};
    std::atomic<bool> done{false};
};

TEST_F(DialUpVm, BothModesCarryTrafficAndHangUpWithinTheWaitLeavingNoPassword) {
    struct Case {
        Mode mode;
        std::string peer;
    };
    for (const Case& c : {Case{Mode::pptp, env("NORVAK_VM_PPTP_PEER")},
                          Case{Mode::l2tp, env("NORVAK_VM_L2TP_PEER")}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const std::string password = env("NORVAK_VM_PASSWORD");
        const ConnectionHandle handle = dial(c.mode, server, password);
        ASSERT_EQ(outcome(), dial::kConnected);
        EXPECT_EQ(dialUp->connectionState(handle), dial::kConnected);
        std::optional<TunnelAddresses> addresses = dialUp->tunnelAddresses(handle);
        ASSERT_TRUE(addresses);
        EXPECT_EQ(addresses->server, c.peer);
        EXPECT_EQ(addresses->client.rfind(c.peer.substr(0, c.peer.size() - 1), 0), 0u)
            << addresses->client;

        // Zeroing the counters first means the counts afterward reflect mostly the ping's own
        // traffic.
        dialUp->resetByteCounts(handle);
        LinuxPinger pinger;
        ASSERT_EQ(pinger.echo({c.peer, 200, 64, 5000ms}).outcome, EchoOutcome::Reply);
        std::optional<ByteCounts> counts = dialUp->byteCounts(handle);
        ASSERT_TRUE(counts);
        // 228 is the 200 passed to echo plus 28, the size of an IPv4 header and an ICMP header
        // together.
        EXPECT_GE(counts->sent, 228u);
        EXPECT_GE(counts->received, 228u);

        // The entry goes once the link is up, as the client does; nothing keeps the password.
        dialUp->deleteEntry("030975345");
        const auto start = SteadyClock::now();
        dialUp->hangUp(handle, 3000ms);
        const auto took = SteadyClock::now() - start;
        // Allows 500 ms over the 3000 ms given to hangUp for the process teardown around it.
        EXPECT_LE(took, 3000ms + 500ms);
        EXPECT_EQ(dialUp->connectionState(handle), dial::kNoStatus);
        EXPECT_FALSE(dialUp->firstActiveConnection());
        // Searches the whole temp tree, including the phonebook and run folders, for the password
        // after the entry was deleted.
        EXPECT_FALSE(treeHolds(dir.path(), password));
        EXPECT_TRUE(fs::is_empty(settings.runFolder));
        // No pppd, pptp or xl2tpd of ours is left (the emulated kernel may take a moment
        // to finish tearing the link down).
        EXPECT_TRUE(waitFor(
            [] {
                // Only processes started under this test process count; the server's own pppd runs
                // elsewhere and is ignored.
                for (pid_t pid : descendantsOf(::getpid())) {
                    const std::string name = processName(pid);
                    if (name == "pppd" || name == "pptp" || name == "xl2tpd") return false;
                }
                return true;
            },
            10s));
    }
}

TEST_F(DialUpVm, RefusedPasswordAndAbsentServerGiveTheirCodes) {
    struct Case {
        Mode mode;
        bool downServer;
        std::string password;
        std::uint32_t code;
    };
    // 691 is expected for a refused password in both modes, and 800 for a dial to the server
    // address that has nothing listening.
    const std::vector<Case> cases = {
        {Mode::pptp, false, "wrong password", 691},
        {Mode::l2tp, false, "wrong password", 691},
        {Mode::pptp, true, env("NORVAK_VM_PASSWORD"), 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.code));
        const ConnectionHandle handle =
            dial(c.mode, c.downServer ? env("NORVAK_VM_DOWN_SERVER") : server, c.password);
        EXPECT_EQ(outcome(), c.code);
        // The failure code must also persist as the connection's state, not only arrive through
        // the callback.
        EXPECT_EQ(dialUp->connectionState(handle), c.code);
        dialUp->hangUp(handle, 3000ms);
        // Even a failed dial must leave the run folder empty once it is hung up.
        EXPECT_TRUE(fs::is_empty(settings.runFolder));
    }
}

TEST_F(DialUpVm, ADropByTheServerIsSeenByAStatusRefresh) {
    // The server's pppd for this link: the one pptpd starts for it. One of an earlier
    // case's link may still be winding down, so those present before the dial are not it.
    const std::vector<pid_t> before = descendantsOf(1);
    const ConnectionHandle handle = dial(Mode::pptp, server, env("NORVAK_VM_PASSWORD"));
    ASSERT_EQ(outcome(), dial::kConnected);
    const std::vector<pid_t> ours = descendantsOf(::getpid());
    auto among = [](const std::vector<pid_t>& pids, pid_t pid) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    int ended = 0;
    for (pid_t pid : descendantsOf(1)) {
        // A candidate must be a pppd that is neither ours nor present before the dial, which
        // leaves only the server side of this link.
        if (processName(pid) != "pppd" || among(ours, pid) || among(before, pid)) continue;
        ::kill(pid, SIGTERM);
        ++ended;
    }
    // Exactly one such process must exist; zero or several would mean the drop could not be pinned
    // to this link.
    ASSERT_EQ(ended, 1);
    EXPECT_TRUE(
        waitFor([&] { return dialUp->connectionState(handle) == dial::kDisconnected; }, 30s));
    dialUp->hangUp(handle, 3000ms);
}

}  // namespace
}  // namespace norvak::platform
