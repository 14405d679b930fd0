#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lines/line_order.h"
#include "service/line_record.h"

namespace norvak::lines {

// Identity of a node of the line tree; stays valid across sorts, never reused, and
// unknown once the node is gone (a refill makes new nodes).
using LineId = std::uint64_t;

// The line tree vt1: a flat list of nodes, each owning one `ps`, shown in three columns
// (name, delay, online rate). Lives on the user-interface thread; latency workers never
// see it. Sorting keeps persistent indexes (the focused row) on their records. The nodes'
// storage and the sort's working vectors are kept from one fill to the next, so a refill
// of a large area takes no fresh memory.
class LineTreeModel : public QAbstractItemModel {
  public:
    // Role of the node's LineId (as qulonglong) in data().
    static constexpr int kLineIdRole = Qt::UserRole + 1;

    explicit LineTreeModel(QObject* parent = nullptr);

    // Replaces every node by one per record, in order; returns nothing, ids are new.
    void setLines(std::vector<service::ps> lines);
    void clear();
    // The same in steps, without a list of records in between: beginFill() empties the
    // tree, appendLine() adds a node, endFill() gives the nodes their ids and tells the views.
    void beginFill(std::size_t expected = 0);
    void appendLine(service::ps line);
    void endFill();

    int lineCount() const { return static_cast<int>(nodes_.size()); }
    const service::ps& line(int row) const { return nodes_.at(static_cast<std::size_t>(row)).line; }
    LineId lineId(int row) const { return nodes_.at(static_cast<std::size_t>(row)).id; }
    std::optional<int> rowOf(LineId id) const;

    // Writes a latency result into the node's record and repaints its row.
    void setDelay(int row, std::string_view delay, bool countLoss);

    // The header's sort state: initially column 1 ascending, nothing sorted yet.
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    void setSortState(int column, bool ascending);
    // Header click: the column becomes the sort column, the direction toggles, and the
    // nodes are sorted in that direction.
    void headerClick(int column);
    // Sorts the nodes by `column` in `ascending` or descending order without touching the
    // header's sort state (the batch test's periodic sort).
    void sortBy(int column, bool ascending);
    // Told whenever the header's sort state changes (so the view can show the glyph).
    void setSortStateListener(std::function<void(int column, bool ascending)> listener);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A view's sort request (QTreeView with sorting enabled) sorts without changing the
    // header state; the window's header click goes through headerClick().
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  private:
    struct Node {
        LineId id;
        service::ps line;
    };

    void rebuildRowIndex();
    void permute(const std::vector<int>& order);

    std::vector<Node> nodes_;
    // Ids of a fill are consecutive from firstId_: the row of id is rowOfId_[id - firstId_].
    std::vector<int> rowOfId_;
    LineId firstId_ = 1;
    LineId nextId_ = 1;
    bool filling_ = false;
    // The sort's working storage.
    ColumnKeys keys_;
    std::vector<int> order_;
    int sortColumn_ = kDelayColumn;
    bool sortAscending_ = true;
    QString titles_[kLineColumnCount];
    std::function<void(int, bool)> sortStateListener_;
};

}  // namespace norvak::lines
