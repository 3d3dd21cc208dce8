// Placing, deleting and editing components on a page view.

#include <QMetaObject>
#include <QWidget>

#include <optional>

#include "host/pages/basic.h"
#include "host/pages/childframe.h"
#include "platform/ole/controlenabled.h"
#include "platform/win/window.h"

// Controls are released through their Unknown base, which does not start the
// object; the virtual destructor deletes the whole object, which GCC's check
// cannot see through the inlined release.
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"

using namespace orv::proto;
using orv::com::Guid;
using orv::com::Variant;
using orv::win::HWND;

namespace orv::pages {

namespace {
// These program ids decide in PrepareEditor how a component is readied before its editor opens.
constexpr const char* kScriptProgId = "ORV.Script.1";
constexpr const char* kAssistantProgId = "ORV.Assistant.1";
constexpr const char* kExternalConnectProgId = "ORV.ExternalConnect.1";
constexpr const char* kDeletedGroupBoxProgId = "DeletedGroupBox";
constexpr orv::com::DispId kFillNeighbours = 1;  // FillNaibList / FillNeighbourList
constexpr orv::com::DispId kReceiver = 2;
}  // namespace

// ---- placing --------------------------------------------------------------------------------------

void CBasic::DropComponent(QPoint p) {
    // Adds the palette's component to the page this view belongs to, as an operator copy, a design
    // copy or both, depending on the palette's two flags. The view that received the drop decides
    // where each copy goes: its own copy lands at the pointer, the other at a fixed corner
    // position.
    CCommon& m = model();
    context_.placementPending = false;
    const bool inOperate = m.paletteInOperate, inDesign = m.paletteInDesign;
    // The page's two views, as its page record names them.
    CBasic* design = nullptr;
    CBasic* operate = nullptr;
    // If no page record names this view, both pointers stay null, nothing is placed and the drop
    // counts as refused.
    for (const PageRecord& page : m.pages)
        if (page.designView == this || page.operatorView == this) {
            design = dynamic_cast<CBasic*>(page.designView);
            operate = dynamic_cast<CBasic*>(page.operatorView);
        }
    bool refused = true;
    // AddComponent may return an index without a usable control window; the steps after each call
    // reach into the control, so they run only when this holds.
    auto live = [&](int index) {
        const ComponentRecord* r = m.Record(index);
        return r && r->control && r->control->handle();
    };
    if (design || operate) {
        if (!operatorFlag) {
            // On the design page the operator copy goes to the top left of the
            // operator page's visible part, the design copy under the pointer
            // (p is already a point of the design page).
            refused = !inDesign;
            // On the design page a component without a design copy is refused outright, even if it
            // has an operator copy.
            if (inDesign) {
                if (inOperate && operate) {
                    const int o = m.AddComponent(operate, 0, 25, false, operate->scrollX(), operate->scrollY());
                    if (live(o)) {
                        operate->PlaceControlWindow(o, operate->scrollX(), operate->scrollY());
                        m.UpdateComponentControl(o, operate, operate->backColor());
                    }
                }
                const int d = m.AddComponent(design, p.x(), p.y(), true, 0, 0);
                if (live(d)) m.UpdateComponentControl(d, design, design->backColor());
            }
        } else {
            refused = !inOperate;
            if (inOperate) {
                // The scroll position is read once, so adding the component and placing its window
                // use the same offset.
                const int sx = scrollX(), sy = scrollY();
                const int o = m.AddComponent(operate, p.x(), p.y(), false, sx, sy);
                if (live(o)) {
                    m.Record(o)->control->bringToTop();
                    PlaceControlWindow(o, sx, sy);
                    m.UpdateComponentControl(o, operate, operate->backColor());
                }
                if (inDesign && design) {
                    const int d = m.AddComponent(design, 0, 25, true, 0, 0);
                    if (live(d)) {
                        COleControl* c = m.Record(d)->control.get();
                        // The control window of the design copy is hidden.
                        c->showWindow(false);
                        c->bringToTop();
                        PlaceControlWindow(d, sx, sy);
                        m.UpdateComponentControl(d, design, design->backColor());
                    }
                }
            }
        }
    }
    // A refused drop puts the current cursor back; the tree refresh and the design repaint below
    // happen either way.
    if (refused) ApplyClassCursor(currentCursor);
    if (m.mainFrame) orv::win::PostMessage(m.mainFrame, WM_ORV_REFRESH_PROJECT_TREE, 0, 0);
    if (design) design->Invalidate(true);
}

int CBasic::AddGroupBox(QPoint p) {
    // 200 x 100 centred on the point in the design world (its y upwards).
    const QPoint w = PagePointOf(p);
    // The sign of y is flipped for the design world: a page point of (300, 200) is passed on as
    // (300, -200).
    const int index = model().AddGroupBox(this, w.x(), -w.y());
    if (frame_ && frame_->designView()) frame_->designView()->Invalidate(true);
    return index;
}

// ---- deleting -------------------------------------------------------------------------------------

int CBasic::FindRecordByGuid(const Guid& guid) {
    // Returns the first match only. Several records can share a guid, so DeleteSelection repeats
    // the search until it gets -1.
    CCommon& m = model();
    for (int i = 0; i < m.RecordCount(); ++i)
        if (const ComponentRecord* r = m.Record(i); r && r->guid == guid) return i;
    return -1;
}

// Works by guid rather than by index, so every record sharing a selected guid goes too. With rows
// 3 and 7 sharing one and only row 3 selected, the search yields 3, then 7, then -1.
void CBasic::DeleteSelection() {
    CCommon& m = model();
    // The callback receives the window handle, so it has to run before the records and their
    // controls are removed.
    for (std::int32_t i : m.selection) {
        const ComponentRecord* r = m.Record(i);
        if (!r || !CCommon::IsValidWindow(r->control.get())) continue;
        if ((r->progId == kFilterProgId || r->progId == kFormulaChannelProgId) && context_.virtualChannelRemoved)
            context_.virtualChannelRemoved(r->progId, r->control->handle());
    }
    std::vector<Guid> guids;
    // Null guids must stay out: DeleteRecord gives each deleted row a null guid, so searching for
    // one would keep finding rows already deleted and the loop below might not end.
    for (std::int32_t i : m.selection)
        if (const ComponentRecord* r = m.Record(i); r && !r->guid.isNull()) guids.push_back(r->guid);
    // The guids are already copied, so the selection can be emptied before any of its indices goes
    // stale.
    m.ClearSelection();
    for (const Guid& g : guids)
        for (int k = FindRecordByGuid(g); k >= 0; k = FindRecordByGuid(g)) DeleteRecord(k);
    Invalidate();
}

void CBasic::DeleteRecord(int index) {
    CCommon& m = model();
    ComponentRecord* r = m.Record(index);
    if (!r) return;
    if (!r->isLink) {
        // The tree and watch callbacks get only an index, so they are called while the record
        // behind it is still complete.
        if (r->control && context_.projectTreeRemove) context_.projectTreeRemove(index);
        if (r->watched && context_.watchRemove) context_.watchRemove(index);
    }
    // Read before RemoveRecord, since the removed row may no longer answer this.
    const bool groupBox = r->isGroupBox();
    // A link tells every copy of its two ends; a component's links go with it,
    // each telling the copies of its other end.
    m.RemoveRecord(index);
    // The row itself survives removal and is reached directly in the array. Clearing its guid is
    // what lets the search in DeleteSelection move on to the next copy.
    ComponentRecord& row = m.components[std::size_t(index)];
    row.guid = Guid{};
    row.twin = nullptr;
    if (groupBox) {
        row.progId = kDeletedGroupBoxProgId;
        if (m.mainFrame) orv::win::PostMessage(m.mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(-1), 0);
    }
}

// ---- controls -------------------------------------------------------------------------------------

void CBasic::EnableComponents(bool enable, HWND view) {
    // Affects only controls whose parent is the given window, so the page's other view keeps its
    // state. Controls already in the wanted state are skipped, which spares them a needless
    // change.
    CCommon& m = model();
    for (int i = 0; i < m.RecordCount(); ++i) {
        if (!IsValidComponent(i)) continue;
        ComponentRecord& r = *m.Record(i);
        if (r.isGroupBox() || r.control->parent() != view) continue;
        if (r.control->GetEnabled() != enable) orv::ole::SetEnabled(*r.control, enable);
    }
}

// Closes the control behind a window and detaches it from its record. Unlike DeleteRecord it
// leaves the row's guid in place. A null handle or a window already gone is ignored, which also
// covers a queued request that arrives late.
void CBasic::DestroyComponentWindow(HWND window) {
    if (!window || !orv::win::IsWindow(window)) return;
    CCommon& m = model();
    for (int i = 0; i < m.RecordCount(); ++i) {
        ComponentRecord* r = m.Record(i);
        if (!r || !r->control || r->control->handle() != window) continue;
        // This reference keeps the control alive through Close and the twin search, even after the
        // record lets go of its own.
        orv::com::Ref<COleControl> control = r->control;
        // The control may be registered with this view, with the view in its record, or with both,
        // so both are told.
        removeControlWindow(window);
        if (r->view && r->view != this) r->view->removeControlWindow(window);
        control->unadvise();
        control->Close();
        // No twin may keep pointing at the control that goes.
        for (ComponentRecord& other : m.components)
            if (other.twin == control.get()) other.twin = nullptr;
        r->control.reset();
        r->twin = nullptr;
        // Reindex runs after the control and twin are cleared, so it sees the row in its final
        // state.
        m.Reindex(i);
    }
}

// The first parameter names the sender, the second the window to destroy. The main frame and this
// view are obeyed at once, a component only when it names itself; other senders are ignored, and
// the result is 0 in every case.
LRESULT CBasic::OnDestroyComponent(WPARAM wSender, LPARAM lWindow) {
    const auto sender = static_cast<HWND>(wSender);
    const auto window = static_cast<HWND>(lWindow);
    if (!window || !orv::win::IsWindow(window)) return 0;
    const bool fromHost = sender && (sender == model().mainFrame || sender == handle());
    if (fromHost) {
        DestroyComponentWindow(window);
    } else if (QWidget* c = canvas(); sender == window && c) {
        // A component that asks to go is still running its own code: it goes
        // once that call has returned.
        QMetaObject::invokeMethod(
            c, [this, window] { DestroyComponentWindow(window); }, Qt::QueuedConnection);
    }
    return 0;
}

// ---- editing --------------------------------------------------------------------------------------

void CBasic::SendComponentObjects(int s) {
    // Hands the component at s the list of other components, one call per entry, each with window
    // handle, caption and object. A call with handle 0, empty text and no object goes ahead of the
    // entries.
    CCommon& m = model();
    ComponentRecord* target = m.Record(s);
    if (!target || !CCommon::IsValidWindow(target->control.get())) return;
    // Held for the whole loop, because the calls run component code and the record could lose its
    // control meanwhile.
    orv::com::Ref<COleControl> control = target->control;
    Variant result;
    control->callMethod(kFillNeighbours, &result, std::int32_t(0), std::string(), static_cast<orv::com::Dispatch*>(nullptr));
    for (int j = 0; j < m.RecordCount(); ++j) {
        if (!IsValidComponent(j)) continue;
        ComponentRecord& r = *m.Record(j);
        if (r.progId == kLinkProgId || r.progId == kBlockProgId) continue;
        Variant caption;
        r.control->getProperty(DISPID_Caption, caption);
        const std::string text = caption.to<std::string>().value_or("");
        // Components with no caption, or with the placeholder "-.-", are left out of the list.
        if (text.empty() || text == "-.-") continue;
        // A component on both pages is offered once, with its operator copy.
        if (!r.operatorView && CCommon::IsValidWindow(r.twin)) continue;
        orv::com::Ref<COleControl> neighbour = r.control;
        control->callMethod(kFillNeighbours, &result, std::int32_t(neighbour->handle()), text,
                            static_cast<orv::com::Dispatch*>(neighbour.get()));
    }
}

// Offers the component at f only those external connections whose receiver flag is the opposite of
// its own, so receivers are paired with senders. The component never lists itself, since its own
// flag cannot be its opposite.
void CBasic::FillPartnerList(int f) {
    CCommon& m = model();
    ComponentRecord* target = m.Record(f);
    if (!target || !CCommon::IsValidWindow(target->control.get())) return;
    orv::com::Ref<COleControl> control = target->control;
    Variant result, receiver;
    control->callMethod(kFillNeighbours, &result, std::int32_t(0), std::string());
    control->getProperty(kReceiver, receiver);
    // The property is a boolean: true travels as -1.
    const std::optional<bool> isReceiver = receiver.to<bool>();
    // If the flag cannot be read as a boolean, the list ends with the blank first call.
    if (!isReceiver) return;
    for (int j = 0; j < m.RecordCount(); ++j) {
        if (!IsValidComponent(j)) continue;
        ComponentRecord& other = *m.Record(j);
        if (other.progId != kExternalConnectProgId) continue;
        Variant theirs, caption;
        other.control->getProperty(kReceiver, theirs);
        // For a receiver the wanted value is false: another component with false is kept, one with
        // true is skipped. A flag that cannot be read is an empty optional, which differs from
        // both values, so it is skipped too.
        if (theirs.to<bool>() != !*isReceiver) continue;
        other.control->getProperty(DISPID_Caption, caption);
        control->callMethod(kFillNeighbours, &result, std::int32_t(other.control->handle()),
                            caption.to<std::string>().value_or(""));
    }
}

// Components of other kinds need no preparation and pass through without any call.
void CBasic::PrepareEditor(int index) {
    const ComponentRecord* r = model().Record(index);
    if (!r) return;
    if (r->progId == kExternalConnectProgId) FillPartnerList(index);
    else if (r->progId == kScriptProgId || r->progId == kAssistantProgId) SendComponentObjects(index);
    else if (r->progId == kOpcInputProgId && context_.showOpcTags) context_.showOpcTags(index);
}

// Looks only for an entry in the control's message map; no message is sent, so no editor opens.
bool CBasic::AnswersEditSettings(int index) {
    if (!IsValidComponent(index)) return false;
    const orv::win::MessageMap* map = model().Record(index)->control->messageMap();
    return map && map->find([](const orv::win::MessageMapEntry& e) { return e.message == WM_ORV_EDIT_SETTINGS; });
}

bool CBasic::OpenEditor(int index) {
    CCommon& m = model();
    if (!IsValidComponent(index)) return false;
    // Copied, not referenced, so it does not depend on the record staying in place.
    const std::string progId = m.Record(index)->progId;
    // For an OPC input, PrepareEditor would call showOpcTags, so opening the editor here leaves
    // that out.
    if (progId != kOpcInputProgId) PrepareEditor(index);
    SetViewCursor(Qt::ArrowCursor);
    if (m.mainFrame && orv::win::IsWindow(m.mainFrame)) {
        // The component may go while its dialog is open: it is held for the call.
        if (ComponentRecord* r = m.Record(index); r && r->control && r->control->handle()) {
            orv::com::Ref<COleControl> control = r->control;
            orv::win::SendMessage(control->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
        }
        // The project counts as modified once the editor call returns, whatever was done in the
        // dialog.
        m.SetModified(true);
        Invalidate();
    }
    m.ClearSelection();
    // Looked up again because the dialog may have removed the component. If the record is still
    // there, it becomes the whole selection.
    if (ComponentRecord* r = m.Record(index)) {
        m.selection.push_back(index);
        r->selected = true;
        // This is a position within the selection, not a record index; 0 is the single entry just
        // added.
        m.grabbedSelectionIndex = 0;
    }
    return true;
}

void CBasic::OnLButtonDblClk(int, int) {
    CCommon& m = model();
    // A negative index turns into a huge unsigned value, so the one comparison below rejects it
    // along with an empty selection.
    const auto focused = static_cast<std::size_t>(m.grabbedSelectionIndex);
    if (focused >= m.selection.size()) return;
    const int index = m.selection[focused];
    // A double click opens the editor only on the operator view; on the design view this handler
    // does nothing.
    if (!IsValidComponent(index) || !operatorFlag) return;
    OpenEditor(index);
}

}  // namespace orv::pages
