// The pppd dial-up stack with a stand-in pppd (first on the path it is given): it reads
// the options file and the password pipe as pppd does, makes the link's interface (a TUN
// device) inside this test's network namespace and ends as each case scripts. Connect,
// traffic, drop, hang-up (also of a pppd that ignores SIGTERM), the watchdog, a later run
// finding a link, and the dial errors run for real here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/journaled_network.h"
#include "platform/linux/dns_config_linux.h"
#include "platform/linux/linux_dial_up.h"
#include "platform/linux/netlink/route_table_linux.h"
#include "platform/linux/netlink/uplink_watcher_linux.h"
#include "platform/linux/pinger_linux.h"
#include "platform/linux/pppd_outcome.h"
#include "platform/linux/process_tree.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"

namespace norvak::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Waits for `ready` (polling); the deadline only matters when the test fails.
bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = 15s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// What the stand-in saw: options (decoded), flags, the password, its pid.
struct StandInReport {
    std::map<std::string, std::string> options;
    std::vector<std::string> flags;
    std::string password;
    pid_t pid = 0;

    static StandInReport read(const fs::path& path) {
        StandInReport report;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("option:", 0) == 0) {
                auto equals = line.find('=');
                report.options[line.substr(7, equals - 7)] = unhex(line.substr(equals + 1));
            } else if (line.rfind("flag:", 0) == 0) {
                report.flags.push_back(line.substr(5));
            } else if (line.rfind("password=", 0) == 0) {
                report.password = unhex(line.substr(9));
            } else if (line.rfind("pid=", 0) == 0) {
                report.pid = std::stoi(line.substr(4));
            }
        }
        return report;
    }
    bool hasFlag(const std::string& flag) const {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
};

bool fileHolds(const fs::path& path, const std::string& secret) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str().find(secret) != std::string::npos;
}

class DialUpNetns : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        ASSERT_EQ(::access("/dev/net/tun", R_OK | W_OK), 0)
            << "this machine has no /dev/net/tun for the stand-in link";
        ::setenv("NORVAK_STANDIN_SCRIPT", dir.file("script").c_str(), 1);
        settings.phonebookFolder = dir.file("phonebook");
        settings.runFolder = dir.file("run");
        settings.pppd = NORVAK_STANDIN_PPPD;
        settings.pptp = "true";  // the stand-in never runs its pty command
        dialUp = std::make_unique<LinuxDialUp>(settings);
    }
    void TearDown() override {
        if (dialUp) {
            while (auto active = dialUp->firstActiveConnection())
                dialUp->hangUp(active->handle, 3000ms);
        }
    }

    void script(const std::string& text) {
        std::ofstream(dir.file("script")) << "report " << dir.file("report").string() << "\n"
                                          << text;
    }
    void writeEntry(const std::string& name, int encryption = 2, int strategy = 2,
                    const std::string& server = "127.0.0.1") {
        DialEntry entry;
        entry.vpnStrategy = strategy;
        entry.localPhoneNumber = server;
        entry.encryptionType = encryption;
        if (encryption == 3) entry.requirePap = entry.requireChap = entry.requireMsChap = true;
        ASSERT_EQ(dialUp->writeEntry(name, entry), 0u);
        ASSERT_EQ(dialUp->writeCredentials(name, {user, password, ""}), 0u);
    }
    // Dials and returns the handle; states reported by the stack go to `seen`.
    ConnectionHandle dial(const std::string& name) {
        DialStart start = dialUp->dial(name, [this](ConnectionHandle, std::uint32_t state) {
            last = state;
            if (state == dial::kConnected || isDialError(state)) done = true;
        });
        EXPECT_EQ(start.result, 0u) << dialUp->lastStartProblem();
        return start.handle;
    }
    bool noRunFolders() const {
        std::error_code error;
        return !fs::exists(settings.runFolder, error) || fs::is_empty(settings.runFolder, error);
    }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    LinuxDialUpSettings settings;
    std::unique_ptr<LinuxDialUp> dialUp;
    std::atomic<std::uint32_t> last{0};
    std::atomic<bool> done{false};
    const std::string user = "corvenlex03\\demo";
    const std::string password = "p\"a ss\\#1'";
};

