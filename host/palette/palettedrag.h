#pragma once
// Dragging a component class from the palette onto a design page. The
// palette's tree keeps the mouse while its button is down, so the drag is a
// Qt drag whose data carries the format "VI_COMPONENTS"; the process keeps
// the drag format, the palette entry being dragged and two flags: the drag
// is under way (cleared when the button is released over the tree or the
// drop is taken) and a component waits to be placed.
//
// The design view accepts a drag whose data IsPaletteDrop, and takes the
// drop through PreparePaletteDrop, which makes the entry the model's pending
// placement and marks the page context's placement pending with the format
// "VI_COMPONENTS": the view then places at the drop point as it does for a
// pending palette placement under the mouse (its OnMouseMove, then
// OnLButtonUp). DropPaletteComponent is the same drop placed through the
// model alone. Data of a drag that this process's palette did not start is
// refused.

#include <memory>
#include <string>

#include "host/loading/libraryinfo.h"
#include "host/model/common.h"

#include <QMimeData>

namespace orv::pages {
struct PageContext;
}

namespace orv::palette {

inline constexpr const char* kComponentsFormat = "VI_COMPONENTS";

struct PaletteDrag {
    std::string format;
    PaletteEntry selection;
    bool dragging = false;
    bool pending = false;
};

// The process's palette drag.
PaletteDrag& paletteDrag();

// The data of a drag of entry: the format "VI_COMPONENTS" with the entry's
// palette index and CLSID.
std::unique_ptr<QMimeData> MakeDragData(const PaletteEntry& entry);

// Whether data is the palette's drag now under way.
bool IsPaletteDrop(const QMimeData* data);

// For a palette drop: the model's pending placement becomes the dragged
// entry (its CLSID and its two flags), the context (when given) has a
// placement pending with the drag format, and the palette's drag is over
// (both its flags cleared). False, with nothing changed, for any other data.
bool PreparePaletteDrop(CCommon& model, const QMimeData* data, orv::pages::PageContext* context = nullptr);

// The whole drop on a design view at (x, y) of its window: the selection is
// cleared, the entry's copies are placed (the operator copy too when the
// entry has both), and the newest record becomes the selection. Nothing
// placed ({-1, -1}) when data is not a palette drop.
CCommon::Drop DropPaletteComponent(CCommon& model, const QMimeData* data, PageView* designView,
                                   PageView* operatorView, int x, int y, int scrollX, int scrollY);

}  // namespace orv::palette
