/*
 * Keeps one table of components and links and carries out the edits on it: placing, linking,
 * removing, dragging and feeding channel lists to the controls. A removed record normally stays in
 * its slot, marked, so that the other indexes keep their meaning. For each slot keys_ remembers
 * the keys it was filed under in the GUID, ident, window and link maps, so a change to an indexed
 * field has to be followed by Reindex or lookups go wrong. An item can have an operator copy and a
 * design copy that share a GUID, and links are announced to each pairing of copies. A link takes
 * two calls, BeginLink and then CreateLink, joined through currentLink and the two end pin types
 * held in the model.
 */
#include "host/model/common.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <algorithm>
#include <cstdio>

#include "platform/ole/controlenabled.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Guid;
using orv::com::Variant;
using orv::win::HWND;

namespace {

// Prompts with no shell to show them go to the log.
class LogPrompts : public PromptService {
public:
    // Answers OK at once, so the caller goes on as if the user had confirmed.
    int show(HWND, const std::string& text, const std::string& caption, unsigned) override {
        qWarning("%s: %s", caption.c_str(), text.c_str());
        return kIdOk;
    }
};
LogPrompts logPrompts;

// Buckets stay ascending and free of duplicates: 5 put into {2, 7} gives {2, 5, 7}, and a second 7
// changes nothing. FindComponentByIdent relies on the front being the lowest index.
void insertSorted(std::vector<int>& bucket, int index) {
    auto at = std::lower_bound(bucket.begin(), bucket.end(), index);
    if (at == bucket.end() || *at != index) bucket.insert(at, index);
}

// An absent key is ignored, which lets a link with both ends on one host be taken out twice. An
// emptied bucket leaves the map, so dead keys do not pile up.
template <class Map, class Key>
void eraseFrom(Map& map, const Key& key, int index) {
    auto it = map.find(key);
    if (it == map.end()) return;
    auto& bucket = it->second;
    bucket.erase(std::remove(bucket.begin(), bucket.end(), index), bucket.end());
    if (bucket.empty()) map.erase(it);
}

}  // namespace

// The three service pointers start at built-in defaults, so the code below uses them without a
// null test.
CCommon::CCommon()
    : units{UnitControl(kUnitControlIds[0], kUnitNames[0]), UnitControl(kUnitControlIds[1], kUnitNames[1]),
            UnitControl(kUnitControlIds[2], kUnitNames[2]), UnitControl(kUnitControlIds[3], kUnitNames[3]),
            UnitControl(kUnitControlIds[4], kUnitNames[4])},
      classes_(&registeredClasses_),
      prompts_(&logPrompts),
      channelSource_(&server) {
    scratchRecord.model = this;
    // Room for the keys of 10,000 records, the table the system has always
    // planned for: a big project's load does not move them again and again.
    keys_.reserve(10000);
}

CCommon::~CCommon() {
    // The process's model outlives the application object; by then the
    // windows are gone with it and the controls are left to the process's end.
    if (!QCoreApplication::instance())
        for (ComponentRecord& r : components) r.control.detach();
    // Detached records no longer hold a control, so in that case this closes nothing and only
    // empties the tables.
    RemoveAllRecords();
}

CCommon& CCommon::instance() {
    // Built on the first call and destroyed after main has returned, which is how the destructor
    // can run with no application object left.
    static CCommon model;
    return model;
}

// Null brings the default back, so classes_ never becomes null here. The object is only pointed
// to: the caller owns it and must keep it alive while the model uses it.
void CCommon::SetComponentClasses(ComponentClasses* classes) { classes_ = classes ? classes : &registeredClasses_; }
void CCommon::SetPromptService(PromptService* prompts) { prompts_ = prompts ? prompts : &logPrompts; }

// ---- the table ---------------------------------------------------------------------------

int CCommon::appendRecord(ComponentRecord record) {
    // The new index is the old count, so components and keys_ must grow together. A full table
    // returns -1 and changes nothing. The record is filed with the keys it has now; a window made
    // later needs a Reindex.
    const int i = RecordCount();
    if (i > kMaxRecordIndex) return -1;
    record.model = this;
    record.removed = false;
    components.push_back(std::move(record));
    keys_.emplace_back();
    ++liveCount_;
    index(i);
    return i;
}

// Idents are to be changed through here: a direct write to uniqueIdent would leave the record
// filed under its old ident.
void CCommon::SetUniqueIdent(int i, std::int32_t ident) {
    if (ComponentRecord* r = Record(i)) {
        r->uniqueIdent = ident;
        Reindex(i);
    }
}

void CCommon::SetRecordGuid(int i, const Guid& guid) {
    if (ComponentRecord* r = Record(i)) {
        r->guid = guid;
        Reindex(i);
    }
}

void CCommon::Reindex(int i) {
    if (!IsLiveIndex(i)) return;
    const ComponentRecord& r = components[std::size_t(i)];
    IndexKeys& k = keys_[std::size_t(i)];
    // A link is taken out and filed afresh, because leaving the pending state adds several entries
    // at once. This works after the record has changed, since unindex goes by the stored keys and
    // not by the record's fields.
    if (!k.indexed || r.isLink) {
        unindex(i);
        index(i);
        return;
    }
    // A component's change touches one key at a time (its window, its
    // ident, its GUID): only the entries of the keys that changed move.
    if (k.guid != r.guid) {
        eraseFrom(byGuid_, k.guid, i);
        k.guid = r.guid;
        insertSorted(byGuid_[k.guid], i);
    }
    // Ident 0 means none and is not filed. Going from 0 to 500 only inserts, and from 500 to 0
    // only erases.
    if (k.ident != r.uniqueIdent) {
        if (k.ident) eraseFrom(byIdent_, k.ident, i);
        k.ident = r.uniqueIdent;
        if (k.ident) insertSorted(byIdent_[k.ident], i);
    }
    const HWND window = r.window();
    if (k.window != window && k.window) {
        auto it = byWindow_.find(k.window);
        // The entry is dropped only if it still names this record; another record may have been
        // filed under the same handle since, and its entry must stay.
        if (it != byWindow_.end() && it->second == i) byWindow_.erase(it);
    }
    k.window = window;
    if (window) byWindow_[window] = i;
}

