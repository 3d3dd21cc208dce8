// Value transport: pushing values and arrays along the links, the values a pin
// holds for pulls, the run-start pull and the run and watch switches.
//
// How deep the transport goes. A push calls the peer at once and the peer may
// push on, so a chain of components nests one call per hop, and so does a
// pull that the peer answers by pulling its own inputs. Three rules bound it:
//  - A pull already in progress on a pin is not entered again: the value is
//    not yet known there, as on an unlinked pin. So a loop of pulls settles.
//  - Past kMaxTransportDepth nested sends and pulls on the thread, the next
//    hop is not called: it is queued to the sender with a copy of its text
//    or array. On the user-interface thread the outermost send or pull
//    delivers the queued hops before it returns, component by component in
//    the order they first waited (each such delivery starts again from a
//    shallow stack); a hop queued on another thread waits for the event loop
//    (WM_ORV_TRANSPORT). A pin with hops in its queue queues every later hop
//    too, so each link delivers its values in the order they were sent, and
//    a chain of any length delivers every value without exhausting the stack.
//  - A feedback loop of links still ends: past kMaxPinSendDepth nested pushes
//    into one pin, or once kMaxTravel hops (called or queued) were made for
//    one value sent from outside the transport, the next hop is dropped and
//    counted (droppedValues); so a loop whose blocks fan a value out to
//    several inputs ends too, however often it branches.
//
// Twins. A component placed on both pages is two copies (a design copy and
// an operator copy, each the other's SecondIdent), and a link between two
// such components joins every copy with every copy. What one copy sends,
// its twin sends too; without care each copy downstream would take it in
// twice, the next pair four times, and a chain of n pairs 2^n times. So an
// input keeps, for the travel under way (the hops that follow from one value
// sent from outside the transport), the last value a copy with a twin
// brought it: the same value from that copy's twin, in the same travel, is
// its echo and is not delivered. A hop waiting past the depth is not queued
// when the twin's hop with the same value to the same input waits already;
// so each copy downstream takes the value in once, and the hops held past
// the depth cost memory in proportion to the values in flight, not to the
// copies that send them. A different value, or one sent by a copy without a
// twin, always goes through. While the host copies a twin's settings to a
// copy (SettingsFromTwin), the copy sends nothing: what its setters would
// send, the twin sent when the setting was made, in a travel long over.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <string_view>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/transportpeer.h"

using namespace orv::proto;
using orv::com::IntPtr;
using orv::com::Variant;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {
// Handles are never reused and a component's window goes before its object,
// so a live handle means the peer object is still there.
inline bool linkPeerAlive(const linkInfoS& link) {
    if (!link.peerWindow || !link.peerDispatch) return false;
    return link.peerLive ? link.peerLive->load(std::memory_order_acquire) : orv::win::IsWindow(link.peerWindow);
}

// Calls member id on the peer of a link. The peer's status and result are not
// looked at: a failing peer changes nothing.
inline void callPeer(orv::com::Dispatch* peer, orv::com::DispId id, std::span<const Variant> args) {
    (void)peer->invoke(id, orv::com::DISPATCH_METHOD, args, nullptr);
}

// The three calls through the peer's dispatch table. Out of line, so that
// their argument lists take no room in the frame of a send, which nests once
// per component of a chain.
[[gnu::noinline]] void dispatchValue(orv::com::Dispatch* peer, HWND sender, int peerPinId, const std::string& text,
                                     std::int32_t value, int valueType) {
    const Variant args[] = {std::uint32_t(sender), std::uint32_t(peerPinId),
                            Variant::ref(const_cast<std::string*>(&text)), value, std::int32_t(valueType)};
    callPeer(peer, DISPID_RefreshData, args);
}
[[gnu::noinline]] void dispatchArray(orv::com::Dispatch* peer, HWND sender, int peerPinId, const std::string& text,
                                     IntPtr data, std::int32_t count, int valueType) {
    const Variant args[] = {std::uint32_t(sender), std::uint32_t(peerPinId),
                            Variant::ref(const_cast<std::string*>(&text)), data, count, std::int32_t(valueType)};
    callPeer(peer, DISPID_RefreshData2, args);
}
[[gnu::noinline]] void dispatchPull(orv::com::Dispatch* peer, HWND sender, int ownPinId, int peerPinId) {
    const Variant args[] = {std::int32_t(sender), std::int32_t(ownPinId), std::int32_t(peerPinId)};
    callPeer(peer, DISPID_GetUncertainData, args);
}

// The same three calls made straight to a peer that is a component of this
// framework (see TypedPeer): no arguments packed or converted back. What
// dispatch does with a peer that throws, these do too: the throw ends there.
inline void deliverValue(COrvBasicOle* peer, HWND sender, int peerPinId, const std::string& text,
                         std::int32_t value, int valueType) {
    try {
        (void)peer->ReceiveValue(std::int32_t(sender), peerPinId, text, value, valueType);
    } catch (...) {
    }
}
inline void deliverArray(COrvBasicOle* peer, HWND sender, int peerPinId, const std::string& text, IntPtr data,
                         std::int32_t count, int valueType) {
    try {
        (void)peer->RefreshData2(std::int32_t(sender), peerPinId, text, data, count, valueType);
    } catch (...) {
    }
}
inline void deliverPull(COrvBasicOle* peer, HWND sender, int ownPinId, int peerPinId) {
    try {
        (void)peer->GetUncertainData(std::int32_t(sender), ownPinId, peerPinId);
    } catch (...) {
    }
}
}  // namespace

