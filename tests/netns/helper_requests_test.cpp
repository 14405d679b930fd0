// norvak-helper against hostile requests and peers, on the real route table of a network
// namespace the test makes: every bad request gets an error reply, the connection keeps
// working, and nothing changes in the namespace, the resolv.conf or the registry file.
#include <arpa/inet.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <fstream>

#include "helper/helper_service.h"
#include "support/helper_fixture.h"
#include "support/netns_sandbox.h"
#include "support/test_accounts.h"

namespace norvak::test {
namespace {

using Json = platform::wire::Json;

std::uint32_t ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// One request line with a full row; nextHop, metric and the two 3s stay fixed, so cases differ
// only in op, destination, mask and link.
std::string routeRequest(const char* op, const char* destination, const char* mask,
                         std::uint32_t interfaceIndex) {
    return Json{{"op", op},
                {"row",
                 {{"destination", ip(destination)},
                  {"mask", ip(mask)},
                  {"nextHop", 0},
                  {"interfaceIndex", interfaceIndex},
                  {"type", 3},
                  {"protocol", 3},
                  {"metric", 0}}}}
        .dump();
}

class HelperRequests : public ::testing::Test {
  protected:
    // This SetUp runs again in every test, each in a sandbox entered afresh.
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        // nvkd0 (one end of a veth pair) 10.9.0.1/24 with a default route through 10.9.0.254, and a
        // route the client never made.
        ASSERT_TRUE(sandbox.ip({"link", "add", "nvkd0", "type", "veth", "peer", "name", "nvkd1"}) &&
                    sandbox.ip({"link", "set", "nvkd1", "up"}) &&
                    sandbox.ip({"addr", "add", "10.9.0.1/24", "dev", "nvkd0"}) &&
                    sandbox.ip({"link", "set", "nvkd0", "up"}) &&
                    sandbox.ip({"route", "add", "default", "via", "10.9.0.254"}) &&
                    sandbox.ip({"route", "add", "10.70.0.0/16", "via", "10.9.0.254"}))
            << sandbox.lastError();
        helper = std::make_unique<InProcessHelper>();
        ASSERT_TRUE(helper->listening);
        // The interface index of nvkd0, put into every well-formed route request.
        index = if_nametoindex("nvkd0");
    }

    std::vector<platform::RouteRow> routes() { return helper->routes.readRoutes().rows; }

    NetnsSandbox sandbox;
    std::unique_ptr<InProcessHelper> helper;
    std::uint32_t index = 0;
};

// Rows are compared in order and only on destination, mask, next hop and interface; a change to
// another field, or a reordering, is not caught here.
bool sameRows(const std::vector<platform::RouteRow>& a, const std::vector<platform::RouteRow>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].destination != b[i].destination || a[i].mask != b[i].mask ||
            a[i].nextHop != b[i].nextHop || a[i].interfaceIndex != b[i].interfaceIndex)
            return false;
    return true;
}

