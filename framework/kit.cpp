// The kit's side of the base: pins declared from handles, values handed to
// their pins' handlers, the defaults and limits of the rows, and what follows
// a load or a put.

#include <algorithm>
#include <cstdio>

#include "framework/orvbasicole.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::WPARAM;

namespace {
// The host keeps this many pin records of a component.
constexpr int kMaxPins = 250;

// The member tables of the component from its class down to the base.
template <class F>
void forEachTable(const orv::kit::MemberTable* table, F&& f) {
    // At most sixteen classes are kept, counted from the most derived, so the fixed array cannot
    // overflow.
    constexpr int kDeepest = 16;
    const orv::kit::MemberTable* chain[kDeepest];
    int depth = 0;
    // The links lead from derived to base, so the tables are collected first and then visited
    // backwards: a chain of three is stored as 0, 1, 2 and handed out as 2, 1, 0.
    for (const auto* t = table; t && depth < kDeepest; t = t->base ? t->base() : nullptr) chain[depth++] = t;
    // The base's first, as the rows are exchanged.
    while (depth-- > 0) f(*chain[depth]);
}

template <class F>
void forEachRow(const orv::kit::MemberTable* table, F&& f) {
    forEachTable(table, [&](const orv::kit::MemberTable& t) {
        for (std::size_t i = 0; i < t.rowCount; ++i) f(t.rows[i]);
    });
}

std::string numbered(std::string_view text, int number) {
    std::string out(text);
    // Only the first "%d" is replaced: "In %d" with 3 gives "In 3". Text without one comes back
    // unchanged.
    const auto at = out.find("%d");
    if (at != std::string::npos) out.replace(at, 2, std::to_string(number));
    return out;
}
}  // namespace

// ---- values as they arrive ---------------------------------------------------------------

const std::string& orv::kit::Arrival::noText() {
    // Static, so the returned reference stays valid after the call.
    static const std::string none;
    return none;
}

float orv::kit::detail::arrivedFloatSlow(const Arrival& a) { return COrvBasicOle::AsFloat(a.value, a.valueType, a.text()); }

std::int32_t orv::kit::detail::arrivedIntSlow(const Arrival& a) {
    return COrvBasicOle::AsInt(a.value, a.valueType, a.text());
}

std::string orv::kit::detail::arrivedText(const Arrival& a) { return a.text(); }

std::int32_t COrvBasicOle::DeliverArray(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                        orv::com::IntPtr data, std::int32_t count, std::int32_t valueType) {
    // Pin ids start at 1 and routes at 0. An id of 0 becomes a huge unsigned index and is turned
    // away by the range check.
    const auto i = static_cast<std::size_t>(pinId - 1);
    if (i >= m_routes.size() || !m_routes[i].handler) return 0;
    const PinRoute& route = m_routes[i];
    // A handler that expects single values must not be given an array, so only pins that take
    // arrays or anything get one.
    if (!route.handle || !(route.handle->arrays() || route.handle->any())) return 0;
    // The arrival points at the caller's text and data without copying them, so a handler must
    // copy what it wants to keep. A negative count becomes 0 and a large one is cut to
    // kMaxArrayCount.
    const orv::kit::Arrival a{sender,
                              &text,
                              0,
                              valueType,
                              orv::com::fromIntPtr<const void>(data),
                              std::clamp(count, std::int32_t(0), kMaxArrayCount),
                              true};
    route.handler(*this, route.index, a);
    return 0;
}

// False tells the caller that the pin has no pull function and nothing was done.
bool COrvBasicOle::AnswerPull(std::int32_t ownPinId) {
    const auto i = static_cast<std::size_t>(ownPinId - 1);
    if (i >= m_routes.size() || !m_routes[i].pull) return false;
    m_routes[i].pull(*this, m_routes[i].index);
    return true;
}

// ---- sends -----------------------------------------------------------------------------

void COrvBasicOle::SendOn(int id, orv::kit::Floats v) {
    SendArrayToLinks(id, sHelpString, v.data(), static_cast<std::int32_t>(v.size()), VALUE_FLOAT_ARRAY);
}