// A peer's entries count as the framework's own when its dispatch table
// answers the id with the very member the base's table names; that member's
// code takes the peer for a component of this framework, so the transport may
// call the member directly. A class that maps the id elsewhere (as the earlier
// base does with its own spellings), and anything that is not a component, is
// called through its table. The tables are the classes' own and never change,
// so the answer is asked once, when the link is made.
namespace {
orv::com::MemberFn baseMember(orv::com::DispId id) {
    const orv::com::DispatchEntry* e = COrvBasicOle::staticDispatchMap().find(id);
    return e ? e->call : nullptr;
}
const orv::com::MemberFn kBaseValue = baseMember(DISPID_RefreshData);
const orv::com::MemberFn kBaseArray = baseMember(DISPID_RefreshData2);
const orv::com::MemberFn kBasePull = baseMember(DISPID_GetUncertainData);

inline COrvBasicOle* typedPeer(orv::com::Dispatch* peer, orv::com::DispId id, orv::com::MemberFn base) {
    const orv::com::DispatchEntry* e = peer->dispatchTable()->find(id);
    return e && base && e->call == base ? static_cast<COrvBasicOle*>(peer) : nullptr;
}
}  // namespace

COrvBasicOle* orv::transport::TypedPeer(orv::com::Dispatch* peer) {
    if (!peer) return nullptr;
    COrvBasicOle* value = typedPeer(peer, DISPID_RefreshData, kBaseValue);
    if (!value || !typedPeer(peer, DISPID_RefreshData2, kBaseArray) || !typedPeer(peer, DISPID_GetUncertainData, kBasePull))
        return nullptr;
    return value;
}

namespace {
// Nested sends and pulls on this thread, the deepest seen, and the hops made
// since the outermost of them began (with what a queued value had made before
// it waited): a value fanned out round a loop of links ends within kMaxTravel
// hops however the loop branches.
// One thread-local record, in the static TLS block: in a shared library a
// thread-local is otherwise reached through a call each time, and every hop
// reads it. (The record is small; the loader keeps room for such records of
// libraries opened later.)
struct TransportState {
    int depth = 0;
    int deepest = 0;
    std::int64_t hops = 0;
    bool resumed = false;  // the next outermost hop carries on a queued value's count
    std::uint64_t travel = 0;  // the travel under way (see Twins above)
};
[[gnu::tls_model("initial-exec")]] thread_local TransportState t_state;
// Travels are numbered across threads, so a number never means two travels.
std::atomic<std::uint64_t> g_travels{0};

// One nested transport call, for as long as it lives.
struct Nesting {
    Nesting() : s(t_state) {
        if (s.depth == 0 && !s.resumed) s.hops = 0;
        s.resumed = false;
        ++s.hops;
        if (++s.depth > s.deepest) s.deepest = s.depth;
    }
    ~Nesting() { --s.depth; }
    TransportState& s;
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;
};

// The components of this thread with hops queued past the depth, in the
// order their first hop waited, for the outermost send or pull to deliver.
struct WaitingHops {
    std::vector<HWND> components;
    bool draining = false;
};
thread_local WaitingHops t_waiting;

std::int64_t travelled() {
    const TransportState& s = t_state;
    return s.depth == 0 && !s.resumed ? 0 : s.hops;
}
}  // namespace

