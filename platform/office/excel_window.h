#pragma once
// The table window of the "Excel.Application" stand-in: the active workbook,
// one tab a sheet, its cells editable. Qt.

#include <QString>
#include <QWidget>

#include <functional>

#include "platform/office/excel_book.h"

class QTabWidget;
class QTableWidget;

namespace orv::office {

class ExcelWindow final : public QWidget {
public:
    struct Callbacks {
        // The user typed a cell's text.
        std::function<void(int sheet, CellAt at, const std::string& text)> edited;
        // The user closes the window; false keeps it open.
        std::function<bool()> closing;
    };
    explicit ExcelWindow(Callbacks callbacks);
    ~ExcelWindow() override;

    // Shows the workbook (null: none) under the title, its tables made anew.
    // The window keeps the pointer until the next call.
    void showBook(const ExcelBook* book, const std::string& title);
    // A cell of the workbook shown changed.
    void refreshCell(int sheet, CellAt at);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTableWidget* table(int sheet) const;
    void fill(int sheet);

    Callbacks callbacks_;
    QTabWidget* tabs_ = nullptr;
    const ExcelBook* book_ = nullptr;
    bool filling_ = false;
};

}  // namespace orv::office
