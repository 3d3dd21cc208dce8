#pragma once
// The grid control: a table of text cells with fixed (header) rows and
// columns, shown through a Qt table widget, answering the members of the
// published grid control that this system's table editors use. It lives in
// its own library (libGridCtrl.so) under that control's CLSID; the ProgID is
// this system's own.
//
// Properties by dispatch id (I4 unless said; sizes and positions in twips,
// 1440 per inch of the table's screen):
//   4 Rows, 5 Cols, 6 FixedRows, 7 FixedCols, 8 TopRow, 10 Row, 11 Col   get/put
//   27 MouseRow, 28 MouseCol (the cell last pressed)                     get
//   29 CellLeft, 30 CellTop, 31 CellWidth, 32 CellHeight (current cell)  get
//   56 ColAlignment(col)    get/put: 0..8 as the published control numbers them
//   57 ColWidth(col)        get/put
//   65 TextMatrix(row, col) get/put BSTR
// Events: -600 Click, -601 DblClick, -607 MouseUp(I2 button, I2 shift, I4 x, I4 y).
// Fixed cells are grey and the table never edits in place by itself.

#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"

namespace orv::grid {

inline constexpr const char* kGridProgId = "CORVANE.GridCtrl.1";
inline constexpr const char* kGridClsidText = "{6262D3A0-531B-11CF-91F6-C2863C385E30}";
inline constexpr com::Guid kGridClsid{0x6262D3A0, 0x531B, 0x11CF, {0x91, 0xF6, 0xC2, 0x86, 0x3C, 0x38, 0x5E, 0x30}};

inline constexpr com::DispId DISPID_Rows = 4;
inline constexpr com::DispId DISPID_Cols = 5;
inline constexpr com::DispId DISPID_FixedRows = 6;
inline constexpr com::DispId DISPID_FixedCols = 7;
inline constexpr com::DispId DISPID_TopRow = 8;
inline constexpr com::DispId DISPID_Row = 10;
inline constexpr com::DispId DISPID_Col = 11;
inline constexpr com::DispId DISPID_MouseRow = 27;
inline constexpr com::DispId DISPID_MouseCol = 28;
inline constexpr com::DispId DISPID_CellLeft = 29;
inline constexpr com::DispId DISPID_CellTop = 30;
inline constexpr com::DispId DISPID_CellWidth = 31;
inline constexpr com::DispId DISPID_CellHeight = 32;
inline constexpr com::DispId DISPID_ColAlignment = 56;
inline constexpr com::DispId DISPID_ColWidth = 57;
inline constexpr com::DispId DISPID_TextMatrix = 65;
inline constexpr com::DispId DISPID_Click = -600;
inline constexpr com::DispId DISPID_DblClick = -601;
inline constexpr com::DispId DISPID_MouseUp = -607;

class GridControl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    GridControl();
    ~GridControl() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    std::int32_t GetRows() { return table_->rowCount(); }
    void SetRows(std::int32_t n);
    std::int32_t GetCols() { return table_->columnCount(); }
    void SetCols(std::int32_t n);
    std::int32_t GetFixedRows() { return fixedRows_; }
    void SetFixedRows(std::int32_t n);
    std::int32_t GetFixedCols() { return fixedCols_; }
    void SetFixedCols(std::int32_t n);
    std::int32_t GetTopRow();
    void SetTopRow(std::int32_t row);
    std::int32_t GetRow() { return row_; }
    void SetRow(std::int32_t row);
    std::int32_t GetCol() { return col_; }
    void SetCol(std::int32_t col);
    std::int32_t GetMouseRow() { return mouseRow_; }
    std::int32_t GetMouseCol() { return mouseCol_; }
    std::int32_t GetCellLeft();
    std::int32_t GetCellTop();
    std::int32_t GetCellWidth();
    std::int32_t GetCellHeight();

    std::string TextMatrix(int row, int col) const;
    bool SetTextMatrix(int row, int col, const std::string& text);

    // Twips per pixel of the table's screen (15 at 96 dots per inch).
    int twipsPerPixel() const;
    QTableWidget* table() const { return table_; }

private:
    win::LRESULT onShowWindow(win::WPARAM, win::LPARAM);
    win::LRESULT onSize(win::WPARAM, win::LPARAM);
    win::LRESULT onDestroy(win::WPARAM, win::LPARAM);
    void embed();
    void styleFixed();
    void pressed(int row, int col);

    QTableWidget* table_;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int row_ = 1;
    int col_ = 1;
    int mouseRow_ = 0;
    int mouseCol_ = 0;
};

}  // namespace orv::grid
