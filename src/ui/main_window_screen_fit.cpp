// The main window on a screen shorter than its design (a 1366 x 768 screen at 1.5 times
// scale offers about 480 pixels of height below a panel): the window gives up height,
// which the line tree, the area bar and the news page lose, and the status area moves up
// with the window's bottom edge. Widths and everything else keep the design. Where even
// that is not enough, the client area scrolls inside the window. The window's frame is
// placed inside the screen's available area, so its title bar can be reached and no
// panel covers its status area.
#include <QMenuBar>
#include <QMoveEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "ui/area_bar.h"
#include "ui/html_view.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_pages.h"
#include "ui/main_window_status.h"
#include "ui/screen_placement.h"

namespace norvak::ui {

namespace {

constexpr int kClientHeight = 603;
constexpr int kMostGivenUp = 250;  // the line tree keeps over 120 pixels (five rows)

void setHeight(QWidget* widget, int height) {
    widget->resize(widget->width(), height);
}

}  // namespace

void Tfrmmain::fitToScreen() {
    const QRect area = availableArea(screen());
    const QMargins frame = windowFrameMargins(*this);
    const int menu = menuBar()->sizeHint().height();
    // The height the client area may take inside the area, below the title and the menu.
    const int room =
        area.isEmpty() ? kClientHeight : area.height() - frame.top() - frame.bottom() - menu;
    const int givenUp = std::clamp(kClientHeight - room, 0, kMostGivenUp);
    if (const int change = givenUp - heightGivenUp_) {
        heightGivenUp_ = givenUp;
        client_->setFixedSize(client_->width(), kClientHeight - givenUp);
        setHeight(lines_->vt1, lines_->vt1->height() - change);
        setHeight(lines_->sb, lines_->sb->height() - change);
        setHeight(pages_->web2, pages_->web2->height() - change);
        status_->Panel1->move(status_->Panel1->x(), status_->Panel1->y() - change);
    }
    const bool scrolls = client_->height() > room;
    scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int barWidth = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    scroll_->setFixedSize(client_->width() + barWidth,
                          scrolls ? std::max(room, 1) : client_->height());
    setFixedSize(scroll_->width(), scroll_->height() + menu);
    // Centred the first time and when the frame became known; later (a restore from the
    // tray, another screen) kept where the user put it, inside the area.
    const bool centre = !placed_ || frame != placedFrame_;
    placed_ = true;
    placedFrame_ = frame;
    placeInsideScreen(*this, centre);
}

void Tfrmmain::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The window manager has put its frame around the window: place it again with it.
    if (isVisible() && windowFrameMargins(*this) != placedFrame_) fitToScreen();
}

}  // namespace norvak::ui
