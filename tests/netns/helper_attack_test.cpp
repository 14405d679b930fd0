// norvak-helper attacked as local users would attack it, over its real socket: the helper
// runs as root in a network namespace of the test (group authorization, the stand-in pppd
// for its dial-up stack, which records the options and the password it is given), with two
// users of the allowed group and one stranger, each connection made by a process of that
// user. Each row is one way a user could harm another or stop the helper.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "platform/dial_up.h"
#include "platform/remote/wire.h"
#include "platform/route_table.h"
#include "support/client_process.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = platform::wire::Json;
using Clock = std::chrono::steady_clock;
using test::slurp;
using test::waitFor;

// Group id of the allowed group. connectAs puts it among a member's supplementary groups, and
// SetUp writes it into the group file under kGroup.
constexpr gid_t kGroupId = 64830;
constexpr const char* kGroup = "nvkattack";

// A test account. The uid also serves as the user's gid, both in connectAs and in the per-user
// group lines that SetUp writes. Only connectAs reads `member`; the group file lists Alice and Bob
// by name.
struct User {
    const char* name;
    uid_t uid;
    bool member;
};
// Alice and Bob belong to the allowed group and Eve does not, so Eve's connections show how the
// helper treats someone outside the group.
constexpr User kAlice{"nvkalice", 64831, true};
constexpr User kBob{"nvkbob", 64832, true};
constexpr User kEve{"nvkeve", 64833, false};

// The exact line `ip -4 route show` prints for the default route that buildNetwork adds. SetUp
// requires it, and the rows compare whole route listings against the baseline that contains it.
constexpr const char* kUplinkRoute =
    "default via 10.77.0.1 dev nvk0 proto dhcp src 10.77.0.2 metric 100";

// Returns the address in network byte order as inet_pton stores it. A string that does not parse
// leaves the zeroed address, 0.
std::uint32_t ip(const char* dotted) {
    in_addr a{};
    ::inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// Builds a route request whose addresses pass through ip(), so they travel as network-order
// integers. The type and protocol are the same fixed values in every request.
Json route(const char* op, const char* destination, const char* mask, const char* gateway,
           std::uint32_t interfaceIndex, std::uint32_t metric) {
    return {{"op", op},
            {"row",
             {{"destination", ip(destination)},
              {"mask", ip(mask)},
              {"nextHop", ip(gateway)},
              {"interfaceIndex", interfaceIndex},
              {"type", 4},
              {"protocol", 3},
              {"metric", metric}}}};
}

// The server goes in as the entry's phone number. allowPap sets requirePap, and the first row
// expects flag:refuse-pap in the pppd report when it is false.
Json entryRequest(const std::string& name, const std::string& server, bool allowPap) {
    platform::DialEntry entry;
    entry.vpnStrategy = 2;
    entry.localPhoneNumber = server;
    entry.requirePap = allowPap;
    return {
        {"op", "dial.writeEntry"}, {"name", name}, {"entry", platform::wire::entryToJson(entry)}};
}

// Credentials for an entry that an earlier entryRequest on the same connection wrote. The domain
// is always empty here.
Json credentialsRequest(const std::string& name, const std::string& user,
                        const std::string& password) {
    return {{"op", "dial.writeCredentials"},
            {"name", name},
            {"userName", user},
            {"password", password},
            {"domain", ""}};
}

// A connect (and a send) on the socket waits no longer than `limit`.
bool withTimeout(int fd, std::chrono::seconds limit) {
    // Whole seconds only; the microsecond part is 0. Returns whether setsockopt succeeded.
    timeval time{static_cast<time_t>(limit.count()), 0};
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time) == 0;
}