void CCommon::index(int i) {
    const ComponentRecord& r = components[std::size_t(i)];
    IndexKeys& k = keys_[std::size_t(i)];
    // Forgets the old keys without touching the maps, so a record that is already filed must pass
    // through unindex first or its old entries could no longer be found.
    k = IndexKeys{};
    k.indexed = true;
    if (r.isLink) {
        // A link is found by its ends once it has them.
        if (!r.link.pending && (r.link.firstWindow || r.link.secondWindow || !r.link.firstHostGuid.isNull() ||
                                !r.link.secondHostGuid.isNull())) {
            k.linkEnds = true;
            k.firstHost = r.link.firstHostGuid;
            k.secondHost = r.link.secondHostGuid;
            k.firstWindow = HWND(r.link.firstWindow);
            k.secondWindow = HWND(r.link.secondWindow);
            insertSorted(linksByHost_[k.firstHost], i);
            insertSorted(linksByHost_[k.secondHost], i);
            // Missing windows are left out, while both host GUIDs are filed even if one is null.
            // When both ends share a host or a window, insertSorted keeps a single entry.
            if (k.firstWindow) insertSorted(linksByWindow_[k.firstWindow], i);
            if (k.secondWindow) insertSorted(linksByWindow_[k.secondWindow], i);
        }
    } else {
        // Only components are filed by GUID. A link's own GUID stays out, so the search for twins
        // never meets a link.
        k.guid = r.guid;
        insertSorted(byGuid_[k.guid], i);
    }
    k.ident = r.uniqueIdent;
    if (k.ident) insertSorted(byIdent_[k.ident], i);
    k.window = r.window();
    // One record per window: the latest to be filed takes the entry over.
    if (k.window) byWindow_[k.window] = i;
}

void CCommon::unindex(int i) {
    IndexKeys& k = keys_[std::size_t(i)];
    // The flag makes a second call do nothing, so callers need not know whether the record is
    // still filed.
    if (!k.indexed) return;
    if (k.linkEnds) {
        eraseFrom(linksByHost_, k.firstHost, i);
        eraseFrom(linksByHost_, k.secondHost, i);
        eraseFrom(linksByWindow_, k.firstWindow, i);
        eraseFrom(linksByWindow_, k.secondWindow, i);
    }
    // Read from the record and not from the keys, so isLink must not change while the record is
    // filed.
    if (!components[std::size_t(i)].isLink) eraseFrom(byGuid_, k.guid, i);
    if (k.ident) eraseFrom(byIdent_, k.ident, i);
    if (k.window) {
        auto it = byWindow_.find(k.window);
        if (it != byWindow_.end() && it->second == i) byWindow_.erase(it);
    }
    k = IndexKeys{};
}

void CCommon::removeLink(int index) {
    ComponentRecord& r = components[std::size_t(index)];
    const LinkDescriptor d = r.link;
    // Unfiled and marked before the pins are looked at, so LinksAtWindow no longer returns this
    // link and stillUsed sees only the others. The slot itself stays in the table.
    unindex(index);
    r.removed = true;
    --liveCount_;
    if (currentLink == index) currentLink = kNoIndex;
    // A pending link has been announced to nobody and has marked no pin, so there is nothing to
    // take back.
    if (d.pending) return;
    // Every pairing of the two ends' copies was told of the link, so every
    // pairing is told it is gone, each end with its own pin.
    const HWND w1 = HWND(d.firstWindow), w2 = HWND(d.secondWindow);
    // Gives the window itself plus its twin's, if there is one. With twins at both ends that makes
    // 2 x 2 pairings and eight messages below.
    auto copiesOf = [&](HWND w) {
        std::vector<HWND> copies{w};
        const int twin = FindTwinIndex(FindRecordByWindow(w));
        if (twin >= 0) copies.push_back(components[std::size_t(twin)].window());
        return copies;
    };
    const auto firstCopies = copiesOf(w1), secondCopies = copiesOf(w2);
    for (HWND a : firstCopies)
        for (HWND b : secondCopies) {
            // Posted and not sent: the components handle it later from their queue, so none of
            // their code runs in the middle of this removal.
            orv::win::PostMessage(a, WM_ORV_REMOVE_LINK, b, d.firstPin);
            orv::win::PostMessage(b, WM_ORV_REMOVE_LINK, a, d.secondPin);
        }
    // A pin stays connected while another link uses it.
    auto stillUsed = [&](HWND w, int pinId) {
        for (int other : LinksAtWindow(w)) {
            const LinkDescriptor& o = components[std::size_t(other)].link;
            if ((HWND(o.firstWindow) == w && o.firstPin == pinId) || (HWND(o.secondWindow) == w && o.secondPin == pinId))
                return true;
        }
        return false;
    };
    // Covers the two ends named in the link and not their twins, matching the two pins CreateLink
    // marks. An end whose window is no longer in the table is skipped.
    for (auto [w, pinId] : {std::pair{w1, d.firstPin}, std::pair{w2, d.secondPin}}) {
        const int end = FindRecordByWindow(w);
        if (end < 0) continue;
        if (PinRecord* p = components[std::size_t(end)].pin(pinId); p && !stillUsed(w, pinId)) p->connected = false;
    }
}

