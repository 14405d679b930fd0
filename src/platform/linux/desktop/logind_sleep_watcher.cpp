/*
 * Forwards the login manager's PrepareForSleep signal to the Changed callback given to start. The
 * connection comes from bus(): the system bus by default, or a named private connection to
 * busAddress_ that the destructor closes only after stop() has detached the slot. Calling start
 * again replaces the earlier subscription, and stop clears the callback so a late signal is
 * dropped.
 */
#include "platform/linux/desktop/logind_sleep_watcher.h"

#include <atomic>

namespace norvak::platform {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");
}  // namespace

LogindSleepWatcher::LogindSleepWatcher(QString busAddress) : busAddress_(std::move(busAddress)) {
    // Shared by every instance so each private connection gets its own name, as norvak-sleep-0 and
    // then norvak-sleep-1.
    static std::atomic<int> made{0};
    if (!busAddress_.isEmpty())
        connectionName_ = QStringLiteral("norvak-sleep-%1").arg(made.fetch_add(1));
}

LogindSleepWatcher::~LogindSleepWatcher() {
    stop();
    if (!connectionName_.isEmpty()) QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusConnection LogindSleepWatcher::bus() {
    if (busAddress_.isEmpty()) return QDBusConnection::systemBus();
    return QDBusConnection::connectToBus(busAddress_, connectionName_);
}

void LogindSleepWatcher::start(Changed changed) {
    stop();
    changed_ = std::move(changed);
    QDBusConnection connection = bus();
    // Only the login manager's own signal counts, not one another program sends.
    listening_ =
        connection.isConnected() && connection.connect(kService, kPath, kInterface, kSignal, this,
                                                       SLOT(onPrepareForSleep(bool)));
}

void LogindSleepWatcher::stop() {
    if (listening_)
        bus().disconnect(kService, kPath, kInterface, kSignal, this, SLOT(onPrepareForSleep(bool)));
    listening_ = false;
    changed_ = nullptr;
}

void LogindSleepWatcher::onPrepareForSleep(bool sleeping) {
    if (changed_) changed_(sleeping);
}

}  // namespace norvak::platform