// A process of `user` (with the allowed group among its groups when a member) connects to
// the socket and hands the connection over: the helper sees that user at the other end.
int connectAs(const User& user, const std::string& socketPath) {
    // The socketpair brings the descriptor that the child connected back to the parent, so the
    // connection outlives the child process.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    // The child must drop its ids in this order. setgroups and setgid need root, so they come
    // before setuid. An empty list (count 0) gives a non-member no supplementary groups at all.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        const gid_t groups[] = {kGroupId};
        if (::setgroups(user.member ? 1 : 0, groups) != 0 || ::setgid(user.uid) != 0 ||
            ::setuid(user.uid) != 0)
            ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        withTimeout(fd, 30s);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path keeps its last byte zero from the zeroed address, so a long path is cut off but
        // still terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        // SCM_RIGHTS ancillary data travels with at least one byte of ordinary data, hence the
        // single byte.
        char byte = 0;
        iovec io{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
        ::_exit(::sendmsg(pair[1], &message, 0) == 1 ? 0 : 5);
    }
    ::close(pair[1]);
    // Stays -1 unless exactly one byte arrives together with a rights header.
    int fd = -1;
    char byte = 0;
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the received descriptor close-on-exec, matching the SOCK_CLOEXEC of
    // the socketpair.
    if (::recvmsg(pair[0], &message, MSG_CMSG_CLOEXEC) == 1)
        if (cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    ::close(pair[0]);
    ::waitpid(child, nullptr, 0);
    return fd;
}

// One connection of one user: requests out, reply lines (and their payloads) back.
class Connection {
  public:
    // fd_ is -1 when connectAs failed. Every send then fails, and reply returns null because poll
    // on -1 reports nothing.
    Connection(const User& user, const std::string& socketPath)
        : fd_(connectAs(user, socketPath)) {}
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Safe to call twice. The rows call it to end a user's session before the destructor runs.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Requests are newline-terminated JSON lines. MSG_NOSIGNAL turns a write to a connection the
    // helper closed into a failed send rather than SIGPIPE. Only a send that takes the whole line
    // in one call counts as success.
    bool send(const Json& request) {
        const std::string line = request.dump() + "\n";
        return ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(line.size());
    }
    // Whether a reply is waiting now.
    bool replyWaiting() {
        // A complete line already buffered by an earlier reply counts as waiting without touching
        // the socket. Otherwise poll with timeout 0 only looks and never blocks.
        if (pending_.find('\n') != std::string::npos) return true;
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    // The next reply (its payload skipped); null when the connection ended or nothing came
    // within the deadline.
    Json reply(std::chrono::seconds deadline = 60s) {
        // One deadline covers both the reply line and its payload, so a slow payload cannot
        // stretch the wait past `deadline`.
        const auto until = Clock::now() + deadline;
        // Reads once whatever is available. It returns false on deadline, poll error, end of
        // stream or recv error, and each of these makes reply return null.
        auto fill = [&] {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[65536];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
            return true;
        };
        std::size_t end;
        while ((end = pending_.find('\n')) == std::string::npos)
            if (!fill()) return nullptr;
        // Parsed with exceptions off, so a malformed line yields a value that is not an object,
        // and field() then returns its fallback.
        Json answer = Json::parse(pending_.substr(0, end), nullptr, false);
        pending_.erase(0, end + 1);
        // A reply that announces payloadBytes is followed by that many raw bytes. They are read
        // and thrown away: with payloadBytes 5, the 5 bytes after the newline are dropped and the
        // next reply starts after them.
        if (answer.is_object() && answer.contains("payloadBytes")) {
            const auto size = answer["payloadBytes"].get<std::size_t>();
            while (pending_.size() < size)
                if (!fill()) return nullptr;
            pending_.erase(0, size);
        }
        return answer;
    }
    // A helper that refused the connection may have closed it before the request went out:
    // its refusal is still there to read.
    Json call(const Json& request, std::chrono::seconds deadline = 60s) {
        // The send result is ignored on purpose. A refusal already sent by the helper can be read
        // even when this send failed.
        send(request);
        return reply(deadline);
    }
    bool connected() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
    std::string pending_;
};

// A reply's field, or the fallback when the reply or the field is missing or of another type.
template <typename T>
T field(const Json& reply, const char* name, T fallback) {
    if (!reply.is_object() || !reply.contains(name)) return fallback;
    try {
        return reply[name].get<T>();
    } catch (const Json::exception&) {
        return fallback;
    }
}
// Without this overload a string literal fallback would deduce T as const char*. This version
// compares as std::string.
std::string field(const Json& reply, const char* name, const char* fallback) {
    return field<std::string>(reply, name, fallback);
}

// "ok" must be present and false; a missing "ok" falls back to true and counts as not refused. The
// reason must match exactly.
bool refusedFor(const Json& reply, const char* reason) {
    return reply.is_object() && field(reply, "ok", true) == false &&
           field(reply, "kind", "") == "refused" && field(reply, "reason", "") == reason;
}

// Rows compare this text before and after an attack, so any change in a route's attributes shows
// up as a difference.
std::string ipRoutes() {
    std::string out;
    test::runProgram({"ip", "-4", "route", "show"}, &out);
    return out;
}

// The processor time the process used so far, in clock ticks.
long cpuTicks(pid_t pid) {
    // The command name in /proc/pid/stat may hold spaces or ')'. Parsing therefore starts two
    // characters after the last ')', at field 3 (the state).
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    // Counts fields from 3 and adds fields 14 and 15 (user and system time, as proc(5) numbers
    // them).
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stol(field);
    return ticks;
}

std::size_t openDescriptors(pid_t pid) {
    // One entry per open descriptor of the helper. The directory handle this listing opens belongs
    // to the test process, not the helper.
    const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// An AddressSanitizer build's helper keeps freed memory in quarantine and its shadow
// beside it: its resident size says nothing about the helper's own bounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// The status line reads like "VmRSS:   1234 kB"; stoul skips the blanks and stops at the unit. It
// returns 0 when the line or the file is missing.
std::size_t residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0;
}

// Each test gets a network namespace, temporary accounts, a temporary directory and a running
// helper. The rows of the single test restart that helper between themselves.
class HelperAttack : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without the privileges a namespace needs, the test is skipped rather than failed.
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        // Builds lines like "nvkattack:x:64830:nvkalice,nvkbob" for the shared group, then one
        // group per user whose gid equals the uid.
        std::string passwd, group = std::string(kGroup) + ":x:" + std::to_string(kGroupId) + ":";
        for (const User& user : {kAlice, kBob, kEve}) {
            const std::string id = std::to_string(user.uid);
            passwd += std::string(user.name) + ":x:" + id + ":" + id +
                      "::/nonexistent:/usr/sbin/nologin\n";
        }
        group += std::string(kAlice.name) + "," + kBob.name + "\n";
        for (const User& user : {kAlice, kBob, kEve})
            group += std::string(user.name) + ":x:" + std::to_string(user.uid) + ":\n";
        ASSERT_TRUE(accounts.add(passwd, group));
        ASSERT_TRUE(buildNetwork()) << sandbox.lastError();
        // The dropped users must traverse the temporary directory to reach the socket under run/.
        fs::permissions(dir.path(), fs::perms(0755));
        // The helper gets the descriptors a system service gets by default.
        rlimit files{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
        // Caps the soft limit at 1024, or at the hard limit if that is lower. The helper started
        // next inherits it.
        files.rlim_cur = std::min<rlim_t>(files.rlim_max, 1024);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);
        ASSERT_TRUE(startHelper()) << helper.output();
        // The interface index that every route request names, resolved after buildNetwork created
        // nvk0.
        nvk0 = ::if_nametoindex("nvk0");
        // The baseline that rows and the restart loop wait to return to after each link or block
        // ends.
        routesBefore = ipRoutes();
        ASSERT_NE(routesBefore.find(kUplinkRoute), std::string::npos) << routesBefore;
    }

    void TearDown() override {
        // Gives the helper up to a minute to exit on SIGTERM, then kills it.
        if (helper.running()) {
            helper.kill(SIGTERM);
            if (!helper.exitCode(60s)) helper.kill(SIGKILL);
        }
    }

    // An uplink nvk0 whose default route has a protocol, a source and a metric of its own;
    // the name server of the resolv.conf sits behind a neighbour that never answers, so
    // naming a server takes the resolver's whole time-out.
    bool buildNetwork() {
        return sandbox.addNamespace("nvkgw") &&
               sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "gw0", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.77.0.1/24", "dev", "gw0"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "up"}) &&
               sandbox.ip({"addr", "add", "10.77.0.2/24", "dev", "nvk0"}) &&
               sandbox.ip({"link", "set", "nvk0", "up"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "nvk0", "proto",
                           "dhcp", "src", "10.77.0.2", "metric", "100"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.53", "lladdr", "02:00:00:77:00:53", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.bindResolvConf("nameserver 10.77.0.53\noptions timeout:5 attempts:1\n",
                                      dir.path());
    }

    bool startHelper() {
        // Registry and key files sit under the temporary directory, so nothing the helper stores
        // outlives the test.
        const fs::path machine = dir.file("machine");
        fs::create_directories(machine);
        std::vector<std::string> environment =
            test::standinDialStackEnvironment(NORVAK_STANDIN_PPPD, dir.path(), phonebook());
        environment.insert(environment.end(),
                           {"NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
                            "NORVAK_REGISTRY_USER=" + dir.file("root.reg").string(),
                            "NORVAK_SECRET_KEY_FILE=" + dir.file("root.key").string()});
        // A non-empty NORVAK_TEST_HELPER replaces the built helper.
        const char* chosen = std::getenv("NORVAK_TEST_HELPER");
        const fs::path program =
            chosen && *chosen ? fs::path(chosen) : test::buildDirectory() / "norvak-helper";
        // Each start logs to its own numbered file, so a restart keeps the earlier log. It counts
        // as started only once the output shows "listening on".
        return helper.start({program.string(), "--socket", socket(), "--authorization", "group",
                             "--group", kGroup},
                            environment, dir.file("helper-" + std::to_string(++starts) + ".log")) &&
               waitFor([&] { return helper.output().find("listening on") != std::string::npos; });
    }

    std::string socket() const { return (dir.file("run") / "helper.sock").string(); }
    fs::path phonebook() const { return dir.file("machine") / "dialup"; }

    // What the stand-in pppd was given: its options (values in hex) and password.
    std::string standinReport() const { return slurp(test::standinReport(dir.path())); }

    // Dials `name` on the connection and waits until the link is up; its handle, or 0.
    std::uint32_t dialUp(Connection& connection, const std::string& name) {
        // The result fallback of 1 makes a missing or malformed reply count as a failed dial. The
        // loop then polls the state until it is kConnected or waitFor gives up.
        Json dialled = connection.call({{"op", "dial.dial"}, {"name", name}});
        if (field(dialled, "result", 1u) != 0u) {
            ADD_FAILURE() << dialled.dump() << "\n" << helper.output();
            return 0;
        }
        const std::uint32_t handle = field(dialled, "handle", 0u);
        const bool up = waitFor([&] {
            return field(connection.call({{"op", "dial.state"}, {"handle", handle}}), "state",
                         0u) == platform::dial::kConnected;
        });
        if (!up) ADD_FAILURE() << "the link did not come up\n" << helper.output();
        return up ? handle : 0;
    }

    Json defaultRoute(const char* op, std::uint32_t metric = 100) {
        return route(op, "0.0.0.0", "0.0.0.0", "10.77.0.1", nvk0, metric);
    }

    // Declared before dir, so its destructor runs after dir's.
    test::NetnsSandbox sandbox;
    test::TempDir dir;
    test::TestAccounts accounts;
    test::Child helper;
    std::uint32_t nvk0 = 0;
    // Numbers the helper logs, one per startHelper call.
    int starts = 0;
    std::string routesBefore;
};

TEST_F(HelperAttack, NoUserHarmsAnotherOrStopsTheHelper) {
    // A failed ASSERT inside `run` only leaves that lambda. The loop below still checks and
    // restarts the helper.
    struct Row {
        const char* attack;
        std::function<void()> run;
    };
    const std::vector<Row> rows = {
        {"another user rewrites an entry to capture the password",
         [&] {
             // Both connections stay open together, so Bob acts while Alice's session holds her
             // entries.
             Connection alice(kAlice, socket()), bob(kBob, socket());
             ASSERT_EQ(alice.call(entryRequest("vpn", "192.0.2.10", false))["result"], 0);
             ASSERT_EQ(alice.call(credentialsRequest("vpn", "alice", "alice-secret"))["result"], 0);
             ASSERT_EQ(alice.call(entryRequest("alices", "192.0.2.11", false))["result"], 0);
             // Bob points "vpn" at his own server with PAP allowed, and asks about Alice's.
             ASSERT_EQ(bob.call(entryRequest("vpn", "192.0.2.66", true))["result"], 0);
             ASSERT_EQ(bob.call(credentialsRequest("vpn", "bob", "bob-secret"))["result"], 0);
             // Alice's "alices" looks to Bob like a name that does not exist. He cannot read its
             // credentials, learn its server or dial it, and his "vpn" is his own.
             EXPECT_EQ(bob.call({{"op", "dial.readCredentials"}, {"name", "alices"}})["result"],
                       platform::dial::kCannotFindEntry);
             EXPECT_EQ(bob.call({{"op", "dial.validateName"}, {"name", "alices"}})["result"], 0);
             EXPECT_TRUE(
                 bob.call({{"op", "dial.phoneNumber"}, {"name", "alices"}})["number"].is_null());
             EXPECT_EQ(bob.call({{"op", "dial.dial"}, {"name", "alices"}})["result"],
                       platform::dial::kCannotFindEntry);
             EXPECT_EQ(bob.call({{"op", "dial.readCredentials"}, {"name", "vpn"}})["password"],
                       "bob-secret");
             // No password is ever written to disk.
             for (const fs::path& folder : {dir.path(), fs::path("/run")}) {
                 for (const auto& file : fs::recursive_directory_iterator(folder)) {
                     if (!file.is_regular_file()) continue;
                     EXPECT_EQ(slurp(file.path()).find("alice-secret"), std::string::npos)
                         << file.path();
                 }
             }
             // Alice's dial goes to her server, with her password and without PAP.
             ASSERT_NE(dialUp(alice, "vpn"), 0u);
             const std::string report = standinReport();
             // The report is the one from Alice's dial. Her password and user appear in hex, her
             // server is there and Bob's is not, and PAP is refused because she wrote allowPap
             // false.
             EXPECT_NE(report.find("password=" + hexOf("alice-secret")), std::string::npos)
                 << report;
             EXPECT_NE(report.find("option:user=" + hexOf("alice")), std::string::npos) << report;
             EXPECT_NE(report.find(hexOf("192.0.2.10")), std::string::npos) << report;
             EXPECT_EQ(report.find(hexOf("192.0.2.66")), std::string::npos) << report;
             EXPECT_NE(report.find("flag:refuse-pap"), std::string::npos) << report;
             // What Alice wrote ends with her session: her next one has no such entry.
             alice.close();
             ASSERT_TRUE(waitFor([&] {
                 return helper.output().find("ended: hang up") != std::string::npos;
             })) << helper.output();
             // A new connection of the same user starts empty. The name is still valid, but
             // dialling it finds no entry.
             Connection again(kAlice, socket());
             EXPECT_EQ(again.call({{"op", "dial.validateName"}, {"name", "vpn"}})["result"], 0);
             EXPECT_EQ(again.call({{"op", "dial.dial"}, {"name", "vpn"}})["result"],
                       platform::dial::kCannotFindEntry);
         }},
        {"another user changes routes and DNS while a link is up",
         [&] {
             // Bob's attempts come while Alice's link is up, so the helper holds the network for
             // her.
             Connection alice(kAlice, socket()), bob(kBob, socket());
             ASSERT_EQ(alice.call(entryRequest("vpn", "192.0.2.10", false))["result"], 0);
             ASSERT_EQ(alice.call(credentialsRequest("vpn", "alice", "pw"))["result"], 0);
             ASSERT_NE(dialUp(alice, "vpn"), 0u);
             const std::string routes = ipRoutes();
             const std::string resolv = slurp("/etc/resolv.conf");
             // Delete the default route, add one that beats metric 100, cover the whole address
             // space with two /1 routes, replace or empty the name servers, and block IPv6. Each
             // must be refused for the held network.
             const Json attempts[] = {
                 defaultRoute("route.delete"),
                 route("route.create", "0.0.0.0", "0.0.0.0", "10.77.0.1", nvk0, 1),
                 route("route.create", "0.0.0.0", "128.0.0.0", "10.77.0.1", nvk0, 0),
                 route("route.create", "128.0.0.0", "128.0.0.0", "10.77.0.1", nvk0, 0),
                 {{"op", "dns.write"}, {"adapter", "nvk0"}, {"servers", {"10.77.0.66"}}},
                 {{"op", "dns.write"}, {"adapter", "nvk0"}, {"servers", Json::array()}},
                 {{"op", "route.blockIpv6"}, {"metric", platform::kLocalBlockIpv6Metric}},
             };
             for (const Json& attempt : attempts) {
                 SCOPED_TRACE(attempt.dump());
                 const Json reply = bob.call(attempt);
                 EXPECT_TRUE(refusedFor(reply, platform::wire::kNetworkHeld)) << reply.dump();
                 EXPECT_EQ(reply["error"], "another user's connection is active");
             }
             // Reads are still answered.
             EXPECT_EQ(bob.call({{"op", "routes.read"}})["ok"], true);
             EXPECT_EQ(bob.call({{"op", "dns.read"}, {"adapter", "nvk0"}})["ok"], true);
             EXPECT_EQ(ipRoutes(), routes);
             EXPECT_EQ(slurp("/etc/resolv.conf"), resolv);
             // Once Alice's connection ended, Bob may.
             alice.close();
             // The routes must return to the exact baseline before Bob's write. A route.create
             // reply with error 0 means it was made.
             ASSERT_TRUE(waitFor([&] { return ipRoutes() == routesBefore; })) << ipRoutes();
             EXPECT_EQ(bob.call(route("route.create", "10.60.0.0", "255.255.0.0", "10.77.0.1", nvk0,
                                      0))["error"],
                       0);
         }},
        {"a wildcard default route delete, and the block's default route put back",
         [&] {
             Connection alice(kAlice, socket()), bob(kBob, socket());
             // A wildcard delete (no gateway, no interface) is refused outright. No link or block
             // is up, and the routes must stay as they were.
             const Json refused =
                 alice.call(route("route.delete", "0.0.0.0", "0.0.0.0", "0.0.0.0", 0, 0));
             EXPECT_EQ(field(refused, "kind", ""), "refused") << refused.dump();
             EXPECT_EQ(ipRoutes(), routesBefore);
             // Alice's local network block holds the network: Bob changes nothing.
             ASSERT_EQ(alice.call(defaultRoute("route.delete"))["error"], 0);
             EXPECT_EQ(ipRoutes().find("default"), std::string::npos) << ipRoutes();
             EXPECT_TRUE(refusedFor(bob.call(defaultRoute("route.create", 5)),
                                    platform::wire::kNetworkHeld));
             // Her end puts the route back with every attribute it had.
             alice.close();
             // Waits for the restored listing to equal the baseline text, which includes the
             // proto, src and metric of kUplinkRoute.
             ASSERT_TRUE(waitFor([&] { return ipRoutes() == routesBefore; })) << ipRoutes() << "\n"
                                                                              << helper.output();
         }},
        {"a storm of dials and hang-ups",
         [&] {
             Connection alice(kAlice, socket());
             ASSERT_EQ(alice.call(entryRequest("vpn", "192.0.2.10", false))["result"], 0);
             ASSERT_EQ(alice.call(credentialsRequest("vpn", "alice", "pw"))["result"], 0);
             // waitMs 0 asks for a hang-up without waiting. A dial that failed yields handle 0
             // from the fallback and is hung up all the same. Every call must still get an object
             // reply.
             for (int pair = 0; pair < 200; ++pair) {
                 const Json dialled = alice.call({{"op", "dial.dial"}, {"name", "vpn"}});
                 ASSERT_TRUE(dialled.is_object()) << "pair " << pair << "\n" << helper.output();
                 const Json hungUp = alice.call({{"op", "dial.hangUp"},
                                                 {"handle", field(dialled, "handle", 0u)},
                                                 {"waitMs", 0}});
                 ASSERT_TRUE(hungUp.is_object()) << "pair " << pair << "\n" << helper.output();
             }
             // The helper still runs and serves another user after the storm.
             EXPECT_TRUE(helper.running());
             Connection bob(kBob, socket());
             EXPECT_EQ(bob.call({{"op", "hello"}, {"version", 1}})["ok"], true) << helper.output();
         }},
        {"a stranger's 2,000 idle connections",
         [&] {
             // The stranger writes the number of connections it opened through this pipe, and the
             // parent then measures while they are still open.
             int ready[2];
             ASSERT_EQ(::pipe(ready), 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, socket().c_str(), sizeof address.sun_path - 1);
             // 200 KiB with no newline, so no request line ever ends.
             const std::string request(200 * 1024, 'x');
             const pid_t stranger = ::fork();
             if (stranger == 0) {
                 ::close(ready[0]);
                 // The stranger needs more than the test's 1024 descriptors for 2,000 sockets. A
                 // failure here just means the loop stops early and `opened` falls short.
                 rlimit files{4096, 4096};
                 ::setrlimit(RLIMIT_NOFILE, &files);
                 // Eve with an empty supplementary group list, as a non-member.
                 if (::setgroups(0, nullptr) != 0 || ::setgid(kEve.uid) != 0 ||
                     ::setuid(kEve.uid) != 0)
                     ::_exit(3);
                 // Each connect waits while the helper's backlog is full, for a while: a
                 // helper that stopped accepting ends the attempts.
                 int opened = 0;
                 // Stops at the first failed socket or connect, so `opened` counts consecutive
                 // successes. A connect that waits more than 5 seconds counts as a failure.
                 for (int i = 0; i < 2000; ++i) {
                     int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                     if (fd < 0 || !withTimeout(fd, 5s) ||
                         ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
                         break;
                     ++opened;
                     // Each holds as much of an endless request as the helper takes.
                     [[maybe_unused]] ssize_t sent =
                         ::send(fd, request.data(), request.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                 }
                 [[maybe_unused]] ssize_t n = ::write(ready[1], &opened, sizeof opened);
                 ::pause();  // holds them until killed
                 ::_exit(0);
             }
             ::close(ready[1]);
             // The read blocks until the stranger has finished connecting.
             int opened = 0;
             ASSERT_EQ(::read(ready[0], &opened, sizeof opened),
                       static_cast<ssize_t>(sizeof opened));
             ::close(ready[0]);
             // Times Alice's connect and hello while all the stranger's connections are held.
             const auto start = Clock::now();
             Connection alice(kAlice, socket());
             const Json hello = alice.call({{"op", "hello"}, {"version", 1}});
             const auto took =
                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
             // Measured before the stranger is killed, while its connections still cost the
             // helper.
             const std::size_t resident = residentKiB(helper.pid());
             ::kill(stranger, SIGKILL);
             ::waitpid(stranger, nullptr, 0);
             // All 2,000 connected, so the helper kept accepting under the load.
             EXPECT_EQ(opened, 2000);
             EXPECT_EQ(field(hello, "ok", false), true) << hello.dump();
             // Generous: the helper answers at once when it serves at all.
             EXPECT_LT(took, 10s);
             if (!kAddressSanitizer) {
                 // 50 MiB, given in KiB (51,200) to match residentKiB.
                 EXPECT_LT(resident, 50u * 1024) << "KiB";
             }
             std::cout << "[ measured ] " << opened << " stranger connections: hello in "
                       << took.count() << " ms, helper resident " << resident / 1024 << " MiB"
                       << std::endl;
         }},
        {"a full descriptor table",
         [&] {
             // Sets the helper's soft limit to three more than it has open: with 8 idle
             // descriptors the limit becomes 11. Six connections must then produce both served and
             // refused replies.
             const pid_t pid = helper.pid();
             const std::size_t idle = openDescriptors(pid);
             rlimit files{};
             ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &files), 0);
             files.rlim_cur = idle + 3;
             ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &files, nullptr), 0);
             // Processor time before the connections, to see whether refusing makes the helper
             // spin.
             const long ticksBefore = cpuTicks(pid);
             std::vector<std::unique_ptr<Connection>> held;
             int served = 0, refused = 0;
             // Alternates Bob and Alice. Each connection must get an answer within 20 s, either
             // served or refused for too many connections, never silence.
             for (int i = 0; i < 6; ++i) {
                 held.push_back(std::make_unique<Connection>(i % 2 ? kAlice : kBob, socket()));
                 const Json reply = held.back()->call({{"op", "hello"}, {"version", 1}}, 20s);
                 ASSERT_TRUE(reply.is_object()) << "connection " << i << " got no answer";
                 if (field(reply, "ok", false))
                     ++served;
                 else if (refusedFor(reply, platform::wire::kTooManyConnections))
                     ++refused;
             }
             EXPECT_GT(served, 0);
             EXPECT_GT(refused, 0);
             // Destroying the connections closes them. The helper must fall back to its idle count
             // and then serve a new connection normally.
             held.clear();
             ASSERT_TRUE(waitFor([&] { return openDescriptors(pid) <= idle; }));
             Connection again(kAlice, socket());
             EXPECT_EQ(field(again.call({{"op", "hello"}, {"version", 1}}, 20s), "ok", false),
                       true);
             // Refusing is not spinning: a few ticks of processor time at most.
             EXPECT_LT(cpuTicks(pid) - ticksBefore, 100);
         }},
        {"a dial to a name that resolves slowly",
         [&] {
             Connection alice(kAlice, socket()), bob(kBob, socket());
             ASSERT_EQ(
                 alice.call(entryRequest("slow", "server.slow.invalid-test", false))["result"], 0);
             // Sends without reading, so the dial's reply is still outstanding while Bob is
             // served.
             ASSERT_TRUE(alice.send({{"op", "dial.dial"}, {"name", "slow"}}));
             // Bob is answered while Alice's dial still waits for the name.
             const Json read = bob.call({{"op", "routes.read"}});
             EXPECT_EQ(field(read, "ok", false), true);
             // If Alice's reply were already waiting, the name resolved fast and the row would not
             // show that the wait blocks nothing.
             EXPECT_FALSE(alice.replyWaiting()) << "the name resolved quickly: nothing was shown";
             const Json dialled = alice.reply();
             // The result fallback of 0 makes a missing reply fail this check as well.
             EXPECT_NE(field(dialled, "result", 0u), 0u) << dialled.dump();
         }},
    };
    // Each row runs against a fresh helper and the baseline routes. The last restart leaves a
    // helper for TearDown to stop.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.attack);
        row.run();
        ASSERT_TRUE(helper.running()) << helper.output();
        // Each row begins with a helper of its own.
        helper.kill(SIGTERM);
        // The helper must exit on SIGTERM within a minute, and the routes must be back to the
        // baseline before the next start.
        ASSERT_TRUE(helper.exitCode(60s)) << helper.output();
        ASSERT_TRUE(waitFor([&] { return ipRoutes() == routesBefore; })) << ipRoutes();
        ASSERT_TRUE(startHelper()) << helper.output();
    }
}

}  // namespace
}  // namespace norvak
