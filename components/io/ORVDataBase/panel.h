#pragma once
// The operator panel of the database table component: two date pickers, a
// search line, the search and view buttons above a list of rows on the
// colours their keywords gave them, and the report view that takes the
// list's place. The panel lays itself out; what its buttons, its Enter and
// a selected row mean is the component's (Hooks).

#include <QAbstractTableModel>
#include <QDate>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "components/io/ORVDataBase/tablerows.h"
#include "platform/win/types.h"

class QDateEdit;
class QPushButton;
class QTableView;
class QTextBrowser;

namespace orv::io::dbtable {

// Posted by the search line to the component's window when Enter brought a new text.
inline constexpr orv::win::UINT kSearchEnter = 0x464;

// A row as the list shows it: its cells (`#` first, not shown) on its colour.
struct ShownRow {
    Row cells;
    std::uint32_t colour = kEvenRowColour;
};

// The list's rows, oldest first; each row's background is its colour, its
// text the complement of it.
class RowsModel : public QAbstractTableModel {
public:
    // The columns shown: every column of the table after `#`.
    void SetColumns(const std::vector<std::string>& columns);
    // The rows go; with columns, the columns too.
    void Clear(bool columns);
    void Fill(std::vector<ShownRow> rows);
    // A row at the end; the first goes when limit rows or more are shown.
    void Append(ShownRow row, std::size_t limit);
    const ShownRow* At(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList titles_;
    std::deque<ShownRow> rows_;
};

// The search line: Enter released with a text other than the last one it
// reported posts kSearchEnter to the owner.
class SearchLine : public QLineEdit {
public:
    explicit SearchLine(orv::win::HWND owner) : owner_(owner) {}

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    orv::win::HWND owner_;
    QString reported_;
};

class Panel : public QWidget {
public:
    struct Hooks {
        std::function<void()> search;        // the search button
        std::function<void()> view;          // the view button
        std::function<void(int row)> selected;  // the operator selected the list's row
    };
    Panel(orv::win::HWND owner, RowsModel& model, Hooks hooks);

    QDate StartDate() const;
    QDate EndDate() const;
    QString SearchText() const;

    // Shows or hides the filter row; the list then fills the panel, or its part below the row.
    void SetFilterVisible(bool visible);
    // The list's columns share its width (less 20 for the scroll bar).
    void FitColumns();
    void ScrollToEnd();

    bool ReportShown() const { return reportShown_; }
    // The report view in place of the list, showing the file (the view is
    // made the first time).
    void ShowReport(const QString& file);
    // The list again.
    void ShowList();
    // The print preview of the report shown; tests answer it.
    void PrintPreview();

    QTableView* List() const { return list_; }
    QTextBrowser* Report() const { return report_; }
    QPushButton* SearchButton() const { return searchButton_; }
    QPushButton* ViewButton() const { return viewButton_; }
    QDateEdit* Start() const { return start_; }
    QDateEdit* End() const { return end_; }
    SearchLine* Search() const { return search_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayoutPanel();
    void SetReportLook(bool report);
    void FitButtons();

    Hooks hooks_;
    QFont regular_;
    QFont bold_;
    QDateEdit* start_;
    QDateEdit* end_;
    SearchLine* search_;
    QPushButton* searchButton_;
    QPushButton* viewButton_;
    QTableView* list_;
    QTextBrowser* report_ = nullptr;
    bool filterVisible_ = true;
    bool reportShown_ = false;
};

}  // namespace orv::io::dbtable
