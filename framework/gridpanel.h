#pragma once
// The grid control inside a settings dialog or sheet: the grid lives on a
// window of its own whose widget sits in the dialog; a double-click on a cell
// opens the in-place editor over it (or does what the owner asks instead), a
// released mouse button writes it back and then tells the owner.

#include <QSize>

#include <functional>

#include "framework/msflexgrid.h"
#include "platform/com/dispatch.h"
#include "platform/win/window.h"

class QWidget;

namespace orv::framework {

class GridPanel : public orv::com::Dispatch {
public:
    // The panel's widget is a child of dialog; the caller lays it out.
    GridPanel(QWidget* dialog, QSize size);
    ~GridPanel() override;
    GridPanel(const GridPanel&) = delete;
    GridPanel& operator=(const GridPanel&) = delete;

    QWidget* widget() const { return holder_; }
    // The window the grid lives on (tests find the grid through it).
    orv::win::HWND hostHandle() const { return host_.handle(); }
    CMSFlexGrid& grid() { return grid_; }
    // False when the grid control could not be made (not registered).
    bool ready() const { return grid_.Control() != nullptr; }
    // The first column half as wide as the grid's default.
    void HalveFirstColumn();
    // Ends an edit that is still open.
    void EndEdit();

    // Set, a double-click does this instead of opening the cell's editor.
    std::function<void()> onDoubleClick;
    // Set, it hears every released button (after an open edit is written back).
    std::function<void(int button)> onMouseUp;

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant>,
                             orv::com::Variant*, unsigned*) override;

private:
    orv::win::Window host_;
    CMSFlexGrid grid_;
    QWidget* holder_ = nullptr;
};

}  // namespace orv::framework
