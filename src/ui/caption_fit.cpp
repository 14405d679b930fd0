#include "ui/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariant>
#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "ui/elided_label.h"

namespace norvak::ui {

namespace {

constexpr int kGap = 2;
constexpr const char* kDesignedGeometry = "norvakDesignedGeometry";
constexpr const char* kFitted = "norvakFitted";    // place or size set by a fit
constexpr const char* kWrapped = "norvakWrapped";  // caption drawn on two lines
constexpr const char* kYieldsHeight = "norvakYieldsHeight";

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

bool isCheckOrRadio(const QWidget& widget) {
    return qobject_cast<const QCheckBox*>(&widget) || qobject_cast<const QRadioButton*>(&widget);
}

bool isWrapped(const QWidget& widget) {
    return widget.property(kWrapped).toBool();
}

// The caption split at the blank that makes its longer line shortest; empty when it has
// no blank to split at.
std::pair<QString, QString> twoLines(const QWidget& control) {
    const QString text = plainText(qobject_cast<const QAbstractButton*>(&control)->text());
    const QFontMetrics metrics(control.font());
    std::pair<QString, QString> best;
    int bestWidth = -1;
    for (qsizetype at = text.indexOf(' '); at > 0; at = text.indexOf(' ', at + 1)) {
        const QString first = text.left(at).trimmed();
        const QString second = text.mid(at + 1).trimmed();
        if (first.isEmpty() || second.isEmpty()) continue;
        const int width =
            std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        if (bestWidth < 0 || width < bestWidth) {
            best = {first, second};
            bestWidth = width;
        }
    }
    return best;
}

bool canWrap(const QWidget& control) {
    return isCheckOrRadio(control) && !twoLines(control).first.isEmpty();
}

QRect designed(const QWidget& widget) {
    return widget.property(kDesignedGeometry).toRect();
}

int twoLineHeight(const QWidget& control) {
    return std::max(designed(control).height(), 2 * QFontMetrics(control.font()).lineSpacing() + 2);
}

// Draws a check box or radio button whose caption takes two lines: the indicator by the
// style, the two lines beside it.
class TwoLinePainter : public QObject {
  public:
    explicit TwoLinePainter(QAbstractButton& button) : QObject(&button), button_(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &button_ || event->type() != QEvent::Paint || !isWrapped(button_))
            return false;
        const bool radio = qobject_cast<QRadioButton*>(&button_) != nullptr;
        QStyleOptionButton option;
        option.initFrom(&button_);
        option.state |= button_.isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        option.state |= button_.isChecked() ? QStyle::State_On : QStyle::State_Off;
        QStylePainter painter(&button_);
        painter.drawControl(radio ? QStyle::CE_RadioButton : QStyle::CE_CheckBox, option);
        option.text = button_.text();
        const QRect text = button_.style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option,
            &button_);
        const auto [first, second] = twoLines(button_);
        button_.style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignVCenter,
                                      button_.palette(), button_.isEnabled(), first + '\n' + second,
                                      QPalette::WindowText);
        return true;
    }

  private:
    QAbstractButton& button_;
};

void setWrapped(QWidget& control, bool wrapped) {
    if (isWrapped(control) == wrapped) return;
    if (wrapped && !control.findChild<TwoLinePainter*>(QString(), Qt::FindDirectChildrenOnly))
        control.installEventFilter(new TwoLinePainter(*qobject_cast<QAbstractButton*>(&control)));
    control.setProperty(kWrapped, wrapped);
    control.update();
}

// Remembers the designed place the first time, and puts back what an earlier fit changed
// (other changes, such as the window fitting the screen, stay).
void restoreDesign(QWidget& widget) {
    if (!widget.property(kDesignedGeometry).isValid()) {
        widget.setProperty(kDesignedGeometry, widget.geometry());
        return;
    }
    if (!widget.property(kFitted).toBool()) return;
    widget.setGeometry(designed(widget));
    setWrapped(widget, false);
    widget.setProperty(kFitted, false);
}

void place(QWidget& widget, const QRect& where) {
    if (widget.geometry() == where) return;
    widget.setGeometry(where);
    widget.setProperty(kFitted, true);
}

