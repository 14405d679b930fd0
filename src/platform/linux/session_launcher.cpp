#include "platform/linux/session_launcher.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <future>

extern char** environ;

namespace norvak::platform {

namespace {

pid_t forkSession(const std::string& program, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log, int passwordFd, int passwordSlot) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    int nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (logFd < 0 || nullFd < 0) {
        if (logFd >= 0) ::close(logFd);
        if (nullFd >= 0) ::close(nullFd);
        return -1;
    }
    const pid_t parent = ::getpid();
    // Every signal is held from before the fork until the child has default handlers: a
    // signal meant for the child that came in between would run the parent's handler in
    // the child (and a handler that wakes the parent through a shared descriptor would
    // stop the parent). Held signals reach the child after the reset, the parent after it.
    sigset_t all, before;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        for (int signal = 1; signal < NSIG; ++signal)
            if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::setsid();
        // Ends with this process; if the process is gone already, so is the child.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
        // Move the password pipe out of the way of 0..2 first, then place everything.
        int password = ::fcntl(passwordFd, F_DUPFD, 10);
        if (password < 0 || ::dup2(nullFd, 0) < 0 || ::dup2(logFd, 1) < 0 || ::dup2(logFd, 2) < 0 ||
            ::dup2(password, passwordSlot) < 0)
            ::_exit(127);
        ::close_range(static_cast<unsigned>(passwordSlot) + 1, ~0u, 0);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    ::close(logFd);
    ::close(nullFd);
    return pid;
}

}  // namespace

SessionLauncher::SessionLauncher() : thread_([this] { run(); }) {}

SessionLauncher::~SessionLauncher() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SessionLauncher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return done_ || job_; });
        if (done_) return;
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        job();  // under the lock: one start at a time
        changed_.notify_all();
    }
}

pid_t SessionLauncher::start(const std::string& program, const std::vector<std::string>& arguments,
                             const std::filesystem::path& log, int passwordFd, int passwordSlot) {
    std::packaged_task<pid_t()> task(
        [&] { return forkSession(program, arguments, log, passwordFd, passwordSlot); });
    std::future<pid_t> started = task.get_future();
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return done_ || !job_; });
        if (done_) return -1;
        job_ = [&task] { task(); };
    }
    changed_.notify_all();
    return started.get();
}

}  // namespace norvak::platform
