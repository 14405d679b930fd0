/*
 * Implements AreaBar as a list view over AreaTitleModel, which holds the title texts and styles in
 * two parallel vectors kept at equal length, and AreaTitleDelegate, which paints each row as a
 * push button. The bar's setters forward to the model, and the model's reset, insert and
 * data-changed signals make the view redraw. Clicks arrive through QListView::clicked and keyboard
 * activation through keyPressEvent; both pass through report to the handler set by
 * setClickHandler.
 */
#include "ui/area_bar.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace norvak::ui {

// The titles and their styles; texts are converted only when a title is drawn.
class AreaTitleModel : public QAbstractListModel {
  public:
    // A custom role that carries a Style as an int; the delegate casts it back.
    static constexpr int kStyleRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setTitles(std::vector<std::string> texts) {
        // A single reset replaces all rows with one signal instead of one insert per title. Every
        // style returns to Regular.
        beginResetModel();
        texts_ = std::move(texts);
        styles_.assign(texts_.size(), AreaBar::Style::Regular);
        endResetModel();
    }
    void addTitle(std::string text) {
        // The new row is the current count; for example, three titles give row 3.
        const int row = count();
        beginInsertRows({}, row, row);
        texts_.push_back(std::move(text));
        styles_.push_back(AreaBar::Style::Regular);
        endInsertRows();
    }
    void setStyle(int row, AreaBar::Style style) {
        // Rows out of range are ignored without any signal.
        if (row < 0 || row >= count()) return;
        styles_[static_cast<std::size_t>(row)] = style;
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }
    int count() const { return static_cast<int>(texts_.size()); }
    AreaBar::Style style(int row) const {
        // Out-of-range reads give Regular here and an empty text below.
        return row >= 0 && row < count() ? styles_[static_cast<std::size_t>(row)]
                                         : AreaBar::Style::Regular;
    }
    QString text(int row) const {
        if (row < 0 || row >= count()) return {};
        const std::string& text = texts_[static_cast<std::size_t>(row)];
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: only the invisible root has rows.
        return parent.isValid() ? 0 : count();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::DisplayRole) return text(index.row());
        if (role == kStyleRole) return static_cast<int>(style(index.row()));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // Titles are enabled but neither selectable nor editable, which matches the view's
        // NoSelection setting.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }

  private:
    std::vector<std::string> texts_;
    std::vector<AreaBar::Style> styles_;
};

namespace {

// Draws a title as a push button of the bar's style: bold for Bold, bold green for
// BoldGreen, a focus frame on the focused title while the bar has the focus.
class AreaTitleDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Each row is one title plus the gap, 31 pixels, and as wide as the view offers.
        return {option.rect.width(), AreaBar::kTitleHeight + AreaBar::kTitleGap};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const auto style =
            static_cast<AreaBar::Style>(index.data(AreaTitleModel::kStyleRole).toInt());
        QStyleOptionButton button;
        button.initFrom(option.widget);
        // The gap is cut from the bottom of the button, so neighbouring titles do not touch.
        button.rect = option.rect.adjusted(0, 0, 0, -AreaBar::kTitleGap);
        button.text = index.data(Qt::DisplayRole).toString();
        button.state = QStyle::State_Raised;
        if (option.state & QStyle::State_Enabled) button.state |= QStyle::State_Enabled;
        if (option.state & QStyle::State_MouseOver) button.state |= QStyle::State_MouseOver;
        // The frame needs both the row's focus state and the bar really holding the keyboard
        // focus. Otherwise the last current title would keep its frame after the focus leaves the
        // bar.
        const bool focused =
            (option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus();
        if (focused) button.state |= QStyle::State_HasFocus;
        if (style == AreaBar::Style::BoldGreen) {
            button.palette.setColor(QPalette::ButtonText, QColor(0, 128, 0));
        }
        QStyle* look = option.widget ? option.widget->style() : QApplication::style();
        // Saving and restoring keeps the bold font from carrying over to the next rows painted.
        painter->save();
        if (style != AreaBar::Style::Regular) {
            QFont bold = option.font;
            bold.setBold(true);
            painter->setFont(bold);
            // The metrics must match the bold font so the style sizes and centres the text for it.
            button.fontMetrics = QFontMetrics(bold);
        }
        look->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
        painter->restore();
    }
};

}  // namespace

AreaBar::AreaBar(QWidget* parent) : QListView(parent), titles_(new AreaTitleModel(this)) {
    setModel(titles_);
    setItemDelegate(new AreaTitleDelegate(this));
    setUniformItemSizes(true);  // one title's size serves all: no pass over 100,000 titles
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);  // the hovered title is drawn raised, as a button is
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::TabFocus);  // reachable by keyboard; a click does not take the focus
    // A mouse click reports the row through the same path as a key press.
    connect(this, &QListView::clicked, this, &AreaBar::report);
}

void AreaBar::clearTitles() {
    titles_->setTitles({});
}

void AreaBar::setTitles(const std::vector<std::string>& texts) {
    titles_->setTitles(texts);
}

void AreaBar::addTitle(const QString& text) {
    titles_->addTitle(text.toStdString());
}

void AreaBar::setTitleStyle(int title, Style style) {
    titles_->setStyle(title, style);
}

int AreaBar::titleCount() const {
    return titles_->count();
}

QString AreaBar::titleText(int index) const {
    return titles_->text(index);
}

AreaBar::Style AreaBar::titleStyle(int index) const {
    return titles_->style(index);
}

QRect AreaBar::titleRect(int index) {
    // An out-of-range index gives an empty rectangle and does not scroll.
    const QModelIndex at = titles_->index(index);
    if (!at.isValid()) return {};
    // The scroll comes first, so the rectangle returned is of a title in sight.
    scrollTo(at);
    return visualRect(at).adjusted(0, 0, 0, -kTitleGap);
}

void AreaBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter or Space with no current title falls through to the list's own key handling.
            if (currentIndex().isValid()) {
                report(currentIndex());
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void AreaBar::report(const QModelIndex& index) {
    // Nothing is reported for an invalid index, a disabled bar or when no handler is set.
    if (index.isValid() && isEnabled() && click_) click_(index.row());
}

}  // namespace norvak::ui
