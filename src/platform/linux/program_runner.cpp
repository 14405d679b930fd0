/*
 * Runs a program with posix_spawnp, collects its standard output through a pipe and sends its
 * standard error to /dev/null. The child starts with every signal at its default action and none
 * blocked. If the pipe stays silent too long, the child is killed and the run counts as failed.
 */
#include "platform/linux/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

// Passed to posix_spawnp so the child gets the caller's environment.
extern char** environ;

namespace norvak::platform {

namespace {

// Applies to each poll separately: a program that writes at least every 5 s can run longer than 5
// s.
constexpr int kProgramTimeoutMs = 5000;

}  // namespace

// Without these attributes, a signal the caller ignores stays ignored in the child and a blocked
// one stays blocked. The flags are needed for the two sets to take effect. The caller must destroy
// the attributes.
void defaultSignalAttributes(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// argv must hold at least the program name; it is looked up on PATH. The result is -1 on a pipe or
// spawn failure, on a timeout, or on a death by signal. `output` is written only when the program
// exits normally.
int runProgram(const std::vector<std::string>& argv, std::string* output) {
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe ends out of the child; dup2 gives the child its own copy of the
    // write end as standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    defaultSignalAttributes(attributes);
    int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    std::string out;
    bool timedOut = false;
    char buffer[4096];
    while (true) {
        pollfd p{pipeFds[0], POLLIN, 0};
        int ready = ::poll(&p, 1, kProgramTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read of 0 means every writer, including any program the child started that kept
        // standard output, has closed the pipe.
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    // The child is killed before waitpid so the wait cannot block forever. Reaping it leaves no
    // zombie.
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status)) return -1;
    if (output) *output = out;
    return WEXITSTATUS(status);
}

}  // namespace norvak::platform