TEST_F(DialUpNetns, ConnectsWithTheEntrysOptionsCarriesTrafficAndHangsUpClean) {
    // Each case's link has addresses of its own: the interface of the one before may still
    // be going away, and its peer route with it.
    struct Case {
        int encryption;
        bool mppeRequired;
        std::string client, server;
    };
    for (const Case& c :
         {Case{2, true, "10.66.0.2", "10.66.0.1"}, Case{3, false, "10.66.1.2", "10.66.1.1"}}) {
        SCOPED_TRACE(c.encryption);
        script("addresses " + c.client + " " + c.server + "\n");
        writeEntry("030975345", c.encryption);
        done = false;
        const ConnectionHandle handle = dial("030975345");
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        ASSERT_EQ(last.load(), dial::kConnected);
        EXPECT_EQ(dialUp->connectionState(handle), dial::kConnected);
        std::optional<TunnelAddresses> addresses = dialUp->tunnelAddresses(handle);
        ASSERT_TRUE(addresses);
        EXPECT_EQ(addresses->client, c.client);
        EXPECT_EQ(addresses->server, c.server);

        const StandInReport report = StandInReport::read(dir.file("report"));
        EXPECT_EQ(report.options.at("user"), user);
        EXPECT_EQ(report.password, password);
        EXPECT_EQ(report.options.at("pty"),
                  findProgram("true") + " 127.0.0.1 --nolaunchpppd --nohostroute");
        EXPECT_EQ(report.options.at("ifname"), LinuxDialUp::interfaceName(handle));
        for (const char* flag : {"noauth", "nodefaultroute", "refuse-eap"})
            EXPECT_TRUE(report.hasFlag(flag)) << flag;
        EXPECT_TRUE(report.hasFlag("usepeerdns"));  // read from the log, never by ip-up
        EXPECT_TRUE(report.options.at("ip-up-script").ends_with("/no-ip-up"));
        EXPECT_FALSE(report.hasFlag("defaultroute"));
        EXPECT_EQ(report.hasFlag("require-mppe-128"), c.mppeRequired);
        EXPECT_EQ(report.hasFlag("refuse-pap"), c.mppeRequired);
        EXPECT_EQ(report.hasFlag("refuse-mschap"), c.mppeRequired);
        EXPECT_FALSE(report.hasFlag("refuse-mschap-v2"));
        // A silent path ends the link within 30 s: 5 s x (5 + 1) at most.
        EXPECT_EQ(report.options.at("lcp-echo-interval"), "5");
        EXPECT_EQ(report.options.at("lcp-echo-failure"), "5");

        // Files of the connection: private, and none holds the password.
        const fs::path folder = settings.runFolder / [&] {
            char text[9];
            std::snprintf(text, sizeof text, "%08x", handle);
            return std::string(text);
        }();
        struct stat facts {};
        ASSERT_EQ(::stat(folder.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat((folder / "options").c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0600u);
        for (const auto& file : fs::directory_iterator(folder))
            EXPECT_FALSE(fileHolds(file.path(), "a ss")) << file.path();

        // Traffic: an echo across the link moves both counters, from the reset on.
        dialUp->resetByteCounts(handle);
        EXPECT_EQ(dialUp->byteCounts(handle)->received, 0u);
        LinuxPinger pinger;
        ASSERT_EQ(pinger.echo({c.server, 72, 64, 5000ms}).outcome, EchoOutcome::Reply);
        // 20 bytes IP + 8 ICMP + 72 data; only the echo reply comes back, while the kernel
        // may send more of its own.
        std::optional<ByteCounts> counts = dialUp->byteCounts(handle);
        ASSERT_TRUE(counts);
        EXPECT_GE(counts->sent, 100u);
        EXPECT_EQ(counts->received, 100u);

        EXPECT_EQ(dialUp->firstActiveConnection()->entryName, "030975345");
        dialUp->hangUp(handle, 3000ms);
        EXPECT_EQ(dialUp->connectionState(handle), dial::kNoStatus);
        EXPECT_FALSE(dialUp->tunnelAddresses(handle));
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ(::kill(report.pid, 0), -1);
        EXPECT_FALSE(dialUp->firstActiveConnection());
        dialUp->deleteEntry("030975345");
        EXPECT_EQ(dialUp->validateEntryName("030975345"), 0u);
    }
}

TEST_F(DialUpNetns, DialErrorsComeFromTheLogAndTheExitStatus) {
    struct Case {
        std::string script;
        std::uint32_t code;
    };
    const std::vector<Case> cases = {
        {"log MS-CHAP authentication failed: E=691 Authentication failure\nexit 19\n", 691},
        {"log anon warn[open_inetsock]: connect: Connection refused\nlog Modem hangup\nexit 16\n",
         800},
        {"log This system lacks kernel support for PPP.\nexit 4\n", 633},
        {"exit 10\n", 718},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        writeEntry("030975345");
        done = false;
        const ConnectionHandle handle = dial("030975345");
        ASSERT_TRUE(waitFor([&] { return done.load(); }));
        EXPECT_EQ(last.load(), c.code);
        EXPECT_EQ(dialUp->connectionState(handle), c.code);
        EXPECT_FALSE(dialUp->firstActiveConnection());
        dialUp->hangUp(handle, 3000ms);
        EXPECT_TRUE(noRunFolders());
    }
}

TEST_F(DialUpNetns, DropIsSeenByAStatusRefresh) {
    script("drop-after 300\n");
    writeEntry("030975345");
    const ConnectionHandle handle = dial("030975345");
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    ASSERT_EQ(last.load(), dial::kConnected);
    EXPECT_TRUE(waitFor([&] { return dialUp->connectionState(handle) == dial::kDisconnected; }));
    EXPECT_TRUE(waitFor([&] { return !dialUp->firstActiveConnection(); }));
    dialUp->hangUp(handle, 3000ms);
    EXPECT_TRUE(noRunFolders());
}

// pppd gives a silent link up by taking its address away, and says goodbye to the server
// for seconds before it exits: the end is told when the address goes, and the pppd ends.
TEST_F(DialUpNetns, ALinkThatGoesSilentEndsWhenItsAddressGoes) {
    script("silent-after 300\n");
    writeEntry("030975345");
    std::atomic<int> ended{0};
    std::atomic<std::int64_t> endedAt{0};
    DialStart start = dialUp->dial("030975345", [&](ConnectionHandle, std::uint32_t state) {
        last = state;
        if (state == dial::kConnected) done = true;
        if (state == dial::kDisconnected) {
            ++ended;
            endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        }
    });
    ASSERT_EQ(start.result, 0u) << dialUp->lastStartProblem();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    const auto upAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return ended.load() > 0; }, 5s));
    const auto endSeen =
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(endedAt.load()));
    // The stand-in lingers 10 s before it exits; the end is told long before that.
    EXPECT_LT(endSeen - upAt, 3s);
    EXPECT_EQ(dialUp->connectionState(start.handle), dial::kDisconnected);
    const pid_t pid = StandInReport::read(dir.file("report")).pid;
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }, 3s));
    EXPECT_FALSE(dialUp->firstActiveConnection());
    dialUp->hangUp(start.handle, 3000ms);
    EXPECT_EQ(ended.load(), 1);
    EXPECT_TRUE(noRunFolders());
}

