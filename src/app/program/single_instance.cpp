/*
 * Keeps to one client per desktop user through a lock in the user's runtime directory and a socket
 * beside it. The lock holder listens on instance.sock. Later plain starts and --change-line runs
 * deliver a request there and then exit.
 */
#include "app/program/single_instance.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace norvak::app {

namespace {

// The total time deliver keeps trying, in milliseconds; each send gets only the time that remains.
constexpr int kAnswerWaitMs = 5000;

QString socketPathIn(const std::filesystem::path& directory) {
    return QString::fromStdString((directory / "instance.sock").string());
}

// The client holding the lock may be between taking it and listening: try again until
// it answers, the lock is free (nobody runs) or the deadline passes.
bool deliver(const std::filesystem::path& directory, ui::InstanceRequest request) {
    QDeadlineTimer deadline(kAnswerWaitMs);
    while (!deadline.hasExpired()) {
        if (ui::InstanceChannel::send(socketPathIn(directory), request,
                                      static_cast<int>(deadline.remainingTime())))
            return true;
        // If the send failed and the lock can now be taken, no client runs and delivery stops. The
        // probing lock is dropped at the end of the statement.
        if (platform::InstanceLock::tryAcquire(directory).first ==
            platform::InstanceLock::Outcome::Acquired)
            return false;
        // With 50 ms pauses, roughly a hundred rounds fit in the five seconds when sends fail
        // quickly.
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

bool changeLineRequested(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--change-line") == 0) return true;
    return false;
}

int sendChangeLine() {
    const auto directory = platform::userRuntimeDirectory();
    // A missing runtime directory also ends with exit code 1.
    if (directory && deliver(*directory, ui::InstanceRequest::ChangeLine)) return 0;
    std::fprintf(stderr, "norvak: no running client answered; start norvak and log in first\n");
    return 1;
}

SingleInstance claimSingleInstance() {
    SingleInstance instance;
    const auto directory = platform::userRuntimeDirectory();
    if (!directory) {
        std::fprintf(stderr,
                     "norvak: no private runtime directory; running without the one-client "
                     "check and without --change-line\n");
        return instance;
    }
    auto [outcome, lock] = platform::InstanceLock::tryAcquire(*directory);
    // Another holder gets a Show request; this process then ends with 0 when it answered and 1
    // otherwise.
    if (outcome == platform::InstanceLock::Outcome::HeldElsewhere) {
        if (deliver(*directory, ui::InstanceRequest::Show)) {
            instance.exitCode = 0;
        } else {
            std::fprintf(stderr, "norvak: another norvak is running but does not answer\n");
            instance.exitCode = 1;
        }
        return instance;
    }
    // When the lock cannot be opened, the client runs anyway, with neither lock nor channel.
    if (outcome == platform::InstanceLock::Outcome::Failed) {
        std::fprintf(stderr, "norvak: cannot open the instance lock in %s\n", directory->c_str());
        return instance;
    }
    instance.lock = std::move(lock);
    instance.channel = std::make_unique<ui::InstanceChannel>(socketPathIn(*directory));
    // A failed listen keeps the lock, so later starts find it held, cannot deliver, and report
    // that the client does not answer.
    if (!instance.channel->listen())
        std::fprintf(stderr,
                     "norvak: cannot listen on %s; --change-line will not reach this client\n",
                     instance.channel->socketPath().toLocal8Bit().constData());
    return instance;
}

}  // namespace norvak::app
