#include "ui/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVariant>
#include <algorithm>
#include <map>
#include <vector>

#include "ui/elided_label.h"

namespace norvak::ui {

namespace {

constexpr int kMinimumPixelSize = 8;
constexpr int kGap = 2;
constexpr const char* kDesignedGeometry = "norvakDesignedGeometry";
constexpr const char* kDesignedFont = "norvakDesignedFont";
constexpr const char* kFitted = "norvakFitted";  // place or font set by a fit

QString plainText(QString text) {
    return text.remove('&');
}

bool isCaptioned(const QWidget& widget) {
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        return !label->text().isEmpty() && !label->wordWrap() && label->pixmap().isNull() &&
               !elidesText(*label);
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        return !button->text().isEmpty();
    return false;
}

// Remembers the designed place and font the first time, and puts back those that an
// earlier fit changed (other changes, such as the window fitting the screen, stay).
void restoreDesign(QWidget& widget) {
    if (!widget.property(kDesignedGeometry).isValid()) {
        widget.setProperty(kDesignedGeometry, widget.geometry());
        widget.setProperty(kDesignedFont, widget.font());
        return;
    }
    if (!widget.property(kFitted).toBool()) return;
    widget.setGeometry(widget.property(kDesignedGeometry).toRect());
    widget.setFont(widget.property(kDesignedFont).value<QFont>());
    widget.setProperty(kFitted, false);
}

QRect designed(const QWidget& widget) {
    return widget.property(kDesignedGeometry).toRect();
}

// The controls of one parent whose vertical centres lie together, left to right.
std::vector<std::vector<QWidget*>> rowsOf(const std::vector<QWidget*>& children) {
    std::vector<std::vector<QWidget*>> rows;
    for (QWidget* child : children) {
        const int centre = designed(*child).center().y();
        auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return std::abs(designed(*r.front()).center().y() - centre) <= 6;
        });
        if (row == rows.end())
            rows.push_back({child});
        else
            row->push_back(child);
    }
    for (auto& row : rows)
        std::sort(row.begin(), row.end(),
                  [](QWidget* a, QWidget* b) { return designed(*a).x() < designed(*b).x(); });
    return rows;
}

// Lays the row out with the captions that do not fit at `pixelSize` (0: designed fonts).
// `compact`: labels also shrink to their text and the controls after one close up. Returns
// the right edge of the row.
int layOutRow(const std::vector<QWidget*>& row, int pixelSize, bool compact) {
    int previousRight = -1;
    bool pushing = false;  // a control before grew or moved: the next one follows it
    for (QWidget* widget : row) {
        QRect place = designed(*widget);
        if (pushing)
            place.moveLeft(compact ? previousRight + kGap
                                   : std::max(place.x(), previousRight + kGap));
        if (isCaptioned(*widget)) {
            QFont font = widget->property(kDesignedFont).value<QFont>();
            widget->setFont(font);
            if (captionWidthNeeded(*widget) > place.width() && pixelSize > 0) {
                font.setPixelSize(
                    std::min(pixelSize, font.pixelSize() > 0 ? font.pixelSize() : pixelSize));
                widget->setFont(font);
            }
            const int needed = captionWidthNeeded(*widget);
            if (needed > place.width() ||
                (compact && qobject_cast<QLabel*>(widget) && needed < place.width()))
                place.setWidth(needed);
        }
        widget->setGeometry(place);
        widget->setProperty(kFitted, true);
        previousRight = std::max(previousRight, place.right());
        pushing = pushing || place != designed(*widget);
    }
    return previousRight;
}

// How far right the row may reach: its parent's edge, or a control of another row that
// stands to its right at the same height.
int rowLimit(const std::vector<QWidget*>& row, const std::vector<QWidget*>& siblings,
             int parentWidth) {
    int designedRight = 0;
    for (QWidget* widget : row) designedRight = std::max(designedRight, designed(*widget).right());
    int limit = std::max(designedRight, parentWidth - kGap - 1);
    for (QWidget* other : siblings) {
        if (std::find(row.begin(), row.end(), other) != row.end()) continue;
        const QRect there = designed(*other);
        if (there.x() <= designedRight) continue;
        for (QWidget* widget : row) {
            const QRect here = designed(*widget);
            if (here.top() <= there.bottom() && there.top() <= here.bottom())
                limit = std::min(limit, there.x() - kGap - 1);
        }
    }
    return limit;
}

void fitRow(const std::vector<QWidget*>& row, const std::vector<QWidget*>& siblings,
            int parentWidth) {
    const bool anyTooNarrow = std::any_of(row.begin(), row.end(), [](QWidget* widget) {
        return isCaptioned(*widget) && captionWidthNeeded(*widget) > designed(*widget).width();
    });
    if (!anyTooNarrow) return;
    const int limit = rowLimit(row, siblings, parentWidth);
    for (int pixelSize = 0; pixelSize == 0 || pixelSize >= kMinimumPixelSize;) {
        if (layOutRow(row, pixelSize, false) <= limit) return;
        if (layOutRow(row, pixelSize, true) <= limit) return;
        pixelSize = pixelSize == 0 ? 11 : pixelSize - 1;
    }
}

}  // namespace

int captionWidthNeeded(const QWidget& control) {
    if (!isCaptioned(control)) return 0;
    const QFontMetrics metrics(control.font());
    if (auto* label = qobject_cast<const QLabel*>(&control)) {
        const int frame = label->frameWidth() * 2 + label->margin() * 2;
        return metrics.horizontalAdvance(label->text()) + frame + std::max(0, label->indent());
    }
    if (qobject_cast<const QCheckBox*>(&control) || qobject_cast<const QRadioButton*>(&control))
        return control.sizeHint().width();
    auto* button = qobject_cast<const QAbstractButton*>(&control);
    const int margin = control.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return metrics.horizontalAdvance(plainText(button->text())) + 2 * margin + 4 + iconWidth;
}

void fitCaptions(QWidget& window) {
    std::map<QWidget*, std::vector<QWidget*>> byParent;
    for (QWidget* child : window.findChildren<QWidget*>()) {
        QWidget* parent = child->parentWidget();
        if (!parent || child->isWindow() || !child->isVisibleTo(&window)) continue;
        restoreDesign(*child);
        // Stores of values placed beyond the parent's right edge are never seen.
        if (designed(*child).x() >= parent->width()) continue;
        byParent[parent].push_back(child);
    }
    for (auto& [parent, children] : byParent) {
        for (const auto& row : rowsOf(children)) fitRow(row, children, parent->width());
    }
}

}  // namespace norvak::ui
