/*
 * Installs handlers that write each signal's number as one byte into a non-blocking pipe; a socket
 * notifier drains the pipe on the event-loop thread and passes each number on.
 */
#include "app/program/termination_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <array>
#include <cerrno>

namespace norvak::app {
namespace {

constexpr std::array kSignals{SIGTERM, SIGINT, SIGHUP};
// A global so the signal handler can reach the pipe; -1 means there is no pipe and the handler
// writes nothing.
volatile sig_atomic_t writeEnd = -1;

void onTerminationSignal(int signal) {
    // errno is saved and restored because the write in the handler can change it under the
    // interrupted code.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (writeEnd >= 0) {
        // On a full non-blocking pipe the write fails instead of blocking, and that signal's byte
        // is not delivered.
        [[maybe_unused]] ssize_t written = ::write(writeEnd, &number, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)) {
    // If the pipe cannot be made, no handlers are installed and the default signal handling stays.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPending(); });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Default handling comes back first, and only then are writeEnd cleared and the pipe closed.
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    writeEnd = -1;
    notifier_.reset();
    for (int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void TerminationSignals::readPending() {
    unsigned char number = 0;
    // Reads until the non-blocking pipe is empty, so several signals that arrived before one
    // activation each reach onSignal_.
    while (::read(pipe_[0], &number, 1) == 1)
        if (onSignal_) onSignal_(number);
}

}  // namespace norvak::app
