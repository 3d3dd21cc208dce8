#pragma once
// The rows of a log as a table model: the titles of its columns and, per
// row, its cells and whether a keyword marked it. The table shows the newest
// kMaxShownRows rows; an older row goes when a new one comes past that, so a
// source that never stops cannot use up the memory (the log's file, where it
// has one, keeps every line). Row colours come from here: alternate rows on
// white and a light grey, a marked row on its highlight colour with the text
// in the complement of it.

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <vector>

class QAbstractItemModel;
class QTableView;
class QWidget;

namespace orv::io {

inline constexpr std::size_t kMaxShownRows = 100000;
// A line keeps at most this many cells, and a log shows at most this many
// columns (the rest is not shown).
inline constexpr std::size_t kMaxCells = 256;

class LogModel : public QAbstractTableModel {
public:
    // The columns shown from now on (the first kMaxCells titles); the rows stay.
    void SetColumns(const QStringList& titles);
    // A row at the end (the oldest goes past kMaxShownRows).
    void AddRow(QStringList cells, bool marked = false);
    void Clear();
    // The colours of a marked row: the background given, the text its complement.
    void SetHighlight(QColor background) { highlight_ = background; }
    // Alternate backgrounds (white, 0xF8F8F8) and black text; off: the view's own.
    void SetStriped(bool striped) { striped_ = striped; }

    const QStringList& Titles() const { return titles_; }
    QString Cell(int row, int column) const;
    bool Marked(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QStringList cells;
        bool marked = false;
    };
    QStringList titles_;
    std::deque<Row> rows_;
    QColor highlight_{0xFF, 0xFF, 0x00};
    bool striped_ = false;
};

// A report-style table over the model (a log's, or another list of rows):
// grid lines, whole-row selection, left-aligned titles, rows of one fixed
// height, columns the operator drags.
QTableView* MakeLogTable(QAbstractItemModel& model);
// Shows the last row once the lines that come now are all in: one scroll
// for a burst of lines, however long, at the next turn of the event loop.
void ScrollToEndSoon(QTableView& view);
// The widths of the view's columns.
std::vector<int> ColumnWidths(const QTableView& view, int columns);

}  // namespace orv::io