TEST_F(DialUpNetns, HangUpEndsAPppdThatIgnoresSigtermWithinItsWait) {
    for (const char* stage : {"stall\nignore-term\n", "ignore-term\n"}) {
        SCOPED_TRACE(stage);
        script(stage);
        writeEntry("030975345");
        done = false;
        const ConnectionHandle handle = dial("030975345");
        ASSERT_TRUE(waitFor([&] { return fs::exists(dir.file("report")); }));
        if (std::string(stage).rfind("stall", 0) != 0) {
            ASSERT_TRUE(waitFor([&] { return done.load(); }));
        }
        const pid_t pid = StandInReport::read(dir.file("report")).pid;
        const auto start = std::chrono::steady_clock::now();
        dialUp->hangUp(handle, 1500ms);
        // The bound of the port's contract, with room for a loaded machine.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms + 1000ms);
        EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }, 2s));
        EXPECT_TRUE(noRunFolders());
        fs::remove(dir.file("report"));
    }
}

TEST_F(DialUpNetns, WatchdogEndsADialThatNeverFinishes) {
    settings.dialWatchdog = 500ms;
    dialUp = std::make_unique<LinuxDialUp>(settings);
    script("stall\n");
    writeEntry("030975345");
    const ConnectionHandle handle = dial("030975345");
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_EQ(last.load(), 718u);
    dialUp->hangUp(handle, 3000ms);
}

