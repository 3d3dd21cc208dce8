/*
 * Carries a palette entry from the start of a drag to its placement in the model. One static
 * PaletteDrag holds the entry and its flags, while the mime data repeats the entry's index and
 * CLSID as text. A drop is accepted when the flags are set and that text matches the kept entry.
 * DropPaletteComponent goes through PreparePaletteDrop, which clears the flags, so the same data
 * cannot be dropped twice.
 */
#include "host/palette/palettedrag.h"

#include <QByteArray>
#include <QMimeData>

#include "host/pages/pagecontext.h"

namespace orv::palette {

namespace {

// The index, a space and the CLSID text; entry 1 gives "1 " and then its CLSID. MakeDragData and
// IsPaletteDrop both build it here, so the two sides stay in step.
QByteArray payloadOf(const PaletteEntry& entry) {
    return QByteArray::fromStdString(std::to_string(entry.index) + " " + entry.clsid.toString());
}

}  // namespace

PaletteDrag& paletteDrag() {
    static PaletteDrag drag;
    return drag;
}

std::unique_ptr<QMimeData> MakeDragData(const PaletteEntry& entry) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kComponentsFormat), payloadOf(entry));
    return data;
}

bool IsPaletteDrop(const QMimeData* data) {
    const PaletteDrag& drag = paletteDrag();
    if (!data || !drag.dragging || !drag.pending || drag.format != kComponentsFormat) return false;
    const QString format = QString::fromLatin1(kComponentsFormat);
    return data->hasFormat(format) && data->data(format) == payloadOf(drag.selection);
}

bool PreparePaletteDrop(CCommon& model, const QMimeData* data, orv::pages::PageContext* context) {
    if (!IsPaletteDrop(data)) return false;
    PaletteDrag& drag = paletteDrag();
    model.currentClsid = drag.selection.clsid;
    model.paletteInOperate = drag.selection.inOperate;
    model.paletteInDesign = drag.selection.InDesign;
    // The selection itself stays filled after the drop; ending the drag rests on these flags
    // alone.
    drag.dragging = false;
    drag.pending = false;
    if (context) {
        context->placementPending = true;
        context->dragFormat = kComponentsFormat;
    }
    return true;
}

CCommon::Drop DropPaletteComponent(CCommon& model, const QMimeData* data, PageView* designView,
                                   PageView* operatorView, int x, int y, int scrollX, int scrollY) {
    if (!PreparePaletteDrop(model, data)) return {};
    model.ClearSelection();
    const CCommon::Drop drop = model.DropComponent(designView, operatorView, true, x, y, scrollX, scrollY);
    const int newest = model.RecordCount() - 1;
    // When both copies are placed, the selection takes the last record added, not both.
    if ((drop.designIndex >= 0 || drop.operatorIndex >= 0) && model.IsLiveIndex(newest)) {
        model.selection.push_back(newest);
        model.components[std::size_t(newest)].selected = true;
    }
    return drop;
}

}  // namespace orv::palette
