#include "framework/msflexgrid.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include "platform/win/window.h"

using orv::com::Variant;

namespace {
constexpr int kEditorId = 2;
}

// The editor's window: a child of the grid's window backed by a rich text edit.
class CMSFlexGrid::CellEditor : public orv::win::Window {
public:
    CellEditor() : m_edit(new QTextEdit) {
        m_edit->setLineWrapMode(QTextEdit::NoWrap);
        m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit->setAcceptRichText(false);
    }
    ~CellEditor() override {
        if (handle()) destroy();  // the window deletes the edit once attached
        if (!m_attached) delete m_edit.data();
    }
    bool create(orv::win::HWND grid) {
        if (!Window::create(grid, {0, 0, 0, 0}, kEditorId)) return false;
        attachWidget(m_edit);
        m_attached = true;
        return true;
    }
    // Null once the grid's window took the editor's window with it.
    QTextEdit* edit() const { return m_edit.data(); }

private:
    QPointer<QTextEdit> m_edit;
    bool m_attached = false;
};

CMSFlexGrid::CMSFlexGrid() = default;

CMSFlexGrid::~CMSFlexGrid() {
    closeEditor();
    if (m_grid && orv::win::isUiThread()) m_grid->Close();
}

bool CMSFlexGrid::Create(const std::string& windowName, bool visible, const orv::win::Rect& rect,
                         orv::win::HWND parent, int controlId) {
    closeEditor();
    m_font = QFont(QStringLiteral("Curier New"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Normal);
    m_font.setItalic(false);
    m_font.setUnderline(false);
    m_font.setStrikeOut(false);
    m_font.setStyleHint(QFont::SansSerif);  // a Swiss face when the named one is missing
    if (m_grid) {
        m_grid->Close();
        m_grid.reset();
    }
    auto grid = createControl(kMSFlexGridClsid);
    if (!grid || !grid->CreateControlWindow(parent, rect, controlId)) return false;
    if (!windowName.empty()) grid->setText(windowName);
    grid->showWindow(visible);
    m_grid = grid;
    return true;
}

std::string CMSFlexGrid::GetCellText(int row, int column) {
    if (!m_grid) return {};
    Variant r;
    const Variant args[2] = {Variant(std::int32_t(row)), Variant(std::int32_t(column))};
    if (orv::com::failed(m_grid->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYGET, args, &r))) return {};
    return r.to<std::string>().value_or(std::string());
}

void CMSFlexGrid::SetCellText(int row, int column, const std::string& text) {
    if (!m_grid) return;
    const Variant args[3] = {Variant(std::int32_t(row)), Variant(std::int32_t(column)), Variant(text)};
    m_grid->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYPUT, args);
}

std::int32_t CMSFlexGrid::GetProperty(orv::com::DispId id) {
    if (!m_grid) return 0;
    Variant r;
    if (orv::com::failed(m_grid->getProperty(id, r))) return 0;
    return r.to<std::int32_t>().value_or(0);
}

void CMSFlexGrid::SetProperty(orv::com::DispId id, std::int32_t value) {
    if (m_grid) m_grid->putProperty(id, Variant(value));
}

void CMSFlexGrid::SetColumnWidth(int column, std::int32_t twips) {
    if (!m_grid) return;
    const Variant args[2] = {Variant(std::int32_t(column)), Variant(twips)};
    m_grid->invoke(GRID_ColWidth, orv::com::DISPATCH_PROPERTYPUT, args);
}

void CMSFlexGrid::SetColumnAlignment(int column, std::int32_t alignment) {
    if (!m_grid) return;
    const Variant args[2] = {Variant(std::int32_t(column)), Variant(alignment)};
    m_grid->invoke(GRID_ColAlignment, orv::com::DISPATCH_PROPERTYPUT, args);
}

QTextEdit* CMSFlexGrid::Editor() const { return m_editor ? m_editor->edit() : nullptr; }

orv::win::Window* CMSFlexGrid::EditorWindow() const { return m_editor.get(); }

int CMSFlexGrid::twipsPerPixel() const {
    const QWidget* w = m_grid ? m_grid->widget() : nullptr;
    const int dpi = w ? w->logicalDpiX() : 96;
    return dpi > 0 ? 1440 / dpi : 15;
}

void CMSFlexGrid::BeginCellEdit() {
    if (!m_grid || !m_grid->handle()) return;
    if (GetProperty(GRID_FixedRows) >= 1 && GetProperty(GRID_MouseRow) == 0) return;
    if (GetProperty(GRID_FixedCols) >= 1 && GetProperty(GRID_MouseCol) == 0) {
        EndCellEdit();
        return;
    }
    const int mouseRow = GetProperty(GRID_MouseRow);
    const int mouseCol = GetProperty(GRID_MouseCol);
    const int tpp = twipsPerPixel();
    const int left = GetProperty(GRID_CellLeft) / tpp - 3;
    const int top = GetProperty(GRID_CellTop) / tpp - 3;
    const int width = GetProperty(GRID_CellWidth) / tpp;
    const int height = GetProperty(GRID_CellHeight) / tpp;

    EndCellEdit();  // an open edit goes to its own cell first

    auto editor = std::make_unique<CellEditor>();
    if (!editor->create(m_grid->handle())) return;
    QTextEdit* edit = editor->edit();
    edit->setFont(m_font);
    edit->setPlainText(QString::fromStdString(GetCellText(mouseRow, mouseCol)));
    edit->setFocus();
    edit->selectAll();
    editor->setWindowPos(orv::win::HWND_TOP, left, top, width, height, orv::win::SWP_SHOWWINDOW);
    m_editor = std::move(editor);
    m_editRow = GetProperty(GRID_Row);
    m_editCol = GetProperty(GRID_Col);
}

void CMSFlexGrid::EndCellEdit() {
    if (!m_editor) return;
    if (QTextEdit* edit = m_editor->edit()) SetCellText(m_editRow, m_editCol, edit->toPlainText().toStdString());
    closeEditor();
}

void CMSFlexGrid::OnKillFocus() { EndCellEdit(); }

void CMSFlexGrid::closeEditor() { m_editor.reset(); }