void COrvBasicOle::SendOn(int id, orv::kit::Strings v) {
    SendArrayToLinks(id, sHelpString, v.data(), static_cast<std::int32_t>(v.size()), VALUE_TEXT_ARRAY);
}

// Passes an arrival on with its own text and value type, where the two overloads above send
// sHelpString as the text.
void COrvBasicOle::SendOn(int id, const orv::kit::Arrival& v) {
    if (v.array)
        SendArrayToLinks(id, v.text(), v.data, v.count, v.valueType);
    else
        SendValueToLinks(id, v.text(), v.value, v.valueType);
}

// ---- pins declared from handles ----------------------------------------------------------

int COrvBasicOle::PinCount(const orv::kit::PinHandle& group) const {
    // Every failure counts as no pins: no count property, no callable entry, a getter that fails
    // or throws, or a value that does not convert to a number. The const_cast is there because the
    // entry's call takes a non-const component.
    const orv::com::DispId id = group.groupSpec().countProperty;
    if (id == 0) return 0;
    const orv::com::DispatchEntry* e = dispatchTable()->find(id);
    if (!e || !e->call) return 0;
    Variant count;
    try {
        if (e->call(const_cast<COrvBasicOle*>(this), {}, &count, nullptr) < 0) return 0;
    } catch (...) {
        return 0;
    }
    return count.to<std::int32_t>().value_or(0);
}

// Does nothing itself. DeclareLayout calls it with each filled declaration just before storing it,
// while the fields can still be changed.
void COrvBasicOle::DescribePin(const orv::kit::PinHandle&, int, orv::kit::PinDeclaration&) {}

// Called by RebuildPins once the new pins stand and before the host hears of the change.
void COrvBasicOle::OnPinsBuilt() {}

// Both ends are included; with first above last nothing is sent.
void COrvBasicOle::ForgetPins(int first, int last) {
    for (int id = first; id <= last; ++id) ForgetPin(id);
}

// The pin's usual announcement with an empty name and zeros in place of its data is what makes the
// host drop the id.
void COrvBasicOle::ForgetPin(int id) {
    fire(EV_ContactPinInformation, uniqueIdent, std::int32_t(id), std::string(), std::string(), 0.0f, 0.0f,
         std::int32_t(0), std::int32_t(0), std::int32_t(0), orv::com::toVariantBool(false),
         orv::com::toVariantBool(false));
}

void COrvBasicOle::OnSettingsApplied() {}

// The index counts from 0. A group that starts at pin 4 with 3 pins gives 6 for index 2 and 0 for
// index 3; 0 is free to mean "none" because pin ids start at 1.
int COrvBasicOle::GroupPinId(const orv::kit::PinHandle& group, int index) const {
    for (const PlacedGroup& g : m_groups)
        if (g.handle == &group) return index >= 0 && index < g.count && g.first > 0 ? g.first + index : 0;
    return 0;
}

int COrvBasicOle::GroupSize(const orv::kit::PinHandle& group) const {
    for (const PlacedGroup& g : m_groups)
        if (g.handle == &group) return g.count;
    return 0;
}

// The tallest group decides. With pitch 20, margin 10 and least 60, four pins need 90, while two
// need only 50 and get 60. Groups without a pitch are left out, and 0 means no group asks for a
// height.
int COrvBasicOle::GroupHeight() const {
    int height = 0;
    for (const PlacedGroup& g : m_groups) {
        const orv::kit::Group& spec = g.handle->groupSpec();
        if (spec.pitch > 0) height = std::max({height, spec.least, spec.pitch * g.count + spec.margin});
    }
    return height;
}

