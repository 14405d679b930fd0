#include "ui/instance_channel.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace norvak::ui {

namespace {

constexpr qint64 kMaxRequestBytes = 64;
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

}  // namespace

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

bool InstanceChannel::listen() {
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kIdleSocketMs, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0) read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
        return;
    }
    const std::optional<InstanceRequest> request =
        parseRequest(socket->readLine(kMaxRequestBytes + 1).trimmed());
    if (!request) {
        socket->abort();
        return;
    }
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    // Queued: the line change waits in local event loops, which must not run inside the
    // socket's own signal.
    QMetaObject::invokeMethod(
        this, [this, request] { dispatch(*request); }, Qt::QueuedConnection);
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
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(deadline.remainingTime())) return false;
    socket.write(requestWord(request));
    if (!socket.waitForBytesWritten(deadline.remainingTime())) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(deadline.remainingTime())) return false;
    }
    return socket.readLine(8).trimmed() == "ok";
}

}  // namespace norvak::ui
