#include "platform/com/dispatch.h"

#include <algorithm>

namespace orv::com {

namespace {
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

MemberInfo infoOf(const DispatchEntry& e) {
    MemberInfo m;
    m.id = e.id;
    m.name = e.name ? e.name : "";
    m.kind = e.kind;
    m.type = e.type;
    m.params.assign(e.params, e.params + e.paramCount);
    m.readable = e.call != nullptr;
    m.writable = e.put != nullptr;
    return m;
}
}  // namespace

void DispatchTable::buildIndex() const {
    if (ready_.load(std::memory_order_acquire)) return;
    std::call_once(once_, [this] {
        std::vector<const DispatchEntry*> all;
        for (const DispatchTable* t = this; t; t = t->base())
            for (const auto& e : t->ownEntries())
                if (std::none_of(all.begin(), all.end(), [&](const DispatchEntry* p) { return p->id == e.id; }))
                    all.push_back(&e);
        std::stable_sort(all.begin(), all.end(), [](const DispatchEntry* a, const DispatchEntry* b) { return a->id < b->id; });
        for (const DispatchEntry* e : all) ids_.push_back(e->id);
        byId_ = std::move(all);
        ready_.store(true, std::memory_order_release);
    });
}

const DispatchEntry* DispatchTable::search(DispId id) const {
    buildIndex();
    auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
    if (it == ids_.end() || *it != id) return nullptr;
    const DispatchEntry* e = byId_[static_cast<std::size_t>(it - ids_.begin())];
    last_.store(e, std::memory_order_relaxed);
    return e;
}

const DispatchEntry* DispatchTable::findName(std::string_view name) const {
    for (const DispatchTable* t = this; t; t = t->base())
        for (const auto& e : t->ownEntries())
            if (e.name && equalsNoCase(e.name, name) && find(e.id) == &e) return &e;
    return nullptr;
}

std::vector<const DispatchEntry*> DispatchTable::entries() const {
    buildIndex();
    return byId_;
}

const DispatchTable& Dispatch::staticDispatchMap() {
    static constinit const DispatchTable table(nullptr, nullptr, 0);
    return table;
}

const DispatchTable& Dispatch::staticEventMap() {
    static constinit const DispatchTable table(nullptr, nullptr, 0);
    return table;
}

void* Dispatch::queryInterface(const Iid& iid) noexcept {
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        addRef();
        return this;
    }
    return nullptr;
}

HRESULT Dispatch::invoke(DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                         unsigned* argError) {
    const DispatchEntry* e = dispatchTable()->find(id);
    if (!e) return DISP_E_MEMBERNOTFOUND;
    MemberFn fn = nullptr;
    if (e->kind == MemberKind::Method) {
        if (kind & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) fn = e->call;
    } else if (e->kind == MemberKind::Property) {
        if (kind & DISPATCH_PROPERTYPUT) fn = e->put;
        else if (kind & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) fn = e->call;
    }
    if (!fn) return DISP_E_MEMBERNOTFOUND;
    return fn(this, args, result, argError);
}

DispId Dispatch::idOfName(std::string_view name) const {
    const DispatchEntry* e = dispatchTable()->findName(name);
    return e ? e->id : DISPID_UNKNOWN;
}

std::vector<MemberInfo> Dispatch::members() const {
    std::vector<MemberInfo> out;
    for (const DispatchEntry* e : dispatchTable()->entries()) out.push_back(infoOf(*e));
    return out;
}

std::vector<MemberInfo> Dispatch::events() const {
    std::vector<MemberInfo> out;
    for (const DispatchEntry* e : eventTable()->entries()) out.push_back(infoOf(*e));
    return out;
}

HRESULT Dispatch::fireEvent(DispId id, std::span<const Variant> params) {
    Dispatch* sink = sink_;
    if (!sink) return S_FALSE;
    std::vector<Variant> args;
    args.reserve(params.size() + 1);
    args.emplace_back(controlId_);
    args.insert(args.end(), params.begin(), params.end());
    return sink->invoke(id, DISPATCH_METHOD, args);
}

}  // namespace orv::com