void CCommon::RemoveRecord(int index) {
    ComponentRecord* r = Record(index);
    if (!r) return;
    if (r->isLink) {
        removeLink(index);
    } else {
        const HWND w = r->window();
        // Links go while the component is still filed, because removeLink finds the ends and their
        // copies through its window. LinksAtWindow returns a list of its own, so the loop is not
        // disturbed when removeLink changes the buckets.
        if (w)
            for (int link : LinksAtWindow(w)) removeLink(link);
        // Done before the twin search, so the GUID bucket holds only the other copies by then.
        unindex(index);
        r->removed = true;
        --liveCount_;
        // The twin forgets this copy.
        if (auto it = byGuid_.find(r->guid); it != byGuid_.end())
            for (int other : it->second)
                if (components[std::size_t(other)].twin == r->control.get()) components[std::size_t(other)].twin = nullptr;
        if (w) {
            // Subscriptions are matched by window handle alone. An entry left behind would count
            // for any later window given the same handle.
            std::erase_if(channelSubscribers, [w](const auto& e) { return e.first == w; });
            std::erase(opcInputs, w);
            if (r->view) r->view->removeControlWindow(w);
        }
        if (r->control) {
            r->control->unadvise();
            if (r->control->handle()) r->control->Close();
        }
        // Released only now, since the twin comparison, unadvise and Close above all need the
        // pointer. What stays in the slot is an emptied record.
        r->control.reset();
        r->twin = nullptr;
        r->pins.clear();
        r->pins.shrink_to_fit();
    }
    components[std::size_t(index)].selected = false;
    // grabbedSelectionIndex is a position in selection, not a record index. With {4, 9, 12} and
    // position 2 grabbed, removing 4 leaves only positions 0 and 1, so the grab is given up.
    if (std::erase(selection, index)) {
        grabbed = false;
        grabbedSelectionIndex = kNoIndex;
    }
}

void CCommon::RemoveAllRecords() {
    // Closes the controls without announcing the links' removal, unlike RemoveRecord, as both ends
    // of each link go together.
    for (ComponentRecord& r : components) {
        if (r.control) {
            r.control->unadvise();
            if (r.control->handle()) r.control->Close();
        }
    }
    // Numbering starts again at 0 after this. The indexes kept in currentLink and lastFoundIdent_
    // are reset along with it, or they would come to name new records.
    components.clear();
    liveCount_ = 0;
    keys_.clear();
    byGuid_.clear();
    byIdent_.clear();
    byWindow_.clear();
    linksByHost_.clear();
    linksByWindow_.clear();
    channelSubscribers.clear();
    opcInputs.clear();
    selection.clear();
    currentLink = kNoIndex;
    grabbedSelectionIndex = kNoIndex;
    lastFoundIdent_ = kNoIndex;
    linking = false;
}

// ---- placing components ----------------------------------------------------------------------

int CCommon::AddComponent(PageView* view, int x, int y, bool designView, int scrollX, int scrollY) {
    // Three outcomes to tell apart: -1 with no usable view, an unknown class or a full table; an
    // index whose record has no control or no window, when creation fails; and a fully placed
    // component. An index of 0 or more therefore does not prove that a control exists.
    if (!view || !orv::win::IsWindow(view->window())) return -1;
    // Kept for InitComponentControl, which adds them to the rectangle of an operator copy.
    rememberedScrollX_ = scrollX;
    rememberedScrollY_ = scrollY;
    const auto progId = classes_->progIdFromClsid(currentClsid);
    if (!progId) return -1;

    ComponentRecord record;
    record.guid = Guid::create();
    // The design copy of an item with both copies follows its operator copy:
    // the newest record, when it is that item's operator copy not yet twinned.
    COleControl* twin = nullptr;
    if (paletteInOperate && designView && !components.empty()) {
        const ComponentRecord& last = components.back();
        if (!last.removed && !last.isLink && last.operatorView && last.progId == *progId && !last.twin) {
            twin = last.control.get();
            // The shared GUID is what lets FindTwinIndex pair the copies. The choice has to
            // precede appendRecord, after which components.back() would be the new record itself.
            record.guid = last.guid;
        }
    }
    record.progId = *progId;
    const int index = appendRecord(std::move(record));
    if (index < 0) return -1;
    ComponentRecord& r = components[std::size_t(index)];

    orv::com::Ref<COleControl> control = classes_->create(currentClsid);
    if (!control) return index;  // stays in the table without a window
    r.control = control;
    // The site comes before InitNew and the window, so that events fired during creation already
    // have a sink to go to.
    control->SetClientSite(view->eventSink(), ControlIdOf(index));
    control->InitNew();
    if (!control->CreateControlWindow(view->window(), {}, ControlIdOf(index))) return index;
    // appendRecord filed the record before the window existed; without this, FindRecordByWindow
    // would not find the new component.
    Reindex(index);

    r.view = view;
    view->addControlWindow(control->handle());
    orv::ole::SetEnabled(*control, false);
    r.operatorView = !designView;

    if (twin && twin->handle()) {
        // Each control is given the other's window handle, and each record a pointer to the
        // other's control, so either copy can reach its twin.
        control->putProperty(DISPID_SecondIdent, Variant(std::int32_t(twin->handle())));
        twin->putProperty(DISPID_SecondIdent, Variant(std::int32_t(control->handle())));
        r.twin = twin;
        const int twinIndex = FindRecordByWindow(twin->handle());
        if (twinIndex >= 0) components[std::size_t(twinIndex)].twin = control.get();
    }

    InitComponentControl(false, designView, "is_new", index, x, y, std::int32_t(control->handle()), view->backColor(),
                         scrollX, scrollY, r.progId == kOpcInputProgId);

    if (virtualChannels_ && IsValidWindow(control.get())) {
        if (r.progId == kFilterProgId) virtualChannels_->addFilterUser(control->handle());
        else if (r.progId == kFormulaChannelProgId) virtualChannels_->addFormulaUser(control->handle());
    }
    return index;
}

