// Sleep and resume from the login manager's signal, on a private bus of this test: only the
// login manager's own PrepareForSleep counts, and without a bus nothing fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/desktop/logind_sleep_watcher.h"
#include "support/connection_harness.h"
#include "support/netns_sandbox.h"

namespace norvak::platform {
namespace {

using namespace std::chrono_literals;

// A dbus-daemon of its own (the session configuration: anyone may own any name).
class PrivateBus {
  public:
    // Starts a forked dbus-daemon that prints its address, then its pid, one per line on standard
    // output; if the program fails, address_ stays empty and the test using it stops at its
    // assertion.
    PrivateBus() {
        std::string output;
        if (test::runProgram({"dbus-daemon", "--session", "--fork", "--print-address=1",
                              "--print-pid=1", "--nosyslog"},
                             &output) != 0)
            return;
        const auto lineEnd = output.find('\n');
        address_ = output.substr(0, lineEnd);
        // With no newline, lineEnd + 1 wraps to 0 and atoi reads the address text, giving 0, so
        // the destructor signals nothing.
        pid_ = std::atoi(output.substr(lineEnd + 1).c_str());
    }
    ~PrivateBus() {
        // The guard matters because kill with pid 0 would signal this test's whole process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const std::string& address() const { return address_; }

  private:
    std::string address_;
    int pid_ = 0;
};

bool waitFor(const std::function<bool()>& ready, std::chrono::milliseconds deadline = 10s) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Pumping the event loop is what delivers queued bus messages to the watcher's callback on
        // this thread; each round waits up to 20 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void sendPrepareForSleep(QDBusConnection& bus, bool sleeping) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("PrepareForSleep"));
    // The signal carries one boolean: true for going to sleep, false for resuming.
    signal << sleeping;
    ASSERT_TRUE(bus.send(signal));
}

TEST(LogindSleepWatcher, TellsSleepAndResumeFromTheLoginManagerOnly) {
    test::ensureCoreApplication();
    PrivateBus daemon;
    ASSERT_FALSE(daemon.address().empty()) << "dbus-daemon could not be started";
    const QString address = QString::fromStdString(daemon.address());

    LogindSleepWatcher watcher(address);
    std::vector<bool> told;
    watcher.start([&](bool sleeping) { told.push_back(sleeping); });
    ASSERT_TRUE(watcher.listening());

    // Another program's signal of that name is not the login manager's.
    QDBusConnection other = QDBusConnection::connectToBus(address, QStringLiteral("other"));
    ASSERT_TRUE(other.isConnected());
    // This connection owns no well-known name, so the watcher must ignore its signal; told stays
    // {true, false} only if it does.
    sendPrepareForSleep(other, true);

    QDBusConnection login1 = QDBusConnection::connectToBus(address, QStringLiteral("login1"));
    ASSERT_TRUE(login1.isConnected());
    // Owning org.freedesktop.login1 makes this connection's signals the login manager's own.
    ASSERT_TRUE(login1.interface()->registerService(QStringLiteral("org.freedesktop.login1")));
    sendPrepareForSleep(login1, true);
    sendPrepareForSleep(login1, false);
    EXPECT_TRUE(waitFor([&] { return told.size() >= 2; }));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    watcher.stop();
    sendPrepareForSleep(login1, true);
    // Gives a late delivery 200 ms to arrive, so the unchanged count shows stop() really detached
    // the callback.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(told.size(), 2u);
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    QDBusConnection::disconnectFromBus(QStringLiteral("login1"));
}

TEST(LogindSleepWatcher, WithoutABusNothingIsToldAndNothingFails) {
    test::ensureCoreApplication();
    // No daemon listens at this path, so the connection fails; start must still return, with
    // listening() false and the callback never run.
    LogindSleepWatcher watcher(QStringLiteral("unix:path=/nonexistent/norvak-no-bus"));
    bool told = false;
    watcher.start([&](bool) { told = true; });
    EXPECT_FALSE(watcher.listening());
    watcher.stop();
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace norvak::platform
