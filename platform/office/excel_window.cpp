/*
 * Shows a workbook as one editable table per sheet and hands the user's edits to a callback,
 * without writing to the book itself. showBook rebuilds the tabs, fill loads a whole table and
 * refreshCell updates one cell. They share filling_, which marks the window's own writes so that
 * the change signals these raise are not reported as edits. The book is borrowed and must outlive
 * its display.
 */
#include "platform/office/excel_window.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/office/excel_automation.h"
#include "platform/office/xlsx.h"

namespace orv::office {

namespace {

// The table shows the used cells and some room beyond them.
constexpr int kSpareRows = 20, kLeastRows = 100;
constexpr int kSpareColumns = 5, kLeastColumns = 26;

// The cell is taken in row 1, so exactly one digit has to be cut off: column 28 gives "AB1", then
// "AB".
QString columnName(int column) {
    const std::string name = xlsx::cellName({1, column});
    return QString::fromStdString(name.substr(0, name.size() - 1));
}

}  // namespace

ExcelWindow::ExcelWindow(Callbacks callbacks) : callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("ExcelStandInWindow"));
    // Shown by a program, it leaves the focus where it was (an operator page's control keeps it).
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tabs_ = new QTabWidget(this);
    tabs_->setTabPosition(QTabWidget::South);
    layout->addWidget(tabs_);
    resize(800, 500);
}

ExcelWindow::~ExcelWindow() = default;

// A tab's index is its sheet's index, as showBook adds them in order; an index without a tab gives
// null.
QTableWidget* ExcelWindow::table(int sheet) const { return qobject_cast<QTableWidget*>(tabs_->widget(sheet)); }

void ExcelWindow::showBook(const ExcelBook* book, const std::string& title) {
    book_ = book;
    setWindowTitle(QString::fromStdString(title));
    // A table may be in the middle of telling of an edit: it goes once that is over.
    while (tabs_->count() > 0) {
        QWidget* w = tabs_->widget(0);
        tabs_->removeTab(0);
        w->hide();
        // The old table lives on until the event loop deletes it, and must not share the name of
        // the new one meanwhile.
        w->setObjectName(QString());
        w->deleteLater();
    }
    if (!book) return;
    for (int s = 0; s < book->sheetCount(); ++s) {
        auto* t = new QTableWidget(tabs_);
        t->setObjectName(QStringLiteral("sheet%1").arg(s + 1));
        tabs_->addTab(t, QString::fromStdString(book->sheetName(s)));
        // The tab has to exist by now, since fill finds its table through it.
        fill(s);
        QObject::connect(t, &QTableWidget::itemChanged, this, [this, s](QTableWidgetItem* item) {
            if (filling_ || !callbacks_.edited) return;
            callbacks_.edited(s, {item->row() + 1, item->column() + 1}, item->text().toStdString());
        });
    }
}

void ExcelWindow::fill(int sheet) {
    QTableWidget* t = table(sheet);
    if (!t || !book_) return;
    filling_ = true;
    int rows = 0, columns = 0;
    for (const auto& [at, value] : book_->cells(sheet)) {
        rows = std::max(rows, at.row);
        columns = std::max(columns, at.column);
    }
    t->clear();
    // Cells down to row 95 give 115 rows, cells down to row 10 give the least, 100; the book's
    // grid is the upper bound.
    t->setRowCount(std::min(book_->maxRows(), std::max(kLeastRows, rows + kSpareRows)));
    t->setColumnCount(std::min(book_->maxColumns(), std::max(kLeastColumns, columns + kSpareColumns)));
    QStringList headers;
    for (int c = 1; c <= t->columnCount(); ++c) headers << columnName(c);
    t->setHorizontalHeaderLabels(headers);
    for (const auto& [at, value] : book_->cells(sheet))
        t->setItem(at.row - 1, at.column - 1, new QTableWidgetItem(QString::fromStdString(excel::valueText(value))));
    filling_ = false;
}

void ExcelWindow::refreshCell(int sheet, CellAt at) {
    QTableWidget* t = table(sheet);
    if (!t || !book_) return;
    // A cell beyond the table needs a larger one, so the sheet is filled again at its new size.
    if (at.row > t->rowCount() || at.column > t->columnCount()) {
        fill(sheet);
        return;
    }
    filling_ = true;
    const QString text = QString::fromStdString(excel::valueText(book_->cell(sheet, at)));
    if (QTableWidgetItem* item = t->item(at.row - 1, at.column - 1)) item->setText(text);
    else t->setItem(at.row - 1, at.column - 1, new QTableWidgetItem(text));
    filling_ = false;
}

void ExcelWindow::closeEvent(QCloseEvent* event) {
    // Without a callback the window simply closes.
    if (callbacks_.closing && !callbacks_.closing()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace orv::office
