#include "ui/instance_channel.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

namespace norvak::ui {

namespace {

constexpr std::size_t kMaxRequestBytes = 64;
constexpr int kIdleSocketMs = 5000;  // a peer that connects and says nothing is dropped

const char* requestWord(InstanceRequest request) {
    return request == InstanceRequest::ChangeLine ? "change-line\n" : "show\n";
}

std::optional<InstanceRequest> parseRequest(const QByteArray& line) {
    if (line == "show") return InstanceRequest::Show;
    if (line == "change-line") return InstanceRequest::ChangeLine;
    return std::nullopt;
}

void bringForward(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

// One connection of a later start: its request line is read as it arrives, answered and
// closed. A peer that says nothing for kIdleSocketMs, or too much, is dropped unanswered.
class PeerConnection : public QObject {
  public:
    PeerConnection(int fd, QObject* parent, std::function<void(InstanceRequest)> requested)
        : QObject(parent), fd_(fd), requested_(std::move(requested)) {
        auto* readable = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(readable, &QSocketNotifier::activated, this, &PeerConnection::read);
        QTimer::singleShot(kIdleSocketMs, this, &PeerConnection::end);
        read();
    }
    ~PeerConnection() override { platform::closeConnection(fd_); }

  private:
    void read() {
        if (ended_) return;
        const platform::LocalRead got = platform::readAvailable(fd_, buffer_, kMaxRequestBytes + 1);
        const auto lineEnd = buffer_.find('\n');
        if (lineEnd == std::string::npos) {
            if (got == platform::LocalRead::Closed || buffer_.size() > kMaxRequestBytes) end();
            return;
        }
        const std::optional<InstanceRequest> request =
            parseRequest(QByteArray::fromStdString(buffer_.substr(0, lineEnd)).trimmed());
        if (request) platform::writeAll(fd_, "ok\n");
        end();
        if (request) requested_(*request);
    }
    void end() {
        if (ended_) return;
        ended_ = true;
        deleteLater();
    }

    int fd_;
    std::function<void(InstanceRequest)> requested_;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {}

bool InstanceChannel::listen() {
    if (!listener_.listen(socketPath_.toStdString())) return false;
    incoming_ = new QSocketNotifier(listener_.descriptor(), QSocketNotifier::Read, this);
    connect(incoming_, &QSocketNotifier::activated, this, &InstanceChannel::accept);
    return true;
}

void InstanceChannel::accept() {
    for (int fd = listener_.accept(); fd >= 0; fd = listener_.accept()) {
        new PeerConnection(fd, this, [this](InstanceRequest request) {
            // Queued: the line change waits in local event loops, which must not run
            // inside the socket's own notification.
            QMetaObject::invokeMethod(
                this, [this, request] { dispatch(request); }, Qt::QueuedConnection);
        });
    }
}

void InstanceChannel::dispatch(InstanceRequest request) {
    if (request == InstanceRequest::ChangeLine) {
        emit changeLineRequested();
        return;
    }
    // While the login window (or any box) is open it is the window to show.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        bringForward(modal);
        return;
    }
    emit showRequested();
}

bool InstanceChannel::send(const QString& socketPath, InstanceRequest request, int timeoutMs) {
    const auto answer = platform::askLocal(socketPath.toStdString(), requestWord(request),
                                           std::chrono::milliseconds(timeoutMs));
    return answer && *answer == "ok";
}

}  // namespace norvak::ui
