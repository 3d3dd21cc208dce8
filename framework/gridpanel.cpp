/*
 * Puts the grid on a host window whose widget sits in the dialog, and makes the panel the grid's
 * client site, so the grid's events arrive in invoke. The grid can only be created once the host
 * window exists, since it needs that window's handle.
 */
#include "framework/gridpanel.h"

#include <QVBoxLayout>
#include <QWidget>

namespace orv::framework {

namespace com = orv::com;

namespace {
constexpr int kGridId = 1;
constexpr com::DispId kGridDblClick = -601;
constexpr com::DispId kGridMouseUp = -607;
}  // namespace

GridPanel::GridPanel(QWidget* dialog, QSize size) {
    holder_ = new QWidget;
    host_.create(0, {0, 0, size.width(), size.height()}, 0);
    host_.attachWidget(holder_);
    host_.showWindow(true);
    holder_->setParent(dialog);
    holder_->setMinimumSize(size);
    holder_->show();
    // When creation fails the holder stays in the dialog, empty, and ready() answers false.
    if (grid_.Create("", true, {0, 0, size.width(), size.height()}, host_.handle(), kGridId)) {
        grid_.Control()->SetClientSite(this, kGridId);
        if (auto* g = grid_.Control()->widget()) {
            g->setParent(holder_);
            auto* fill = new QVBoxLayout(holder_);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(g);
            g->show();
        }
    }
}

GridPanel::~GridPanel() {
    // The grid has to stop reporting to this object before it is gone. Control() is null when
    // creation failed.
    if (auto* g = grid_.Control()) g->unadvise();
}

void GridPanel::HalveFirstColumn() {
    if (!ready()) return;
    com::Variant width;
    const com::Variant column(std::int32_t(0));
    // A failed read leaves the column as it is; a width of 960 becomes 480.
    if (grid_.Control()->invoke(GRID_ColWidth, com::DISPATCH_PROPERTYGET, std::span<const com::Variant>(&column, 1),
                                &width) >= 0)
        grid_.SetColumnWidth(0, width.to<std::int32_t>().value_or(0) / 2);
}

void GridPanel::EndEdit() {
    if (grid_.IsEditing()) grid_.EndCellEdit();
}

com::HRESULT GridPanel::invoke(com::DispId id, std::uint16_t, std::span<const com::Variant> args, com::Variant*,
                               unsigned*) {
    if (id == kGridDblClick) {
        if (onDoubleClick) onDoubleClick();
        else grid_.BeginCellEdit();
    } else if (id == kGridMouseUp) {
        EndEdit();
        // The grid's control id comes first, then the button.
        const int button = args.size() > 1 ? args[1].to<std::int32_t>().value_or(0) : 0;
        if (onMouseUp) onMouseUp(button);
    }
    // Events not handled above are accepted and ignored.
    return com::S_OK;
}

}  // namespace orv::framework
