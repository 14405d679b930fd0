// Who may use norvak-helper, decided by the real program with the real polkit: a polkit
// daemon on a system bus of the test's own (in the test's mount namespace, whose /run is
// private), the helper's action from packaging/ and a rules file of the test, and test
// users and groups that exist only there. The rule: members of the helper's group are
// served whether polkit runs or not; anyone else gets polkit's verdict, asked with
// interaction allowed, so an authentication agent of the user's is asked for an
// administrator's password; without polkit, or told to leave it out, only the group's
// members. Every refusal names its reason, the user and the group, which the window words
// in its interface language.
//
// The helper defaults to the build tree's; NORVAK_TEST_HELPER names another
// (scripts/package-test runs this against the installed package).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/client_process.h"
#include "support/helper_fixture.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"
#include "support/test_accounts.h"

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using test::Child;
using test::slurp;
using test::waitFor;

constexpr const char* kGroup = "nvkauth";
constexpr const char* kAction = "org.norvak.helper.connect";
constexpr const char* kPolicyMessage =
    "Authentication is required to connect the VPN and change the network";

// The test users: a member of the helper's group, two that the test's polkit rules allow
// and refuse outright, and a stranger, for whom the action's defaults ask an administrator.
struct TestUser {
    const char* name;
    uid_t uid;
};
constexpr TestUser kMember{"nvkauthmember", 64831};
constexpr TestUser kPolkitYes{"nvkauthyes", 64832};
constexpr TestUser kPolkitNo{"nvkauthno", 64833};
constexpr TestUser kStranger{"nvkauthstranger", 64834};

fs::path helperProgram() {
    const char* chosen = std::getenv("NORVAK_TEST_HELPER");
    return chosen && *chosen ? fs::path(chosen) : test::buildDirectory() / "norvak-helper";
}

fs::path polkitDaemon() {
    for (const char* path : {"/usr/lib/polkit-1/polkitd", "/usr/libexec/polkitd"})
        if (fs::exists(path)) return path;
    return {};
}

// A process of a test user (its own group, no other) that sends one hello to the helper
// when told to; it exists before it connects, so an agent can be registered for it.
class UserClient {
  public:
    UserClient(const TestUser& user, const std::string& socket) {
        if (::pipe2(go_, O_CLOEXEC) != 0 || ::pipe2(reply_, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go_[1]);
            ::close(reply_[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(user.uid) != 0 || ::setuid(user.uid) != 0)
                ::_exit(3);
            char byte;
            if (::read(go_[0], &byte, 1) != 1) ::_exit(4);
            test::RawHelperClient client(socket);
            std::string line = client.exchange(R"({"op":"hello","version":1})");
            [[maybe_unused]] ssize_t n = ::write(reply_[1], line.data(), line.size());
            ::_exit(0);
        }
        ::close(go_[0]);
        ::close(reply_[1]);
        go_[0] = reply_[1] = -1;
    }
    ~UserClient() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (int fd : {go_[0], go_[1], reply_[0], reply_[1]})
            if (fd >= 0) ::close(fd);
    }
    UserClient(const UserClient&) = delete;
    UserClient& operator=(const UserClient&) = delete;