// The controls of one parent whose vertical centres lie together, left to right; rows
// from top to bottom.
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
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return designed(*a.front()).center().y() < designed(*b.front()).center().y();
    });
    return rows;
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

// One row's horizontal layout: places[i] for row[i].
struct RowPlan {
    std::vector<QRect> places;
    int right = -1;
};

// Lays the row out from its design: captions that do not fit take their width, pushing
// what follows. `compact`: labels also shrink to their text and the controls after one
// close up. `columnLeft`: the least left edge of a control by its designed left edge (the
// fields of one column stay aligned). `given`: width given up by the row's fields.
RowPlan planRow(const std::vector<QWidget*>& row, bool compact,
                const std::map<int, int>& columnLeft, const std::map<QWidget*, int>& given) {
    RowPlan plan;
    bool pushing = false;  // a control before grew or moved: the next one follows it
    for (QWidget* widget : row) {
        QRect at = designed(*widget);
        if (auto column = columnLeft.find(at.x()); column != columnLeft.end())
            at.moveLeft(std::max(at.x(), column->second));
        if (pushing) at.moveLeft(compact ? plan.right + kGap : std::max(at.x(), plan.right + kGap));
        if (auto less = given.find(widget); less != given.end())
            at.setWidth(at.width() - less->second);
        if (isCaptioned(*widget)) {
            const int needed = captionWidthNeeded(*widget);
            if (needed > at.width() ||
                (compact && qobject_cast<QLabel*>(widget) && needed < at.width()))
                at.setWidth(needed);
        }
        plan.places.push_back(at);
        plan.right = std::max(plan.right, at.right());
        pushing = pushing || at != designed(*widget);
    }
    return plan;
}

// The row's plan that stays within `limit`: pushed, then closed up, then with its widest
// field (an edit or a box) giving up width to the captions, down to half its design.
RowPlan fitRow(const std::vector<QWidget*>& row, int limit, const std::map<int, int>& columnLeft) {
    std::map<QWidget*, int> given;
    RowPlan plan = planRow(row, false, columnLeft, given);
    if (plan.right <= limit) return plan;
    plan = planRow(row, true, columnLeft, given);
    if (plan.right <= limit) return plan;
    QWidget* field = nullptr;
    for (QWidget* widget : row)
        if (!isCaptioned(*widget) && !widget->property(kYieldsHeight).toBool() &&
            (!field || designed(*widget).width() > designed(*field).width()))
            field = widget;
    if (!field) return plan;
    given[field] = std::min(plan.right - limit, designed(*field).width() / 2);
    return planRow(row, true, columnLeft, given);
}

bool anyTooNarrow(const std::vector<QWidget*>& row) {
    return std::any_of(row.begin(), row.end(), [](QWidget* widget) {
        return isCaptioned(*widget) && captionWidthNeeded(*widget) > designed(*widget).width();
    });
}

