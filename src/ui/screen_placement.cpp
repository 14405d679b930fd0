/*
 * Keeps windows inside the screen's available area. When a window without a layout is taller than
 * the room, its controls are moved into a scroll area that keeps their designed positions.
 * availableArea() can be replaced process-wide with overrideAvailableArea(), and every placement
 * call goes through it. The frame margins are measured from the window once it is visible and
 * assumed before that. fitInsideScreen() sizes the window first and then calls
 * placeInsideScreen(), so placement uses the final size.
 */
#include "ui/screen_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace norvak::ui {

namespace {

std::optional<QRect>& areaOverride() {
    static std::optional<QRect> area;
    return area;
}

// A title bar and a thin border, as desktops draw them, until the real frame is known.
constexpr QMargins kTypicalFrame{4, 30, 4, 4};

constexpr const char* kScrollName = "windowScroll";

// The scroll area that holds `window`'s controls, made the first time it is needed: the
// controls keep their places inside a content widget of the window's designed size.
QScrollArea* scrollAreaOf(QWidget& window) {
    // Found again by name on later calls, so the controls are moved only once.
    if (auto* scroll = window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly))
        return scroll;
    auto* content = new QWidget;
    content->setObjectName("windowContent");
    content->setFixedSize(window.size());
    // Collected before reparenting, because moving a child changes the window's children() list
    // during the loop. Visibility is recorded because setParent() hides a widget.
    std::vector<std::pair<QWidget*, bool>> controls;
    for (QObject* child : window.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            controls.emplace_back(widget, !widget->isHidden());
    for (auto [widget, shown] : controls) {
        widget->setParent(content);
        widget->setVisible(shown);
    }
    auto* scroll = new QScrollArea(&window);
    scroll->setObjectName(kScrollName);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    scroll->show();
    return scroll;
}

}  // namespace

QRect availableArea(const QScreen* screen) {
    if (areaOverride()) return *areaOverride();
    if (!screen) screen = QGuiApplication::primaryScreen();
    // With no screen at all the result is an empty rectangle, which the placement functions treat
    // as nothing to do.
    return screen ? screen->availableGeometry() : QRect();
}

void overrideAvailableArea(std::optional<QRect> area) {
    areaOverride() = area;
}

QMargins windowFrameMargins(const QWidget& window) {
    // A window not yet shown has no frame geometry, so a typical title bar and border are assumed.
    if (!window.isVisible()) return kTypicalFrame;
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    // For example, geometry at (100, 130) and frame at (96, 100) give 4 on the left and 30 on top.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void placeInsideScreen(QWidget& window, bool centre) {
    const QRect area = availableArea(window.screen());
    if (area.isEmpty()) return;
    const QSize outer = window.size().grownBy(windowFrameMargins(window));
    const QPoint wanted = centre ? QPoint(area.left() + (area.width() - outer.width()) / 2,
                                          area.top() + (area.height() - outer.height()) / 2)
                                 : window.pos();
    // QRect::right() is inclusive, hence the +1. The max() pins a window wider than the area to
    // its left edge. For example, an area 1920 wide with an outer width of 2000 gives max(0, -80)
    // = 0, so x is 0.
    const int x = std::clamp(wanted.x(), area.left(),
                             std::max(area.left(), area.right() + 1 - outer.width()));
    const int y = std::clamp(wanted.y(), area.top(),
                             std::max(area.top(), area.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != window.pos()) window.move(x, y);  // a window's position is its frame's
}

void setDesignedSize(QWidget& window, const QSize& size) {
    if (auto* scroll = window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly))
        scroll->widget()->setFixedSize(size);
    else
        window.setFixedSize(size);
}

void fitInsideScreen(QWidget& window) {
    const QRect area = availableArea(window.screen());
    auto* scroll = window.findChild<QScrollArea*>(kScrollName, Qt::FindDirectChildrenOnly);
    const QSize designed = scroll ? scroll->widget()->size() : window.size();
    const QMargins frame = windowFrameMargins(window);
    const int room = area.height() - frame.top() - frame.bottom();
    // Windows with a layout are left to it. A window that already scrolls is reconsidered on every
    // call, so the bar goes away when the room grows.
    if (!window.layout() && !area.isEmpty() && (scroll || designed.height() > room)) {
        scroll = scrollAreaOf(window);
        const bool scrolls = designed.height() > room;
        const int bar = scrolls ? window.style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        // For example, a designed size of 800×700 with 600 of room gives 800 plus the bar width by
        // 600. std::max keeps the height at least 1 on a tiny area.
        const QSize size(designed.width() + bar, scrolls ? std::max(room, 1) : designed.height());
        scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn
                                                   : Qt::ScrollBarAlwaysOff);
        scroll->setGeometry(QRect(QPoint(0, 0), size));
        window.setFixedSize(size);
    }
    placeInsideScreen(window);
}

}  // namespace norvak::ui
