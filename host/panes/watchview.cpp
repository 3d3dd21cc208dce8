#include "host/panes/watchview.h"
#include "host/model/shown.h"

#include <algorithm>
#include <cstdio>

#include "framework/protocol.h"
#include "host/treelist/treelistview.h"

using namespace orv::treelist;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace orv::panes {

namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string number(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

std::string integer(int v) { return std::to_string(v); }

const std::vector<float> kNoElements;

}  // namespace

ORV_BEGIN_MESSAGE_MAP(CWatchView, orv::win::Window)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CWatchView::onCreate)
ORV_ON_MESSAGE(orv::win::WM_SIZE, &CWatchView::onSize)
ORV_ON_MESSAGE(WM_TREELIST_DELETEKEY, &CWatchView::onDeleteKey)
ORV_END_MESSAGE_MAP()

CWatchView::CWatchView(CCommon& model) : model_(model), list_(model) {}

CWatchView::~CWatchView() {
    delete view_.data();
    tree_.destroy();
    destroy();
}

bool CWatchView::Create(orv::win::HWND parent, const orv::win::Rect& rect) {
    if (!create(parent, rect, 0)) return false;
    view_ = new TreeListView(tree_);
    return true;
}

QWidget* CWatchView::view() const { return view_.data(); }

LRESULT CWatchView::onCreate(WPARAM, LPARAM) {
    const orv::win::Rect r = rect();
    if (!tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                          TVS_FULLROWSELECT,
                      {0, 0, r.right - r.left, r.bottom - r.top}, handle(), kTreeId))
        return -1;
    tree_.InsertColumn(0, kTreeColumn, -1, -1);
    tree_.InsertColumn(1, kValueColumn, -1, -1);
    tree_.InsertColumn(2, kTypeColumn, -1, -1);
    tree_.Send(TVM_SETEXTENDEDSTYLE, 0, TLXS_GRIDLINES | TLXS_ALTROWS | TLXS_CELLSELECT);
    tree_.Send(TLM_SETEXTRASIZE, 0, 20);
    return 0;
}

LRESULT CWatchView::onSize(WPARAM, LPARAM lParam) {
    const int cx = int(lParam & 0xFFFF), cy = int((lParam >> 16) & 0xFFFF);
    if (tree_.handle()) tree_.setWindowPos(0, 0, 0, cx, cy, orv::win::SWP_NOZORDER | orv::win::SWP_NOACTIVATE);
    return 0;
}

LRESULT CWatchView::onDeleteKey(WPARAM wParam, LPARAM) {
    const auto item = static_cast<HTREEITEM>(wParam);
    if (!item) return -1;
    auto it = entries_.find(item);
    if (it == entries_.end()) return -2;
    for (int index : {it->second->designIndex, it->second->operatorIndex})
        if (ComponentRecord* r = model_.Record(index)) r->watched = false;
    forgetRow(item);
    tree_.DeleteItem(item);
    return 0;
}

void CWatchView::forgetRow(HTREEITEM row) {
    auto it = entries_.find(row);
    if (it == entries_.end()) return;
    for (int index : {it->second->designIndex, it->second->operatorIndex})
        std::erase_if(arrays_, [index](const auto& a) { return a.first.first == index; });
    entries_.erase(it);
}

HTREEITEM CWatchView::FindRow(int index) const {
    if (index < 0) return 0;
    for (const auto& [row, e] : entries_)
        if (e->designIndex == index || e->operatorIndex == index) return row;
    return 0;
}

const WatchEntry* CWatchView::EntryOf(HTREEITEM row) const {
    auto it = entries_.find(row);
    return it == entries_.end() ? nullptr : it->second.get();
}

const std::vector<float>& CWatchView::ArrayOf(int index, int pinId) const {
    auto it = arrays_.find({index, pinId});
    return it == arrays_.end() ? kNoElements : it->second;
}

bool CWatchView::shownPin(const PinRecord& pin) { return pin.pinType != orv::proto::OUT_MANAGE && pin.pinType != orv::proto::IN_MANAGE; }

bool CWatchView::arrayPin(const PinRecord& pin) { return pin.pinType == orv::proto::OUT_PARRAY || pin.pinType == orv::proto::IN_PARRAY; }