int COrvBasicOle::DeepestTransport() { return t_state.deepest; }

namespace {
// What a value or an array carries, as one number: a twin's echo carries the same.
std::size_t mix(std::size_t seed, std::size_t v) { return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }
std::size_t valueFingerprint(const std::string& text, std::int32_t value, int valueType) {
    return mix(mix(std::hash<std::string_view>{}(text), std::size_t(std::uint32_t(value))), std::size_t(valueType));
}
std::size_t arrayFingerprint(const std::string& text, const void* data, std::int32_t count, int valueType) {
    std::size_t f = mix(mix(std::hash<std::string_view>{}(text), std::size_t(count)), std::size_t(valueType) + 1000);
    if (count <= 0 || !data) return f;
    if (valueType == VALUE_FLOAT_ARRAY)
        return mix(f, std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data),
                                                                     std::size_t(count) * sizeof(float))));
    if (valueType == VALUE_TEXT_ARRAY) {
        const auto* texts = static_cast<const std::string*>(data);
        for (std::int32_t i = 0; i < count; ++i) f = mix(f, std::hash<std::string_view>{}(texts[i]));
        return f;
    }
    return mix(f, std::size_t(reinterpret_cast<std::uintptr_t>(data)));  // elements the framework does not know
}
}  // namespace

// A hop that nested too deep, waiting for the event loop.
struct COrvBasicOle::DeferredHops {
    enum class Kind { Value, Array, Pull };
    struct Hop {
        Kind kind;
        int ownPinId;
        HWND peerWindow;
        orv::com::Dispatch* peerDispatch;
        std::shared_ptr<const std::atomic<bool>> peerLive;
        int peerPinId;
        std::string text;
        std::int32_t value;  // the value, or the array's element count
        int valueType;
        std::vector<float> floats;         // a float array's copy
        std::vector<std::string> strings;  // a text array's copy
        std::int64_t travelled;            // hops the value had made when queued
        std::uint64_t travel;              // the travel it belongs to
        std::size_t fingerprint;           // of what it carries (a twin's hop is compared by it)
    };
    std::deque<Hop> hops;
    // By input pin: the last value a copy with a twin brought it, and in
    // which travel (see Twins above).
    struct Taken {
        int pinId = 0;
        HWND sender = 0;
        std::uint64_t travel = 0;
        std::size_t fingerprint = 0;
    };
    std::vector<Taken> taken;
    bool holds(int ownPinId) const {
        for (const auto& h : hops)
            if (h.ownPinId == ownPinId) return true;
        return false;
    }
};

