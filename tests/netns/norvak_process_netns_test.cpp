// The real norvak program on the Linux platform, inside a network namespace of the test
// with its own resolv.conf and machine data folder: what it changed on the network comes
// back after kill -9 and a restart, and after SIGTERM; a second client leaves a running
// one's changes alone. The windows are driven under Xvfb with xdotool.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "devbackend/server/control_client.h"
#include "platform/linux/file_registry.h"
#include "support/netns_sandbox.h"
#include "support/temp_dir.h"

extern char** environ;

namespace norvak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ipRoute() {
    std::string out;
    test::runProgram({"ip", "route", "show", "table", "main"}, &out);
    return out;
}

// The routes but those of a dial-up link's own interface ("nvk" and eight hex digits): a
// link stays up when its client is killed, as on any dial-up stack, and a later run leaves
// it alone.
std::string routesOutsideLinks() {
    static const std::regex linkRoute(" dev nvk[0-9a-f]{8} ");
    std::istringstream lines(ipRoute());
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_search(line, linkRoute)) kept += line + "\n";
    return kept;
}

// Polls `done` until it holds or the deadline passes (the deadline only matters when the
// awaited event never comes).
bool waitFor(const std::function<bool()>& done, std::chrono::seconds deadline = 60s) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A child process with extra environment, its output in a file.
class Child {
  public:
    Child() = default;
    Child(const Child&) = delete;
    ~Child() { kill(SIGKILL); }

    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& output) {
        output_ = output;
        // The given variables replace inherited ones: getenv takes the first of two entries,
        // and ctest's QT_QPA_PLATFORM=offscreen would hide the windows from the display.
        auto overridden = [&](std::string_view entry) {
            auto name = entry.substr(0, entry.find('=') + 1);
            return std::any_of(env.begin(), env.end(),
                               [&](const std::string& e) { return e.starts_with(name); });
        };
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e)
            if (!overridden(*e)) environment.emplace_back(*e);
        environment.insert(environment.end(), env.begin(), env.end());
        std::vector<char*> envp, args;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> argCopy = argv;
        for (auto& a : argCopy) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) pid_ = -1;
        return spawned == 0;
    }
    bool running() {
        if (pid_ <= 0) return false;
        if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
        return pid_ > 0;
    }
    void kill(int signal) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        if (signal == SIGKILL) {
            ::waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }
    // The exit status once it ended by itself within the deadline, else nullopt.
    std::optional<int> exitCode(std::chrono::seconds deadline) {
        if (!waitFor([&] { return !running(); }, deadline)) return std::nullopt;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
    }
    std::string output() const { return slurp(output_); }

  private:
    pid_t pid_ = -1;
    int status_ = 0;
    fs::path output_;
};

fs::path buildDirectory() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

// The stand-in backend's demo data, in the source tree the build was configured from.
fs::path demoData() {
    std::ifstream cache(buildDirectory() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0)
            return fs::path(line.substr(key.size())) / "devbackend/demo.json";
    return {};
}

constexpr const char* kResolvConf =
    "# the namespace's own\nsearch netns.test\n"
    "nameserver 10.77.0.53\nnameserver 10.77.0.54\n";

class NorvakProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (auto reason = sandbox.enter()) GTEST_SKIP() << reason->c_str();
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
            ASSERT_EQ(test::runProgram({"sh", "-c", std::string("command -v ") + tool}), 0)
                << tool << " is missing (scripts/setup installs it)";
        ASSERT_TRUE(build()) << sandbox.lastError();
        ASSERT_TRUE(backend.start(
            {(buildDirectory() / "norvak-devbackend").string(), "--data", demoData().string()}, {},
            dir.file("backend.log")));
        ASSERT_TRUE(waitFor([] { return devbackend::BackendControl("127.0.0.1", 8099).reset(); }))
            << "the stand-in backend did not come up";
        machine = dir.file("machine");
        fs::create_directories(machine);
        seedOptions();
        routesBefore = ipRoute();
        resolvBefore = slurp("/etc/resolv.conf");
    }

    // Uplinks nvk0 (default, metric 100, its gateway a known neighbour) and nvk1 (default,
    // metric 200) to a gateway namespace.
    bool build() {
        return sandbox.addNamespace("nvkgw") &&
               sandbox.ip({"link", "add", "nvk0", "type", "veth", "peer", "name", "gw0", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"link", "add", "nvk1", "type", "veth", "peer", "name", "gw1", "netns",
                           "nvkgw"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.77.0.1/24", "dev", "gw0"}) &&
               sandbox.ip({"-n", "nvkgw", "addr", "add", "10.66.0.1/24", "dev", "gw1"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw0", "up"}) &&
               sandbox.ip({"-n", "nvkgw", "link", "set", "gw1", "up"}) &&
               sandbox.ip({"addr", "add", "10.77.0.2/24", "dev", "nvk0"}) &&
               sandbox.ip({"addr", "add", "10.66.0.2/24", "dev", "nvk1"}) &&
               sandbox.ip({"link", "set", "nvk0", "up"}) &&
               sandbox.ip({"link", "set", "nvk1", "up"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.77.0.1", "dev", "nvk0", "metric",
                           "100"}) &&
               sandbox.ip({"route", "add", "default", "via", "10.66.0.1", "dev", "nvk1", "metric",
                           "200"}) &&
               sandbox.ip({"neigh", "replace", "10.77.0.1", "lladdr", "02:00:00:77:00:01", "dev",
                           "nvk0", "nud", "permanent"}) &&
               sandbox.bindResolvConf(kResolvConf, dir.path());
    }

    // The local network block on, and the client's DNS servers while connected.
    void seedOptions() {
        platform::FileRegistry registry(dir.file("user.reg"), machine / "machine.reg");
        const std::string key = "Software\\norvakredovi";
        ASSERT_TRUE(registry.openKey(platform::RegistryRoot::CurrentUser, key, true));
        registry.writeText(platform::RegistryRoot::CurrentUser, key, "selectdnsindex", "2");
        registry.writeText(platform::RegistryRoot::CurrentUser, key, "selectdnsvalue",
                           "8.8.8.8,8.8.4.4");
        registry.writeFlag(platform::RegistryRoot::CurrentUser, key, "stoplocalcheck", 1);
    }

    // This kernel has no PPP: the client's dial-up stack runs the stand-in pppd, which makes
    // the link's interface in the namespace, and is told where pretend PPP modules and a
    // PPP device are. The phonebook and the run folders stay inside the test's folders.
    std::vector<std::string> dialStackEnvironment() {
        for (const char* module : {"ppp_generic", "ppp_async", "ppp_mppe"})
            fs::create_directories(dir.file("modules") / module);
        std::ofstream(dir.file("ppp-device"));
        std::ofstream(dir.file("standin.script")) << "addresses 10.91.0.10 10.91.0.1\nreport "
                                                  << dir.file("standin.report").string() << "\n";
        return {"NORVAK_PPPD=" NORVAK_STANDIN_PPPD,
                "NORVAK_STANDIN_SCRIPT=" + dir.file("standin.script").string(),
                "NORVAK_PPP_MODULES=" + dir.file("modules").string(),
                "NORVAK_PPP_DEVICE=" + dir.file("ppp-device").string(),
                "NORVAK_DIALUP_DIR=" + (machine / "dialup").string(),
                "NORVAK_DIALUP_RUN_DIR=/run/norvak-test/dialup"};
    }

    std::vector<std::string> clientEnvironment(const std::string& user) {
        fs::create_directories(dir.file("runtime-" + user));
        ::chmod(dir.file("runtime-" + user).c_str(), 0700);
        std::vector<std::string> environment = dialStackEnvironment();
        environment.insert(environment.end(),
                           {"NORVAK_REGISTRY_USER=" + dir.file("user.reg").string(),
                            "NORVAK_REGISTRY_MACHINE=" + (machine / "machine.reg").string(),
                            "NORVAK_SECRET_KEY_FILE=" + dir.file("secret.key").string(),
                            "XDG_RUNTIME_DIR=" + dir.file("runtime-" + user).string(),
                            "NORVAK_PLATFORM=local", "DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
        return environment;
    }

    bool startClient(Child& client, const std::string& user = "first") {
        return client.start({(buildDirectory() / "norvak").string()}, clientEnvironment(user),
                            dir.file("norvak-" + user + ".log"));
    }

    bool startDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        // Xvfb writes its display number to the descriptor it is given. -noreset: a server
        // that resets when its last client leaves refuses the next client for a moment.
        std::string fd = std::to_string(fds[1]);
        bool started = xvfb.start({"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp", "-noreset"},
                                  {}, dir.file("xvfb.log"));
        ::close(fds[1]);
        std::string number;
        char c;
        while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        display = ":" + number;
        return started && !number.empty();
    }

    // The viewable top-level window whose size matches `size` ("349x323", "791x[0-9]+").
    std::string window(const std::string& size) {
        std::string tree;
        test::runProgram({"timeout", "20", "xwininfo", "-root", "-tree", "-display", display},
                         &tree);
        std::regex pattern("^\\s*(0x[0-9a-f]+) .* (" + size + ")\\+");
        std::istringstream lines(tree);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, pattern)) continue;
            std::string info;
            test::runProgram({"timeout", "20", "xwininfo", "-id", match[1], "-display", display},
                             &info);
            if (info.find("IsViewable") != std::string::npos) {
                lastSize = match[2];
                return match[1];
            }
        }
        return {};
    }

    bool xdotool(std::vector<std::string> args) {
        // "windowfocus --sync" waits for ever when the focus never comes: bounded here.
        args.insert(args.begin(), {"timeout", "20", "env", "DISPLAY=" + display, "xdotool"});
        return test::runProgram(args) == 0;
    }

    // Logs in as demo and waits for the main window's one-time initialisation (it asks for
    // the banner pages); gives the main window.
    std::string logIn() {
        std::string login;
        if (!waitFor([&] { return !(login = window("349x323")).empty(); })) return {};
        xdotool({"windowfocus", "--sync", login});
        xdotool({"mousemove", "--window", login, "140", "124", "click", "1", "key", "ctrl+a",
                 "type", "demo"});
        xdotool({"mousemove", "--window", login, "140", "155", "click", "1", "key", "ctrl+a",
                 "type", "demo123"});
        xdotool({"key", "Return"});
        std::string main;
        if (!waitFor([&] { return !(main = window("791x[0-9]+")).empty(); })) return {};
        mainHeight = std::stoi(lastSize.substr(lastSize.find('x') + 1));
        bool initialised = waitFor([] {
            auto requests = devbackend::BackendControl("127.0.0.1", 8099).requests();
            if (!requests) return false;
            for (const auto& request : *requests)
                if (request.path.find("maintop") != std::string::npos) return true;
            return false;
        });
        return initialised ? main : std::string();
    }

    // A click on a button of the main window's client area (below its menu bar).
    void click(const std::string& main, int x, int y) {
        const int menuBar = mainHeight - 603;
        xdotool({"mousemove", "--window", main, std::to_string(x), std::to_string(menuBar + y),
                 "click", "1"});
    }

    bool blocked() { return ipRoute().find("default") == std::string::npos; }
    bool clientDnsApplied() {
        return slurp("/etc/resolv.conf").find("nameserver 8.8.8.8") != std::string::npos;
    }

    enum class Stage { BlockedIdle, Connecting, Connected };

    // Drives a logged-in client to the stage; false when it did not get there.
    bool reach(Stage stage, const std::string& main) {
        if (stage == Stage::Connecting) {
            devbackend::ScriptedReply hang;
            hang.exchange = "ipcheck";
            hang.kind = devbackend::ScriptedReply::Kind::hang;
            if (!devbackend::BackendControl("127.0.0.1", 8099).script(hang)) return false;
        }
        click(main, 152, 130);  // rb_pptp: mode one
        click(main, 565, 115);  // btn_conn
        if (stage == Stage::Connecting) return waitFor([&] { return blocked(); });
        if (!waitFor([&] { return blocked() && clientDnsApplied(); })) return false;
        if (stage == Stage::Connected) return true;
        click(main, 718, 115);  // btn_disconn
        return waitFor([&] { return blocked() && slurp("/etc/resolv.conf") == resolvBefore; });
    }

    // The backend's requests, for failure messages.
    static std::string requestLog() {
        std::string log;
        if (auto requests = devbackend::BackendControl("127.0.0.1", 8099).requests())
            for (const auto& request : *requests) log += request.path + " " + request.body + "\n";
        return log;
    }

    // A link left up by a killed client is ended here, as its pppd would be by hand.
    void TearDown() override {
        std::istringstream report(slurp(dir.file("standin.report")));
        std::string line;
        if (std::getline(report, line) && line.starts_with("pid=")) {
            pid_t pid = std::stoi(line.substr(4));
            if (slurp("/proc/" + std::to_string(pid) + "/comm").starts_with("norvak-standin"))
                ::kill(pid, SIGKILL);
        }
    }

    void expectNetworkAsBefore() {
        EXPECT_EQ(ipRoute(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
    }

    void expectNetworkAsBeforeButTheLink() {
        EXPECT_EQ(routesOutsideLinks(), routesBefore);
        EXPECT_EQ(slurp("/etc/resolv.conf"), resolvBefore);
    }

    test::NetnsSandbox sandbox;
    test::TempDir dir;
    Child backend;
    Child xvfb;
    std::string display;
    std::string lastSize;
    int mainHeight = 0;
    fs::path machine;
    std::string routesBefore;
    std::string resolvBefore;
};

const char* stageName(int stage) {
    static const char* names[] = {"blocked and idle", "during connect", "connected"};
    return names[stage];
}

TEST_F(NorvakProcessTest, KillNineThenRestartPutsTheNetworkBackByteForByte) {
    ASSERT_TRUE(startDisplay());
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stageName(stage));
        ASSERT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        Child client;
        ASSERT_TRUE(startClient(client));
        std::string main = logIn();
        ASSERT_FALSE(main.empty()) << client.output();
        ASSERT_TRUE(reach(static_cast<Stage>(stage), main))
            << ipRoute() << requestLog() << client.output();
        client.kill(SIGKILL);
        ASSERT_NE(ipRoute(), routesBefore);  // the block stayed behind

        Child restarted;
        ASSERT_TRUE(startClient(restarted));
        // Undone before the login window appears, with one line in the log.
        ASSERT_TRUE(waitFor([&] { return !window("349x323").empty(); })) << restarted.output();
        expectNetworkAsBeforeButTheLink();
        std::string log = restarted.output();
        EXPECT_NE(log.find("network journal: undid"), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
        restarted.kill(SIGTERM);
        EXPECT_EQ(restarted.exitCode(60s), 0);
    }
}

TEST_F(NorvakProcessTest, TerminationSignalPutsTheNetworkBackWithoutARestart) {
    ASSERT_TRUE(startDisplay());
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stageName(stage));
        ASSERT_TRUE(devbackend::BackendControl("127.0.0.1", 8099).reset());
        Child client;
        ASSERT_TRUE(startClient(client));
        std::string main = logIn();
        ASSERT_FALSE(main.empty()) << client.output();
        ASSERT_TRUE(reach(static_cast<Stage>(stage), main))
            << ipRoute() << requestLog() << client.output();
        client.kill(SIGTERM);
        EXPECT_EQ(client.exitCode(120s), 0) << client.output();
        expectNetworkAsBefore();
        EXPECT_FALSE(fs::exists(machine / "network.journal"));
    }
}