// Fits the rows of one parent; returns how much taller its content became.
int fitParent(QWidget& parent, const std::vector<QWidget*>& children) {
    const auto rows = rowsOf(children);
    // A row that cannot take its captions on one line each gets its too long check box
    // and radio captions on two lines.
    for (const auto& row : rows) {
        for (QWidget* widget : row) setWrapped(*widget, false);
        if (planRow(row, false, {}, {}).right <= rowLimit(row, children, parent.width())) continue;
        for (QWidget* widget : row)
            if (isCaptioned(*widget) && canWrap(*widget) &&
                captionWidthNeeded(*widget) > designed(*widget).width())
                setWrapped(*widget, true);
    }

    // Horizontal: each row within its limit; the fields of a column (one designed left
    // edge on several rows) then start where the furthest pushed of them starts.
    std::map<int, int> columnLeft;
    std::vector<RowPlan> plans;
    for (int pass = 0; pass < 2; ++pass) {
        plans.clear();
        for (const auto& row : rows) {
            const int limit = rowLimit(row, children, parent.width());
            plans.push_back(anyTooNarrow(row) || !columnLeft.empty()
                                ? fitRow(row, limit, columnLeft)
                                : planRow(row, false, columnLeft, {}));
        }
        if (pass == 1) break;
        std::map<int, int> rowsAt;  // designed left edge -> controls there
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t i = 0; i < rows[r].size(); ++i) {
                const int x = designed(*rows[r][i]).x();
                ++rowsAt[x];
                if (!isCaptioned(*rows[r][i]) && plans[r].places[i].x() > x)
                    columnLeft[x] = std::max(columnLeft[x], plans[r].places[i].x());
            }
        }
        std::erase_if(columnLeft, [&rowsAt](const auto& c) { return rowsAt[c.first] < 2; });
        if (columnLeft.empty()) break;
    }

    // Vertical: a row with a two-line caption grows, its other controls centred in it,
    // and the rows below move down by as much.
    int shift = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        int bottom = INT_MIN;
        int grownBottom = INT_MIN;
        for (QWidget* widget : rows[r]) {
            const QRect at = designed(*widget);
            bottom = std::max(bottom, at.bottom());
            const int height = isWrapped(*widget) ? twoLineHeight(*widget) : at.height();
            grownBottom = std::max(grownBottom, at.top() + height - 1);
        }
        const int growth = std::max(0, grownBottom - bottom);
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            QWidget* widget = rows[r][i];
            QRect at = plans[r].places[i];
            if (isWrapped(*widget)) {
                at.setHeight(twoLineHeight(*widget));
                at.moveTop(designed(*widget).top() + shift);
            } else {
                at.moveTop(designed(*widget).top() + shift + growth / 2);
            }
            place(*widget, at);
        }
        shift += growth;
    }
    return shift;
}

// `grown` became `by` pixels taller: it grows, the controls below it on its parent move
// down, and the first of them that yields height (a page or a list) absorbs the growth.
void growInParent(QWidget& grown, int by) {
    QWidget* parent = grown.parentWidget();
    const QRect was = designed(grown);
    place(grown, QRect(grown.pos(), QSize(grown.width(), was.height() + by)));
    if (!parent) return;
    std::vector<QWidget*> below;
    for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (sibling == &grown || !sibling->property(kDesignedGeometry).isValid()) continue;
        const QRect at = designed(*sibling);
        if (at.top() >= was.bottom() - 6 && at.left() <= was.right() && was.left() <= at.right())
            below.push_back(sibling);
    }
    std::sort(below.begin(), below.end(),
              [](QWidget* a, QWidget* b) { return designed(*a).top() < designed(*b).top(); });
    for (QWidget* sibling : below) {
        QRect at = sibling->geometry();
        at.moveTop(at.top() + by);
        const bool yields = sibling->property(kYieldsHeight).toBool();
        if (yields) at.setHeight(at.height() - by);
        place(*sibling, at);
        if (yields) return;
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
    auto* button = qobject_cast<const QAbstractButton*>(&control);
    if (isCheckOrRadio(control)) {
        const int oneLine = control.sizeHint().width();
        if (!isWrapped(control)) return oneLine;
        const auto [first, second] = twoLines(control);
        return oneLine - metrics.horizontalAdvance(plainText(button->text())) +
               std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    }
    const int margin = control.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control);
    const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return metrics.horizontalAdvance(plainText(button->text())) + 2 * margin + 4 + iconWidth;
}

bool captionWrapped(const QWidget& control) {
    return isWrapped(control);
}

void yieldHeightToCaptions(QWidget& widget) {
    widget.setProperty(kYieldsHeight, true);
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
    // Inner parents first: a group that grows moves what stands below it on its parent.
    std::vector<QWidget*> parents;
    for (const auto& entry : byParent) parents.push_back(entry.first);
    auto depth = [&window](QWidget* w) {
        int d = 0;
        for (; w && w != &window; w = w->parentWidget()) ++d;
        return d;
    };
    std::stable_sort(parents.begin(), parents.end(),
                     [&](QWidget* a, QWidget* b) { return depth(a) > depth(b); });
    std::vector<std::pair<QWidget*, int>> grown;
    for (QWidget* parent : parents)
        if (const int by = fitParent(*parent, byParent[parent]); by > 0 && parent != &window)
            grown.emplace_back(parent, by);
    for (auto [parent, by] : grown)
        if (parent->property(kDesignedGeometry).isValid()) growInParent(*parent, by);
}

}  // namespace norvak::ui
