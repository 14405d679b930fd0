// The main window on a screen shorter than its design (a 1366 x 768 screen at 1.5 times
// scale offers about 480 pixels of height): the window gives up height, which the line
// tree, the area bar and the news page lose, and the status area moves up with the
// window's bottom edge. Widths and everything else keep the design.
#include <QMenuBar>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

#include "ui/area_bar.h"
#include "ui/html_view.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_pages.h"
#include "ui/main_window_status.h"

namespace norvak::ui {

namespace {

constexpr int kClientHeight = 603;
constexpr int kMostGivenUp = 250;   // the line tree keeps over 120 pixels (five rows)
constexpr int kFrameEstimate = 32;  // title bar and border before the window is mapped

void setHeight(QWidget* widget, int height) {
    widget->resize(widget->width(), height);
}

}  // namespace

void Tfrmmain::fitToScreen() {
    QScreen* shownOn = screen();
    if (!shownOn) return;
    const int frame = isVisible() ? frameGeometry().height() - geometry().height() : kFrameEstimate;
    const int needed = kClientHeight + menuBar()->sizeHint().height() + std::max(frame, 0);
    const int givenUp = std::clamp(needed - shownOn->availableGeometry().height(), 0, kMostGivenUp);
    const int change = givenUp - heightGivenUp_;
    if (change == 0) return;
    heightGivenUp_ = givenUp;
    centralWidget()->setFixedSize(centralWidget()->width(), kClientHeight - givenUp);
    setHeight(lines_->vt1, lines_->vt1->height() - change);
    setHeight(lines_->sb, lines_->sb->height() - change);
    setHeight(pages_->web2, pages_->web2->height() - change);
    status_->Panel1->move(status_->Panel1->x(), status_->Panel1->y() - change);
    setFixedSize(sizeHint());
    if (isVisible()) {
        const QRect area = shownOn->availableGeometry();
        move(std::clamp(x(), area.left(), std::max(area.left(), area.right() - width())),
             std::clamp(y(), area.top(),
                        std::max(area.top(), area.bottom() - frameGeometry().height())));
    }
}

}  // namespace norvak::ui