// The queue's side of the component, kept apart from the hot path.
struct TransportAccess {
    // Whether the hop on that pin must wait: the transport is too deep, or
    // earlier hops of the pin are still waiting.
    static bool mustWait(const COrvBasicOle& c, int ownPinId) {
        if (t_state.depth >= COrvBasicOle::kMaxTransportDepth) return true;
        return c.m_deferred && !c.m_deferred->hops.empty() && c.m_deferred->holds(ownPinId);
    }
    // The copy's twin, when the two name each other.
    static COrvBasicOle* twinOf(const COrvBasicOle& c) {
        auto* twin = dynamic_cast<COrvBasicOle*>(orv::win::FromHandle(HWND(c.SecondIdent)));
        return twin && twin != &c && twin->SecondIdent == std::int32_t(c.m_ownWindow) ? twin : nullptr;
    }
    // Whether the value (by its fingerprint) the sender brings the peer's pin
    // is the echo of what the sender's twin brought it in this travel; when it
    // is not, it is recorded as the pin's last value from a twinned copy.
    [[gnu::noinline]] static bool echoAtPeer(COrvBasicOle& peer, int peerPinId, HWND sender, HWND twin,
                                             std::size_t fingerprint) {
        using Taken = COrvBasicOle::DeferredHops::Taken;
        if (!peer.m_deferred) peer.m_deferred = new COrvBasicOle::DeferredHops;
        std::vector<Taken>& taken = peer.m_deferred->taken;
        auto at = std::find_if(taken.begin(), taken.end(), [&](const Taken& t) { return t.pinId == peerPinId; });
        if (at == taken.end()) at = taken.insert(taken.end(), Taken{peerPinId, 0, 0, 0});
        const std::uint64_t travel = t_state.travel;
        if (at->travel == travel && at->sender == twin && at->fingerprint == fingerprint) return true;
        *at = Taken{peerPinId, sender, travel, fingerprint};
        return false;
    }
    // Whether the twin's hop with that fingerprint to the same peer's pin
    // waits in the twin's queue, in this travel.
    [[gnu::noinline]] static bool waitsAtTwin(const COrvBasicOle& twin, const linkInfoS& link, std::size_t fingerprint) {
        if (!twin.m_deferred) return false;
        for (const auto& h : twin.m_deferred->hops)
            if (h.peerWindow == link.peerWindow && h.peerPinId == link.peerPinId && h.travel == t_state.travel &&
                h.fingerprint == fingerprint && h.kind != COrvBasicOle::DeferredHops::Kind::Pull)
                return true;
        return false;
    }
    // Whether the peer's pin took that value from the twin in this travel (nothing recorded).
    static bool tookFromTwin(const COrvBasicOle& peer, int peerPinId, HWND twin, std::size_t fingerprint) {
        if (!peer.m_deferred) return false;
        for (const auto& t : peer.m_deferred->taken)
            if (t.pinId == peerPinId)
                return t.travel == t_state.travel && t.sender == twin && t.fingerprint == fingerprint;
        return false;
    }
    // A hop of a copy with a twin: false when it is the twin's echo (not to go).
    static bool goesOn(COrvBasicOle& c, COrvBasicOle* twin, const linkInfoS& link, std::size_t fingerprint,
                       bool queued) {
        if (!twin || !link.peerComponent) return true;
        if (queued)
            return !tookFromTwin(*link.peerComponent, link.peerPinId, twin->m_ownWindow, fingerprint) &&
                   !waitsAtTwin(*twin, link, fingerprint);
        return !echoAtPeer(*link.peerComponent, link.peerPinId, c.m_ownWindow, twin->m_ownWindow, fingerprint);
    }
    [[gnu::noinline]] static void queue(COrvBasicOle& c, COrvBasicOle::DeferredHops::Hop hop) {
        if (!c.m_deferred) c.m_deferred = new COrvBasicOle::DeferredHops;
        const bool first = c.m_deferred->hops.empty();
        hop.travelled = travelled() + 1;
        c.m_deferred->hops.push_back(std::move(hop));
        if (!first) return;
        if (orv::win::isUiThread()) t_waiting.components.push_back(c.m_ownWindow);
        else orv::win::PostMessage(c.m_ownWindow, WM_ORV_TRANSPORT, 0, 0);
    }
    // Delivers what waits on this thread, the hops queued meanwhile too; only
    // the outermost caller does, the others leave it to that one.
    [[gnu::noinline]] static void deliverWaiting() {
        WaitingHops& w = t_waiting;
        if (w.draining || w.components.empty()) return;
        w.draining = true;
        struct Done {
            ~Done() {
                t_waiting.components.clear();
                t_waiting.draining = false;
            }
        } done;
        for (std::size_t i = 0; i < w.components.size(); ++i)
            if (auto* c = dynamic_cast<COrvBasicOle*>(orv::win::FromHandle(w.components[i]))) c->OnTransport(0, 0);
    }
    static COrvBasicOle::DeferredHops::Hop hop(COrvBasicOle::DeferredHops::Kind kind, int ownPinId,
                                                const linkInfoS& link) {
        COrvBasicOle::DeferredHops::Hop h{kind, ownPinId, link.peerWindow, link.peerDispatch, link.peerLive,
                                          link.peerPinId, {}, 0, 0, {}, {}, 0, t_state.travel, 0};
        return h;
    }
    // A value's or an array's hop queued with copies of what it carries; out
    // of line, so that the hop takes no room in the frame of a send.
    [[gnu::noinline]] static void queueValue(COrvBasicOle& c, int ownPinId, const linkInfoS& link,
                                             const std::string& text, std::int32_t value, int valueType,
                                             std::size_t fingerprint) {
        auto h = hop(COrvBasicOle::DeferredHops::Kind::Value, ownPinId, link);
        h.fingerprint = fingerprint;
        h.text = text;
        h.value = value;
        h.valueType = valueType;
        queue(c, std::move(h));
    }
    [[gnu::noinline]] static void queueArray(COrvBasicOle& c, int ownPinId, const linkInfoS& link,
                                             const std::string& text, const void* data, std::int32_t count,
                                             int valueType, std::size_t fingerprint) {
        auto h = hop(COrvBasicOle::DeferredHops::Kind::Array, ownPinId, link);
        h.fingerprint = fingerprint;
        h.text = text;
        h.value = count > 0 && data ? count : 0;
        h.valueType = valueType;
        if (h.value > 0 && valueType == VALUE_FLOAT_ARRAY)
            h.floats.assign(static_cast<const float*>(data), static_cast<const float*>(data) + count);
        else if (h.value > 0)
            h.strings.assign(static_cast<const std::string*>(data), static_cast<const std::string*>(data) + count);
        queue(c, std::move(h));
    }
};

