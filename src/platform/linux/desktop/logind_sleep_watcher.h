#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include "platform/sleep_watcher.h"

namespace norvak::platform {

// Sleep and resume as the login manager announces them: the PrepareForSleep signal of
// org.freedesktop.login1 on the system bus (true before sleeping, false after waking).
// Without a system bus or a login manager nothing is ever told and nothing fails. Lives on
// the thread that created it, where the signal's handler runs.
class LogindSleepWatcher : public QObject, public SleepWatcher {
    Q_OBJECT
  public:
    // `busAddress` names another bus than the system's (tests use a private one).
    explicit LogindSleepWatcher(QString busAddress = {});
    ~LogindSleepWatcher() override;

    void start(Changed changed) override;
    void stop() override;
    // Whether the bus could be reached when start() ran.
    bool listening() const { return listening_; }

  private slots:
    void onPrepareForSleep(bool sleeping);

  private:
    QDBusConnection bus();

    QString busAddress_;
    QString connectionName_;
    Changed changed_;
    bool listening_ = false;
};

}  // namespace norvak::platform
