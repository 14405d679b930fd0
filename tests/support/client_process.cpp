#include "support/client_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>

#include "devbackend/server/control_client.h"
#include "platform/linux/file_registry.h"
#include "support/netns_sandbox.h"

extern char** environ;

namespace norvak::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which the
// /proc checks in runningStandinPppd rely on once a process is gone.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Checks done before the clock, so it returns true at once when the condition already holds, and
// false only after a check has failed past the deadline; between checks it sleeps 50 ms.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds deadline) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The running test binary sits one folder below the build root, so two parent_path steps from
// /proc/self/exe give that root, e.g. /b/tests/client_test gives /b.
fs::path buildDirectory() {
    return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

// Returns the text after CMAKE_HOME_DIRECTORY:INTERNAL= in the build's CMake cache, or an empty
// path when the cache or the entry is missing.
fs::path sourceDirectory() {
    std::ifstream cache(buildDirectory() / "CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

ProgramCopy copyBuildProgram(const std::string& name, const fs::path& folder) {
    fs::create_directories(folder);
    // Sets 0755 whatever mode the folder was created or found with, so other users can enter and
    // read it.
    fs::permissions(folder, fs::perms(0755));
    ProgramCopy copy{folder / name, {}};
    // overwrite_existing lets a test copy into the same folder again.
    fs::copy_file(buildDirectory() / name, copy.program, fs::copy_options::overwrite_existing);
    // The program finds its modules through its library path, which names the build's
    // folder: the copies come first.
    const fs::path modules = folder / "modules";
    fs::copy(buildDirectory() / "modules", modules,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // This is the only variable given; Child::start puts it in place of any inherited
    // LD_LIBRARY_PATH.
    copy.environment = {"LD_LIBRARY_PATH=" + modules.string()};
    return copy;
}

bool Child::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  const fs::path& output) {
    output_ = output;
    // getenv takes the first of two entries: ctest's QT_QPA_PLATFORM=offscreen would hide
    // the windows from the display.
    auto overridden = [&](std::string_view entry) {
        // The name keeps its '=' so that FOO= does not match FOOBAR=; e.g. inherited
        // QT_QPA_PLATFORM=offscreen is dropped when env has QT_QPA_PLATFORM=xcb. An inherited
        // entry with no '=' yields an empty name, which every given entry starts with.
        auto name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(),
                           [&](const std::string& e) { return e.starts_with(name); });
    };
    std::vector<std::string> environment;
    // Inherited entries not named in env come first and env's own follow, so each given name
    // appears once unless env repeats it.
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    // envp and args point into the buffers of environment and argCopy, which must stay alive until
    // posix_spawnp returns; both lists end with the null pointer exec requires.
    std::vector<char*> envp, args;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argCopy = argv;
    for (auto& a : argCopy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout opens the file for appending, so a restart keeps earlier output; the dup2
    // then sends stderr to the same file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawnp looks args[0] up on PATH; a nonzero result is an error number and no child
    // exists, so pid_ is reset to -1.
    int spawned = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
    return spawned == 0;
}

bool Child::running() {
    if (pid_ <= 0) return false;
    // With WNOHANG waitpid returns at once and gives the pid only when the child has ended,
    // storing its status and reaping it; pid_ then becomes -1 and later calls return false without
    // waiting again.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = -1;
    return pid_ > 0;
}

void Child::kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    // Only SIGKILL is waited for, since it cannot be caught; after any other signal the process
    // may still run, and running() or exitCode() reaps it later.
    if (signal == SIGKILL) {
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
}

std::optional<int> Child::exitCode(std::chrono::seconds deadline) {
    if (!waitFor([&] { return !running(); }, deadline)) return std::nullopt;
    // A normal exit gives its code and a signal gives the negated signal number, e.g. SIGTERM (15)
    // gives -15; after kill(SIGKILL) reaped the child this is -9.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -WTERMSIG(status_);
}

bool ClientDisplay::start(const fs::path& log) {
    // The pipe's ends are not close-on-exec, so Xvfb inherits the write end under the same number
    // that is passed to -displayfd.
    int fds[2];
    if (::pipe(fds) != 0) return false;
    // Xvfb writes its display number to the descriptor it is given. -noreset: a server
    // that resets when its last client leaves refuses the next client for a moment.
    std::string fd = std::to_string(fds[1]);
    bool started = xvfb_.start(
        {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        {}, log);
    ::close(fds[1]);
    // With the parent's write end closed, Xvfb holds the only writer, so the read stops at the
    // newline or at end of file if Xvfb exits first; e.g. "99\n" gives display ":99".
    std::string number;
    char c;
    while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    display_ = ":" + number;
    // An empty number means Xvfb wrote nothing before closing; display_ is then just ":".
    return started && !number.empty();
}

std::string ClientDisplay::window(const std::string& size) {
    std::string tree;
    // The root tree lists every window; each xwininfo run is bounded by timeout so an unresponsive
    // server cannot hang the test.
    runProgram({"timeout", "20", "xwininfo", "-root", "-tree", "-display", display_}, &tree);
    // size is put into the pattern unescaped, so callers may pass a regex such as 791x[0-9]+;
    // group 1 is the window id and group 2 the matched size, which must be followed by '+'.
    std::regex pattern("^\\s*(0x[0-9a-f]+) .* (" + size + ")\\+");
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, pattern)) continue;
        std::string info;
        runProgram({"timeout", "20", "xwininfo", "-id", match[1], "-display", display_}, &info);
        // A listed window need not be shown; only one whose own xwininfo output reports IsViewable
        // is taken, and its size is kept in lastSize_ for logIn.
        if (info.find("IsViewable") != std::string::npos) {
            lastSize_ = match[2];
            return match[1];
        }
    }
    return {};
}

bool ClientDisplay::xdotool(std::vector<std::string> args) {
    // "windowfocus --sync" waits for ever when the focus never comes: bounded here.
    args.insert(args.begin(), {"timeout", "20", "env", "DISPLAY=" + display_, "xdotool"});
    return runProgram(args) == 0;
}

std::string ClientDisplay::logIn(const std::string& user, const std::string& password,
                                 int backendControlPort) {
    std::string login;
    // The login window is recognised by its fixed 349x323 size and polled for up to the default 60
    // seconds.
    if (!waitFor([&] { return !(login = window("349x323")).empty(); })) return {};
    // Focus is awaited before typing so the keys reach the login window; ctrl+a selects any text
    // already in a field so the typed text replaces it.
    xdotool({"windowfocus", "--sync", login});
    xdotool({"mousemove", "--window", login, "140", "124", "click", "1", "key", "ctrl+a", "type",
             user});
    xdotool({"mousemove", "--window", login, "140", "155", "click", "1", "key", "ctrl+a", "type",
             password});
    xdotool({"key", "Return"});
    std::string main;
    if (!waitFor([&] { return !(main = window("791x[0-9]+")).empty(); })) return {};
    // lastSize_ is from the window() call that just succeeded, e.g. "791x650" gives a main height
    // of 650.
    mainHeight_ = std::stoi(lastSize_.substr(lastSize_.find('x') + 1));
    // A fresh BackendControl is made on each poll; nullopt from requests() just means poll again,
    // and initialisation counts as done once any logged request path contains maintop.
    bool initialised = waitFor([&] {
        auto requests = devbackend::BackendControl("127.0.0.1", backendControlPort).requests();
        if (!requests) return false;
        for (const auto& request : *requests)
            if (request.path.find("maintop") != std::string::npos) return true;
        return false;
    });
    return initialised ? main : std::string();
}

void ClientDisplay::click(const std::string& mainWindow, int x, int y) {
    // The offset follows the real window height: with mainHeight_ 628 it is 25, so layout y 130
    // becomes 155 in the window. logIn must have succeeded first, since mainHeight_ starts at 0.
    const int menuBar = mainHeight_ - 603;
    xdotool({"mousemove", "--window", mainWindow, std::to_string(x), std::to_string(menuBar + y),
             "click", "1"});
}

bool seedBlockAndDnsOptions(const fs::path& userRegistry, const fs::path& machineRegistry,
                            const std::string& dnsServers) {
    platform::FileRegistry registry(userRegistry, machineRegistry);
    const std::string key = "Software\\norvakredovi";
    const auto user = platform::RegistryRoot::CurrentUser;
    // openKey with true may create the key; only its failure is reported, as the writes' results
    // are not checked.
    if (!registry.openKey(user, key, true)) return false;
    registry.writeText(user, key, "selectdnsindex", "2");
    registry.writeText(user, key, "selectdnsvalue", dnsServers);
    registry.writeFlag(user, key, "stoplocalcheck", 1);
    return true;
}

std::vector<std::string> standinDialStackEnvironment(const fs::path& pppd, const fs::path& dir,
                                                     const fs::path& phonebook) {
    // Only the folder names matter; they are created empty.
    for (const char* module : {"ppp_generic", "ppp_async", "ppp_mppe"})
        fs::create_directories(dir / "modules" / module);
    // An empty file is enough for the device; the temporary stream closes at the end of the
    // statement.
    std::ofstream(dir / "ppp-device");
    // The script gives the link's local and peer addresses and the report path that
    // runningStandinPppd reads back.
    std::ofstream(dir / "standin.script")
        << "addresses 10.91.0.10 10.91.0.1\nreport " << standinReport(dir).string() << "\n";
    return {"NORVAK_PPPD=" + pppd.string(),
            "NORVAK_STANDIN_SCRIPT=" + (dir / "standin.script").string(),
            "NORVAK_PPP_MODULES=" + (dir / "modules").string(),
            "NORVAK_PPP_DEVICE=" + (dir / "ppp-device").string(),
            "NORVAK_DIALUP_DIR=" + phonebook.string(),
            "NORVAK_DIALUP_RUN_DIR=/run/norvak-test/dialup"};
}

fs::path standinReport(const fs::path& dir) {
    return dir / "standin.report";
}

std::optional<pid_t> runningStandinPppd(const fs::path& dir) {
    std::istringstream report(slurp(standinReport(dir)));
    std::string line;
    if (!std::getline(report, line) || !line.starts_with("pid=")) return std::nullopt;
    // Only the report's first line counts and it must be pid= and a number, e.g. pid=4321 gives
    // 4321; a missing report reads as empty and gives nullopt, as does a vanished process, whose
    // comm reads as empty.
    const pid_t pid = std::stoi(line.substr(4));
    // A reaped process's number may be another's by now: only the stand-in counts.
    if (!slurp("/proc/" + std::to_string(pid) + "/comm").starts_with("norvak-standin"))
        return std::nullopt;
    // A zombie has ended; its parent just has not reaped it yet.
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The command name in stat is in parentheses and may itself contain ") ", so the last ") " is
    // searched for; the state letter follows it.
    const std::size_t state = stat.rfind(") ");
    if (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0) return std::nullopt;
    return pid;
}

}  // namespace norvak::test