    pid_t pid() const { return pid_; }
    void connect() { [[maybe_unused]] ssize_t n = ::write(go_[1], "g", 1); }
    // The helper's reply to the hello; null when none came within the deadline.
    Json reply(std::chrono::seconds deadline = 60s) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd p{reply_[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return nullptr;
            char buffer[512];
            ssize_t n = ::read(reply_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            line.append(buffer, static_cast<std::size_t>(n));
        }
        return Json::parse(line, nullptr, false);
    }
    Json hello() {
        connect();
        return reply();
    }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int reply_[2] = {-1, -1};
};

class HelperAuthorization : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        for (const char* tool : {"dbus-daemon", "pkcheck", "pkttyagent", "script"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        ASSERT_FALSE(polkitDaemon().empty()) << "polkitd is missing (scripts/setup installs it)";
        ASSERT_TRUE(fs::exists(helperProgram())) << helperProgram();
        fs::permissions(dir.path(), fs::perms(0755));
        std::string passwd, group = std::string(kGroup) + ":x:64830:" + kMember.name + "\n";
        for (const TestUser& user : {kMember, kPolkitYes, kPolkitNo, kStranger}) {
            const std::string id = std::to_string(user.uid);
            passwd += std::string(user.name) + ":x:" + id + ":" + id + "::/nonexistent:/bin/sh\n";
            group += std::string(user.name) + ":x:" + id + ":\n";
        }
        ASSERT_TRUE(accounts.add(passwd, group));
        ASSERT_NO_FATAL_FAILURE(preparePolkit());
        ASSERT_NO_FATAL_FAILURE(startPolkit());
        ASSERT_TRUE(startHelper({})) << helper.output();
    }

    void TearDown() override {
        helper.kill(SIGKILL);
        polkit.kill(SIGKILL);
        bus.kill(SIGKILL);
        for (const char* target : {"/usr/share/polkit-1/actions", "/etc/polkit-1/rules.d"})
            ::umount2(target, MNT_DETACH);
    }

    // The helper's action as the package installs it, and rules that allow one test user
    // and refuse another outright, in place of the system's.
    void preparePolkit() {
        const fs::path actions = dir.file("actions"), rules = dir.file("rules");
        fs::create_directories(actions);
        fs::create_directories(rules);
        fs::copy_file(test::sourceDirectory() / "packaging/org.norvak.helper.policy",
                      actions / "org.norvak.helper.policy");
        std::ofstream(rules / "10-norvak-test.rules")
            << "polkit.addRule(function(action, subject) {\n"
               "    if (action.id != \""
            << kAction
            << "\") return polkit.Result.NOT_HANDLED;\n"
               "    if (subject.user == \""
            << kPolkitYes.name
            << "\") return polkit.Result.YES;\n"
               "    if (subject.user == \""
            << kPolkitNo.name
            << "\") return polkit.Result.NO;\n"
               "    return polkit.Result.NOT_HANDLED;\n"
               "});\n";
        for (const fs::path& path :
             {actions, rules, actions / "org.norvak.helper.policy", rules / "10-norvak-test.rules"})
            fs::permissions(path, fs::is_directory(path) ? fs::perms(0755) : fs::perms(0644));
        ASSERT_EQ(
            ::mount(actions.c_str(), "/usr/share/polkit-1/actions", nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(::mount(rules.c_str(), "/etc/polkit-1/rules.d", nullptr, MS_BIND, nullptr), 0);
    }

    // A system bus at its usual address (in the private /run) with polkitd on it; ready
    // once pkcheck gets an answer from it.
    void startPolkit() {
        fs::create_directories("/run/dbus");
        std::ofstream(dir.file("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>system</type>\n"
               "  <listen>unix:path=/run/dbus/system_bus_socket</listen>\n"
               "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow user=\"*\"/>\n    <allow own=\"*\"/>\n"
               "    <allow send_destination=\"*\"/>\n"
               "    <allow receive_type=\"method_return\"/>\n"
               "    <allow receive_type=\"signal\"/>\n"
               "    <allow receive_type=\"error\"/>\n"
               "    <allow receive_type=\"method_call\"/>\n  </policy>\n</busconfig>\n";
        ASSERT_TRUE(bus.start({"dbus-daemon", "--config-file=" + dir.file("bus.conf").string(),
                               "--nofork", "--nopidfile"},
                              {}, dir.file("bus.log")));
        ASSERT_TRUE(waitFor([] { return fs::exists("/run/dbus/system_bus_socket"); }))
            << bus.output();
        ASSERT_TRUE(
            polkit.start({polkitDaemon().string(), "--no-debug"}, {}, dir.file("polkitd.log")));
        const std::string self = std::to_string(::getpid());
        ASSERT_TRUE(waitFor([&] {
            const int status =
                test::runProgram({"pkcheck", "--action-id", kAction, "--process", self});
            return status >= 0 && status <= 3;
        })) << polkit.output();
    }

    bool startHelper(const std::vector<std::string>& extra) {
        std::vector<std::string> argv{helperProgram().string(), "--socket", socket(), "--group",
                                      kGroup};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const fs::path machine = dir.file("machine");
        fs::create_directories(machine);
        return helper.start(argv,
                            {"NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
                             "NORVAK_REGISTRY_USER=" + dir.file("root.reg").string(),
                             "NORVAK_SECRET_KEY_FILE=" + dir.file("root.key").string(),
                             "NORVAK_DIALUP_DIR=" + (machine / "dialup").string()},
                            dir.file("helper-" + std::to_string(++helperStarts) + ".log")) &&
               waitFor([&] { return helper.output().find("listening on") != std::string::npos; });
    }

    void restartHelper(const std::vector<std::string>& extra) {
        helper.kill(SIGKILL);
        ASSERT_TRUE(startHelper(extra)) << helper.output();
    }

    std::string socket() const { return dir.file("helper.sock").string(); }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    test::TestAccounts accounts;
    Child bus;
    Child polkit;
    Child helper;
    int helperStarts = 0;
};

struct Expectation {
    const char* who;
    TestUser user;
    const char* reason;  // null: served
};

void expectVerdict(const Expectation& c, const Json& reply, const std::string& log) {
    SCOPED_TRACE(c.who);
    ASSERT_TRUE(reply.is_object()) << log;
    if (!c.reason) {
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump() << "\n" << log;
        return;
    }
    EXPECT_EQ(reply.value("ok", true), false) << reply.dump();
    EXPECT_EQ(reply.value("kind", ""), "refused") << reply.dump();
    EXPECT_EQ(reply.value("reason", ""), c.reason) << reply.dump() << "\n" << log;
    EXPECT_EQ(reply.value("user", ""), c.user.name) << reply.dump();
    EXPECT_EQ(reply.value("group", ""), kGroup) << reply.dump();
    EXPECT_TRUE(test::hasLine(log, "norvak-helper: client \\d+ \\(uid " +
                                       std::to_string(c.user.uid) + " pid \\d+\\): refused: "))
        << log;
}

TEST_F(HelperAuthorization, GroupMembersAlwaysAndOthersByPolkitsVerdict) {
    const Expectation cases[] = {
        {"member of the group, in no session", kMember, nullptr},
        {"user polkit allows", kPolkitYes, nullptr},
        {"user polkit refuses", kPolkitNo, "denied"},
        {"stranger without an authentication agent", kStranger, "needs-administrator"},
    };
    for (const Expectation& c : cases) {
        UserClient client(c.user, socket());
        const Json reply = client.hello();
        expectVerdict(c, reply, helper.output());
    }
}

TEST_F(HelperAuthorization, AStrangersAgentIsAskedForAnAdministrator) {
    UserClient client(kStranger, socket());
    // A text agent for the stranger's process, on a terminal of its own; it says when it
    // is registered by closing the descriptor it was given.
    const fs::path ready = dir.file("agent-ready");
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    int readyFd = ::open(ready.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readyFd, 0);
    Child agent;
    ASSERT_TRUE(agent.start(
        {"sh", "-c",
         "exec script -q -c 'exec pkttyagent --process " + std::to_string(client.pid()) +
             " --notify-fd 3 3>" + ready.string() + "' /dev/null </dev/null"},
        {}, dir.file("agent.log")));
    pollfd registered{readyFd, POLLIN, 0};
    ASSERT_GT(::poll(&registered, 1, 60000), 0) << slurp(dir.file("agent.log"));
    ::close(readyFd);

    client.connect();
    // The agent prompts with the action's message: the helper let polkit interact.
    ASSERT_TRUE(waitFor([&] {
        return slurp(dir.file("agent.log")).find("Password:") != std::string::npos;
    })) << slurp(dir.file("agent.log"))
        << helper.output();
    EXPECT_NE(slurp(dir.file("agent.log")).find(kPolicyMessage), std::string::npos)
        << slurp(dir.file("agent.log"));
    // No password comes: the agent ends, and polkit's answer is no.
    agent.kill(SIGTERM);
    const Json reply = client.reply();
    expectVerdict({"stranger whose agent gave no password", kStranger, "denied"}, reply,
                  helper.output());
    agent.kill(SIGKILL);
}

TEST_F(HelperAuthorization, WithoutPolkitOnlyTheGroupsMembers) {
    polkit.kill(SIGKILL);
    const Expectation cases[] = {
        {"member of the group", kMember, nullptr},
        {"user polkit would allow", kPolkitYes, "not-in-group"},
        {"stranger", kStranger, "not-in-group"},
    };
    for (const Expectation& c : cases) {
        UserClient client(c.user, socket());
        const Json reply = client.hello();
        expectVerdict(c, reply, helper.output());
    }
}

TEST_F(HelperAuthorization, GroupAuthorizationLeavesPolkitOut) {
    ASSERT_NO_FATAL_FAILURE(restartHelper({"--authorization", "group"}));
    const Expectation cases[] = {
        {"member of the group", kMember, nullptr},
        {"user polkit would allow", kPolkitYes, "not-in-group"},
    };
    for (const Expectation& c : cases) {
        UserClient client(c.user, socket());
        const Json reply = client.hello();
        expectVerdict(c, reply, helper.output());
    }
}

}  // namespace
}  // namespace norvak
