// Layout of Tfrmmain: the order its parts build their controls in, each with its designed
// name, place, size and caption, which is the order the focus moves in. Behaviour lives in
// main_window.cpp.
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "ui/main_window.h"
#include "ui/main_window_dial_controls.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_options.h"
#include "ui/main_window_pages.h"
#include "ui/main_window_status.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

void Tfrmmain::buildLayout() {
    setObjectName("Tfrmmain");
    QFont font(u("宋体"));
    font.setPixelSize(12);
    setFont(font);

    auto* client = new QWidget(this);
    client->setObjectName("client");
    client->setFixedSize(791, 603);
    setCentralWidget(client);

    pages_->buildTopPage(client);
    lines_->buildAreaBar(client);

    lines_->buildLineSelector(dial_->buildBox(client));
    dial_->buildModes();
    lines_->buildSearchAndTree(dial_->GroupBox2, client);
    dial_->buildButtons(client);

    options_->buildGroup(client);

    pages_->buildNewsPage(client);

    status_->buildPanel(client);
    lines_->buildLineLabel(status_->Panel1);  // over the status text's free end

    // Never shown.
    lines_->buildHiddenAreaSelector(client);
    dial_->buildHidden(client);

    buildOffscreenStores();
    buildMenus();
    buildTimers();

    menus_->buildTrayIcon(*this);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Stores of values that other parts write; placed beyond the right edge, never seen.
void Tfrmmain::buildOffscreenStores() {
    QWidget* client = centralWidget();
    const int x = 1000;
    status_->buildStores(client, x);
    lines_->buildAreaStore(client, x);
    status_->buildGameStore(client, x);
}

void Tfrmmain::buildMenus() {
    menus_->buildMenus(*this);
    lines_->buildLineMenu();
}

void Tfrmmain::buildTimers() {
    auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(interval);
        return t;
    };
    mainshow = timer("mainshow", 1000);
    vercheck = timer("vercheck", 15000);
}

}  // namespace norvak::ui
