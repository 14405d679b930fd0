/*
 * Backs a flat Qt item model with a vector of nodes, each pairing one record with a numeric id
 * assigned per fill. Filling runs beginFill, then appendLine for each record, then endFill: the
 * model reset opens at the first beginFill, ids are handed out consecutively at endFill, and
 * rowOfId_ maps id minus firstId_ to the node's current row. Sorting builds keys and an order,
 * permutes the nodes in place, rebuilds that map and uses it to move each persistent index to its
 * record's new row. setDelay edits one record and repaints its whole row.
 */
#include "lines/line_tree_model.h"

#include <QColor>
#include <string>

#include "lines/line_colours.h"

namespace norvak::lines {
namespace {

// Converts using the view's explicit size, so the text does not need a terminating null.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Any column other than the three known ones gives an empty string, shown as a blank cell.
QString columnText(const service::ps& line, int column) {
    switch (column) {
        case kNameColumn:
            return qs(line.name());
        case kDelayColumn:
            return qs(line.delay());
        case kOnlineRateColumn:
            return qs(line.onlinerate());
        default:
            return {};
    }
}

}  // namespace

LineTreeModel::LineTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      titles_{QStringLiteral("线路名称"), QStringLiteral("延时(ms)"), QStringLiteral("在线率")} {}

void LineTreeModel::setLines(std::vector<service::ps> lines) {
    beginFill(lines.size());
    for (service::ps& line : lines) appendLine(std::move(line));
    endFill();
}

void LineTreeModel::clear() {
    beginFill();
    endFill();
}

// Only the first beginFill before an endFill opens a model reset, so repeated calls keep
// begin/endResetModel paired. Clearing keeps the vector's capacity and reserve only ever grows it.
void LineTreeModel::beginFill(std::size_t expected) {
    if (!filling_) beginResetModel();
    filling_ = true;
    nodes_.clear();  // keeps the capacity
    if (expected > nodes_.capacity()) nodes_.reserve(expected);
}

// The id stays 0 until endFill numbers the nodes.
void LineTreeModel::appendLine(service::ps line) {
    nodes_.push_back(Node{0, std::move(line)});
}

// Ids continue from nextId_: after a fill with ids 1 to 5, a fill of three nodes gets 6, 7 and 8
// with firstId_ 6, so the old ids fall below firstId_.
void LineTreeModel::endFill() {
    firstId_ = nextId_;
    for (Node& node : nodes_) node.id = nextId_++;
    rebuildRowIndex();
    filling_ = false;
    endResetModel();
}

// Ids from an earlier fill or beyond the current one give nullopt; with firstId_ 6 and three
// nodes, only 6 to 8 resolve.
std::optional<int> LineTreeModel::rowOf(LineId id) const {
    if (id < firstId_ || id - firstId_ >= rowOfId_.size()) return std::nullopt;
    return rowOfId_[static_cast<std::size_t>(id - firstId_)];
}

// A bad row makes at() throw std::out_of_range. Every column is reported as changed because the
// delay also sets the row's background colour.
void LineTreeModel::setDelay(int row, std::string_view delay, bool countLoss) {
    Node& node = nodes_.at(static_cast<std::size_t>(row));
    node.line.setDelay(delay);
    if (countLoss) node.line.setLosttimes(node.line.losttimes() + 1);
    emit dataChanged(index(row, 0), index(row, kLineColumnCount - 1));
}

// The listener is told on every call, even when nothing changed.
void LineTreeModel::setSortState(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (sortStateListener_) sortStateListener_(sortColumn_, sortAscending_);
}

// The direction toggles whether or not the column changes: a click on column 0 while column 1 is
// ascending sorts column 0 descending.
void LineTreeModel::headerClick(int column) {
    if (column < 0 || column >= kLineColumnCount) return;
    setSortState(column, !sortAscending_);
    sortBy(sortColumn_, sortAscending_);
}

void LineTreeModel::setSortStateListener(std::function<void(int, bool)> listener) {
    sortStateListener_ = std::move(listener);
}

// A column out of range or fewer than two nodes returns without emitting anything.
void LineTreeModel::sortBy(int column, bool ascending) {
    if (column < 0 || column >= kLineColumnCount || nodes_.size() < 2) return;
    makeColumnKeys(
        nodes_.size(), [this](std::size_t row) -> const service::ps& { return nodes_[row].line; },
        column, keys_);
    sortedOrder(keys_, ascending, order_);

    // Persistent indexes follow their records by id: each id is read at its old row before the
    // permute, and rowOf gives its new row once the map is rebuilt.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<LineId> idsBefore;
    idsBefore.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& old : before)
        idsBefore.push_back(nodes_[static_cast<std::size_t>(old.row())].id);
    permute(order_);
    rebuildRowIndex();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        // Every id gathered above belongs to the current fill, so rowOf finds it.
        after.push_back(index(*rowOf(idsBefore[static_cast<std::size_t>(i)]), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Moves the nodes into `order` (new position -> old row) in place, one cycle at a time.
void LineTreeModel::permute(const std::vector<int>& order) {
    // Each cycle saves its first node, pulls each position's source forward and drops the saved
    // node at the end. With order {2,0,1}, slot 0 gets node 2, slot 2 gets node 1 and slot 1 gets
    // the saved node 0, giving old rows 2, 0, 1.
    std::vector<bool> placed(order.size());
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (placed[start]) continue;
        Node held = std::move(nodes_[start]);
        std::size_t at = start;
        while (true) {
            placed[at] = true;
            const auto from = static_cast<std::size_t>(order[at]);
            if (from == start) break;
            nodes_[at] = std::move(nodes_[from]);
            at = from;
        }
        nodes_[at] = std::move(held);
    }
}

// This relies on the fill's ids running contiguously from firstId_, which endFill guarantees.
void LineTreeModel::rebuildRowIndex() {
    rowOfId_.resize(nodes_.size());
    for (std::size_t row = 0; row < nodes_.size(); ++row) {
        rowOfId_[static_cast<std::size_t>(nodes_[row].id - firstId_)] = static_cast<int>(row);
    }
}

// The model is flat: any valid parent gives an invalid index.
QModelIndex LineTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= lineCount() || column < 0 ||
        column >= kLineColumnCount) {
        return {};
    }
    return createIndex(row, column);
}

QModelIndex LineTreeModel::parent(const QModelIndex&) const {
    return {};
}

int LineTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : lineCount();
}

int LineTreeModel::columnCount(const QModelIndex&) const {
    return kLineColumnCount;
}

QVariant LineTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= lineCount()) return {};
    const Node& node = nodes_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return columnText(node.line, index.column());
        case Qt::BackgroundRole: {
            // Rows whose delay gets no fill from delayFill keep the view's default background.
            std::optional<Rgb> fill = delayFill(node.line.delay());
            if (!fill) return {};
            return QColor(fill->red, fill->green, fill->blue);
        }
        case kLineIdRole:
            return QVariant::fromValue<qulonglong>(node.id);
        default:
            return {};
    }
}

QVariant LineTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kLineColumnCount) {
        return {};
    }
    return titles_[section];
}

// Both the edit and the display role change the title.
bool LineTreeModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                                  int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != Qt::DisplayRole) ||
        section < 0 || section >= kLineColumnCount) {
        return false;
    }
    titles_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags LineTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Unlike headerClick, this leaves the header's sort state and its listener alone.
void LineTreeModel::sort(int column, Qt::SortOrder order) {
    sortBy(column, order == Qt::AscendingOrder);
}

}  // namespace norvak::lines
