#pragma once

#include <QObject>
#include <QString>

#include "platform/linux/local_socket.h"

class QSocketNotifier;

namespace norvak::ui {

// What a later start of the program asks of the running client.
enum class InstanceRequest {
    Show,        // a plain second start: bring the client's window forward
    ChangeLine,  // `norvak --change-line`: the manual line change, as the hot key does
};

// The running client's local socket in the user's runtime directory. A request is one
// line ("show" or "change-line"); the client answers "ok" and then acts, so the sender
// never waits for a line change. Anything else is answered with nothing and dropped.
class InstanceChannel : public QObject {
    Q_OBJECT
  public:
    explicit InstanceChannel(QString socketPath, QObject* parent = nullptr);

    // Starts listening. A socket file left by a client that died is replaced, so the
    // caller must hold the instance lock.
    bool listen();
    const QString& socketPath() const { return socketPath_; }

    // Sends one request and waits up to timeoutMs for the acknowledgement.
    static bool send(const QString& socketPath, InstanceRequest request, int timeoutMs);

  signals:
    void showRequested();  // no modal window was there to bring forward
    void changeLineRequested();

  private:
    void accept();
    void dispatch(InstanceRequest request);

    QString socketPath_;
    platform::LocalListener listener_;
    QSocketNotifier* incoming_ = nullptr;
};

}  // namespace norvak::ui