void CWatchView::setText(HTREEITEM item, int column, const std::string& text) { tree_.SetItemText(item, qs(text), column); }

// ---- rows --------------------------------------------------------------------------------------------

void CWatchView::AddComponent(int index, int twinIndex) {
    ComponentRecord* r = model_.Record(index);
    if (!r || r->isGroupBox() || !tree_.handle()) return;
    if (FindRow(index) || (twinIndex >= 0 && FindRow(twinIndex))) return;
    auto entry = std::make_unique<WatchEntry>();
    if (twinIndex >= 0) {
        entry->designIndex = r->operatorView ? twinIndex : index;
        entry->operatorIndex = r->operatorView ? index : twinIndex;
    } else {
        entry->designIndex = entry->operatorIndex = index;
    }
    entry->caption = r->caption;
    entry->progId = r->progId;
    const HTREEITEM root = tree_.InsertItem(TVIF_TEXT | TVIF_PARAM, qs(orv::model::ShownText(r->caption)), 0, 0, 0, 0,
                                            reinterpret_cast<LPARAM>(entry.get()), TVI_ROOT, TVI_LAST);
    if (!root) return;
    entry->item = root;
    WatchEntry& e = *entries_.emplace(root, std::move(entry)).first->second;

    const HTREEITEM pins = tree_.InsertItem(qs(kPinsRow), root, TVI_LAST);
    addPinRows(pins, e.designIndex);
    const HTREEITEM properties = tree_.InsertItem(qs(kPropertiesRow), root, TVI_LAST);
    const ComponentRecord* operatorRecord = model_.Record(e.operatorIndex);
    list_.Clear();
    if (operatorRecord && operatorRecord->control)
        list_.Load(index, operatorRecord->control.get(), r->progId);
    addPropertyRows(properties, index);
}

void CWatchView::addPinRows(HTREEITEM pins, int index) {
    const ComponentRecord* r = model_.Record(index);
    if (!r || !pins) return;
    for (int id = 1; id <= kMaxPins; ++id) {
        const PinRecord* pin = r->pin(id);
        if (!pin || !pin->declared) break;
        if (!shownPin(*pin)) continue;
        const HTREEITEM row = tree_.InsertItem(qs(pin->name), pins, TVI_LAST);
        if (!row) return;
        setText(row, 2, CCommon::GetPinTypeName(pin->pinType));
        tree_.Send(TLM_SETCELLBKCOLOR, WPARAM(row) | (WPARAM(2) << 24), LPARAM(CCommon::GetPinTypeColor(pin->pinType)));
        if (arrayPin(*pin)) {
            const int count = static_cast<int>(pin->floatValue);
            setText(row, 1, "size = " + integer(count));
            setElementRows(row, index, id, count);
        } else {
            setText(row, 1, CCommon::FormatPinValue(*pin));
        }
    }
}

void CWatchView::addPropertyRows(HTREEITEM properties, int) {
    if (!properties) return;
    for (const PropertyEntry& e : list_.entries()) {
        if (e.dispid >= kFirstFrameworkDispId) continue;
        const HTREEITEM row = tree_.InsertItem(qs(e.name), properties, TVI_LAST);
        if (!row) return;
        setText(row, 1, ComponentPropertyList::FormatValue(e));
        setText(row, 2, e.typeName);
    }
}

void CWatchView::setElementRows(HTREEITEM pinRow, int index, int pinId, int count) {
    const std::vector<float>& elements = ArrayOf(index, pinId);
    const int shown = std::clamp(count, 0, static_cast<int>(elements.size()));
    HTREEITEM child = tree_.GetNextItem(pinRow, TVGN_CHILD);
    HTREEITEM last = 0;
    int i = 0;
    for (; i < shown && child; ++i) {
        setText(child, 1, number("%g", double(elements[std::size_t(i)])));
        last = child;
        child = tree_.GetNextItem(child, TVGN_NEXT);
    }
    for (; i < shown; ++i) {
        last = tree_.InsertItem(qs(integer(i)), pinRow, last ? last : TVI_FIRST);
        if (!last) return;
        setText(last, 1, number("%g", double(elements[std::size_t(i)])));
    }
    while (child) {
        const HTREEITEM next = tree_.GetNextItem(child, TVGN_NEXT);
        tree_.DeleteItem(child);
        child = next;
    }
}

