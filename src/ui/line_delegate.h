#pragma once

#include <QStyledItemDelegate>

class QTreeView;

namespace norvak::ui {

// Draws the cells of the line tree vt1: the focused row light blue with bold blue text,
// the delay's colour over it, the text widened into the cell's margins, a grey grid line
// under each row. Selection is shown by the focused row alone. Every row is kRowHeight
// pixels high.
class LineDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kRowHeight = 20;

    LineDelegate(QTreeView& tree, int delayColumn);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    QTreeView& tree_;
    int delayColumn_;
};

}  // namespace norvak::ui
