#pragma once
// CMSFlexGrid: the wrapper of the grid control that table-editing components
// show their tables in, with an in-place cell editor of its own.
//
// The editor is a rich text edit over one cell, a child window of the grid
// (control id 2); BeginCellEdit opens it over the cell the user pressed,
// EndCellEdit writes its text back into that cell and closes it.

#include <QFont>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ole/olecontrol.h"

class QTextEdit;

// The grid control's class.
inline constexpr const char* kMSFlexGridClsid = "{6262D3A0-531B-11CF-91F6-C2863C385E30}";

// Grid properties by dispatch id.
inline constexpr orv::com::DispId GRID_Rows = 4;
inline constexpr orv::com::DispId GRID_Cols = 5;
inline constexpr orv::com::DispId GRID_FixedRows = 6;
inline constexpr orv::com::DispId GRID_FixedCols = 7;
inline constexpr orv::com::DispId GRID_Row = 10;
inline constexpr orv::com::DispId GRID_Col = 11;
inline constexpr orv::com::DispId GRID_MouseRow = 27;
inline constexpr orv::com::DispId GRID_MouseCol = 28;
inline constexpr orv::com::DispId GRID_CellLeft = 29;
inline constexpr orv::com::DispId GRID_CellTop = 30;
inline constexpr orv::com::DispId GRID_CellWidth = 31;
inline constexpr orv::com::DispId GRID_CellHeight = 32;
inline constexpr orv::com::DispId GRID_ColAlignment = 56;
inline constexpr orv::com::DispId GRID_ColWidth = 57;
inline constexpr orv::com::DispId GRID_TextMatrix = 65;

class CMSFlexGrid {
public:
    CMSFlexGrid();
    ~CMSFlexGrid();
    CMSFlexGrid(const CMSFlexGrid&) = delete;
    CMSFlexGrid& operator=(const CMSFlexGrid&) = delete;

    // Forgets any editor, makes the font anew, then creates the grid control
    // by its class id as a child of parent. False when it cannot be made.
    bool Create(const std::string& windowName, bool visible, const orv::win::Rect& rect, orv::win::HWND parent,
                int controlId);

    // Property 65 of a cell; empty without the grid or outside it.
    std::string GetCellText(int row, int column);
    void SetCellText(int row, int column, const std::string& text);
    // A plain property of the grid (0 without it), and its put.
    std::int32_t GetProperty(orv::com::DispId id);
    void SetProperty(orv::com::DispId id, std::int32_t value);
    void SetColumnWidth(int column, std::int32_t twips);
    void SetColumnAlignment(int column, std::int32_t alignment);

    // Opens the editor over the cell the user pressed (never in a fixed row
    // or column; a press on a fixed column ends an open edit).
    void BeginCellEdit();
    // Writes the editor's text into its cell and closes the editor.
    void EndCellEdit();
    // The grid lost the focus: the same as EndCellEdit.
    void OnKillFocus();

    bool IsEditing() const { return m_editor != nullptr; }
    QTextEdit* Editor() const;
    orv::win::Window* EditorWindow() const;
    int EditRow() const { return m_editRow; }
    int EditColumn() const { return m_editCol; }
    const QFont& Font() const { return m_font; }
    COleControl* Control() const { return m_grid.get(); }

private:
    class CellEditor;
    int twipsPerPixel() const;
    void closeEditor();

    QFont m_font;
    std::unique_ptr<CellEditor> m_editor;
    int m_editCol = 0;
    int m_editRow = 0;
    orv::com::Ref<COleControl> m_grid;
};
