#include "ui/main_window_options.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/main_window.h"

namespace norvak::ui {

namespace {

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

bool MainWindowOptions::aclcheck() const {
    return window_.aclcheck->isChecked();
}
void MainWindowOptions::setAclcheck(bool ticked) {
    window_.aclcheck->setChecked(ticked);
}
std::string MainWindowOptions::acltime() const {
    return text(window_.acltime);
}
void MainWindowOptions::setAcltime(const std::string& value) {
    window_.acltime->setText(QString::fromStdString(value));
}
bool MainWindowOptions::shortcutkeycheck() const {
    return window_.shortcutkeycheck->isChecked();
}
void MainWindowOptions::setShortcutkeycheck(bool ticked) {
    window_.shortcutkeycheck->setChecked(ticked);
}
std::string MainWindowOptions::shortcutname() const {
    return window_.shortcutname->currentText().toStdString();
}
void MainWindowOptions::setShortcutname(const std::string& value) {
    window_.shortcutname->setCurrentText(QString::fromStdString(value));
}
bool MainWindowOptions::acldelcheck() const {
    return window_.acldelcheck->isChecked();
}
void MainWindowOptions::setAcldelcheck(bool ticked) {
    window_.acldelcheck->setChecked(ticked);
}
bool MainWindowOptions::redialcheck() const {
    return window_.redialcheck->isChecked();
}
void MainWindowOptions::setRedialcheck(bool ticked) {
    window_.redialcheck->setChecked(ticked);
}
std::string MainWindowOptions::redialtime() const {
    return text(window_.redialtime);
}
void MainWindowOptions::setRedialtime(const std::string& value) {
    window_.redialtime->setText(QString::fromStdString(value));
}
bool MainWindowOptions::stoplocalcheck() const {
    return window_.stoplocalcheck->isChecked();
}
void MainWindowOptions::setStoplocalcheck(bool ticked) {
    window_.stoplocalcheck->setChecked(ticked);
}

void MainWindowOptions::showWarning(const std::string& message) {
    window_.showWarning(message);
}

void MainWindowOptions::SetHotKeyClick(unsigned virtualKey) {
    window_.SetHotKeyClick(virtualKey);
}

void MainWindowOptions::ReleaseHotKey() {
    window_.ReleaseHotKey();
}

}  // namespace norvak::ui