// With both palettes on, the operator copy is placed first whichever view took the drop, because
// AddComponent pairs a design copy only with the newest record. The copy in the other view goes to
// (0, 25) with that view's own scroll. A drop on a view whose palette is off places nothing and
// leaves the indexes as Drop sets them.
CCommon::Drop CCommon::DropComponent(PageView* designView, PageView* operatorView, bool onDesignView, int x, int y,
                                     int scrollX, int scrollY) {
    Drop drop;
    const bool both = paletteInOperate && paletteInDesign;
    if (onDesignView) {
        if (both) {
            drop.operatorIndex = AddComponent(operatorView, 0, 25, false, operatorView ? operatorView->scrollX() : 0,
                                              operatorView ? operatorView->scrollY() : 0);
            drop.designIndex = AddComponent(designView, x, y, true, scrollX, scrollY);
        } else if (paletteInDesign) {
            drop.designIndex = AddComponent(designView, x, y, true, scrollX, scrollY);
        }
    } else {
        if (both) {
            drop.operatorIndex = AddComponent(operatorView, x, y, false, scrollX, scrollY);
            drop.designIndex = AddComponent(designView, 0, 25, true, designView ? designView->scrollX() : 0,
                                            designView ? designView->scrollY() : 0);
        } else if (paletteInOperate) {
            drop.operatorIndex = AddComponent(operatorView, x, y, false, scrollX, scrollY);
        }
    }
    return drop;
}

int CCommon::CreateComponentFromFile(PageView* view, bool operatorView, const std::string& progId, const Guid& guid,
                                     const Guid& clsid) {
    ComponentRecord record;
    record.guid = guid;
    record.progId = progId;
    // Added before the view and the class are tried, so an item whose control cannot be made still
    // keeps its record. Unlike AddComponent, no twin is paired and no starting position is set
    // here.
    const int index = appendRecord(std::move(record));
    if (index < 0) return -1;
    ComponentRecord& r = components[std::size_t(index)];
    if (!view || !orv::win::IsWindow(view->window())) return index;

    orv::com::Ref<COleControl> control = classes_->create(clsid);
    if (!control) return index;
    r.control = control;
    control->SetClientSite(view->eventSink(), ControlIdOf(index));
    control->InitNew();
    if (!control->CreateControlWindow(view->window(), {}, ControlIdOf(index))) return index;
    Reindex(index);

    r.view = view;
    if (operatorView) view->addControlWindow(control->handle());
    orv::ole::SetEnabled(*control, false);
    r.operatorView = operatorView;

    if (virtualChannels_) {
        if (progId == kFilterProgId) virtualChannels_->addFilterUser(control->handle());
        else if (progId == kFormulaChannelProgId) virtualChannels_->addFormulaUser(control->handle());
    }
    return index;
}