namespace {
// Declared first in a send or pull, so that it ends last: when the send or
// pull was the outermost of its thread, the hops that waited go on then.
struct OutermostDelivery {
    const bool outermost = t_state.depth == 0;
    OutermostDelivery() {
        if (outermost && !t_state.resumed) t_state.travel = g_travels.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    ~OutermostDelivery() {
        if (outermost && std::uncaught_exceptions() == 0) TransportAccess::deliverWaiting();
    }
};
}  // namespace

void COrvBasicOle::ReleaseDeferred() {
    delete m_deferred;
    m_deferred = nullptr;
}

// Delivers the queued hops in order, the ones queued while delivering too.
LRESULT COrvBasicOle::OnTransport(WPARAM, LPARAM) {
    using Kind = DeferredHops::Kind;
    while (m_deferred && !m_deferred->hops.empty()) {
        DeferredHops::Hop hop = std::move(m_deferred->hops.front());
        m_deferred->hops.pop_front();
        const bool alive = hop.peerWindow && hop.peerDispatch &&
                           (hop.peerLive ? hop.peerLive->load(std::memory_order_acquire)
                                         : orv::win::IsWindow(hop.peerWindow));
        if (!alive) continue;
        const std::int64_t outer = t_state.hops;
        const std::uint64_t outerTravel = t_state.travel;
        t_state.travel = hop.travel;
        if (t_state.depth == 0) {
            t_state.hops = hop.travelled;
            t_state.resumed = true;
        } else {
            t_state.hops = std::max(t_state.hops, hop.travelled);
        }
        COrvBasicOle* twin = SecondIdent ? TransportAccess::twinOf(*this) : nullptr;
        auto* peer = twin && hop.kind != Kind::Pull ? orv::transport::TypedPeer(hop.peerDispatch) : nullptr;
        if (peer && TransportAccess::echoAtPeer(*peer, hop.peerPinId, m_ownWindow, twin->m_ownWindow, hop.fingerprint)) {
            // the twin's copy of this hop came first
        } else if (travelled() >= kMaxTravel) {
            ++m_droppedValues;
        } else if (hop.kind == Kind::Value) {
            Nesting nested;
            dispatchValue(hop.peerDispatch, m_ownWindow, hop.peerPinId, hop.text, hop.value, hop.valueType);
        } else if (hop.kind == Kind::Array) {
            Nesting nested;
            const void* data = hop.valueType == VALUE_FLOAT_ARRAY ? static_cast<const void*>(hop.floats.data())
                                                                  : static_cast<const void*>(hop.strings.data());
            dispatchArray(hop.peerDispatch, m_ownWindow, hop.peerPinId, hop.text, orv::com::toIntPtr(data), hop.value,
                          hop.valueType);
        } else {
            Nesting nested;
            try {
                dispatchPull(hop.peerDispatch, m_ownWindow, hop.ownPinId, hop.peerPinId);
            } catch (...) {
            }
        }
        t_state.resumed = false;
        t_state.travel = outerTravel;
        if (t_state.depth > 0) t_state.hops = std::max(outer, t_state.hops);
    }
    if (t_state.depth == 0) TransportAccess::deliverWaiting();
    return 0;
}

namespace {
// Counts one push in progress on a pin for as long as it lives. The counters
// of small pin ids live in the component itself; the others are indexed anew
// on the way out, since nested pushes may have grown them.
class DepthGuard {
public:
    DepthGuard(COrvBasicOle::SendDepths& depths, int pinId)
        : depths_(depths), slot_(pinId < 0 || pinId > 4096 ? 0 : std::size_t(pinId)) {
        if (slot_ < COrvBasicOle::SendDepths::kInline) {
            depth = ++depths_.small[slot_];
            return;
        }
        if (slot_ >= depths_.more.size()) depths_.more.resize(slot_ + 1, 0);
        depth = ++depths_.more[slot_];
    }
    ~DepthGuard() {
        if (slot_ < COrvBasicOle::SendDepths::kInline) --depths_.small[slot_];
        else --depths_.more[slot_];
    }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    int depth;

private:
    COrvBasicOle::SendDepths& depths_;
    std::size_t slot_;
};
}  // namespace

namespace {
// The watch echo of a pushed value; out of line, so that a push that is not
// watched keeps a small stack frame (pushes nest once per component of a chain).
[[gnu::noinline]] void echoSentValue(COrvBasicOle& c, int pinId, const std::string& text, std::int32_t value,
                                     int valueType) {
    if (isFloatValueType(valueType))
        c.fire(EV_EchoFloatValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), COrvBasicOle::BitsFloat(value));
    else if (valueType == VALUE_INT)
        c.fire(EV_EchoIntValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), value);
    else if (isTextValueType(valueType) && !text.empty())
        c.fire(EV_EchoTextValue, std::int32_t(c.m_parentWindow), std::int32_t(pinId), text);
}
}  // namespace