// Declares every pin of the layout into an empty pin list, each group with
// the count m_groups holds for it, and routes each pin to its handler.
void COrvBasicOle::DeclareLayout() {
    // The caller must have made sure that m_shape is set, as RebuildPins does.
    const orv::kit::Shape& s = *m_shape;
    // The new lists are built aside: the old m_groups is still read for its counts, and spreading
    // the pins needs the whole list before any is added.
    std::vector<orv::kit::PinDeclaration> pins;
    std::vector<PinRoute> routes;
    std::vector<PlacedGroup> groups;
    bool afterGroup = false;
    for (const orv::kit::PinHandle* h : s.layout) {
        const orv::kit::Pin& p = h->pin();
        auto declare = [&](int index, int number) {
            orv::kit::PinDeclaration d;
            // The id is simply the pin's place in the list, counted from 1.
            d.id = static_cast<int>(pins.size()) + 1;
            d.name = h->group() ? numbered(p.name, number) : std::string(p.name);
            d.comment = h->group() ? numbered(p.comment, number) : std::string(p.comment);
            d.x = p.x;
            d.y = p.y;
            d.direction = h->direction();
            d.type = p.type;
            d.value = p.value;
            d.multiLink = p.multiLink;
            d.hostMark = p.hostMark;
            DescribePin(*h, index, d);
            pins.push_back(std::move(d));
            // The handler and pull stay null here and are filled from the member tables further
            // down.
            routes.push_back({nullptr, nullptr, h, index});
        };
        if (h->group()) {
            int count = 0;
            for (const PlacedGroup& g : m_groups)
                if (g.handle == h) count = g.count;
            // With 10 pins already declared and a manager pin to come, a group may take at most
            // 250 - 10 - 1 = 239.
            const int room = kMaxPins - static_cast<int>(pins.size()) - (s.managerPin ? 1 : 0);
            count = std::clamp(count, 0, std::max(0, room));
            // A group of no pins is recorded too, or a later rebuild would have no entry in which
            // to raise its count.
            groups.push_back({h, static_cast<int>(pins.size()) + 1, count});
            for (int i = 0; i < count; ++i) declare(i, i + 1);
            afterGroup = true;
            continue;
        }
        if (h->kind() == orv::kit::PinHandle::Kind::Fixed) {
            const int position = static_cast<int>(pins.size()) + 1;
            // A fixed pin's id must equal its position, and a group makes later positions vary, so
            // no fixed pin may follow one. A refused pin takes no position: if pin 3 is refused
            // where 2 belongs, a fixed pin 4 after it is refused as well.
            if (afterGroup || p.id != position) {
                const std::string fault = afterGroup ? "pin " + std::to_string(p.id) + " follows a group of pins"
                                                     : "pin " + std::to_string(p.id) + " declared where pin " +
                                                           std::to_string(position) + " belongs";
                std::fprintf(stderr, "%s: %s\n", Caption.empty() ? "component" : Caption.c_str(), fault.c_str());
                m_pinFaults.push_back(fault);
                continue;
            }
        }
        declare(0, 1);
    }
    // The pins left to the kit spread evenly along their side.
    for (int side = 0; side < 2; ++side) {
        auto onSide = [side](const orv::kit::PinDeclaration& d) {
            return d.y == orv::kit::kSpread && (side == 0 ? d.x <= 0.0f : d.x >= 1.0f);
        };
        // The number is taken before the loop, since a pin drops out of onSide once it has its
        // place. Three pins on a side land at 0.25, 0.5 and 0.75.
        const auto n = std::count_if(pins.begin(), pins.end(), onSide);
        int k = 0;
        for (auto& d : pins)
            if (onSide(d)) d.y = static_cast<float>(++k) / static_cast<float>(n + 1);
    }
    // What is left lies on neither side, with x between 0 and 1, and goes to mid-height.
    for (auto& d : pins)
        if (d.y == orv::kit::kSpread) d.y = 0.5f;

    m_pins.clear();
    m_groups = std::move(groups);
    // A property-manager pin the layout places among the others is declared
    // as an input and made the manager's once the pins after it stand.
    std::vector<std::size_t> managers;
    for (const auto& d : pins) {
        const bool manager = d.direction == PIN_MANAGER_INPUT;
        if (manager) managers.push_back(m_pins.size());
        AddContactPin(d.id, d.name, d.comment, d.x, d.y, manager ? PIN_INPUT : d.direction, d.type, d.value,
                      d.multiLink, d.hostMark);
    }
    // The positions were noted before each pin was added, so the bound guards against a pin that
    // did not make it into the list.
    for (std::size_t i : managers)
        if (i < m_pins.size()) m_pins[i].direction = PIN_MANAGER_INPUT;
    // Added after the whole layout, so this manager pin gets the last id.
    if (s.managerPin) AddPropertyManagerPin();
    // The pins are new records, so their connected state is worked out again.
    for (auto& pin : m_pins) pin.connected = Linked(pin.pinId);

    // Each pin goes to the handler its class (or the nearest base) gives its handle.
    m_otherPins = nullptr;
    // Tables come base first, so a derived class's handler overwrites its base's. A null handler
    // or pull changes nothing, which lets a class replace one and keep the other.
    forEachTable(memberTable(), [&](const orv::kit::MemberTable& t) {
        for (std::size_t i = 0; i < t.pinCount; ++i) {
            // An entry without a pin sets m_otherPins; the most derived such entry wins.
            if (!t.pins[i].pin) m_otherPins = t.pins[i].handler;
            for (PinRoute& r : routes)
                if (r.handle == t.pins[i].pin) {
                    if (t.pins[i].handler) r.handler = t.pins[i].handler;
                    if (t.pins[i].pull) r.pull = t.pins[i].pull;
                }
        }
    });
    // A route for every declared id (a value for a refused pin finds none).
    m_routes = std::move(routes);
}