void CCommon::InitComponentControl(bool keepCaption, bool designView, const std::string& mode, int index, int x,
                                   int y, std::int32_t ident, COLORREF backColor, int scrollX, int scrollY,
                                   bool isOpcInput) {
    ComponentRecord* r = Record(index);
    if (!r || !r->control || !r->control->handle()) return;
    orv::com::Ref<COleControl> control = r->control;  // held while the component is called

    if (!keepCaption) {
        Variant caption;
        if (control->getProperty(DISPID_Caption, caption) >= 0) r->caption = caption.to<std::string>().value_or("");
        // Depends on operatorView as the caller left it, which is why AddComponent sets it before
        // calling. Only design copies start with a visible label.
        r->labelVisible = !r->operatorView;
    }

    if (mode == "is_new") {
        if (r->view && r->view->isDesignView()) {
            r->operatorView = false;
            // Turns view coordinates into design page coordinates, where y has the opposite sign:
            // a drop at (50, 40) with scroll (10, 200) becomes (60, -240). x and y are changed in
            // place, so the properties and startRect below take the converted values.
            x += scrollX;
            y = -(y + scrollY);
        } else {
            r->operatorView = true;
        }
        modified = true;
        if (backColor != kNoBackColor && r->operatorView) {
            r->backColor = backColor;
            orv::win::SendMessage(control->handle(), WM_ORV_SET_BACKCOLOR, backColor, 0);
        }
        if (IsValidWindow(control.get())) {
            if (r->operatorView) {
                Variant w, h;
                control->getProperty(DISPID_CompWidth, w);
                control->getProperty(DISPID_CompHeight, h);
                // A size that does not convert to an integer counts as 0.
                const int width = w.to<std::int32_t>().value_or(0), height = h.to<std::int32_t>().value_or(0);
                // The window is moved in view coordinates, while the record keeps the scroll
                // added: x = 30 with scroll 100 and width 80 puts the window at 30 and stores 130
                // to 210.
                control->moveWindow({x, y, x + width, y + height});
                r->rect = {x + rememberedScrollX_, y + rememberedScrollY_, x + rememberedScrollX_ + width,
                           y + rememberedScrollY_ + height};
                // The size an update pushes back to the control: its own, not
                // nothing (a control told 0 x 0 reports its next move as 0 x 0).
                r->storedWidth = width;
                r->storedHeight = height;
            }
            control->putProperty(DISPID_LeftX, Variant(std::int32_t(x)));
            control->putProperty(DISPID_LeftY, Variant(std::int32_t(y)));
            control->putProperty(DISPID_uniqueIdent, Variant(ident));
            // Given to the record as well as to the control, and through SetUniqueIdent, so that
            // FindComponentByIdent can find it.
            SetUniqueIdent(index, ident);
            PushChannelsIfSubscribed(control->handle());
            if (isOpcInput) NotifyOpcInput(control.get());
        }
        // A fixed 62 x 50 whatever the real size: (60, -240) gives {60, -240, 122, -190}. A design
        // copy takes it as rect too, while an operator copy keeps the measured one from above.
        r->startRect = {x, y, x + 62, y + 50};
        if (designView) r->rect = r->startRect;
    } else if (mode == "is_update") {
        // Pushes the stored geometry back into the control. A design copy uses rect alone; an
        // operator copy takes its position from startRect and its size from storedWidth and
        // storedHeight.
        const int left = designView ? r->rect.left : r->startRect.left;
        const int top = designView ? r->rect.top : r->startRect.top;
        const int width = designView ? r->rect.width() : r->storedWidth;
        const int height = designView ? r->rect.height() : r->storedHeight;
        if (IsValidWindow(control.get())) {
            control->putProperty(DISPID_LeftX, Variant(std::int32_t(left)));
            control->putProperty(DISPID_LeftY, Variant(std::int32_t(top)));
            control->putProperty(DISPID_CompWidth, Variant(std::int32_t(width)));
            control->putProperty(DISPID_CompHeight, Variant(std::int32_t(height)));
        }
    }
    // Sent last, once position and size are set. The handle is tested again because the calls
    // above run the component's code, which may have closed the window.
    if (control->handle()) orv::win::SendMessage(control->handle(), WM_ORV_REFRESH_PINS, 0, 1);
}

void CCommon::UpdateComponentControl(int index, PageView* view, COLORREF backColor) {
    ComponentRecord* r = Record(index);
    if (!r || !IsValidWindow(r->control.get()) || r->view != view) return;
    // Keeps the caption and the label setting. The update mode reads neither the zero position and
    // scroll nor the colour passed here.
    InitComponentControl(true, view && view->isDesignView(), "is_update", index, 0, 0, r->uniqueIdent, backColor, 0, 0,
                         false);
}

// A group box is a record without a control, so code that needs a window passes it by. The point
// given is the centre of a 200 x 100 box: (300, 200) gives {200, 150, 400, 250}.
int CCommon::AddGroupBox(PageView* view, int x, int y) {
    ComponentRecord record;
    record.view = view;
    record.progId = kGroupBoxProgId;
    record.caption = "Компонентформирование";
    record.guid = Guid::create();
    record.rect = {x - 100, y - 50, x + 100, y + 50};
    record.startRect = record.rect;
    // The count before the append, which is the index the record is about to get.
    record.sortIndex = RecordCount();
    record.backColor = 3988700;
    const int index = appendRecord(std::move(record));
    if (index >= 0 && mainFrame) orv::win::PostMessage(mainFrame, WM_ORV_REFRESH_PROJECT_TREE, 0, 0);
    return index;
}

// ---- lookups ----------------------------------------------------------------------------------

int CCommon::FindTwinIndex(int index) const {
    if (index < 0 || index >= RecordCount()) return -1;
    const ComponentRecord& a = components[std::size_t(index)];
    if (a.removed || !a.control || !a.control->handle()) return -1;
    auto it = byGuid_.find(a.guid);
    if (it == byGuid_.end()) return -1;
    // Walks from the highest index down, so the newest match wins. Both copies need a control with
    // a window, and the progId has to agree besides the GUID.
    for (auto i = it->second.rbegin(); i != it->second.rend(); ++i) {
        if (*i == index) continue;
        const ComponentRecord& b = components[std::size_t(*i)];
        if (!b.removed && b.control && b.control->handle() && b.guid == a.guid && b.progId == a.progId) return *i;
    }
    return -1;
}

// The lowest index with this ident and a control wins. Despite its name, lastFoundIdent_ holds the
// record index of the last hit, not an ident. Ident 0 is never filed, so asking for it gives
// kNoIndex.
int CCommon::FindComponentByIdent(std::int32_t ident) {
    auto usable = [&](int i) {
        if (!IsLiveIndex(i)) return false;
        const ComponentRecord& r = components[std::size_t(i)];
        return r.uniqueIdent == ident && r.control;
    };
    if (usable(lastFoundIdent_)) {
        // The last found is only right when no lower index has the ident too.
        auto it = byIdent_.find(ident);
        if (it != byIdent_.end() && !it->second.empty() && it->second.front() == lastFoundIdent_) return lastFoundIdent_;
    }
    auto it = byIdent_.find(ident);
    if (it == byIdent_.end()) return kNoIndex;
    // Records without a control stay in the bucket but are passed over, so the answer need not be
    // the front entry.
    for (int i : it->second)
        if (usable(i)) return lastFoundIdent_ = i;
    return kNoIndex;
}

int CCommon::FindRecordByWindow(HWND window) const {
    auto it = byWindow_.find(window);
    if (it == byWindow_.end() || !window) return -1;
    const ComponentRecord& r = components[std::size_t(it->second)];
    // The entry shows the window as it was at the last Reindex. Comparing it with the record's
    // present window turns a control that has since lost its window into -1.
    return !r.removed && r.window() == window ? it->second : -1;
}

