/*
 * Paints each cell of the line tree. It reads the row's delay from the delay column and checks
 * whether the tree's current row is this row. lines::cellLook turns those into a fill and a text
 * style, and the cell is drawn as fill, grey bottom line, then elided text. sizeHint fixes every
 * row at kRowHeight.
 */
#include "ui/line_delegate.h"

#include <QPainter>
#include <QTreeView>

#include "lines/line_colours.h"

namespace norvak::ui {

LineDelegate::LineDelegate(QTreeView& tree, int delayColumn)
    : QStyledItemDelegate(&tree), tree_(tree), delayColumn_(delayColumn) {}

// The style's width is kept and only the height is forced, so rows never grow with font or
// content.
QSize LineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(kRowHeight);
    return size;
}

void LineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // The delay comes from the delay column of the same row, so every cell of a row gets that
    // row's colour, not just the delay cell.
    const std::string delay =
        index.siblingAtColumn(delayColumn_).data(Qt::DisplayRole).toString().toStdString();
    // Focus is compared by row only, so all columns of the current row look focused; with no
    // current index no row does.
    const bool focused =
        tree_.currentIndex().isValid() && tree_.currentIndex().row() == index.row();
    const lines::CellLook look = lines::cellLook(delay, focused);

    // save and restore keep the pen and font changes below from leaking into the tree's other
    // painting.
    painter->save();
    if (look.fill) {
        painter->fillRect(option.rect, QColor(look.fill->red, look.fill->green, look.fill->blue));
    }
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());

    QFont font = option.font;
    font.setBold(look.boldBlueText);
    painter->setFont(font);
    painter->setPen(look.boldBlueText ? QColor(Qt::blue) : option.palette.color(QPalette::Text));
    // The cell widened on both sides, less the tree's usual text margin of twice that
    // width: the text sits a few pixels off the grid.
    constexpr int kTextMargin = 2 * lines::kCellTextWidening;
    // The inset works out to kCellTextWidening on each side, since twice the widening less one
    // widening leaves one.
    const int inset = kTextMargin - lines::kCellTextWidening;
    const QRect text = option.rect.adjusted(inset, 0, -inset, 0);
    const QString shown = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                            Qt::ElideRight, text.width());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
    painter->restore();
}

}  // namespace norvak::ui