void COrvBasicOle::RebuildPins() {
    if (!m_shape || m_shape->layout.empty()) return;
    // The old pin count and the manager's old id have to be noted before DeclareLayout clears
    // m_pins.
    const int before = static_cast<int>(m_pins.size());
    int managerWas = 0;
    for (const contactPinInfoS& p : m_pins)
        if (p.direction == PIN_MANAGER_INPUT) managerWas = p.pinId;
    // DeclareLayout takes each group's size from here, so the fresh counts must be in place before
    // it runs.
    for (PlacedGroup& g : m_groups) g.count = PinCount(*g.handle);
    DeclareLayout();
    OnPinsBuilt();
    if (!handle()) return;
    // The host forgets the pins that went. The property manager's pin comes
    // last: when the pins before it change in number it moves, and the pin
    // that had its new id is forgotten first, so no link of that pin stays on
    // the manager's.
    for (const contactPinInfoS& p : m_pins)
        if (p.direction == PIN_MANAGER_INPUT && managerWas != 0 && p.pinId < managerWas) ForgetPin(p.pinId);
    // Going from 6 pins to 4 with the manager last, its id moves from 6 to 4: id 4 was forgotten
    // above, and 5 and 6 go here.
    const int after = static_cast<int>(m_pins.size());
    if (after < before) ForgetPins(after + 1, before);
    // On the operator page the block keeps the size it has there.
    if (const int height = GroupHeight(); height > 0 && m_viewMode == VIEW_DESIGN) {
        m_standardHeight = height;
        if (m_height != height) SetComponentSize(m_width, height);
    }
    // The refresh follows the forgetting, so a pin that takes over a forgotten id is not wiped out
    // again.
    OnRefreshPins(0, 0);
    const auto r = rect();
    FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
}

void COrvBasicOle::Unlink(int pinId) {
    // The peers are copied first because OnRemoveLink may change m_links, which must not happen
    // while it is being walked.
    std::vector<std::pair<HWND, std::int32_t>> peers;
    for (const linkInfoS& l : m_links)
        if (l.ownPinId == pinId) peers.emplace_back(l.peerWindow, l.peerPinId);
    for (const auto& [peer, peerPin] : peers) {
        // The peer gets this window and its own pin id by message, while this side's half of the
        // link is removed at once with the peer's window and our pin id.
        orv::win::PostMessage(peer, WM_ORV_REMOVE_LINK, static_cast<WPARAM>(handle()), static_cast<LPARAM>(peerPin));
        OnRemoveLink(static_cast<WPARAM>(peer), static_cast<LPARAM>(pinId));
    }
}