void CWatchView::RemoveComponent(int index) {
    const ComponentRecord* r = model_.Record(index);
    if (r && r->isGroupBox()) return;
    const HTREEITEM row = FindRow(index);
    if (!row) return;
    forgetRow(row);
    tree_.DeleteItem(row);
    if (view_) view_->viewport()->update();
}

void CWatchView::UpdateComponent(int index) {
    ComponentRecord* r = model_.Record(index);
    if (!r || r->isGroupBox()) return;
    const HTREEITEM row = FindRow(index);
    if (!row) return;
    const HTREEITEM pins = tree_.GetNextItem(row, TVGN_CHILD);
    const HTREEITEM properties = pins ? tree_.GetNextItem(pins, TVGN_NEXT) : 0;

    HTREEITEM pinRow = pins ? tree_.GetNextItem(pins, TVGN_CHILD) : 0;
    for (int id = 1; id <= kMaxPins && pinRow; ++id) {
        const PinRecord* pin = r->pin(id);
        if (!pin || !pin->declared) break;
        if (!shownPin(*pin)) continue;
        if (arrayPin(*pin)) {
            const int count = static_cast<int>(pin->floatValue);
            setText(pinRow, 1, "size = " + integer(count));
            setElementRows(pinRow, index, id, count);
        } else {
            setText(pinRow, 1, CCommon::FormatPinValue(*pin));
        }
        pinRow = tree_.GetNextItem(pinRow, TVGN_NEXT);
    }

    if (!properties) return;
    list_.Clear();
    if (r->control) list_.Load(index, r->control.get(), r->progId);
    HTREEITEM propertyRow = tree_.GetNextItem(properties, TVGN_CHILD);
    for (const PropertyEntry& e : list_.entries()) {
        if (!propertyRow) break;
        if (e.dispid >= kFirstFrameworkDispId) continue;
        setText(propertyRow, 1, ComponentPropertyList::FormatValue(e));
        propertyRow = tree_.GetNextItem(propertyRow, TVGN_NEXT);
    }
}

// ---- echoes --------------------------------------------------------------------------------------------

template <class Store>
void CWatchView::echo(int index, Store store) {
    ComponentRecord* r = model_.Record(index);
    if (!r || !r->control || r->isLink) return;
    if (r->operatorView) {
        const int twin = model_.FindTwinIndex(index);
        ComponentRecord* t = model_.Record(twin);
        if (t && !t->operatorView) {
            store(twin, *t);
            // Both copies share one row: refresh it once, from the record.
            if (FindRow(twin) != FindRow(index)) UpdateComponent(twin);
        }
    }
    store(index, *r);
    UpdateComponent(index);
}

void CWatchView::OnFloatEcho(int index, int pinId, float value) {
    echo(index, [&](int, ComponentRecord& r) {
        if (PinRecord* pin = r.pin(pinId)) pin->floatValue = value;
    });
}

void CWatchView::OnIntEcho(int index, int pinId, std::int32_t value) {
    echo(index, [&](int, ComponentRecord& r) {
        if (PinRecord* pin = r.pin(pinId)) pin->intValue = value;
    });
}

void CWatchView::OnTextEcho(int index, int pinId, std::string_view text) {
    echo(index, [&](int, ComponentRecord& r) {
        if (PinRecord* pin = r.pin(pinId)) pin->textValue = std::string(text);
    });
}

void CWatchView::OnArrayEcho(int index, int pinId, const float* data, std::int32_t count) {
    const int n = data ? std::clamp<std::int32_t>(count, 0, kMaxArrayElements) : 0;
    // The sender's array is read here, during its call, and nowhere else.
    std::vector<float> copy(data, data + n);
    echo(index, [&](int at, ComponentRecord& r) {
        PinRecord* pin = r.pin(pinId);
        if (!pin) return;
        pin->floatValue = static_cast<float>(n);
        arrays_[{at, pinId}] = copy;
    });
}

}  // namespace orv::panes