COrvBasicOle::SettingsFromTwin::SettingsFromTwin(COleControl* copy)
    : held_(copy), copy_(dynamic_cast<COrvBasicOle*>(copy)) {
    if (copy_) ++copy_->m_settingsFromTwin;
}

COrvBasicOle::SettingsFromTwin::~SettingsFromTwin() {
    if (copy_) --copy_->m_settingsFromTwin;
}

void COrvBasicOle::SendValueToLinks(int pinId, const std::string& text, std::int32_t value, int valueType) {
    if (m_settingsFromTwin) [[unlikely]]
        return;
    OutermostDelivery waiting;
    if (m_watch) echoSentValue(*this, pinId, text, value, valueType);
    // Links push synchronously, so a feedback loop of components would recurse
    // without end; past a bounded depth on one pin the value is dropped.
    DepthGuard guard(m_sendDepth, pinId);
    if (guard.depth > kMaxPinSendDepth) {
        ++m_droppedValues;
        return;
    }
    if (travelled() >= kMaxTravel) {
        ++m_droppedValues;
        return;
    }
    // Indexing, not iterators: a peer may push back into this component.
    // The text is lent to the peer for the call, as the array data is.
    COrvBasicOle* const twin = SecondIdent ? TransportAccess::twinOf(*this) : nullptr;
    const std::size_t fingerprint = twin ? valueFingerprint(text, value, valueType) : 0;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const linkInfoS& link = m_links[i];
        if (link.ownPinId != pinId || !linkPeerAlive(link)) continue;
        const bool wait = TransportAccess::mustWait(*this, pinId);
        if (twin && !TransportAccess::goesOn(*this, twin, link, fingerprint, wait)) [[unlikely]]
            continue;
        if (wait) [[unlikely]] {
            TransportAccess::queueValue(*this, pinId, link, text, value, valueType, fingerprint);
            continue;
        }
        Nesting nested;
        if (link.peerComponent) [[likely]]
            deliverValue(link.peerComponent, m_ownWindow, link.peerPinId, text, value, valueType);
        else
            dispatchValue(link.peerDispatch, m_ownWindow, link.peerPinId, text, value, valueType);
    }
}