std::vector<int> COrvBasicOle::UnhandledInputs() const {
    std::vector<int> out;
    if (!m_shape || m_shape->layout.empty()) return out;
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        if (m_pins[i].direction != PIN_INPUT) continue;
        // Routes and pins run in parallel. A manager pin added at the end has no route, but it was
        // already passed over by its direction.
        if (i >= m_routes.size() || !m_routes[i].handler) out.push_back(m_pins[i].pinId);
    }
    return out;
}

// ---- rows: defaults, limits and what follows a load or a put --------------------------------

void COrvBasicOle::TakeRowDefaults() {
    // Only the first call may read the members; a later one would record values that have since
    // been changed as defaults.
    if (m_rowDefaultsTaken) return;
    m_rowDefaultsTaken = true;
    forEachRow(memberTable(), [&](const orv::kit::PropertyRow& row) {
        if (row.fromMember && row.read) m_rowDefaults.emplace_back(&row, row.read(*this));
    });
}

Variant COrvBasicOle::RowDefault(const orv::kit::PropertyRow& row) const {
    if (!row.fromMember) {
        if (!row.read) return {};
        // The written default in the member's own kind.
        const Variant member = row.read(*this);
        Variant out;
        // The row holds its default as text or as a number, and the member's present type decides
        // which is used. If it does not convert to that type, it is returned as written.
        const Variant written = member.type() == orv::com::VT_BSTR ? Variant(std::string(row.text)) : Variant(row.number);
        if (written.convertTo(member.type(), out) < 0) return written;
        return out;
    }
    for (const auto& [r, v] : m_rowDefaults)
        if (r == &row) return v;
    // No default has been recorded for this row, so the member's present value stands in.
    return row.read ? row.read(*this) : Variant();
}

Variant orv::kit::detail::rowDefault(const COrvBasicOle& self, const PropertyRow& row) { return self.RowDefault(row); }

std::vector<orv::kit::RowValue> COrvBasicOle::RowValues() const {
    std::vector<orv::kit::RowValue> out;
    forEachRow(memberTable(), [&](const orv::kit::PropertyRow& row) {
        if (row.read) out.push_back({&row, row.read(*this), RowDefault(row)});
    });
    return out;
}

void COrvBasicOle::HoldWithinLimits(const void* member) {
    forEachRow(memberTable(), [&](const orv::kit::PropertyRow& row) {
        // The row is found by the member's address, so only rows bound to that very member are
        // clamped.
        if (row.limited() && row.clamp && row.address && row.address(*this) == member) row.clamp(*this, row);
    });
}

void orv::kit::detail::heldWithinLimits(COrvBasicOle& self, const void* member) { self.HoldWithinLimits(member); }

void COrvBasicOle::ApplySettings() {
    // Limits come first, because a pin count read below may be one of the values just brought into
    // range.
    forEachRow(memberTable(), [&](const orv::kit::PropertyRow& row) {
        if (row.limited() && row.clamp) row.clamp(*this, row);
    });
    if (m_shape && !m_shape->layout.empty() && handle()) {
        bool changed = false;
        // The count is compared with the one the pins were last declared with, so a put that
        // changes no group's size does not rebuild them. After the first difference the remaining
        // groups are not asked.
        for (const PlacedGroup& g : m_groups) changed = changed || PinCount(*g.handle) != g.count;
        if (changed) RebuildPins();
    }
    // Runs even when no pin changed, and after any rebuild, so it sees the final pins.
    OnSettingsApplied();
}

orv::com::HRESULT COrvBasicOle::invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args,
                                       Variant* result, unsigned* argError) {
    const bool ownPut = kind == orv::com::DISPATCH_PROPERTYPUT && id < DISPID_CompWidth;
    // The defaults must be read before the put reaches its member, or the new value would be
    // recorded as the default.
    if (ownPut) TakeRowDefaults();
    const orv::com::HRESULT status = COleControl::invoke(id, kind, args, result, argError);
    // A failed put is not followed up, and the caller gets the put's own status either way.
    if (ownPut && status >= 0) ApplySettings();
    return status;
}