std::vector<int> CCommon::LinksAtWindow(HWND window) const {
    std::vector<int> out;
    auto it = linksByWindow_.find(window);
    if (it == linksByWindow_.end()) return out;
    for (int i : it->second) {
        const ComponentRecord& r = components[std::size_t(i)];
        // Compared with the descriptor again, since the bucket reflects the keys of the last
        // Reindex. The result comes in ascending order, and a link with both ends at this window
        // appears once.
        if (!r.removed && (HWND(r.link.firstWindow) == window || HWND(r.link.secondWindow) == window)) out.push_back(i);
    }
    return out;
}

std::vector<int> CCommon::LinksWithSecondHost(const Guid& guid) const {
    std::vector<int> out;
    auto it = linksByHost_.find(guid);
    if (it == linksByHost_.end()) return out;
    for (int i : it->second) {
        const ComponentRecord& r = components[std::size_t(i)];
        // The bucket holds links that touch the host with either end, so those that have it only
        // as the first end are sorted out here.
        if (!r.removed && r.link.secondHostGuid == guid) out.push_back(i);
    }
    return out;
}

// ---- links ----------------------------------------------------------------------------------------

void CCommon::ConnectPins(COleControl* first, int firstPin, COleControl* second, int secondPin,
                          const ComponentRecord* firstRecord, const ComponentRecord* secondRecord) {
    if (!first || !first->handle() || !second || !second->handle()) return;
    // Holds both controls through the calls, which run component code that may let go of them. The
    // handles are copied for the same reason, as they are passed on after the first call.
    orv::com::Ref<COleControl> a(first), b(second);
    const auto w1 = std::int32_t(first->handle()), w2 = std::int32_t(second->handle());
    Variant r;
    first->callMethod(DISPID_connectionInfo, &r, w1, std::int32_t(firstPin), w2, std::int32_t(secondPin));
    // The first call may have closed the second window, so the handle is tested again.
    if (second->handle())
        second->callMethod(DISPID_connectionInfo, &r, w2, std::int32_t(secondPin), w1, std::int32_t(firstPin));
    // Only records of this table are asked as grids.
    auto inTable = [&](const ComponentRecord* rec) {
        // Looked up by window and then compared by address, so a record kept outside the table
        // does not pass even if it shows the same window.
        const int i = rec ? FindRecordByWindow(rec->window()) : -1;
        return i >= 0 && &components[std::size_t(i)] == rec;
    };
    // The grid is told the type of the other end's pin, its own pin and the other window. The
    // types come from the model, so firstEndPinType and secondEndPinType must be set before
    // CreateLink.
    if (inTable(firstRecord) && firstRecord->progId == kGridProgId && first->handle())
        first->callMethod(1, &r, std::int32_t(secondEndPinType), std::int32_t(firstPin), w2);
    if (inTable(secondRecord) && secondRecord->progId == kGridProgId && second->handle())
        second->callMethod(1, &r, std::int32_t(firstEndPinType), std::int32_t(secondPin), w1);
}

// Makes the new record currentLink, the only thread by which CreateLink finds the link begun. On a
// full table it returns -1 and currentLink stays as it was.
int CCommon::AddLinkRecord(PageView* view) {
    ComponentRecord record;
    record.selected = false;
    record.isLink = true;
    record.sortIndex = RecordCount();
    record.guid = Guid::create();
    record.progId = kLinkProgId;
    record.view = view;
    const int index = appendRecord(std::move(record));
    if (index >= 0) currentLink = index;
    return index;
}

void CCommon::ApplyLinkTypeColor() {
    ComponentRecord* link = Record(currentLink);
    if (!link) return;
    // The first end decides the colour unless it takes all types and the second is specific:
    // OUT_ALL to IN_BOOL is coloured as IN_BOOL, and two such ends fall back to the first.
    int type = firstEndPinType;
    if ((type == IN_ALL || type == OUT_ALL) && secondEndPinType != IN_ALL && secondEndPinType != OUT_ALL)
        type = secondEndPinType;
    link->color = GetLinkTypeColor(type);
    // A manage pin at either end overrides the colour just chosen.
    if (firstEndPinType == OUT_MANAGE || firstEndPinType == IN_MANAGE || secondEndPinType == OUT_MANAGE ||
        secondEndPinType == IN_MANAGE) {
        link->verticalLink = true;
        link->color = kManagerLinkColor;
    }
}

void CCommon::BeginLink(int index, int pinId) {
    if (index == kNoIndex) return;
    ComponentRecord* end = Record(index);
    if (!end || end->isLink) return;
    beginPinId_ = pinId;
    const HWND w = end->window();
    const int link = AddLinkRecord(end->view);
    if (link < 0) return;
    ComponentRecord& r = components[std::size_t(link)];
    // The first end waits on the record itself, and the windows in r.link stay unset until
    // CreateLink. While pending is set, index leaves the link out of the host and window maps and
    // the duplicate check ignores it.
    r.firstWindow = std::int32_t(w);
    r.firstPin = pinId;
    r.link.pending = true;
    r.link.firstIndex = index;
    linking = true;
}

