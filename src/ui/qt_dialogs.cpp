/*
 * Implements the platform dialogs with Qt. Message boxes are plain-text, selectable and kept on
 * top. Balloons go through a chain of fallbacks: the tray icon's message, then a desktop
 * notification over the session bus, then the unshown list. The tray state and tooltip are stored,
 * and applyTrayState() paints them once both a state and an icon exist. That way setTrayIcon() and
 * trayState() may be called in either order.
 */
#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "ui/tray_mark.h"

namespace norvak::ui {

namespace {

// Room a title bar takes beside its caption: the window icon and the close control.
constexpr int kTitleBarControls = 100;

int showBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons) {
    // Parented to whichever window is active, so the box centres over it and stays modal to it.
    // With no active window it has no parent.
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // texts may quote the backend
    // An address or a message can be copied out of it.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Above the always-on-top login window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Wide enough for its caption, which a title bar would otherwise cut short.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int titleWidth = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle());
    // The spacer takes a new row under everything, spanning all columns, and sets the box's
    // minimum width. For example, a caption 300 px wide keeps the box at least 400 px wide.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(titleWidth + kTitleBarControls, 0, QSizePolicy::Minimum,
                                      QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // exec() returns the standard button that closed the box, which question() compares with Yes.
    return box.exec();
}

// A notification through the desktop's notification service (freedesktop.org), sent
// without waiting for an answer; false when the session has no such service.
bool notifyDesktop(const std::string& title, const std::string& text,
                   std::chrono::milliseconds shownFor) {
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Ends early when there is no session bus or nobody owns the notification service, so
    // balloon() can fall through to its last step.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    // The arguments follow the Notify signature in order: application name, 0 so a new
    // notification is made rather than one replaced, no icon, summary, body, no actions, no hints,
    // and the expiry in milliseconds.
    call << QApplication::applicationName() << 0u << QString() << QString::fromStdString(title)
         << QString::fromStdString(text) << QStringList() << QVariantMap()
         << static_cast<int>(shownFor.count());
    // send() only queues the call, so true means it was sent, not that it was shown.
    return bus.send(call);
}

// The tray mark in the state's colour.
QIcon trayIconFor(platform::TrayState state) {
    // The blue stays for any state value not handled by the cases below.
    QColor colour(30, 90, 160);
    switch (state) {
        case platform::TrayState::idle:
            colour = QColor(128, 128, 128);
            break;
        case platform::TrayState::connecting:
            colour = QColor(230, 160, 20);
            break;
        case platform::TrayState::connected:
            colour = QColor(30, 150, 60);
            break;
        case platform::TrayState::error:
            colour = QColor(200, 30, 30);
            break;
    }
    return trayMark(colour);
}

}  // namespace

void QtDialogs::setTrayIcon(QSystemTrayIcon* tray) {
    tray_ = tray;
    applyTrayState();
}

void QtDialogs::trayState(platform::TrayState state, const std::string& tooltip) {
    trayState_ = state;
    trayTooltip_ = tooltip;
    applyTrayState();
}

void QtDialogs::applyTrayState() {
    // Does nothing until both an icon and a state exist. Whichever of the two arrives last paints
    // the icon.
    if (!tray_ || !trayState_) return;
    tray_->setIcon(trayIconFor(*trayState_));
    tray_->setToolTip(QString::fromStdString(trayTooltip_));
}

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
    // A hidden icon or a platform without tray messages falls through to the desktop notification.
    if (tray_ && tray_->isVisible() && QSystemTrayIcon::supportsMessages()) {
        tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                           QSystemTrayIcon::Information, static_cast<int>(shownFor.count()));
        return;
    }
    if (notifyDesktop(title, text, shownFor)) return;
    // Kept only when neither the tray nor the notification service could show it.
    unshown_.push_back({title, text});
}

}  // namespace norvak::ui
