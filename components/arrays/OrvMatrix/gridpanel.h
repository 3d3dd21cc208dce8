#pragma once
// The grid control inside a table editor's dialog: the grid lives on a window
// of its own whose widget sits in the dialog; a double-click on a cell opens
// the in-place editor over it, a released mouse button writes it back.

#include <QSize>

#include "framework/msflexgrid.h"
#include "platform/com/dispatch.h"
#include "platform/win/window.h"

class QWidget;

namespace arrays {

class GridPanel : public orv::com::Dispatch {
public:
    // The panel's widget is a child of dialog; the caller lays it out.
    GridPanel(QWidget* dialog, QSize size);
    ~GridPanel() override;
    GridPanel(const GridPanel&) = delete;
    GridPanel& operator=(const GridPanel&) = delete;

    QWidget* widget() const { return holder_; }
    CMSFlexGrid& grid() { return grid_; }
    // False when the grid control could not be made (not registered).
    bool ready() const { return grid_.Control() != nullptr; }
    // The first column half as wide as the grid's default.
    void HalveFirstColumn();
    // Ends an edit that is still open.
    void EndEdit();

    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant>,
                             orv::com::Variant*, unsigned*) override;

private:
    orv::win::Window host_;
    CMSFlexGrid grid_;
    QWidget* holder_ = nullptr;
};

}  // namespace arrays