bool CCommon::CreateLink(int firstIndex, int secondIndex, int secondPin) {
    if (firstIndex == kNoIndex || secondIndex == kNoIndex) return false;
    ComponentRecord* link = Record(currentLink);
    ComponentRecord* a = Record(firstIndex);
    ComponentRecord* b = Record(secondIndex);
    // Needs a link begun and still pending, and two live ends that are components. A refusal here
    // leaves the pending link and the linking state as they are.
    if (!link || !link->isLink || !link->link.pending || !a || !b || a->isLink || b->isLink) return false;
    const int linkIndex = currentLink;
    SetUniqueIdent(firstIndex, std::int32_t(a->window()));
    SetUniqueIdent(secondIndex, std::int32_t(b->window()));
    const int firstPin = link->firstPin;

    // The same two pins of the same two components are joined once.
    auto same = [&](int other) {
        // Checks both directions: with pin 2 of A joined to pin 1 of B, joining pin 1 of B to pin
        // 2 of A is refused as well. Ends are compared by GUID, which twins share, so a link
        // between the other copies counts as the same one.
        const ComponentRecord& o = components[std::size_t(other)];
        if (other == linkIndex || o.removed || o.link.pending) return false;
        const LinkDescriptor& d = o.link;
        return (d.firstHostGuid == a->guid && d.secondHostGuid == b->guid && d.firstPin == firstPin &&
                d.secondPin == secondPin) ||
               (d.firstHostGuid == b->guid && d.secondHostGuid == a->guid && d.firstPin == secondPin &&
                d.secondPin == firstPin);
    };
    // Searching one end's bucket is enough, since a link is filed under both of its hosts.
    if (auto it = linksByHost_.find(a->guid); it != linksByHost_.end()) {
        if (std::any_of(it->second.begin(), it->second.end(), same)) {
            unindex(linkIndex);
            --liveCount_;
            // Only the last record can be popped without shifting others, the usual case when
            // CreateLink directly follows BeginLink. Otherwise the slot stays and is marked.
            if (linkIndex == RecordCount() - 1) {
                components.pop_back();
                keys_.pop_back();
            } else {
                link->removed = true;
            }
            currentLink = kNoIndex;
            linking = false;
            return false;
        }
    }

    link->secondWindow = std::int32_t(b->window());
    link->secondPin = secondPin;

    // Every pairing of the two ends' copies learns of the link.
    const int ta = FindTwinIndex(firstIndex), tb = FindTwinIndex(secondIndex);
    ComponentRecord* twinA = ta >= 0 ? &components[std::size_t(ta)] : nullptr;
    ComponentRecord* twinB = tb >= 0 ? &components[std::size_t(tb)] : nullptr;
    ConnectPins(a->control.get(), firstPin, b->control.get(), secondPin, a, b);
    if (twinB) ConnectPins(a->control.get(), firstPin, twinB->control.get(), secondPin, a, twinB);
    if (twinA && twinB) ConnectPins(twinA->control.get(), firstPin, twinB->control.get(), secondPin, twinA, twinB);
    if (twinA) ConnectPins(twinA->control.get(), firstPin, b->control.get(), secondPin, twinA, b);

    ApplyLinkTypeColor();

    LinkDescriptor& d = link->link;
    // Clearing the flag lets Reindex below file the link, so the windows and GUIDs of the
    // descriptor must all be in place before that call. The components were told earlier, while
    // the link was still pending.
    d.pending = false;
    d.samePage = a->view == b->view;
    d.firstWindow = link->firstWindow;
    d.secondWindow = link->secondWindow;
    d.firstHostGuid = a->guid;
    d.secondHostGuid = b->guid;
    d.firstPin = firstPin;
    d.secondPin = secondPin;
    d.firstIndex = firstIndex;
    d.secondIndex = secondIndex;
    PinRecord* pa = a->pin(firstPin);
    PinRecord* pb = b->pin(secondPin);
    // A pin without a record does not stop the link; its direction is stored as 0.
    d.firstDirection = pa ? pa->direction : 0;
    d.secondDirection = pb ? pb->direction : 0;
    if (pa) pa->connected = true;
    if (pb) pb->connected = true;
    a->hasLinks = b->hasLinks = true;
    Reindex(linkIndex);
    linking = false;
    return true;
}

// ---- channels -------------------------------------------------------------------------------------

void CCommon::sendChannel(COleControl* target, int id, const std::string& name, const std::string& unit,
                          float frequency, float reference, int kind, bool& ok) {
    // A vanished window leaves ok untouched. Only a failed call clears it, and FillChannels tests
    // the handle itself before going on.
    if (!target->handle()) return;
    Variant r;
    if (target->callMethod(DISPID_fillChannels, &r, std::int32_t(id), name, unit, frequency, reference,
                           std::int32_t(kind)) < 0)
        ok = false;
}

void CCommon::sendDevices(COleControl* target, int type, int number, int serial) {
    Variant r;
    if (target->callMethod(DISPID_fillDevices, &r, std::int32_t(type), std::int32_t(number), std::int32_t(serial)) >= 0)
        return;
    // A component that fails this call is taken to be outdated: the user is told its progId and,
    // unlike with a failed sendChannel, the sequence goes on.
    const int index = FindRecordByWindow(target->handle());
    const std::string progId = index >= 0 ? components[std::size_t(index)].progId : std::string();
    prompts_->show(target->handle(), "Вы используете устаревшую версию компонента " + progId, "Внимание!",
                   PromptService::kOk);
}

