#include "lines/line_tree_model.h"

#include <QColor>

#include "lines/line_colours.h"

namespace norvak::lines {
namespace {

QString columnText(const service::ps& line, int column) {
    switch (column) {
        case kNameColumn:
            return QString::fromStdString(line.name);
        case kDelayColumn:
            return QString::fromStdString(line.delay);
        case kOnlineRateColumn:
            return QString::fromStdString(line.onlinerate);
        default:
            return {};
    }
}

}  // namespace

LineTreeModel::LineTreeModel(QObject* parent)
    : QAbstractItemModel(parent),
      titles_{QStringLiteral("线路名称"), QStringLiteral("延时(ms)"), QStringLiteral("在线率")} {}

void LineTreeModel::setLines(std::vector<service::ps> lines) {
    beginResetModel();
    nodes_.clear();
    nodes_.reserve(lines.size());
    for (service::ps& line : lines) nodes_.push_back(Node{nextId_++, std::move(line)});
    rebuildRowIndex();
    endResetModel();
}

void LineTreeModel::clear() {
    setLines({});
}

std::optional<int> LineTreeModel::rowOf(LineId id) const {
    auto it = rowOfId_.find(id);
    if (it == rowOfId_.end()) return std::nullopt;
    return it->second;
}

void LineTreeModel::setDelay(int row, const std::string& delay, bool countLoss) {
    Node& node = nodes_.at(static_cast<std::size_t>(row));
    node.line.delay = delay;
    if (countLoss) ++node.line.losttimes;
    emit dataChanged(index(row, 0), index(row, kLineColumnCount - 1));
}

void LineTreeModel::setSortState(int column, bool ascending) {
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (sortStateListener_) sortStateListener_(sortColumn_, sortAscending_);
}

void LineTreeModel::headerClick(int column) {
    if (column < 0 || column >= kLineColumnCount) return;
    setSortState(column, !sortAscending_);
    sortBy(sortColumn_, sortAscending_);
}

void LineTreeModel::setSortStateListener(std::function<void(int, bool)> listener) {
    sortStateListener_ = std::move(listener);
}

void LineTreeModel::sortBy(int column, bool ascending) {
    if (column < 0 || column >= kLineColumnCount || nodes_.size() < 2) return;
    std::vector<const service::ps*> lines;
    lines.reserve(nodes_.size());
    for (const Node& node : nodes_) lines.push_back(&node.line);
    const std::vector<int> order = sortedOrder(makeColumnKeys(lines, column), ascending);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(nodes_.size());
    std::vector<Node> sorted;
    sorted.reserve(nodes_.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        newRowOf[static_cast<std::size_t>(order[position])] = static_cast<int>(position);
        sorted.push_back(std::move(nodes_[static_cast<std::size_t>(order[position])]));
    }
    nodes_ = std::move(sorted);
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        after.push_back(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    }
    changePersistentIndexList(before, after);
    rebuildRowIndex();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void LineTreeModel::rebuildRowIndex() {
    rowOfId_.clear();
    rowOfId_.reserve(nodes_.size());
    for (std::size_t row = 0; row < nodes_.size(); ++row) {
        rowOfId_.emplace(nodes_[row].id, static_cast<int>(row));
    }
}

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
            std::optional<Rgb> fill = delayFill(node.line.delay);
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

void LineTreeModel::sort(int column, Qt::SortOrder order) {
    sortBy(column, order == Qt::AscendingOrder);
}

}  // namespace norvak::lines
