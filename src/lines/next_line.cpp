// The one line of the connection and the line change's move to the next line.
#include "lines/line_list_controller.h"

namespace norvak::lines {

void LineListController::takeFocusedLine() {
    const int row = view_.focusedRow();
    if (row >= 0 && row < vt1_.lineCount()) {
        lineNode_ = vt1_.lineId(row);
    } else {
        lineNode_.reset();
    }
}

void LineListController::focusLine(int row) {
    view_.setFocusedRow(row);
    lineNode_ = vt1_.lineId(row);
    selectLineByName(vt1_.line(row).name());
}

void LineListController::SelectNextLine() {
    const int count = vt1_.lineCount();
    if (count == 1 || count == 0) return;
    // Model rows are the display order: the tree sorts its nodes themselves.
    std::optional<int> row = lineNode_ ? vt1_.rowOf(*lineNode_) : std::nullopt;
    const int next = row && *row + 1 < count ? *row + 1 : 0;
    try {
        focusLine(next);
    } catch (...) {
        focusLine(0);
    }
}

}  // namespace norvak::lines