TEST_F(DialUpNetns, ALinkEndsWithItsOwnerAndALaterRunEndsOneThatOutlivedIt) {
    script("");
    writeEntry("030975345");
    dial("030975345");
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    pid_t pid = StandInReport::read(dir.file("report")).pid;
    dialUp.reset();  // the client goes away, and its link with it
    EXPECT_FALSE(processRuns(pid));
    EXPECT_TRUE(noRunFolders());

    // An owner killed while its pppd ignores the parent-death signal: the link outlives it.
    fs::remove(dir.file("report"));
    script("ignore-term\n");
    const pid_t owner = ::fork();
    if (owner == 0) {
        LinuxDialUp doomed(settings);
        std::atomic<bool> up{false};
        doomed.dial("030975345", [&](ConnectionHandle, std::uint32_t state) {
            if (state == dial::kConnected) up = true;
        });
        waitFor([&] { return up.load(); });
        ::_exit(up ? 0 : 1);  // as if killed: no hang-up, no clean-up
    }
    int status = 0;
    ASSERT_EQ(::waitpid(owner, &status, 0), owner);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid = StandInReport::read(dir.file("report")).pid;
    ASSERT_TRUE(processRuns(pid)) << "the link should have outlived its owner";

    LinuxDialUp later(settings);  // ends it at its start
    EXPECT_FALSE(processRuns(pid));
    EXPECT_FALSE(later.firstActiveConnection());
    EXPECT_TRUE(noRunFolders());
    // The credentials of entries a run left behind are gone from the store.
    DialCredentials credentials;
    ASSERT_EQ(later.readCredentials("030975345", credentials), 0u);
    EXPECT_EQ(credentials.password, "");
}

// The routes of a link, made on the namespace's real table: an uplink "up0" with a default
// route, the server beyond its gateway.
class LinkRoutesNetns : public DialUpNetns {
  protected:
    void SetUp() override {
        DialUpNetns::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"link", "add", "up0", "type", "veth", "peer", "name", "up0peer"},
                 // No link-local addresses coming later to change the tables.
                 {"link", "set", "up0", "addrgenmode", "none"},
                 {"link", "set", "up0peer", "addrgenmode", "none"},
                 {"addr", "add", "192.168.77.2/24", "dev", "up0"},
                 {"link", "set", "up0", "up"},
                 {"link", "set", "up0peer", "up"},
                 {"route", "add", "default", "via", "192.168.77.1", "dev", "up0"},
                 {"-6", "addr", "add", "2001:db8:77::2/64", "dev", "up0", "nodad"},
                 {"-6", "route", "add", "default", "via", "2001:db8:77::1", "dev", "up0"}})
            ASSERT_TRUE(sandbox.ip(args)) << sandbox.lastError();
        table = std::make_unique<JournaledRouteTable>(std::make_unique<LinuxRouteTable>(), journal);
        dialUp = std::make_unique<LinuxDialUp>(
            settings, LinkRouting{table.get(), [this](const std::string& interface) {
                                      table->forgetRoutesOf(interface);
                                  }});
        before = everyRoute();
    }

    static std::string everyRoute() {
        std::string v4, v6, rules;
        test::runProgram({"ip", "route", "show", "table", "all"}, &v4);
        test::runProgram({"ip", "-6", "route", "show", "table", "all"}, &v6);
        test::runProgram({"ip", "rule"}, &rules);
        return v4 + "--\n" + v6 + "--\n" + rules;
    }

    // Dials the server; the link's own addresses are 10.66.`net`.2 and `peer`.
    ConnectionHandle connect(int net, const std::string& peer = "", const std::string& more = "") {
        const std::string prefix = "10.66." + std::to_string(net) + ".";
        script("addresses " + prefix + "2 " + (peer.empty() ? prefix + "1" : peer) + "\n" + more);
        writeEntry("030975345", 2, 2, kServer);
        done = false;
        const ConnectionHandle handle = dial("030975345");
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        return handle;
    }

    static constexpr const char* kServer = "203.0.113.7";
    NetworkJournal journal{dir.file("network.journal")};
    std::unique_ptr<JournaledRouteTable> table;
    std::string before;
};