void COrvBasicOle::SendArrayToLinks(int pinId, const std::string& text, const void* data, std::int32_t count,
                                    int valueType) {
    if (m_settingsFromTwin) [[unlikely]]
        return;
    OutermostDelivery waiting;
    if (count > kMaxArrayCount) count = kMaxArrayCount;
    const IntPtr address = orv::com::toIntPtr(data);
    if (m_watch && valueType == VALUE_FLOAT_ARRAY)
        fire(EV_EchoArrayValue, std::int32_t(m_parentWindow), std::int32_t(pinId), count, address);
    DepthGuard guard(m_sendDepth, pinId);
    if (guard.depth > kMaxPinSendDepth) {
        ++m_droppedValues;
        return;
    }
    if (travelled() >= kMaxTravel) {
        ++m_droppedValues;
        return;
    }
    // Only arrays whose elements the framework knows can wait in a queue (a
    // copy is queued): others are always handed over at once.
    const bool copyable = valueType == VALUE_FLOAT_ARRAY || valueType == VALUE_TEXT_ARRAY;
    COrvBasicOle* const twin = SecondIdent ? TransportAccess::twinOf(*this) : nullptr;
    const std::size_t fingerprint = twin ? arrayFingerprint(text, data, count, valueType) : 0;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const linkInfoS& link = m_links[i];
        if (link.ownPinId != pinId || !linkPeerAlive(link)) continue;
        const bool wait = copyable && TransportAccess::mustWait(*this, pinId);
        if (twin && !TransportAccess::goesOn(*this, twin, link, fingerprint, wait)) [[unlikely]]
            continue;
        if (wait) [[unlikely]] {
            TransportAccess::queueArray(*this, pinId, link, text, data, count, valueType, fingerprint);
            continue;
        }
        Nesting nested;
        if (link.peerComponent)
            deliverArray(link.peerComponent, m_ownWindow, link.peerPinId, text, address, count, valueType);
        else
            dispatchArray(link.peerDispatch, m_ownWindow, link.peerPinId, text, address, count, valueType);
    }
}

void COrvBasicOle::SendDispatchToLinks(int pinId, const std::string& text, Dispatch* object, int valueType) {
    DepthGuard guard(m_sendDepth, pinId);
    if (guard.depth > kMaxPinSendDepth) return;
    // Indexing, not iterators, and a copy of the link: a peer may push back
    // into this component. The argument holds a reference only while it lives.
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        const linkInfoS link = m_links[i];
        if (link.ownPinId != pinId || !linkPeerAlive(link)) continue;
        const Variant args[] = {std::uint32_t(m_ownWindow), std::uint32_t(link.peerPinId), Variant(text), Variant(object),
                                std::int32_t(valueType)};
        callPeer(link.peerDispatch, DISPID_RefreshData4, args);
    }
}

void COrvBasicOle::SetPinValue(int pinIndex, float value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.floatValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

void COrvBasicOle::SetPinValue(int pinIndex, std::int32_t value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.intValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

void COrvBasicOle::SetPinValue(int pinIndex, const std::string& value, const std::string& accompanyingText) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    auto& pin = m_pins[static_cast<std::size_t>(pinIndex)];
    pin.textValue = value;
    pin.accompanyingText = accompanyingText;
    pin.hasValue = true;
}

std::int32_t COrvBasicOle::RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                       std::int32_t value, std::int32_t valueType) {
    return DeliverScalar(sender, pinId, text, value, valueType);
}

namespace {
// The watch echo of a received value; out of line, so that a value that is
// not watched passes straight on to the component.
[[gnu::noinline]] void echoReceivedValue(COrvBasicOle& c, std::int32_t pinId, std::int32_t value,
                                         std::int32_t valueType) {
    if (valueType == VALUE_INT)
        c.fire(EV_EchoIntValue, std::int32_t(c.m_parentWindow), pinId, value);
    else if (isFloatValueType(valueType))
        c.fire(EV_EchoFloatValue, std::int32_t(c.m_parentWindow), pinId, COrvBasicOle::BitsFloat(value));
}
}  // namespace

std::int32_t COrvBasicOle::ReceiveValue(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                        std::int32_t value, std::int32_t valueType) {
    // The host sees the value arrive before what the component makes of it.
    if (m_watch) echoReceivedValue(*this, pinId, value, valueType);
    return RefreshData(sender, pinId, text, value, valueType);
}

bool COrvBasicOle::Linked(int pinId) const {
    for (const auto& l : m_links)
        if (l.ownPinId == pinId) return true;
    return false;
}

std::int32_t COrvBasicOle::TruncToInt(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(f);
}

std::optional<float> COrvBasicOle::ParseFloat(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < text.size() && text[i] == '+') ++i;
    float v = 0;
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond what a float holds: an infinity of its sign, or a zero when
        // too small (a negative exponent, or a number below 1).
        const std::string_view number(text.data() + i, static_cast<std::size_t>(r.ptr - (text.data() + i)));
        const bool negative = !number.empty() && number[0] == '-';
        const auto e = number.find_first_of("eE");
        const bool tiny = e != std::string_view::npos ? number.substr(e + 1).starts_with('-')
                                                      : number.find_first_not_of("-0.") == std::string_view::npos ||
                                                            number.substr(negative ? 1 : 0).starts_with("0");
        if (tiny) return negative ? -0.0f : 0.0f;
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

