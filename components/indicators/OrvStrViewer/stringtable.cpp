/*
 * Serves a list of named string columns to a Qt view. Show swaps the whole list inside a model
 * reset and works out the row count once; the size, cell and header queries then answer from that
 * list and count, so new contents have to come in through Show.
 */
#include "components/indicators/OrvStrViewer/stringtable.h"

#include <algorithm>

namespace strviewer {

void StringTableModel::Show(std::vector<Column> columns) {
    beginResetModel();
    columns_ = std::move(columns);
    rows_ = 0;
    for (const auto& c : columns_)
        if (c.strings) rows_ = std::max(rows_, static_cast<int>(c.strings->size()));
    endResetModel();
}

int StringTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int StringTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const auto& strings = columns_[static_cast<std::size_t>(index.column())].strings;
    // With columns of 3 and 1 strings, row 2 is a valid index in both, so the second column needs
    // this test to avoid reading past its end.
    if (!strings || index.row() >= static_cast<int>(strings->size())) return QString();
    return QString::fromStdString((*strings)[static_cast<std::size_t>(index.row())]);
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= static_cast<int>(columns_.size())) return {};
    return QString::fromStdString(columns_[static_cast<std::size_t>(section)].name);
}

}  // namespace strviewer
