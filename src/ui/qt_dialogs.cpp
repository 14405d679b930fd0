#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMessageBox>

namespace norvak::ui {

namespace {

int showBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // texts may quote the backend
    // Above the always-on-top login window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec();
}

// A notification through the desktop's notification service (freedesktop.org), sent
// without waiting for an answer; false when the session has no such service.
bool notifyDesktop(const std::string& title, const std::string& text,
                   std::chrono::milliseconds shownFor) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    call << QApplication::applicationName() << 0u << QString() << QString::fromStdString(title)
         << QString::fromStdString(text) << QStringList() << QVariantMap()
         << static_cast<int>(shownFor.count());
    return bus.send(call);
}

}  // namespace

void QtDialogs::message(const std::string& caption, const std::string& text) {
    showBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok);
}

void QtDialogs::warning(const std::string& caption, const std::string& text) {
    showBox(QMessageBox::Warning, caption, text, QMessageBox::Ok);
}

bool QtDialogs::question(const std::string& caption, const std::string& text) {
    return showBox(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtDialogs::balloon(const std::string& title, const std::string& text,
                        std::chrono::milliseconds shownFor) {
    if (tray_ && tray_->isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                           QSystemTrayIcon::Information, static_cast<int>(shownFor.count()));
        return;
    }
    if (notifyDesktop(title, text, shownFor)) return;
    unshown_.push_back({title, text});
}

}  // namespace norvak::ui
