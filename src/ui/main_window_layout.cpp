// Layout of Tfrmmain: the order its parts build their controls in, each with its designed
// name, place, size and caption, which is the order the focus moves in. Behaviour lives in
// main_window.cpp.
#include <QMenuBar>
#include <QScrollArea>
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

    // The client area scrolls inside the window when a screen is too short for it even
    // after fitToScreen gave up height; otherwise the scroll area is the client's size.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("clientScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* client = new QWidget;
    client->setObjectName("client");
    client->setFixedSize(791, 603);
    scroll_->setWidget(client);
    client_ = client;
    setCentralWidget(scroll_);

    pages_->buildTopPage(client);
    lines_->buildAreaBar(client);

    lines_->buildLineSelector(dial_->buildBox(client));
    dial_->buildModes();
    lines_->buildSearchAndTree(dial_->GroupBox2, client);
    dial_->buildButtons(client);

    options_->buildGroup(client);

    pages_->buildNewsPage(client);

    status_->buildPanel(client);
    lines_->buildLineLabel(status_->Panel1);

    // Never shown.
    lines_->buildHiddenAreaSelector(client);
    dial_->buildHidden(client);

    buildOffscreenStores();
    buildMenus();
    buildTimers();

    menus_->buildTrayIcon(*this);

    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The designed size; the first showing fits it to the screen (fitToScreen).
    scroll_->setFixedSize(client->size());
    setFixedSize(scroll_->width(), scroll_->height() + menuBar()->sizeHint().height());
}

// Stores of values that other parts write; placed beyond the right edge, never seen.
void Tfrmmain::buildOffscreenStores() {
    QWidget* client = client_;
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
