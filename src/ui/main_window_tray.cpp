// Tray icon, menus with something to do, and the Enter key of Tfrmmain.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <array>

#include "netconfig/network_configurator.h"
#include "platform/dialogs.h"
#include "service/client_state.h"
#include "settings/languages.h"
#include "ui/account_windows.h"
#include "ui/advanced_settings_window.h"
#include "ui/exchange_runner.h"
#include "ui/instance_channel.h"
#include "ui/main_window.h"
#include "ui/main_window_dial_controls.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_texts.h"
#include "ui/ui_context.h"

namespace norvak::ui {

std::string Tfrmmain::wording(const settings::Wording& text) const {
    return settings::PickWording(context_.state.UiLanguage.load(), text);
}

std::string Tfrmmain::applicationTitle() const {
    return settings::applicationTitle(context_.state.UiLanguage.load());
}

void Tfrmmain::connectTrayAndMenus() {
    MainWindowMenus& m = *menus_;
    connect(m.RzTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) N9Click();
            });
    connect(m.N9, &QAction::triggered, this, &Tfrmmain::N9Click);
    // A second start of the program shows this window instead of running a second client.
    if (context_.instance)
        connect(context_.instance, &InstanceChannel::showRequested, this, [this] {
            if (context_.state.loggedIn) N9Click();
        });
    // `norvak --change-line` clicks the manual line change, as the hot key does.
    if (context_.instance)
        connect(context_.instance, &InstanceChannel::changeLineRequested, m.onechangeline,
                &QAction::trigger);
    connect(m.N7, &QAction::triggered, this, &Tfrmmain::N7Click);
    connect(m.N1, &QAction::triggered, this, &Tfrmmain::N1Click);
    connect(m.N8, &QAction::triggered, this, &Tfrmmain::N1Click);
    // The menu items that start an exchange wait while another one waits.
    if (context_.exchanges)
        connect(context_.exchanges, &ExchangeRunner::waitsChanged, this,
                [items = std::array{m.N14, m.N11, m.N3, m.N4}](bool waiting) {
                    for (QAction* item : items) item->setEnabled(!waiting);
                });
    connect(m.N11, &QAction::triggered, this, &Tfrmmain::N11Click);
    connect(m.N3, &QAction::triggered, this, &Tfrmmain::N3Click);
    connect(m.N4, &QAction::triggered, this, &Tfrmmain::N4Click);
    connect(m.N15, &QAction::triggered, this, &Tfrmmain::N15Click);
    connect(m.N16, &QAction::triggered, this, &Tfrmmain::N15Click);
}

void Tfrmmain::N11Click() {
    TForm2 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N3Click() {
    TForm3 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N4Click() {
    TForm4 window(
        context_, [this] { return connected(); }, this);
    window.exec();
}

void Tfrmmain::N15Click() {
    // Its creation reloads the stored values into the settings.
    TForm7 window(
        context_, clientSettings_, [this] { return connected(); }, &network_->dns(), this);
    window.exec();
}

void Tfrmmain::N1Click() {
    context_.dialogs.message(applicationTitle(), wording(main_texts::kAbout));
}

void Tfrmmain::N7Click() {
    if (connected()) btn_disconnClick();
    close();
}

void Tfrmmain::N9Click() {
    showNormal();
    raise();
    activateWindow();
}

void Tfrmmain::minimizeToTray() {
    // Without a notification area the window is minimised instead of vanishing.
    if (menus_->RzTrayIcon1->isVisible()) {
        hide();
    } else {
        showMinimized();
    }
}

void Tfrmmain::FormKeyPress(int key) {
    // Enter connects like the button, and only while the button could be clicked: never
    // while connecting, connected or inside the procedure's waits.
    if (key == 13 && dial_->btn_conn->isEnabled()) btn_connClick();
}

void Tfrmmain::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control did not take reach the window. A held key's repeats are
    // not new presses.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) FormKeyPress(13);
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace norvak::ui