std::int32_t COrvBasicOle::RefreshData2(std::int32_t sender, std::int32_t pinId, const std::string& text,
                                        IntPtr data, std::int32_t count, std::int32_t valueType) {
    return DeliverArray(sender, pinId, text, data, count, valueType);
}

std::int32_t COrvBasicOle::GetUncertainData(std::int32_t, std::int32_t, std::int32_t ownPinId) {
    if (AnswerPull(ownPinId)) return 0;
    // Copies: the sends below may re-enter and change the pin list's values.
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        const contactPinInfoS pin = m_pins[i];
        if (pin.pinId != ownPinId || !pin.hasValue) continue;
        switch (pin.valueType) {
        case VALUE_FLOAT: SendValueToLinks(ownPinId, pin.accompanyingText, FloatBits(pin.floatValue), VALUE_FLOAT); break;
        case VALUE_INT: SendValueToLinks(ownPinId, pin.accompanyingText, pin.intValue, VALUE_INT); break;
        case VALUE_TEXT: SendValueToLinks(ownPinId, pin.textValue, 0, VALUE_TEXT); break;
        default: break;
        }
    }
    return 0;
}

void COrvBasicOle::PullFromLink(int ownPinId, int linkIndex) {
    OutermostDelivery waiting;
    if (linkIndex < 0 || static_cast<std::size_t>(linkIndex) >= m_links.size()) return;
    const linkInfoS link = m_links[static_cast<std::size_t>(linkIndex)];
    if (!linkPeerAlive(link)) return;
    // A pull already in progress on this pin (a loop of links pulling back to
    // it) finds nothing known yet, as an unlinked pin would.
    DepthGuard pulling(m_pullDepth, ownPinId);
    if (pulling.depth > 1) return;
    if (TransportAccess::mustWait(*this, ownPinId)) {
        TransportAccess::queue(*this, TransportAccess::hop(DeferredHops::Kind::Pull, ownPinId, link));
        return;
    }
    try {
        Nesting nested;
        if (link.peerComponent)
            deliverPull(link.peerComponent, m_ownWindow, ownPinId, link.peerPinId);
        else
            dispatchPull(link.peerDispatch, m_ownWindow, ownPinId, link.peerPinId);
    } catch (...) {
        // A failing pull ends this pull only.
    }
}

void COrvBasicOle::PullPin(int pinIndex) {
    if (pinIndex < 0 || static_cast<std::size_t>(pinIndex) >= m_pins.size()) return;
    const int pinId = m_pins[static_cast<std::size_t>(pinIndex)].pinId;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].ownPinId != pinId || !m_links[i].peerWindow || !m_links[i].peerDispatch) continue;
        PullFromLink(pinId, static_cast<int>(i));
    }
}

void COrvBasicOle::PostRunFromScada(std::int32_t) {
    for (std::size_t p = 0; p < m_pins.size(); ++p) {
        const contactPinInfoS& pin = m_pins[p];
        if (pin.direction != PIN_INPUT || pin.hasValue || pin.pinType == OUT_MANAGE || pin.pinType == IN_MANAGE)
            continue;
        const int pinId = pin.pinId;
        try {
            for (std::size_t i = 0; i < m_links.size(); ++i) {
                if (m_links[i].ownPinId != pinId || !m_links[i].peerWindow || !m_links[i].peerDispatch) continue;
                PullFromLink(pinId, static_cast<int>(i));
            }
        } catch (...) {
            // The pulls of one pin share one guard; the pass goes on with the next pin.
        }
    }
}

LRESULT COrvBasicOle::OnRunModeChanged(WPARAM wParam, LPARAM) {
    for (auto& pin : m_pins) {
        if (pin.direction != PIN_INPUT) continue;
        pin.hasValue = false;
        pin.doubleValue = 0;
        pin.floatValue = 0;
        pin.accompanyingText.clear();
        pin.intValue = 0;
    }
    m_run = wParam != 0;
    if (m_viewMode == VIEW_OPERATOR) {
        if (m_run && IsVisibleAtRunTime == 0)
            showWindow(false);
        else if (!m_run)
            showWindow(true);
    }
    return 0;
}

LRESULT COrvBasicOle::OnWatchChanged(WPARAM, LPARAM lParam) {
    m_watch = lParam != 0;
    return 0;
}