// A client of another desktop user starting while the first holds the network: it ends
// and leaves the first one's journal and DNS servers alone.
TEST_F(NorvakProcessTest, SecondClientLeavesTheRunningClientsNetworkAlone) {
    ASSERT_TRUE(startDisplay());
    Child first;
    ASSERT_TRUE(startClient(first, "first"));
    ASSERT_TRUE(waitFor([&] { return !window("349x323").empty(); })) << first.output();
    // What the first client changed while connected, as it left it.
    const std::string journal = "norvak network journal 1\ndns nvk0 10.77.0.53,10.77.0.54\nend\n";
    std::ofstream(machine / "network.journal") << journal;
    std::ofstream(machine / "resolv.conf.saved") << resolvBefore;
    const std::string clientResolvConf = "nameserver 8.8.8.8\n";
    ASSERT_TRUE(sandbox.bindResolvConf(clientResolvConf, dir.path()));

    Child second;
    ASSERT_TRUE(startClient(second, "second"));
    EXPECT_EQ(second.exitCode(60s), 0) << second.output();
    EXPECT_EQ(slurp(machine / "network.journal"), journal);
    EXPECT_EQ(slurp("/etc/resolv.conf"), clientResolvConf);
    EXPECT_TRUE(first.running());
}

}  // namespace
}  // namespace norvak
