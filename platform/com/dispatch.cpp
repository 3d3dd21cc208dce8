/*
 * Finds and calls an object's members by id or name through tables chained from the most derived
 * class to its base. The first lookup in a table flattens its chain into a DispatchIndex,
 * published through the atomic index_ and then read without a lock. Dispatch::invoke picks the
 * entry's call or put function, which checks and converts the arguments itself. Events take the
 * same road: fireEvent invokes the sink as an ordinary method.
 */
#include "platform/com/dispatch.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace orv::com {

namespace {
// Folds only A to Z, independent of locale; other bytes, such as those of UTF-8 text, must match
// exactly.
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
    m.name = e.libraryName ? e.libraryName : e.name ? e.name : "";
    m.kind = e.kind;
    m.type = e.type;
    m.params.assign(e.params, e.params + e.paramCount);
    // Access follows from which functions the entry has, so a property without a put is read-only
    // and an event is neither readable nor writable.
    m.readable = e.call != nullptr;
    m.writable = e.put != nullptr;
    m.doc = e.doc ? e.doc : "";
    m.secret = e.secret;
    m.mirrored = e.mirrored;
    return m;
}
}  // namespace

const DispatchEntry* DispatchIndex::search(DispId id) const {
    auto it = std::lower_bound(ids.begin(), ids.end(), id);
    if (it == ids.end() || *it != id) return nullptr;
    return byId[static_cast<std::size_t>(it - ids.begin())];
}

const DispatchIndex* DispatchTable::buildIndex() const {
    // Indexes live as long as the process: a table is reachable until the very
    // end (static objects may still call members while the program exits), and
    // a library that is unloaded and loaded again builds its tables anew. The
    // list keeps every index reachable.
    static std::mutex lock;
    static auto* built = new std::vector<std::unique_ptr<DispatchIndex>>;
    std::lock_guard<std::mutex> hold(lock);
    // Checked again under the lock, since another thread may have built the index while this one
    // waited.
    if (const DispatchIndex* ready = index_.load(std::memory_order_acquire)) return ready;

    auto index = std::make_unique<DispatchIndex>();
    std::vector<const DispatchEntry*> all;
    // Walks from the derived table to the base and keeps the first entry per id, which is how a
    // derived entry replaces a base one.
    for (const DispatchTable* t = this; t; t = t->base())
        for (const auto& e : t->ownEntries())
            if (std::none_of(all.begin(), all.end(), [&](const DispatchEntry* p) { return p->id == e.id; }))
                all.push_back(&e);
    std::stable_sort(all.begin(), all.end(), [](const DispatchEntry* a, const DispatchEntry* b) { return a->id < b->id; });
    for (const DispatchEntry* e : all) {
        index->ids.push_back(e->id);
        if (e->id >= 0 && e->id < DispatchIndex::kDenseIds) {
            // Grows only to the largest small id: ids -552, 1 and 227 give 228 slots, null except
            // at 1 and 227, while -552 is reached through search.
            if (index->dense.size() <= static_cast<std::size_t>(e->id)) index->dense.resize(std::size_t(e->id) + 1, nullptr);
            index->dense[static_cast<std::size_t>(e->id)] = e;
        }
    }
    index->byId = std::move(all);
    const DispatchIndex* result = index.get();
    built->push_back(std::move(index));
    // Stored last with release order, so a thread that loads the pointer with acquire sees a
    // finished index.
    index_.store(result, std::memory_order_release);
    return result;
}

// A match counts only if the entry also answers its id. If a derived class redefines id 5 under a
// new name, the base's old name is no longer found.
const DispatchEntry* DispatchTable::findName(std::string_view name) const {
    for (const DispatchTable* t = this; t; t = t->base())
        for (const auto& e : t->ownEntries())
            if (((e.name && equalsNoCase(e.name, name)) || (e.libraryName && equalsNoCase(e.libraryName, name))) &&
                find(e.id) == &e)
                return &e;
    return nullptr;
}

std::vector<const DispatchEntry*> DispatchTable::entries() const {
    const DispatchIndex* index = index_.load(std::memory_order_acquire);
    if (!index) index = buildIndex();
    return index->byId;
}

const DispatchTable& Dispatch::staticDispatchMap() {
    // An empty table without a base, which ends each chain.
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
    // Stays null for a put on a method, for a property lacking the wanted accessor and for events,
    // and all of these report DISP_E_MEMBERNOTFOUND. When kind has several bits set, a property
    // prefers the put.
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
    // The control id goes first, so an event with two parameters reaches the sink with three
    // arguments.
    args.emplace_back(controlId_);
    args.insert(args.end(), params.begin(), params.end());
    return sink->invoke(id, DISPATCH_METHOD, args);
}

}  // namespace orv::com