TEST_F(LinkRoutesNetns, WhileUpEverythingGoesThroughTheLinkAndAfterItNothingIsLeft) {
    int net = 10;
    for (const std::string end : {"hang-up", "drop", "owner gone"}) {
        SCOPED_TRACE(end);
        const ConnectionHandle handle =
            connect(++net, "", end == "drop" ? "drop-after 1500\n" : "");
        ASSERT_EQ(last.load(), dial::kConnected);
        const std::string link = LinuxDialUp::interfaceName(handle);
        std::string routes;
        test::runProgram({"ip", "route"}, &routes);
        EXPECT_TRUE(test::hasLine(routes, "0\\.0\\.0\\.0/1 dev " + link)) << routes;
        EXPECT_TRUE(test::hasLine(routes, "128\\.0\\.0\\.0/1 dev " + link)) << routes;
        EXPECT_TRUE(test::hasLine(routes, "203\\.0\\.113\\.7 via 192\\.168\\.77\\.1 dev up0"))
            << routes;
        std::string v6;
        test::runProgram({"ip", "-6", "route"}, &v6);
        EXPECT_TRUE(test::hasLine(v6, "unreachable ::/1 .*metric 1001")) << v6;
        EXPECT_TRUE(test::hasLine(v6, "unreachable 8000::/1 .*metric 1001")) << v6;
        // What the kernel would do with a packet for the outside world.
        std::string way;
        test::runProgram({"ip", "route", "get", "8.8.8.8"}, &way);
        EXPECT_NE(way.find("dev " + link), std::string::npos) << way;
        test::runProgram({"ip", "route", "get", kServer}, &way);
        EXPECT_NE(way.find("via 192.168.77.1 dev up0"), std::string::npos) << way;
        EXPECT_EQ(journal.entries().size(), 4u);  // server, two halves, IPv6

        if (end == "hang-up") {
            dialUp->hangUp(handle, 3000ms);
        } else if (end == "drop") {
            EXPECT_TRUE(
                waitFor([&] { return dialUp->connectionState(handle) == dial::kDisconnected; }));
            dialUp->hangUp(handle, 3000ms);
        } else {
            dialUp.reset();
        }
        EXPECT_TRUE(waitFor([&] { return everyRoute() == before; }, 5s))
            << everyRoute() << "\nbefore:\n"
            << before;
        EXPECT_TRUE(journal.entries().empty());
        EXPECT_FALSE(fs::exists(journal.file()));
        if (!dialUp)
            dialUp = std::make_unique<LinuxDialUp>(
                settings, LinkRouting{table.get(), [this](const std::string& interface) {
                                          table->forgetRoutesOf(interface);
                                      }});
    }
}

TEST_F(LinkRoutesNetns, TheLocalBlocksLineRouteIsTheServerRouteAndStays) {
    ASSERT_TRUE(sandbox.ip({"route", "add", kServer, "via", "192.168.77.1", "dev", "up0"}));
    before = everyRoute();
    const ConnectionHandle handle = connect(20);
    ASSERT_EQ(last.load(), dial::kConnected);
    std::string routes;
    test::runProgram({"ip", "route"}, &routes);
    std::size_t serverRoutes = 0;
    for (std::size_t at = routes.find("203.0.113.7 "); at != std::string::npos;
         at = routes.find("203.0.113.7 ", at + 1))
        ++serverRoutes;
    EXPECT_EQ(serverRoutes, 1u) << routes;
    dialUp->hangUp(handle, 3000ms);
    EXPECT_EQ(everyRoute(), before);
}