TEST_F(HelperRequests, HostileRequestsGetErrorsAndChangeNothing) {
    // 300 KiB of one character, sent as a single line for the "line too long" case.
    const std::string huge(300 * 1024, 'x');
    const std::string longName(10000, 'a');
    const std::string route = routeRequest("route.create", "10.60.0.0", "255.255.0.0", index);
    struct Case {
        const char* what;
        std::string line;
    };
    // Each case is wrong in one way only, so a refusal shows the helper checks that one thing.
    const std::vector<Case> cases = {
        {"not JSON", "route.create 0.0.0.0"},
        {"not an object", "[\"route.create\"]"},
        {"unknown operation", R"({"op":"route.flush"})"},
        {"operation not a text", R"({"op":7})"},
        {"address as text", R"({"op":"route.create","row":{"destination":"10.60.0.0","mask":0,)"
                            R"("nextHop":0,"interfaceIndex":2,"type":3,"protocol":3,"metric":0}})"},
        {"negative metric", R"({"op":"route.create","row":{"destination":0,"mask":0,"nextHop":0,)"
                            R"("interfaceIndex":2,"type":3,"protocol":3,"metric":-1}})"},
        {"address beyond 32 bits",
         R"({"op":"route.create","row":{"destination":4294967296,"mask":0,"nextHop":0,)"
         R"("interfaceIndex":2,"type":3,"protocol":3,"metric":0}})"},
        {"mask with holes", routeRequest("route.create", "10.60.0.0", "255.0.255.0", index)},
        {"destination outside its mask",
         routeRequest("route.create", "10.60.0.1", "255.255.0.0", index)},
        {"missing row field", R"({"op":"route.delete","row":{"destination":0}})"},
        {"route the client did not add",
         routeRequest("route.delete", "10.70.0.0", "255.255.0.0", index)},
        {"connected route of the link",
         routeRequest("route.delete", "10.9.0.0", "255.255.255.0", index)},
        {"line too long", huge},
        {"DNS list with a line break",
         R"({"op":"dns.write","adapter":"nvkd0","servers":["10.1.1.1\nnameserver 6.6.6.6"]})"},
        {"DNS server not an address",
         R"({"op":"dns.write","adapter":"nvkd0","servers":["resolver.example"]})"},
        {"DNS list not a list", R"({"op":"dns.write","adapter":"nvkd0","servers":"10.1.1.1"})"},
        {"DNS adapter with ../", R"({"op":"dns.write","adapter":"../nvkd0","servers":[]})"},
        {"DNS adapter with NUL", R"({"op":"dns.write","adapter":"nvkd0\u0000x","servers":[]})"},
        {"DNS adapter unknown", R"({"op":"dns.write","adapter":"nvkx9","servers":["10.1.1.1"]})"},
        {"entry name with ../",
         R"({"op":"dial.writeCredentials","name":"../../etc/ppp/peers/x","userName":"u",)"
         R"("password":"p","domain":""})"},
        {"entry name with NUL", R"({"op":"dial.dial","name":"vpn\u0000x"})"},
        {"huge entry name", Json{{"op", "dial.dial"}, {"name", longName}}.dump()},
        {"password with a line break",
         R"({"op":"dial.writeCredentials","name":"vpn","userName":"u","password":"p\nq",)"
         R"("domain":""})"},
        {"server option smuggled in the number",
         Json{{"op", "dial.writeEntry"},
              {"name", "vpn"},
              {"entry",
               [] {
                   platform::DialEntry entry;
                   // The JSON is well formed, since entryToJson builds it; only the helper's check
                   // of the number's contents can refuse it.
                   entry.localPhoneNumber = "10.1.1.1 plugin evil.so";
                   return platform::wire::entryToJson(entry);
               }()}}
             .dump()},
        {"registry path with ..", R"({"op":"registry.writeText","path":"SOFTWARE\\..\\..\\x",)"
                                  R"("name":"v","value":"x"})"},
        {"registry value with a line break",
         R"({"op":"registry.writeText","path":"SOFTWARE\\Norvak","name":"v","value":"a\n[x]"})"},
        {"service name with ../", R"({"op":"services.start","name":"../../bin/sh"})"},
        {"ending another process", R"({"op":"services.terminate","process":1})"},
        {"dial stack of no strategy", R"({"op":"services.prepareDialStack","strategy":7})"},
        {"dial stack without a strategy", R"({"op":"services.prepareDialStack"})"},
        {"hanging up another client's connection", R"({"op":"dial.hangUp","handle":1,"waitMs":0})"},
    };
    // Taken before any request, to compare against once every case has run.
    const auto routesBefore = routes();
    // A single connection for all cases, so each case also shows that a refused request does not
    // end it.
    RawHelperClient client(helper->socketPath);
    ASSERT_TRUE(client.connected());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Parsing without exceptions: a reply that is not JSON becomes a discarded value, which
        // is_object rejects.
        Json reply = Json::parse(client.exchange(c.line), nullptr, false);
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply["ok"], false);
        // Every refusal must carry error text, not only ok false.
        EXPECT_FALSE(reply.value("error", "").empty());
        // The connection still serves.
        EXPECT_EQ(Json::parse(client.exchange(R"({"op":"hello","version":1})"))["ok"], true);
    }
    // After every case nothing may have changed: routes, resolv.conf, a registry file never
    // created, no dial entries or dials, and no service started, ended or prepared.
    EXPECT_TRUE(sameRows(routes(), routesBefore));
    EXPECT_EQ(helper->resolvConf(), InProcessHelper::kResolvConf);
    EXPECT_FALSE(std::filesystem::exists(helper->dir.file("machine.reg")));
    EXPECT_TRUE(helper->dialUp.entryNames().empty());
    EXPECT_EQ(helper->dialUp.dialCount(), 0);
    EXPECT_TRUE(helper->services.terminated.empty());
    EXPECT_TRUE(helper->services.starts.empty());
    EXPECT_TRUE(helper->services.preparedStrategies.empty());

    // The same connection may still make and undo a change of its own.
    EXPECT_EQ(Json::parse(client.exchange(route))["error"], 0);
    // The connection's own create adds exactly one row; its delete then brings the table back to
    // its earlier rows.
    EXPECT_EQ(routes().size(), routesBefore.size() + 1);
    EXPECT_EQ(Json::parse(client.exchange(
                  routeRequest("route.delete", "10.60.0.0", "255.255.0.0", index)))["error"],
              0);
    EXPECT_TRUE(sameRows(routes(), routesBefore));
}

