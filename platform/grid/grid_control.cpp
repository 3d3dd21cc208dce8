#include "platform/grid/grid_control.h"

#include <QGuiApplication>
#include <QHeaderView>

#include <algorithm>
#include <stdexcept>

namespace orv::grid {

namespace {

using com::Variant;

constexpr int kMaxCells = 1 << 22;  // rows times columns at most

std::int32_t argInt(const Variant& v) { return v.to<std::int32_t>().value_or(-1); }

// The published control's alignment numbers and Qt's.
Qt::Alignment alignmentOf(int code) {
    static constexpr Qt::Alignment horizontal[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static constexpr Qt::Alignment vertical[3] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    if (code < 0 || code > 8) return Qt::AlignLeft | Qt::AlignVCenter;
    return horizontal[code / 3] | vertical[code % 3];
}
int codeOf(Qt::Alignment a) {
    const int h = (a & Qt::AlignHCenter) ? 1 : (a & Qt::AlignRight) ? 2 : 0;
    const int v = (a & Qt::AlignTop) ? 0 : (a & Qt::AlignBottom) ? 2 : 1;
    return h * 3 + v;
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(GridControl, COleControl)
ORV_ON_MESSAGE(win::WM_SHOWWINDOW, &GridControl::onShowWindow)
ORV_ON_MESSAGE(win::WM_SIZE, &GridControl::onSize)
ORV_ON_MESSAGE(win::WM_DESTROY, &GridControl::onDestroy)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(GridControl, COleControl)
ORV_DISP_PROPERTY_EX(DISPID_Rows, "Rows", GetRows, SetRows)
ORV_DISP_PROPERTY_EX(DISPID_Cols, "Cols", GetCols, SetCols)
ORV_DISP_PROPERTY_EX(DISPID_FixedRows, "FixedRows", GetFixedRows, SetFixedRows)
ORV_DISP_PROPERTY_EX(DISPID_FixedCols, "FixedCols", GetFixedCols, SetFixedCols)
ORV_DISP_PROPERTY_EX(DISPID_TopRow, "TopRow", GetTopRow, SetTopRow)
ORV_DISP_PROPERTY_EX(DISPID_Row, "Row", GetRow, SetRow)
ORV_DISP_PROPERTY_EX(DISPID_Col, "Col", GetCol, SetCol)
ORV_DISP_PROPERTY_GET(DISPID_MouseRow, "MouseRow", GetMouseRow)
ORV_DISP_PROPERTY_GET(DISPID_MouseCol, "MouseCol", GetMouseCol)
ORV_DISP_PROPERTY_GET(DISPID_CellLeft, "CellLeft", GetCellLeft)
ORV_DISP_PROPERTY_GET(DISPID_CellTop, "CellTop", GetCellTop)
ORV_DISP_PROPERTY_GET(DISPID_CellWidth, "CellWidth", GetCellWidth)
ORV_DISP_PROPERTY_GET(DISPID_CellHeight, "CellHeight", GetCellHeight)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(GridControl, COleControl)
ORV_EVENT(DISPID_Click, "Click")
ORV_EVENT(DISPID_DblClick, "DblClick")
ORV_EVENT(DISPID_MouseUp, "MouseUp", VT_I2, VT_I2, VT_I4, VT_I4)
ORV_END_EVENT_MAP()

GridControl::GridControl() : table_(new QTableWidget(2, 2)) {
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setCurrentCell(row_, col_);
    QObject::connect(table_, &QTableWidget::cellPressed, table_, [this](int r, int c) { pressed(r, c); });
    QObject::connect(table_, &QTableWidget::cellDoubleClicked, table_, [this](int, int) { fire(DISPID_DblClick); });
    styleFixed();
}

GridControl::~GridControl() {
    if (handle() && win::isUiThread()) destroy();
    delete table_;
}

void GridControl::pressed(int r, int c) {
    mouseRow_ = r;
    mouseCol_ = c;
    if (r >= fixedRows_ && c >= fixedCols_) {
        row_ = r;
        col_ = c;
    }
    fire(DISPID_Click);
    // The button pressed: 1 left, 2 right (the table editors' menus open on the right one).
    const std::int16_t button = (QGuiApplication::mouseButtons() & Qt::RightButton) ? 2 : 1;
    fire(DISPID_MouseUp, button, std::int16_t(0), std::int32_t(0), std::int32_t(0));
}

void GridControl::embed() {
    QWidget* host = widget();
    if (!host || table_->parentWidget() == host) return;
    table_->setParent(host);
    table_->setGeometry(0, 0, host->width(), host->height());
    table_->show();
}

win::LRESULT GridControl::onDestroy(win::WPARAM, win::LPARAM) {
    // The table belongs to the control, not to the widget that goes with the window.
    if (table_->parentWidget()) {
        table_->hide();
        table_->setParent(nullptr);
    }
    return 0;
}

win::LRESULT GridControl::onShowWindow(win::WPARAM, win::LPARAM) {
    embed();
    return 0;
}

win::LRESULT GridControl::onSize(win::WPARAM, win::LPARAM lParam) {
    if (widget() && table_->parentWidget() == widget())
        table_->setGeometry(0, 0, win::LOWORD(lParam), win::HIWORD(lParam));
    return 0;
}

void GridControl::styleFixed() {
    for (int r = 0; r < table_->rowCount(); ++r)
        for (int c = 0; c < table_->columnCount(); ++c) {
            const bool fixed = r < fixedRows_ || c < fixedCols_;
            QTableWidgetItem* item = table_->item(r, c);
            if (!item && !fixed) continue;
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(r, c, item);
            }
            item->setBackground(fixed ? QBrush(QColor(0xC0, 0xC0, 0xC0)) : QBrush());
        }
}

void GridControl::SetRows(std::int32_t n) {
    if (n < 0 || static_cast<long long>(n) * std::max(1, table_->columnCount()) > kMaxCells)
        throw std::invalid_argument("row count out of range");
    table_->setRowCount(n);
    row_ = std::min(row_, std::max(0, n - 1));
    styleFixed();
}

void GridControl::SetCols(std::int32_t n) {
    if (n < 0 || static_cast<long long>(n) * std::max(1, table_->rowCount()) > kMaxCells)
        throw std::invalid_argument("column count out of range");
    table_->setColumnCount(n);
    col_ = std::min(col_, std::max(0, n - 1));
    styleFixed();
}

void GridControl::SetFixedRows(std::int32_t n) {
    if (n < 0 || n > table_->rowCount()) throw std::invalid_argument("fixed rows out of range");
    fixedRows_ = n;
    styleFixed();
}

void GridControl::SetFixedCols(std::int32_t n) {
    if (n < 0 || n > table_->columnCount()) throw std::invalid_argument("fixed columns out of range");
    fixedCols_ = n;
    styleFixed();
}

std::int32_t GridControl::GetTopRow() { return std::max(fixedRows_, table_->rowAt(0)); }

void GridControl::SetTopRow(std::int32_t row) {
    if (row < 0 || row >= table_->rowCount()) throw std::invalid_argument("row out of range");
    table_->scrollToItem(table_->item(row, 0), QAbstractItemView::PositionAtTop);
}

void GridControl::SetRow(std::int32_t row) {
    if (row < 0 || row >= table_->rowCount()) throw std::invalid_argument("row out of range");
    row_ = row;
    table_->setCurrentCell(row_, col_);
}

void GridControl::SetCol(std::int32_t col) {
    if (col < 0 || col >= table_->columnCount()) throw std::invalid_argument("column out of range");
    col_ = col;
    table_->setCurrentCell(row_, col_);
}

int GridControl::twipsPerPixel() const {
    const int dpi = table_->logicalDpiX();
    return dpi > 0 ? 1440 / dpi : 15;
}

std::int32_t GridControl::GetCellLeft() { return table_->columnViewportPosition(col_) * twipsPerPixel(); }
std::int32_t GridControl::GetCellTop() { return table_->rowViewportPosition(row_) * twipsPerPixel(); }
std::int32_t GridControl::GetCellWidth() { return table_->columnWidth(col_) * twipsPerPixel(); }
std::int32_t GridControl::GetCellHeight() { return table_->rowHeight(row_) * twipsPerPixel(); }

std::string GridControl::TextMatrix(int row, int col) const {
    const QTableWidgetItem* item = table_->item(row, col);
    return item ? item->text().toStdString() : std::string();
}

bool GridControl::SetTextMatrix(int row, int col, const std::string& text) {
    if (row < 0 || col < 0 || row >= table_->rowCount() || col >= table_->columnCount()) return false;
    QTableWidgetItem* item = table_->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, col, item);
    }
    item->setText(QString::fromStdString(text));
    return true;
}

com::HRESULT GridControl::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                                 unsigned* argError) {
    const bool put = (kind & com::DISPATCH_PROPERTYPUT) != 0;
    auto answer = [&](Variant v) {
        if (result) *result = std::move(v);
        return com::S_OK;
    };
    if (id == DISPID_TextMatrix) {
        if (args.size() != (put ? 3u : 2u)) return com::DISP_E_BADPARAMCOUNT;
        const int row = argInt(args[0]), col = argInt(args[1]);
        if (row < 0 || col < 0 || row >= table_->rowCount() || col >= table_->columnCount())
            return com::DISP_E_EXCEPTION;  // the published control refuses a cell outside the grid
        if (!put) return answer(Variant(TextMatrix(row, col)));
        SetTextMatrix(row, col, args[2].to<std::string>().value_or(std::string()));
        return com::S_OK;
    }
    if (id == DISPID_ColWidth || id == DISPID_ColAlignment) {
        if (args.size() != (put ? 2u : 1u)) return com::DISP_E_BADPARAMCOUNT;
        const int col = argInt(args[0]);
        if (col < 0 || col >= table_->columnCount()) return com::DISP_E_EXCEPTION;
        if (id == DISPID_ColWidth) {
            if (!put) return answer(Variant(std::int32_t(table_->columnWidth(col) * twipsPerPixel())));
            table_->setColumnWidth(col, std::max(0, argInt(args[1])) / twipsPerPixel());
            return com::S_OK;
        }
        if (!put) {
            const QTableWidgetItem* item = table_->item(fixedRows_ < table_->rowCount() ? fixedRows_ : 0, col);
            return answer(Variant(std::int32_t(item ? codeOf(Qt::Alignment(item->textAlignment())) : 0)));
        }
        const Qt::Alignment a = alignmentOf(argInt(args[1]));
        for (int r = fixedRows_; r < table_->rowCount(); ++r) {
            QTableWidgetItem* item = table_->item(r, col);
            if (!item) {
                item = new QTableWidgetItem;
                table_->setItem(r, col, item);
            }
            item->setTextAlignment(a);
        }
        return com::S_OK;
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

}  // namespace orv::grid