// The DNS servers the server assigns are the link's while it is up: only dotted IPv4
// addresses, two at most, and the computer's own come back at the end.
TEST_F(LinkRoutesNetns, TheServersDnsServersAreInEffectWhileTheLinkIsUp) {
    const std::string own = "# the computer's own\nnameserver 192.168.77.53\n";
    std::ofstream(dir.file("resolv.conf")) << own;
    LinuxDnsConfig::Options options;
    options.backend = LinuxDnsConfig::Backend::ResolvConf;
    options.resolvConf = dir.file("resolv.conf");
    options.stateDirectory = dir.file("state");
    LinuxDnsConfig dns(options);
    dialUp = std::make_unique<LinuxDialUp>(settings, LinkRouting{table.get(), {}, &dns});
    struct Case {
        std::string logged;
        std::string expected;
    };
    const Case cases[] = {
        {"log primary   DNS address 10.66.30.53\nlog secondary DNS address 10.66.30.54\n",
         "nameserver 10.66.30.53\nnameserver 10.66.30.54\n"},
        {"log primary   DNS address 10.66.30.53;reboot\nlog secondary DNS address fe80::1\n"
         "log primary   DNS address 10.66.30.55\nlog secondary DNS address 10.66.30.56\n"
         "log primary   DNS address 10.66.30.57\n",
         "nameserver 10.66.30.55\nnameserver 10.66.30.56\n"},
        {"", "nameserver 192.168.77.53\n"},  // none assigned: the computer's own stay
        // A busy pppd logs the addresses it set, and the DNS servers, seconds later: the
        // link counts as up only then, with the server's servers.
        {"announce-after 2500\nlog-after-up 0 primary   DNS address 10.66.30.58\n",
         "nameserver 10.66.30.58\n"},
    };
    int net = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        const ConnectionHandle handle = connect(++net, "", c.logged);
        ASSERT_EQ(last.load(), dial::kConnected);
        const std::string expected = "# the computer's own\n" + c.expected;
        EXPECT_TRUE(waitFor([&] { return test::slurp(dir.file("resolv.conf")) == expected; }, 10s));
        EXPECT_EQ(test::slurp(dir.file("resolv.conf")), expected);
        dialUp->hangUp(handle, 3000ms);
        EXPECT_EQ(test::slurp(dir.file("resolv.conf")), own);
    }
}

// The uplink moves under a link: another gateway on the same interface takes the server's
// route with it and the link stays; the uplink's address gone, or the way out through
// another interface (a cable plugged in, a new Wi-Fi), ends the link within seconds, and
// nothing of it is left.
TEST_F(LinkRoutesNetns, TheServerRouteFollowsANewGatewayAndALostUplinkEndsTheLink) {
    std::string routes;
    auto routeShown = [&](const std::string& pattern) {
        return waitFor(
            [&] {
                test::runProgram({"ip", "route"}, &routes);
                return test::hasLine(routes, pattern);
            },
            5s);
    };
    auto nothingLeft = [&] {
        test::runProgram({"ip", "route"}, &routes);
        EXPECT_EQ(routes.find("203.0.113.7"), std::string::npos) << routes;
        EXPECT_EQ(routes.find("nvk"), std::string::npos) << routes;
        EXPECT_TRUE(journal.entries().empty());
    };

    ConnectionHandle handle = connect(40);
    ASSERT_EQ(last.load(), dial::kConnected);
    ASSERT_TRUE(sandbox.ip({"route", "replace", "default", "via", "192.168.77.254", "dev", "up0"}))
        << sandbox.lastError();
    EXPECT_TRUE(routeShown("203\\.0\\.113\\.7 via 192\\.168\\.77\\.254 dev up0")) << routes;
    EXPECT_EQ(last.load(), dial::kConnected);
    EXPECT_EQ(dialUp->connectionState(handle), dial::kConnected);
    EXPECT_EQ(journal.entries().size(), 4u);  // the moved route replaces the old one
    dialUp->hangUp(handle, 3000ms);
    nothingLeft();

    // The uplink loses its address.
    handle = connect(41);
    ASSERT_EQ(last.load(), dial::kConnected);
    ASSERT_TRUE(sandbox.ip({"addr", "del", "192.168.77.2/24", "dev", "up0"}));
    EXPECT_TRUE(waitFor([&] { return last.load() == dial::kDisconnected; }, 5s));
    dialUp->hangUp(handle, 3000ms);
    nothingLeft();
    ASSERT_TRUE(sandbox.ip({"addr", "add", "192.168.77.2/24", "dev", "up0"}));
    ASSERT_TRUE(sandbox.ip({"route", "replace", "default", "via", "192.168.77.1", "dev", "up0"}));

    // The way out goes through a second uplink.
    handle = connect(42);
    ASSERT_EQ(last.load(), dial::kConnected);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"link", "add", "up1", "type", "veth", "peer", "name", "up1peer"},
             {"link", "set", "up1", "addrgenmode", "none"},
             {"link", "set", "up1peer", "addrgenmode", "none"},
             {"addr", "add", "192.168.78.2/24", "dev", "up1"},
             {"link", "set", "up1", "up"},
             {"link", "set", "up1peer", "up"},
             {"route", "replace", "default", "via", "192.168.78.1", "dev", "up1"}})
        ASSERT_TRUE(sandbox.ip(args)) << sandbox.lastError();
    EXPECT_TRUE(waitFor([&] { return last.load() == dial::kDisconnected; }, 5s));
    dialUp->hangUp(handle, 3000ms);
    nothingLeft();
}