// Clears the component's list, sends the channels with device notices in between, then applies the
// whole. The result is 0 on every path, so it says nothing about success.
int CCommon::FillChannels(COleControl* target) {
    if (!IsValidWindow(target)) return 0;
    orv::com::Ref<COleControl> hold(target);
    Variant r;
    // A failing call ends the sequence, as an error thrown by it would.
    if (target->callMethod(DISPID_removeAllChannels, &r) < 0) return 0;
    ChannelSource& source = *channelSource_;
    if (source.windowExists()) {
        const int n = source.QuanChannel();
        // The starting serial cannot match a real one, which is at most 0xFFFF after the shift, so
        // the first channel always brings its device along.
        int prevType = -1, prevNumber = -1;
        std::uint32_t prevSerial = 0xFFFFFFFF;
        for (int i = 0; i < n; ++i) {
            // Tested on each round, since every call runs the component's code and may close its
            // window.
            if (!target->handle()) return 0;
            const int id = source.ChannelId(i);
            const std::string name = source.ChannelName(i);
            const float frequency = source.Frequency(i);
            const std::string unit = source.ChannelUnits(i);
            const float reference = source.Reference(i);
            const int kind = source.windowExists() ? source.ChannelKind(i) : ServerControl::kNoWindow;
            bool ok = true;
            sendChannel(target, id, name, unit, frequency, reference, kind, ok);
            if (!ok) return 0;
            const int type = source.DeviceType(i), number = source.DeviceNumber(i);
            // The upper 16 bits of the id: 0x00050003 gives 5. The cast to unsigned comes first so
            // that an id with its top bit set yields 0x8001 and not a sign-extended number.
            const std::uint32_t serial = static_cast<std::uint32_t>(id) >> 16;
            // Sent once for each run of neighbouring channels of one device, right after the first
            // of them. A device that comes up again after another is sent again.
            if (type != prevType || number != prevNumber || serial != prevSerial) {
                if (!target->handle()) return 0;
                sendDevices(target, type, number, static_cast<std::int32_t>(serial));
                prevType = type;
                prevNumber = number;
                prevSerial = serial;
            }
        }
    }
    // Also reached when the source has no window, so the component then applies an empty list.
    if (target->handle()) target->callMethod(DISPID_applyChannels, &r);
    return 0;
}

bool CCommon::PushChannelsIfSubscribed(HWND window) {
    const bool subscribed =
        std::any_of(channelSubscribers.begin(), channelSubscribers.end(), [&](const auto& e) { return e.first == window; });
    if (!subscribed) return false;
    // A window that is not a COleControl becomes null in the cast and FillChannels turns it away.
    // The result is still true, as it tells of the subscription and not of the sending.
    FillChannels(dynamic_cast<COleControl*>(orv::win::FromHandle(window)));
    return true;
}

void CCommon::NotifyOpcInput(COleControl* control) {
    if (!IsValidWindow(control)) return;
    Variant r;
    control->callMethod(4, &r);
}

// ---- selection and dragging -------------------------------------------------------------------------

void CCommon::BeginDrag(int x, int y, PageView* view, bool fromRect) {
    grabbed = false;
    secondDrag = false;
    const int sx = view ? view->scrollX() : 0, sy = view ? view->scrollY() : 0;
    for (std::size_t pos = 0; pos < selection.size(); ++pos) {
        ComponentRecord* r = Record(selection[pos]);
        if (!r || !r->control) continue;
        const ModelRect& source = fromRect ? r->rect : r->startRect;
        // Page coordinates become view coordinates by taking off the scroll: a left edge of 130
        // with scroll 100 is 30, and a press at x = 35 stores an offset of 5.
        const ModelRect w{source.left - sx, source.top - sy, source.right - sx, source.bottom - sy};
        r->grabOffsets[0] = x - w.left;
        r->grabOffsets[1] = y - w.top;
        r->grabOffsets[4] = w.right - x;
        r->grabOffsets[5] = w.bottom - y;
        r->dragRect = w;
        // The grab area reaches 10 beyond each edge, with the far side excluded: left 30 and right
        // 110 accept x from 20 to 119. The loop does not stop at a hit, because every selected
        // component needs its offsets; where areas overlap, the last one in the selection is
        // grabbed.
        if (x >= w.left - 10 && x < w.right + 10 && y >= w.top - 10 && y < w.bottom + 10) {
            grabbed = true;
            grabbedSelectionIndex = static_cast<std::int32_t>(pos);
        }
    }
    if (!grabbed) grabbedSelectionIndex = kNoIndex;
}

void CCommon::ClearSelection() {
    for (std::int32_t index : selection)
        if (ComponentRecord* r = Record(index)) r->selected = false;
    selection.clear();
    // An index of -1 stands for no component. It is posted even if the selection was already
    // empty.
    if (mainFrame) orv::win::PostMessage(mainFrame, WM_ORV_COMPONENT_SELECTED, orv::win::WPARAM(-1), 0);
}

bool CCommon::IsValidWindow(const COleControl* control) {
    // A control may still carry the handle of a window that has been destroyed, so the system is
    // asked as well. Null is accepted and gives false.
    return control && control->handle() && orv::win::IsWindow(control->handle());
}

std::string CCommon::FormatPinValue(const PinRecord& pin) {
    switch (pin.pinType) {
    case OUT_SIGNAL:
    case IN_SIGNAL: {
        char buffer[64];
        // Six decimals. The longest finite float takes 39 digits, a sign, a point and the
        // decimals, 47 characters in all, so 64 is enough.
        std::snprintf(buffer, sizeof buffer, "%f", double(pin.floatValue));
        return buffer;
    }
    case OUT_BOOL:
    // Only exactly 1 reads as TRUE; 2 or -1 gives FALSE.
    case IN_BOOL: return pin.intValue == 1 ? "TRUE" : "FALSE";
    case OUT_STRING:
    case IN_STRING: return pin.textValue;
    default: return "---";
    }
}