// A route one client made is not another client's to remove.
TEST_F(HelperRequests, ClientsCannotRemoveEachOthersRoutes) {
    // Two connections to the same helper, each its own client.
    RawHelperClient first(helper->socketPath), second(helper->socketPath);
    EXPECT_EQ(Json::parse(first.exchange(
                  routeRequest("route.create", "10.61.0.0", "255.255.0.0", index)))["error"],
              0);
    // The second client names the very row the first created, yet the helper refuses it.
    Json refused = Json::parse(
        second.exchange(routeRequest("route.delete", "10.61.0.0", "255.255.0.0", index)));
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["kind"], "refused");
}

// The machine registry stays small: a value too long, a file grown to its limit and one
// value too many are refused with the limit named, and nothing beyond them is written.
TEST_F(HelperRequests, MachineRegistryWritesStopAtTheirLimits) {
    RawHelperClient client(helper->socketPath);
    // The key is opened with create set before any value is written under it.
    const Json open = Json::parse(
        client.exchange(R"({"op":"registry.openKey","path":"SOFTWARE\\Norvak","create":true})"));
    ASSERT_EQ(open["ok"], true) << open.dump();
    // One write request for the key; op chooses registry.writeText or registry.writeFlag.
    auto write = [&](const std::string& name, const Json& value, const char* op) {
        return Json::parse(client.exchange(
            Json{{"op", op}, {"path", "SOFTWARE\\Norvak"}, {"name", name}, {"value", value}}
                .dump()));
    };
    // One byte over the 4096 that the error text must name.
    const Json tooLong = write("long", std::string(4097, 'x'), "registry.writeText");
    EXPECT_EQ(tooLong["kind"], "refused") << tooLong.dump();
    EXPECT_NE(tooLong.value("error", "").find("4096 bytes"), std::string::npos) << tooLong.dump();

    const std::filesystem::path file = helper->dir.file("machine.reg");
    Json refused;
    int written = 0;
    // A hundred values of 4000 bytes come to about 400 KB, beyond the 256 KiB the file is held to,
    // so a refusal must stop the loop first; written ends as the count of accepted values.
    for (; written < 100; ++written) {
        refused =
            write("text" + std::to_string(written), std::string(4000, 'y'), "registry.writeText");
        if (refused["ok"] != true) break;
    }
    EXPECT_LT(written, 100);
    EXPECT_NE(refused.value("error", "").find("file may hold at most"), std::string::npos)
        << refused.dump();
    EXPECT_LE(std::filesystem::file_size(file), 256u * 1024);
    // A value that exists may still be rewritten as long as it does not grow.
    EXPECT_EQ(write("text0", "z", "registry.writeText")["ok"], true);

    // The text values are removed so the flag loop below meets the value-count limit instead of
    // the size limit.
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(Json::parse(client.exchange(Json{{"op", "registry.deleteValue"},
                                                   {"path", "SOFTWARE\\Norvak"},
                                                   {"name", "text" + std::to_string(i)}}
                                                  .dump()))["deleted"],
                  true);

    // 300 attempts, more than the 256 values the error must name.
    for (int i = 0; i < 300; ++i) {
        refused = write("flag" + std::to_string(i), 1, "registry.writeFlag");
        if (refused["ok"] != true) break;
    }
    EXPECT_NE(refused.value("error", "").find("at most 256 values"), std::string::npos)
        << refused.dump();
    // Rewriting a value that exists is still allowed.
    EXPECT_EQ(write("flag0", 2, "registry.writeFlag")["ok"], true);
}