// A run that dies in the middle of a heal (the server's route just moved to a new
// gateway) leaves nothing behind: the journal holds the moved route, and the next start
// undoes everything the link made.
TEST_F(LinkRoutesNetns, ARunThatDiesAfterTheServerRouteMovedLeavesNothingBehind) {
    const ConnectionHandle handle = connect(43);
    ASSERT_EQ(last.load(), dial::kConnected);
    ASSERT_TRUE(sandbox.ip({"route", "replace", "default", "via", "192.168.77.254", "dev", "up0"}));
    std::string routes;
    ASSERT_TRUE(waitFor(
        [&] {
            test::runProgram({"ip", "route"}, &routes);
            return test::hasLine(routes, "203\\.0\\.113\\.7 via 192\\.168\\.77\\.254 dev up0");
        },
        5s))
        << routes;
    // What the next start finds: the journal of the run that died, undone through the
    // tables themselves.
    LinuxRouteTable tables;
    LinuxDnsConfig::Options options;
    options.backend = LinuxDnsConfig::Backend::ResolvConf;
    options.resolvConf = dir.file("resolv.conf");
    options.stateDirectory = dir.file("dns-state");
    LinuxDnsConfig dns(options);
    NetworkRecovery recovery = NetworkJournal(journal.file()).recover(tables, dns);
    EXPECT_EQ(recovery.status, NetworkRecovery::Status::Undone) << recovery.logLine();
    EXPECT_EQ(recovery.undone, 4);
    test::runProgram({"ip", "route"}, &routes);
    EXPECT_EQ(routes.find("203.0.113.7"), std::string::npos) << routes;
    EXPECT_EQ(routes.find("0.0.0.0/1"), std::string::npos) << routes;
    std::string v6;
    test::runProgram({"ip", "-6", "route"}, &v6);
    EXPECT_EQ(v6.find("metric 1001"), std::string::npos) << v6;
    dialUp->hangUp(handle, 3000ms);
}

