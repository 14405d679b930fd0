#include "ui/qt_dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace norvak::ui {

namespace {

int showBox(QMessageBox::Icon icon, const std::string& caption, const std::string& text,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons,
                    QApplication::activeWindow());
    // Above the always-on-top login window.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return box.exec();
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
    if (!tray_ || !tray_->isVisible() || !QSystemTrayIcon::supportsMessages()) return;
    tray_->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                       QSystemTrayIcon::Information, static_cast<int>(shownFor.count()));
}

}  // namespace norvak::ui
