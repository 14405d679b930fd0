/*
 * Sets up a private network world for one test. Once per process, it creates a private mount
 * namespace with an in-memory /run. Then it gives the calling thread a fresh network namespace
 * with loopback up. runProgram runs programs without a shell, and NetnsSandbox::ip wraps it for
 * the ip tool, leaving a readable reason in lastError_ on failure. The sandbox records the named
 * namespaces and the resolv.conf bind it made, so that the destructor can undo both.
 */
#include "support/netns_sandbox.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <regex>

extern char** environ;

namespace norvak::test {
namespace {

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// The process-wide part: a private mount namespace with a private /run.
std::optional<std::string> enterMountNamespace() {
    static std::once_flag once;
    static std::optional<std::string> failure;
    // call_once runs the setup a single time per process. Every later call, from any sandbox, gets
    // the same stored result, so a failure is repeated rather than retried.
    std::call_once(once, [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            failure = std::string("cannot make a mount namespace: ") + std::strerror(errno);
            return;
        }
        // Making all mounts recursively private keeps the /run mount and later bind mounts from
        // propagating to the host's mount namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure = std::string("cannot make mounts private: ") + std::strerror(errno);
            return;
        }
        if (::mount("norvak-test-run", "/run", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
            failure = std::string("cannot mount a private /run: ") + std::strerror(errno);
    });
    return failure;
}

}  // namespace

std::string ipRoute() {
    std::string out;
    runProgram({"ip", "route", "show", "table", "main"}, &out);
    return out;
}

bool hasLine(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex("(^|\n)" + pattern));
}

int runProgram(const std::vector<std::string>& argv, std::string* output, std::string* errors) {
    int out[2], err[2];
    // O_CLOEXEC keeps these pipe ends out of the child except through the dup2 actions, which give
    // the child copies of them as descriptors 1 and 2.
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are already closed, so each read ends when the child's copy closes.
    // Stdout is drained fully before stderr is read.
    std::string stdoutText = spawned == 0 ? readAll(out[0]) : "";
    std::string stderrText = spawned == 0 ? readAll(err[0]) : "";
    ::close(out[0]);
    ::close(err[0]);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output) *output = stdoutText;
    if (errors) *errors = stderrText;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> NetnsSandbox::enter() {
    if (::geteuid() != 0) return "needs root to make network namespaces";
    if (auto failure = enterMountNamespace()) return failure;
    // unshare(CLONE_NEWNET) moves only the calling thread, so later network work belongs on this
    // thread.
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("cannot make a network namespace: ") + std::strerror(errno);
    // A new network namespace starts with lo down; bringing it up also shows that ip can be run at
    // all.
    if (!ip({"link", "set", "lo", "up"})) return "cannot use ip: " + lastError_;
    return std::nullopt;
}

NetnsSandbox::~NetnsSandbox() {
    if (resolvConfBound_) ::umount2("/etc/resolv.conf", MNT_DETACH);
    for (const auto& name : namespaces_) ip({"netns", "del", name});
}

bool NetnsSandbox::ip(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ip"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string errors;
    int status = runProgram(argv, nullptr, &errors);
    if (status == 0) return true;
    lastError_ = "ip";
    for (const auto& arg : args) lastError_ += " " + arg;
    lastError_ += ": " + (status < 0 ? std::string("did not run") : errors);
    return false;
}

bool NetnsSandbox::addNamespace(const std::string& name) {
    if (!ip({"netns", "add", name})) return false;
    // The name is recorded before the loopback step, so the destructor still deletes the namespace
    // if that step fails.
    namespaces_.push_back(name);
    return ip({"-n", name, "link", "set", "lo", "up"});
}

bool NetnsSandbox::bindResolvConf(const std::string& content,
                                  const std::filesystem::path& directory) {
    std::filesystem::path file = directory / "resolv.conf.bound";
    std::ofstream(file) << content;
    // An earlier bind is undone first so that repeated calls do not stack mounts. The flag is
    // cleared so that a failed mount below leaves nothing for the destructor.
    if (resolvConfBound_) ::umount2("/etc/resolv.conf", MNT_DETACH);
    resolvConfBound_ = false;
    // Where resolv.conf is a link into /run, its target is missing on the private /run:
    // make it there (only this mount namespace sees it) so the bind mount has a target.
    std::error_code ec;
    auto target = std::filesystem::weakly_canonical("/etc/resolv.conf", ec);
    if (!ec && target.string().rfind("/run/", 0) == 0 && !std::filesystem::exists(target, ec)) {
        std::filesystem::create_directories(target.parent_path(), ec);
        std::ofstream{target};
    }
    if (::mount(file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        lastError_ = std::string("cannot bind-mount resolv.conf: ") + std::strerror(errno);
        return false;
    }
    resolvConfBound_ = true;
    return true;
}

}  // namespace norvak::test