// Peers are authorized by group membership here (polkit is not asked): a test group and
// two test users exist only in this test's mount namespace, over bind-mounted copies of
// /etc/passwd and /etc/group.
class HelperPeers : public HelperRequests {
  protected:
    // Replaces the parent's SetUp: no links or routes, and the accounts exist before the helper
    // starts serving only the group's members.
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        ASSERT_TRUE(addAccounts());
        // The helper serves only members of nvkhelpertest; polkit is not asked.
        helper = std::make_unique<InProcessHelper>(InProcessHelper::groupOnly("nvkhelpertest"));
        ASSERT_TRUE(helper->listening);
    }
    // The helper is ended here because a derived class's members are destroyed before its base's,
    // so accounts would be removed while the helper still ran.
    void TearDown() override { helper.reset(); }

    bool addAccounts() {
        // nvkhelpertest (64810) lists nvkmember alone; each user has a group of its own id.
        return accounts.add(
            "nvkmember:x:64811:64811::/nonexistent:/usr/sbin/nologin\n"
            "nvkstranger:x:64812:64812::/nonexistent:/usr/sbin/nologin\n",
            "nvkhelpertest:x:64810:nvkmember\n"
            "nvkmember:x:64811:\nnvkstranger:x:64812:\n");
    }

    // What the helper answers a hello sent by a child process running as uid/gid.
    std::string helloAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups = {}) {
        // The pipe carries the child's reply to the parent; an empty string comes back when the
        // child could not take the ids.
        int out[2];
        if (::pipe(out) != 0) return "no pipe";
        pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            // Groups and gid are changed before the uid, because after setuid the child lacks the
            // privilege to change them.
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 ||
                ::setuid(uid) != 0)
                ::_exit(3);
            RawHelperClient client(helper->socketPath);
            std::string reply = client.exchange(R"({"op":"hello","version":1})");
            [[maybe_unused]] ssize_t n = ::write(out[1], reply.data(), reply.size());
            ::_exit(0);
        }
        ::close(out[1]);
        std::string reply;
        char buffer[512];
        ssize_t n;
        while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) reply.append(buffer, n);
        ::close(out[0]);
        ::waitpid(child, nullptr, 0);
        return reply;
    }

    TestAccounts accounts;
};

TEST_F(HelperPeers, OnlyMembersOfTheGroupAreServed) {
    struct Case {
        const char* who;
        uid_t uid;
        gid_t gid;
        bool served;
    };
    // The last case has no account but a primary gid equal to the group's; it must still be
    // refused.
    const Case cases[] = {
        {"member of the group", 64811, 64811, true},
        {"user outside the group", 64812, 64812, false},
        {"user unknown to the system", 64813, 64813, false},
        {"unknown user claiming the group as primary", 64814, 64810, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        Json reply = Json::parse(helloAs(c.uid, c.gid), nullptr, false);
        ASSERT_TRUE(reply.is_object());
        // reply["ok"] must equal served exactly, and every refusal must have kind refused.
        EXPECT_EQ(reply["ok"], c.served);
        if (!c.served) {
            EXPECT_EQ(reply["kind"], "refused");
        }
    }
}

// A member's window carries the group among its process's groups: it is served on those,
// even at a moment when the account files answer otherwise (here: they are empty).
TEST_F(HelperPeers, AMembersProcessIsServedWhateverTheAccountFilesSayThen) {
    // An empty file, bind-mounted over both account files while the two hellos are sent.
    const std::filesystem::path empty = helper->dir.file("empty");
    std::ofstream{empty};
    for (const char* file : {"/etc/group", "/etc/passwd"})
        ASSERT_EQ(::mount(empty.c_str(), file, nullptr, MS_BIND, nullptr), 0) << file;
    // Only the member's process is given 64810 among its supplementary groups, as a real member's
    // session would have.
    const Json member = Json::parse(helloAs(64811, 64811, {64810}), nullptr, false);
    const Json stranger = Json::parse(helloAs(64812, 64812), nullptr, false);
    // Unmounted before any assertion, so a failing ASSERT cannot return early and leave the empty
    // files covering the account files.
    for (const char* file : {"/etc/group", "/etc/passwd"}) ::umount2(file, MNT_DETACH);
    ASSERT_TRUE(member.is_object());
    EXPECT_EQ(member["ok"], true) << member.dump();
    ASSERT_TRUE(stranger.is_object());
    EXPECT_EQ(stranger["ok"], false) << stranger.dump();
}

}  // namespace
}  // namespace norvak::test