// The watcher of the uplink on the namespace's real tables: the default route's gateway,
// interface and addresses as they change; the client's own links do not count.
TEST_F(LinkRoutesNetns, TheUplinkWatcherFollowsTheTables) {
    std::mutex mutex;
    std::vector<UplinkFacts> seen;
    LinuxUplinkWatcher watcher;
    watcher.start([&](const UplinkFacts& facts) {
        std::lock_guard lock(mutex);
        seen.push_back(facts);
    });
    auto latest = [&] {
        std::lock_guard lock(mutex);
        return seen.empty() ? UplinkFacts{} : seen.back();
    };
    auto shows = [&](bool present, const std::string& gateway, const std::string& interface,
                     const std::vector<std::string>& addresses) {
        return waitFor([&] {
            UplinkFacts facts = latest();
            return facts.present == present && facts.gateway == gateway &&
                   facts.interfaceName == interface && facts.addresses == addresses;
        });
    };
    EXPECT_TRUE(shows(true, "192.168.77.1", "up0", {"192.168.77.2"}));

    ASSERT_TRUE(sandbox.ip({"addr", "add", "192.168.77.3/24", "dev", "up0"}));
    EXPECT_TRUE(shows(true, "192.168.77.1", "up0", {"192.168.77.2", "192.168.77.3"}));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"link", "add", "up1", "type", "veth", "peer", "name", "up1peer"},
             {"addr", "add", "192.168.78.2/24", "dev", "up1"},
             {"link", "set", "up1", "up"},
             {"link", "set", "up1peer", "up"},
             {"route", "replace", "default", "via", "192.168.78.1", "dev", "up1"}})
        ASSERT_TRUE(sandbox.ip(args)) << sandbox.lastError();
    EXPECT_TRUE(shows(true, "192.168.78.1", "up1", {"192.168.78.2"}));

    ASSERT_TRUE(sandbox.ip({"route", "del", "default"}));
    EXPECT_TRUE(shows(false, "", "", {}));

    // A default route through one of the client's links is no uplink.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"link", "add", "nvk0000abcd", "type", "veth", "peer", "name", "nvkpeer"},
             {"addr", "add", "10.66.50.2/24", "dev", "nvk0000abcd"},
             {"link", "set", "nvk0000abcd", "up"},
             {"link", "set", "nvkpeer", "up"},
             {"route", "add", "default", "via", "10.66.50.1", "dev", "nvk0000abcd"},
             {"route", "add", "default", "via", "192.168.77.1", "dev", "up0", "metric", "50"}})
        ASSERT_TRUE(sandbox.ip(args)) << sandbox.lastError();
    EXPECT_TRUE(shows(true, "192.168.77.1", "up0", {"192.168.77.2", "192.168.77.3"}));
    watcher.stop();
    std::lock_guard lock(mutex);
    for (const UplinkFacts& facts : seen) EXPECT_NE(facts.interfaceName, "nvk0000abcd");
}

TEST_F(LinkRoutesNetns, AFarEndAtTheServersOwnAddressIsADialError) {
    const ConnectionHandle handle = connect(21, kServer);
    EXPECT_EQ(last.load(), pppd_error::kLoopback);
    EXPECT_NE(dialUp->lastStartProblem().find("server's own address"), std::string::npos);
    dialUp->hangUp(handle, 3000ms);
    EXPECT_TRUE(waitFor([&] { return everyRoute() == before; }, 5s)) << everyRoute();
    EXPECT_TRUE(journal.entries().empty());
}

TEST_F(DialUpNetns, DialsThatCannotStartSayWhyAndLeaveNothing) {
    // Mode two needs UDP port 1701, held here by another program.
    int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(1701);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    settings.xl2tpd = "true";
    dialUp = std::make_unique<LinuxDialUp>(settings);
    writeEntry("030975345", 3, 3);
    EXPECT_EQ(dialUp->dial("030975345", {}).result, 633u);
    EXPECT_NE(dialUp->lastStartProblem().find("UDP port 1701"), std::string::npos);
    ::close(holder);

    writeEntry("030975346", 2, 2, "no-such-host.invalid");
    EXPECT_EQ(dialUp->dial("030975346", {}).result, 868u);
    settings.pppd = "no-such-pppd";
    dialUp = std::make_unique<LinuxDialUp>(settings);
    writeEntry("030975347");
    EXPECT_EQ(dialUp->dial("030975347", {}).result, 633u);
    EXPECT_NE(dialUp->lastStartProblem().find("pppd is not installed"), std::string::npos);
    EXPECT_EQ(dialUp->dial("no-entry", {}).result, dial::kCannotFindEntry);
    EXPECT_TRUE(noRunFolders());
    EXPECT_FALSE(dialUp->firstActiveConnection());
}

}  // namespace
}  // namespace norvak::platform
