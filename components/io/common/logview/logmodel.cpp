/*
 * Holds the rows of a log in a Qt table model with bounded rows and columns, and builds and
 * scrolls the view that shows it. New rows go in at the end, and once the limit is reached the
 * oldest is dropped for each one added. Every change to the rows or titles is wrapped in the
 * matching begin and end calls, without which attached views would keep stale indexes.
 */
#include "components/io/common/logview/logmodel.h"

#include <QHeaderView>
#include <QTableView>
#include <QTimer>

namespace orv::io {

void LogModel::SetColumns(const QStringList& titles) {
    beginResetModel();
    // Rows already held are kept. Cells beyond the number of titles remain stored but get no
    // column.
    titles_ = titles.mid(0, static_cast<qsizetype>(kMaxCells));
    endResetModel();
}

void LogModel::AddRow(QStringList cells, bool marked) {
    if (static_cast<std::size_t>(cells.size()) > kMaxCells) cells = cells.mid(0, static_cast<qsizetype>(kMaxCells));
    // The oldest row goes before the new one is announced, as a removal of its own, so the count
    // never exceeds the limit. Row numbers held by callers shift down by one.
    if (rows_.size() >= kMaxShownRows) {
        beginRemoveRows({}, 0, 0);
        rows_.pop_front();
        endRemoveRows();
    }
    const int at = static_cast<int>(rows_.size());
    beginInsertRows({}, at, at);
    rows_.push_back({std::move(cells), marked});
    endInsertRows();
}

void LogModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

QString LogModel::Cell(int row, int column) const {
    // Rows may have fewer cells than there are titles; a missing cell reads as an empty text
    // instead of failing.
    if (row < 0 || row >= rowCount() || column < 0) return {};
    const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
    return column < cells.size() ? cells[column] : QString();
}

bool LogModel::Marked(int row) const {
    return row >= 0 && row < rowCount() && rows_[static_cast<std::size_t>(row)].marked;
}

int LogModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and cells have no children: the model is a flat table.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : titles_.size(); }

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: return Cell(row, index.column());
        case Qt::BackgroundRole:
            // The mark is tested before the stripes, so a marked row keeps its highlight in a
            // striped table.
            if (Marked(row)) return highlight_;
            if (striped_) return (row % 2) ? QColor(0xF8, 0xF8, 0xF8) : QColor(Qt::white);
            return {};
        case Qt::ForegroundRole:
            // The text takes the inverse of the highlight colour so that it stands out: a
            // highlight of FFFF00 gives text in 0000FF. The mask drops the inverted alpha bits.
            if (Marked(row)) return QColor(QRgb(~highlight_.rgb() & 0xFFFFFF));
            if (striped_) return QColor(Qt::black);
            return {};
        default: return {};
    }
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
        return titles_[section];
    return {};
}

// The table has no parent, so the caller must give it one or delete it. It does not own the model,
// which must outlive it or be detached first.
QTableView* MakeLogTable(QAbstractItemModel& model) {
    auto* table = new QTableView;
    table->setModel(&model);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setShowGrid(true);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    table->horizontalHeader()->setMinimumSectionSize(0);  // the widths given are the widths shown
    table->verticalHeader()->hide();
    // One fixed height for all rows, the font's height plus 4 pixels, spares the view from
    // measuring each row as lines arrive.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    return table;
}

void ScrollToEndSoon(QTableView& view) {
    static const char* const kPending = "corvaneScrollPending";
    // A scroll already waiting will cover this request too, so a burst of added rows causes one
    // scroll, not one per row.
    if (view.property(kPending).toBool()) return;
    view.setProperty(kPending, true);
    // A zero timer fires once control returns to the event loop. With the view as its context, the
    // call is dropped if the view is destroyed first, which keeps the captured reference from
    // dangling.
    QTimer::singleShot(0, &view, [&view] {
        view.setProperty(kPending, false);
        view.scrollToBottom();
    });
}

std::vector<int> ColumnWidths(const QTableView& view, int columns) {
    std::vector<int> widths;
    for (int i = 0; i < columns; ++i) widths.push_back(view.columnWidth(i));
    return widths;
}

}  // namespace orv::io
