/*
 * Simulates OPC servers on named hosts inside the process, for clients that use the same
 * interfaces as they would for real ones. A tree described with the builder is copied once into
 * running hosts, servers and items, held in one SimState under a single mutex. Client calls pass
 * from a group or browser object to its server object and then to SimState::Call, which checks the
 * host before the work runs. One background thread steps the periodic items, picks up written
 * values and reports both to the sinks with the lock released. A server restart raises an epoch,
 * which cuts off older objects and drops older changes.
 */
#include "platform/opc/sim.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win/clock.h"
#include "platform/win/wallclock.h"

namespace orv::opc {

using namespace orv::com;

// ---- the builder ---------------------------------------------------------------------------------

SimBranch& SimBranch::Branch(const std::string& name) {
    // A known name gives back the existing branch, so a tree can be extended in several places.
    // The branches are held by pointer, so a returned reference stays valid while more are added.
    for (auto& b : branches_)
        if (b->name() == name) return *b;
    branches_.push_back(std::make_unique<SimBranch>(name));
    return *branches_.back();
}

// Returns the branch itself, so calls can be chained. A repeated name is accepted here;
// SimState::Build later keeps the first one.
SimBranch& SimBranch::Item(const std::string& name, Variant value, std::uint32_t access, std::int64_t changeEveryMs,
                           SimChange change) {
    // A negative period becomes 0, and Build takes an item with period 0 as one that does not
    // change by itself.
    items_.push_back(Leaf{name, std::move(value), access, std::max<std::int64_t>(changeEveryMs, 0),
                              std::move(change)});
    return *this;
}

// Adds a server without looking for an equal ProgID or CLSID. Later lookups go through the servers
// in order and take the first match.
SimServer& SimHost::Server(std::string progId, std::string description, const Clsid& clsid) {
    servers.push_back(std::make_unique<SimServer>(std::move(progId), std::move(description), clsid));
    return *servers.back();
}

SimHost& SimNetwork::Host(const std::string& name) {
    for (auto& h : hosts)
        if (h->name == name) return *h;
    hosts.push_back(std::make_unique<SimHost>(name));
    return *hosts.back();
}

// ---- the hosts as they run -----------------------------------------------------------------------

namespace {

// The most steps one item makes in a single Advance. With a period of 10 ms and a clock that jumps
// 5000 ms, 100 steps are made and the other 400 are skipped.
constexpr int kCatchUpSteps = 100;
// How many writes a server remembers; beyond that the oldest is dropped.
constexpr std::size_t kKeptWrites = 10'000;

struct ServerRt;
struct ItemRt;

// A branch of the browse tree. It owns its child branches but not its leaves, which belong to
// ServerRt::items. Nodes sit behind pointers or in the server itself, so parent pointers stay
// valid.
struct NodeRt {
    std::string name;
    NodeRt* parent = nullptr;
    std::vector<std::unique_ptr<NodeRt>> branches;
    std::vector<ItemRt*> leaves;
};

// One tag as it runs. Tree nodes, groups, the periodic list and queued changes all point at it
// directly, which works because Build allocates each item once and nothing removes it while the
// state lives.
struct ItemRt {
    ServerRt* server = nullptr;
    std::string id;
    std::string leaf;
    VarType type = VT_EMPTY;
    std::uint32_t access = OPC_READABLE;
    // The value the item starts with and goes back to when its server restarts.
    Variant first;
    Variant value;
    Quality quality = OPC_QUALITY_GOOD;
    FileTime stamp = 0;
    std::int64_t period = 0;
    SimChange change;
    // The number of periodic changes made since the last reset; the first change is handed 1.
    std::int64_t step = 0;
    // In milliseconds of win::Clock, not wall time. It has a meaning just for items with a period
    // above 0.
    std::int64_t nextDue = 0;
    // A failure code here makes AddItems refuse the item. Groups that already hold the item keep
    // it.
    HRESULT refused = S_OK;
    // Which change of the moment being delivered is this item's.
    std::uint64_t mark = 0;
    // The index into the span given to Deliver, valid while mark equals the current markToken.
    // When an item changed twice in one moment, the later index overwrites the earlier one.
    std::size_t markIndex = 0;
};

// Links a group to its sink and is shared with deliveries under way. A delivery keeps its own
// reference, so the sink outlives an Unadvise that comes in the middle of a call to it.
struct SinkSlot {
    std::shared_ptr<DataSink> sink;
    int inFlight = 0;  // guarded by the host's lock
    // Atomic because SendOut reads it without the lock, just before it calls the sink.
    std::atomic<bool> gone{false};
};

struct GroupItemRt {
    OPCHANDLE clientHandle = 0;
    ItemRt* item = nullptr;
    // VT_EMPTY means the item's own type.
    VarType requested = VT_EMPTY;
};

// A group is shared by the server's map, the client's group object and queued refreshes. A client
// can hold it after its removal, so alive, not the object's existence, tells whether it may still
// be used.
struct GroupRt {
    const void* owner = nullptr;  // the server object it was made through
    OPCHANDLE serverHandle = 0;
    OPCHANDLE clientHandle = 0;
    std::string name;
    bool active = true;
    bool alive = true;
    // Ordered by server handle. Handles are given out rising, so a report lists the items in the
    // order they were added.
    std::map<OPCHANDLE, GroupItemRt> items;
    // 0 while the group has no sink; real cookies start at 1.
    std::uint32_t cookie = 0;
    std::shared_ptr<SinkSlot> slot;
};

struct HostRt;

// One server and its clients' groups. The items and the tree are built once and survive a restart;
// the groups, the state and the values do not.
struct ServerRt {
    HostRt* host = nullptr;
    std::string progId;
    std::string description;
    std::string vendorInfo;
    Clsid clsid;
    bool writeVqt = true;
    bool browsing = true;
    NodeRt root;
    // Keyed by the full dotted path, such as "Area.Line", for a jump straight to a branch.
    std::unordered_map<std::string, NodeRt*> branchesByName;
    std::unordered_map<std::string, std::unique_ptr<ItemRt>> items;
    // The order of building, which flat browsing shows and the unordered map would lose.
    std::vector<ItemRt*> itemOrder;
    // Counts the restarts. Server objects and queued changes carry the epoch they were made in,
    // and a difference marks them as belonging to an earlier process.
    std::uint64_t epoch = 0;
    HRESULT createRefused = S_OK;
    HRESULT statusFailure = S_OK;
    OPCSERVERSTATE state = OPC_STATUS_RUNNING;
    std::map<OPCHANDLE, std::shared_ptr<GroupRt>> groups;
    std::deque<SimWrite> writes;
    FileTime startTime = 0;
    // 0 until a report has been prepared for some group, and again after a restart.
    FileTime lastUpdate = 0;
    std::uint32_t groupNames = 0;
};

struct HostRt {
    std::string name;
    bool reachable = true;
    HRESULT enumeratorFailure = S_OK;
    std::int64_t delayMs = 0;
    std::vector<std::unique_ptr<ServerRt>> servers;
};

// A snapshot of one change. The value is copied because the item may step on several times before
// this change is reported.
struct Change {
    // On win::Clock; it orders the changes and gathers those of one moment, while the stamp is
    // wall time for the client.
    std::int64_t due = 0;
    ItemRt* item = nullptr;
    Variant value;
    Quality quality = OPC_QUALITY_GOOD;
    FileTime stamp = 0;
    std::uint64_t epoch = 0;  // the server's process it happened in
};

FileTime NowFileTime() { return FileTimeFromUnixMs(orv::win::unixMs()); }

// The change of a periodic item without a function of its own: numbers go up by 1 and a boolean
// flips. Other types keep their value, yet each step is still reported with a new stamp.
Variant DefaultChange(const Variant& v) {
    switch (v.type()) {
    case VT_R4: return Variant(v.r4() + 1.0f);
    case VT_R8: return Variant(v.r8() + 1.0);
    case VT_BOOL: return Variant(v.i8() == 0);
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI4:
    case VT_I8:
    // The addition is done unsigned, so the largest 64-bit value wraps instead of overflowing a
    // signed integer: a VT_I8 at 9223372036854775807 goes on to -9223372036854775808.
    case VT_UI8: return Variant::ofType(v.type(), static_cast<std::int64_t>(static_cast<std::uint64_t>(v.i8()) + 1));
    default: return v;
    }
}

// Whether the type is a number (a boolean counts as one).
bool IsNumberType(VarType t) {
    switch (t) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8:
    case VT_UI1:
    case VT_UI4:
    case VT_UI8:
    case VT_BOOL:
    case VT_R4:
    case VT_R8: return true;
    default: return false;
    }
}

// A text written to a number item as a server reads it: a decimal number
// with "." or "," as its separator, whatever the locale, blanks around it
// allowed. The number's text with "." as its separator, or nothing when the
// text is no number (no "inf", "nan", hexadecimal or thousands separators).
std::optional<std::string> NumberText(std::string_view text, bool& whole) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // std::from_chars does not accept a leading plus sign, so it is taken off here.
    if (text.starts_with('+')) text.remove_prefix(1);
    std::string number(text);
    bool separator = false, digit = false;
    whole = true;
    for (char& c : number) {
        if (c == ',' || c == '.') {
            // A second separator of either kind refuses the text, so "1.234,5" is no number, while
            // " 3,5 " comes out as "3.5" with whole set to false.
            if (separator) return std::nullopt;
            separator = true;
            whole = false;
            c = '.';
        } else if (c == 'e' || c == 'E') {
            whole = false;
        } else if (c >= '0' && c <= '9') {
            // A minus sign passes at any position. One in the wrong place, as in "1-2", makes
            // from_chars stop early, and ConvertWritten then refuses the text.
            digit = true;
        } else if (c != '-') {
            return std::nullopt;
        }
    }
    // Refuses an empty text and one such as "-" or "e" that has no digit.
    if (!digit) return std::nullopt;
    return number;
}

// A written value in the item's type, as a server converts it: a number text
// to a number item (an integer item takes a fraction rounded half to even,
// a boolean item is true for any number but 0), anything else as the variant
// converts. DISP_E_OVERFLOW: out of the type's range.
HRESULT ConvertWritten(const Variant& value, VarType to, Variant& out) {
    const Variant v = value.value();
    // NumberText is meant for text going to a number; other pairs of types are left to the
    // variant.
    if (v.type() != VT_BSTR || !IsNumberType(to)) return v.convertTo(to, out);
    bool whole = false;
    const std::optional<std::string> text = NumberText(v.str(), whole);
    if (!text) return DISP_E_TYPEMISMATCH;
    const char* const first = text->data();
    const char* const last = first + text->size();
    // A double holds 53 bits of precision, so "9007199254740993" read that way would end in 2.
    // Booleans skip this step because the test against 0 below is enough for them.
    if (whole && to != VT_BOOL) {
        // An integer text is read exactly, however many digits it has.
        std::int64_t i = 0;
        if (const auto r = std::from_chars(first, last, i); r.ptr == last && r.ec == std::errc())
            return Variant(static_cast<long long>(i)).convertTo(to, out);
        // Reached for integers above the signed range, such as "18446744073709551615". A text that
        // fits neither integer type falls through to the double.
        std::uint64_t u = 0;
        if (const auto r = std::from_chars(first, last, u); r.ptr == last && r.ec == std::errc())
            return Variant(static_cast<unsigned long long>(u)).convertTo(to, out);
    }
    double number = 0;
    const auto r = std::from_chars(first, last, number, std::chars_format::general);
    // Something was left unread, so the text is no number as a whole.
    if (r.ptr != last) return DISP_E_TYPEMISMATCH;
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to tell from 0 is 0; too large is out of every range.
        const auto e = text->find_first_of("eE");
        // The sign of the exponent tells the two cases apart: "1e-400" becomes 0 and "1e400" is
        // DISP_E_OVERFLOW.
        if (e == std::string::npos || text->compare(e + 1, 1, "-") != 0) return DISP_E_OVERFLOW;
        number = 0;
    } else if (r.ec != std::errc()) {
        return DISP_E_TYPEMISMATCH;
    }
    if (to == VT_R4 || to == VT_R8) return Variant(number).convertTo(to, out);
    if (to == VT_BOOL) {
        out = Variant(number != 0);
        return S_OK;
    }
    // In the default rounding mode a half goes to the even neighbour: "2,5" gives 2 and "3,5"
    // gives 4.
    const double rounded = std::nearbyint(number);
    // The limits are -2^63 and 2^63. The upper one is excluded because 2^63 does not fit a long
    // long, and casting a double outside the range is undefined. Narrower types get their own
    // check in convertTo.
    if (!(rounded >= -9.2233720368547758e18 && rounded < 9.2233720368547758e18)) return DISP_E_OVERFLOW;
    return Variant(static_cast<long long>(rounded)).convertTo(to, out);
}

// The value in the type a client asked for; false when it does not convert.
bool AsRequested(const Variant& value, VarType requested, Variant& out) {
    if (requested == VT_EMPTY || requested == value.type()) {
        out = value;
        return true;
    }
    return succeeded(value.convertTo(requested, out));
}

// One item's value in a report to a group, in the type the group asked for.
void Report(DataChange& dc, const GroupItemRt& gi, const Variant& value, Quality quality, FileTime stamp) {
    ItemChange ic;
    ic.clientHandle = gi.clientHandle;
    ic.quality = quality;
    ic.timeStamp = stamp;
    if (!AsRequested(value, gi.requested, ic.value)) {
        ic.error = OPC_E_BADTYPE;
        ic.quality = OPC_QUALITY_BAD;
        dc.masterError = S_FALSE;
    }
    // Compared with the exact good code, so an uncertain quality counts, and so does the bad one
    // set just above.
    if (ic.quality != OPC_QUALITY_GOOD) dc.masterQuality = S_FALSE;
    dc.items.push_back(std::move(ic));
}

}  // namespace

// Everything that runs, behind one mutex. The host, its thread and each server object share
// ownership, so the raw pointers to hosts, servers and items stay valid for a client that outlives
// SimOpcHost. Sinks and the last references to them must be handled outside the lock, because they
// may call back in and the mutex is not recursive.
class SimState {
public:
    std::mutex mutex;
    std::condition_variable wake;     // the host's thread: a change to deliver, the end
    std::condition_variable settled;  // a delivery ended; the end (slow calls give up)
    bool shutdown = false;
    // Set once by Run; Await compares against it to notice a call made from inside a delivery.
    std::thread::id ticker;
    std::vector<std::unique_ptr<HostRt>> hosts;
    std::vector<ItemRt*> periodic;
    // Written values waiting for the next Advance; periodic changes join them there.
    std::vector<Change> pending;
    // The current values a group is to hear once (see QueueRefresh).
    struct Refresh {
        std::shared_ptr<GroupRt> group;
        std::shared_ptr<SinkSlot> slot;  // the sink it is for
        std::vector<OPCHANDLE> items;    // server handles; empty: every item of the group
    };
    std::vector<Refresh> refreshes;
    // One counter for groups and items of every server, so a handle of one server is not mistaken
    // for a handle of another.
    OPCHANDLE nextHandle = 1;
    std::uint32_t nextCookie = 1;
    // Raised for each moment delivered, which makes older marks on items stale without clearing
    // them.
    std::uint64_t markToken = 0;
    std::size_t slowCalls = 0;  // calls waiting out an injected delay
    // Atomic because it is set and read without the lock.
    std::atomic<int> callTimeoutMs{OpcTransport::kDefaultCallTimeoutMs};
    // Callers about to take the lock: the host's thread lets them in first,
    // so that a busy host never keeps a caller waiting for the lock.
    std::atomic<int> entering{0};
    std::condition_variable entered;
    // The clock as the last Advance saw it; needed to notice a switch between a manual and a real
    // clock.
    std::int64_t lastNow = 0;
    bool lastManual = false;

    explicit SimState(SimNetwork& network);

    // The lock, for a caller (not the host's own thread).
    std::unique_lock<std::mutex> Enter() {
        // Counted before blocking on the mutex, so the host's thread sees the caller while it
        // still holds the lock. The count drops under the lock, so GiveWay cannot miss the change
        // between its test and its sleep.
        ++entering;
        std::unique_lock lock(mutex);
        --entering;
        entered.notify_all();
        return lock;
    }
    // The host's thread: waits while callers are on their way to the lock.
    void GiveWay(std::unique_lock<std::mutex>& lock) {
        // The wait releases the lock, so groups, queues and shutdown may have changed when this
        // returns; Run, Advance and DeliverRefreshes test shutdown again afterwards.
        entered.wait(lock, [&] { return entering.load() == 0 || shutdown; });
    }

    HostRt* FindHost(const std::string& name) {
        for (auto& h : hosts)
            if (h->name == name) return h.get();
        return nullptr;
    }
    ServerRt* FindServer(const std::string& host, const std::string& progId) {
        HostRt* h = FindHost(host);
        if (!h) return nullptr;
        for (auto& s : h->servers)
            if (s->progId == progId) return s.get();
        return nullptr;
    }
    // A test's change to a host or a server, under the lock; false when it is unknown.
    template <class Edit>
    bool EditHost(const std::string& host, Edit&& edit) {
        std::unique_lock lock = Enter();
        HostRt* h = FindHost(host);
        if (!h) return false;
        edit(*h);
        return true;
    }
    template <class Edit>
    bool EditServer(const std::string& host, const std::string& progId, Edit&& edit) {
        std::unique_lock lock = Enter();
        ServerRt* s = FindServer(host, progId);
        // False also when the edit itself finds nothing to change, as RefuseItem does for an
        // unknown item.
        return s && edit(*s);
    }

    // A call to a host: refused when the host is gone, unknown or unreachable;
    // an injected delay is waited out (lateCode when it outlasts timeoutMs);
    // then work runs under the lock.
    template <class Work>
    HRESULT Call(const std::string& hostName, int timeoutMs, HRESULT lateCode, Work&& work) {
        // The order of checks matters: the end of the simulation comes first, then the host, and
        // the delay is waited out just for a host that could be reached.
        std::unique_lock lock = Enter();
        if (shutdown) return RPC_E_DISCONNECTED;
        HostRt* host = FindHost(hostName);
        if (!host || !host->reachable) return HR_RPC_SERVER_UNAVAILABLE;
        if (host->delayMs > 0) {
            // Copied because the lock is released during the wait and a test may set another delay
            // meanwhile.
            const std::int64_t delay = host->delayMs;
            const bool late = delay > timeoutMs;
            // Measured in real time even under a manual clock. With a timeout of 2000 ms, a delay
            // of 500 waits 500 and goes on, while a delay of 5000 waits 2000 and returns lateCode.
            // A delay equal to the timeout is not late.
            const auto until =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(late ? std::int64_t(timeoutMs) : delay);
            ++slowCalls;
            // Ended deliveries signal this condition too, but the predicate lets just a shutdown
            // cut the delay short.
            settled.wait_until(lock, until, [&] { return shutdown; });
            --slowCalls;
            if (shutdown) return RPC_E_DISCONNECTED;
            if (late) return lateCode;
            // Asked again because the host may have been made unreachable during the wait.
            if (!host->reachable) return HR_RPC_SERVER_UNAVAILABLE;
        }
        // The work holds the lock on entry but may release it for a while through Await.
        return work(*host, lock);
    }

    // The sink of the slot is called no more once this returns (unless it is
    // the host's own thread asking, from inside a delivery).
    void Await(std::unique_lock<std::mutex>& lock, const std::shared_ptr<SinkSlot>& slot) {
        if (!slot) return;
        slot->gone = true;
        // The thread lowers inFlight itself once its sinks have returned, so waiting here from
        // inside a sink would never end.
        if (std::this_thread::get_id() == ticker) return;
        // The count falls after the whole batch is sent, so this may also wait for sinks of other
        // groups in that batch.
        settled.wait(lock, [&] { return slot->inFlight == 0; });
    }

    // Ends a group: no more deliveries; its slot goes to the caller's garbage,
    // to be let go outside the lock.
    static void Kill(GroupRt& g, std::vector<std::shared_ptr<SinkSlot>>& garbage) {
        g.alive = false;
        if (g.slot) {
            // Set before the slot leaves the group, so a delivery already prepared skips this
            // sink. The caller must declare the garbage list where it outlives the lock, since
            // destroying a sink may call back into the host.
            g.slot->gone = true;
            garbage.push_back(std::move(g.slot));
        }
        g.cookie = 0;
    }

    // The groups made through a server object that went.
    void Release(const void* owner, ServerRt* server, std::uint64_t epoch) {
        // Runs from the destructor of SimServerObject. Both lists live outside the inner block, so
        // the sinks and groups are destroyed after the lock is released.
        std::vector<std::shared_ptr<SinkSlot>> garbage;
        std::vector<std::shared_ptr<GroupRt>> groups;
        {
            std::unique_lock lock = Enter();
            // A restart has already removed the groups of the older process, so nothing is left to
            // do.
            if (server->epoch != epoch) return;
            for (auto it = server->groups.begin(); it != server->groups.end();) {
                if (it->second->owner != owner) {
                    ++it;
                    continue;
                }
                Kill(*it->second, garbage);
                groups.push_back(std::move(it->second));
                it = server->groups.erase(it);
            }
            // The groups are out of the map by now, so it does no harm that the wait releases the
            // lock.
            for (auto& slot : garbage) Await(lock, slot);
        }
    }

    // Puts the start values back and lets the first periodic change come one full period from now.
    // Build leaves the current values unset, so this must follow it.
    void ResetItems(ServerRt& s, std::int64_t now) {
        const FileTime stamp = NowFileTime();
        for (ItemRt* it : s.itemOrder) {
            it->value = it->first;
            it->quality = OPC_QUALITY_GOOD;
            it->stamp = stamp;
            it->step = 0;
            it->nextDue = now + it->period;
        }
    }

    // The current values of a group's items (those of the handles, or all)
    // go to its sink once, as a server sends them to a group that is active
    // and advised when items join it or it gets its sink: a tag that never
    // changes shows its value too. The group alone hears them.
    void QueueRefresh(const std::shared_ptr<GroupRt>& g, std::vector<OPCHANDLE> items) {
        // Nothing is queued for a group that could not hear it. An advise on an empty group sends
        // nothing, and items added later bring their own refresh.
        if (!g->alive || !g->active || !g->slot || g->slot->gone || g->items.empty()) return;
        // The slot is remembered so that a sink advised later does not receive a refresh meant for
        // the one before it.
        refreshes.push_back(Refresh{g, g->slot, std::move(items)});
        wake.notify_one();
    }

    void QueueChange(ItemRt& it) {
        // Takes the value as it is now, so two quick writes are queued as two changes, both
        // stamped with the epoch of the server.
        pending.push_back(Change{orv::win::Clock::nowMs(), &it, it.value, it.quality, it.stamp, it.server->epoch});
        wake.notify_one();
    }

    void Run();
    void Advance(std::unique_lock<std::mutex>& lock);
    void Deliver(std::unique_lock<std::mutex>& lock, std::span<const Change> moment);
    void DeliverRefreshes(std::unique_lock<std::mutex>& lock);
    // Hands the reports to their sinks outside the lock.
    void SendOut(std::unique_lock<std::mutex>& lock,
                 std::vector<std::pair<std::shared_ptr<SinkSlot>, DataChange>>& out);
    std::int64_t NextDue() const {
        // Stays at the largest value when no item is periodic; Run then limits its sleep by
        // itself.
        std::int64_t next = std::numeric_limits<std::int64_t>::max();
        for (const ItemRt* it : periodic) next = std::min(next, it->nextDue);
        return next;
    }

private:
    void Build(const SimBranch& branch, NodeRt& node, const std::string& prefix, ServerRt& server);
};

// Copies the description into running objects. It runs before the host's thread is started, so it
// needs no lock.
SimState::SimState(SimNetwork& network) {
    lastNow = orv::win::Clock::nowMs();
    lastManual = orv::win::Clock::isManual();
    for (auto& hs : network.hosts) {
        auto host = std::make_unique<HostRt>();
        host->name = hs->name;
        host->reachable = hs->reachable;
        host->enumeratorFailure = hs->enumeratorFailure;
        for (auto& ss : hs->servers) {
            auto server = std::make_unique<ServerRt>();
            server->host = host.get();
            server->progId = ss->progId;
            server->description = ss->description;
            server->vendorInfo = ss->vendorInfo;
            server->clsid = ss->clsid;
            server->writeVqt = ss->writeVqt;
            server->browsing = ss->browsing;
            server->startTime = NowFileTime();
            Build(*ss, server->root, {}, *server);
            ResetItems(*server, lastNow);
            host->servers.push_back(std::move(server));
        }
        hosts.push_back(std::move(host));
    }
}

void SimState::Build(const SimBranch& branch, NodeRt& node, const std::string& prefix, ServerRt& server) {
    for (const SimBranch::Leaf& leaf : branch.items()) {
        // A tag "T" in branch "B" under branch "A" gets the id "A.B.T"; at the root the id is the
        // name alone.
        std::string id = prefix.empty() ? leaf.name : prefix + "." + leaf.name;
        // A node's own leaves come before its child branches, so a root leaf named "A.B" wins over
        // leaf "B" in branch "A". The later one appears in neither the tree nor the item order.
        if (server.items.count(id)) continue;  // the first of a name stands
        auto it = std::make_unique<ItemRt>();
        it->server = &server;
        it->id = id;
        it->leaf = leaf.name;
        it->type = leaf.value.type();
        it->access = leaf.access;
        it->first = leaf.value;
        it->period = leaf.changeEveryMs;
        it->change = leaf.change;
        node.leaves.push_back(it.get());
        server.itemOrder.push_back(it.get());
        if (it->period > 0) periodic.push_back(it.get());
        // Must come last, since it moves away both the id and the owning pointer that the lines
        // above still use.
        server.items.emplace(std::move(id), std::move(it));
    }
    for (const auto& child : branch.branches()) {
        auto n = std::make_unique<NodeRt>();
        n->name = child->name();
        n->parent = &node;
        const std::string full = prefix.empty() ? child->name() : prefix + "." + child->name();
        server.branchesByName.emplace(full, n.get());
        Build(*child, *n, full, server);
        node.branches.push_back(std::move(n));
    }
}

// The host's thread. It holds the lock for the whole loop and gives it up just while it waits or
// calls out to sinks.
void SimState::Run() {
    std::unique_lock lock(mutex);
    ticker = std::this_thread::get_id();
    while (!shutdown) {
        GiveWay(lock);
        Advance(lock);
        if (shutdown) break;
        // Work queued while Advance had the lock released sent its signal to nobody, so it must be
        // looked for before going to sleep.
        if (!pending.empty() || !refreshes.empty()) continue;
        // A manual clock moves without telling anyone: look again shortly.
        if (orv::win::Clock::isManual()) {
            wake.wait_for(lock, std::chrono::milliseconds(2));
            continue;
        }
        const std::int64_t left = NextDue() - orv::win::Clock::nowMs();
        // Sleeps until the next due time or for one second, whichever is shorter, so a switch to a
        // manual clock is noticed within about a second. With 250 ms left it waits 250. A write or
        // a refresh wakes it earlier.
        if (left > 0) wake.wait_for(lock, std::chrono::milliseconds(std::min<std::int64_t>(left, 1000)));
    }
}

// One round of work: first the refreshes, then written and periodic changes in order of time. The
// lock is released in between, so the changes are gathered in a local list that other threads
// cannot touch.
void SimState::Advance(std::unique_lock<std::mutex>& lock) {
    const std::int64_t now = orv::win::Clock::nowMs();
    const bool manual = orv::win::Clock::isManual();
    // With the last reading at 100000, an item due at 100500 and a new clock at 0, the due time
    // moves to 500. Without the shift the item would stand still until the new clock caught up.
    if (manual != lastManual || now < lastNow) {
        // Another clock took over: the items keep the time they had left.
        for (ItemRt* it : periodic) it->nextDue += now - lastNow;
        for (Change& c : pending) c.due += now - lastNow;
    }
    lastNow = now;
    lastManual = manual;

    // Comes first, so a group that has just been advised hears its current values before further
    // changes.
    DeliverRefreshes(lock);
    if (shutdown) return;
    // Taken after the refreshes, because writes may have been queued while their sinks were
    // running.
    std::vector<Change> changes = std::move(pending);
    pending.clear();
    const std::int64_t wallNow = orv::win::unixMs();
    for (ItemRt* it : periodic) {
        for (int steps = 0; it->nextDue <= now; ++steps) {
            // Too far behind: the missed changes are given up and the item starts afresh one
            // period from now.
            if (steps == kCatchUpSteps) {
                it->nextDue = now + it->period;
                break;
            }
            ++it->step;
            // Runs under the lock, so the change function must not call back into the host.
            const Variant next = it->change ? it->change(it->value, it->step) : DefaultChange(it->value);
            Variant typed;
            // A result that does not convert to the item's type leaves the old value in place, but
            // the step still counts and is reported.
            if (succeeded(next.convertTo(it->type, typed))) it->value = std::move(typed);
            it->quality = OPC_QUALITY_GOOD;
            // Dated back to when the change was due: one found 30 ms late gets a stamp 30 ms
            // before the present wall time.
            it->stamp = FileTimeFromUnixMs(wallNow - (now - it->nextDue));
            changes.push_back(Change{it->nextDue, it, it->value, it->quality, it->stamp, it->server->epoch});
            it->nextDue += it->period;
        }
    }
    if (changes.empty()) return;
    // The loop above works item by item, so the times are mixed. Items with periods of 100 and 250
    // ms, caught up over 300 ms, come out as 100, 200, 250, 300. The stable sort keeps equal times
    // in order of arrival, and the last change of an item in one moment wins.
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.due < b.due; });
    // One report per group and moment.
    for (std::size_t from = 0; from < changes.size() && !shutdown;) {
        std::size_t to = from + 1;
        while (to < changes.size() && changes[to].due == changes[from].due) ++to;
        GiveWay(lock);
        if (shutdown) break;
        Deliver(lock, std::span<const Change>(changes.data() + from, to - from));
        from = to;
    }
}

// Turns the changes of one moment into at most one report per group. The items are marked first,
// then each group of the servers concerned picks out the marked items it holds.
void SimState::Deliver(std::unique_lock<std::mutex>& lock, std::span<const Change> moment) {
    ++markToken;
    std::vector<ServerRt*> servers;
    for (std::size_t i = 0; i < moment.size(); ++i) {
        // Changes gathered by Advance can outlive a restart that came while the lock was released,
        // and their values belong to the old process.
        if (moment[i].epoch != moment[i].item->server->epoch) continue;  // from before a restart
        moment[i].item->mark = markToken;
        moment[i].item->markIndex = i;
        if (std::find(servers.begin(), servers.end(), moment[i].item->server) == servers.end())
            servers.push_back(moment[i].item->server);
    }
    std::vector<std::pair<std::shared_ptr<SinkSlot>, DataChange>> out;
    const FileTime now = NowFileTime();
    for (ServerRt* s : servers) {
        // Changes of an unreachable host are lost to its groups, not kept for later, while the
        // items go on changing.
        if (!s->host->reachable) continue;
        for (auto& [handle, g] : s->groups) {
            if (!g->alive || !g->active || !g->slot || g->slot->gone) continue;
            DataChange dc;
            dc.groupClientHandle = g->clientHandle;
            for (auto& [itemHandle, gi] : g->items) {
                if (gi.item->mark != markToken) continue;
                const Change& c = moment[gi.item->markIndex];
                Report(dc, gi, c.value, c.quality, c.stamp);
            }
            if (dc.items.empty()) continue;
            // Raised under the lock, before SendOut releases it, so an Unadvise in between knows
            // it has to wait.
            ++g->slot->inFlight;
            // Copies the slot's pointer, which keeps the sink alive until SendOut has finished.
            out.emplace_back(g->slot, std::move(dc));
            s->lastUpdate = now;
        }
    }
    SendOut(lock, out);
}

// Sends the values as they are now, not as they were when the refresh was queued. The loop runs
// again because a sink may add items and so queue another refresh.
void SimState::DeliverRefreshes(std::unique_lock<std::mutex>& lock) {
    while (!refreshes.empty() && !shutdown) {
        GiveWay(lock);
        if (shutdown) break;
        std::vector<Refresh> due = std::move(refreshes);
        refreshes.clear();
        std::vector<std::pair<std::shared_ptr<SinkSlot>, DataChange>> out;
        const FileTime now = NowFileTime();
        for (Refresh& r : due) {
            GroupRt& g = *r.group;
            // A different slot means the sink was replaced since, and the newer advise has queued
            // a refresh of its own.
            if (!g.alive || !g.active || g.slot != r.slot || !g.slot || g.slot->gone) continue;
            DataChange dc;
            dc.groupClientHandle = g.clientHandle;
            ServerRt* server = nullptr;
            auto add = [&](const GroupItemRt& gi) {
                server = gi.item->server;
                Report(dc, gi, gi.item->value, gi.item->quality, gi.item->stamp);
            };
            if (r.items.empty()) {
                for (auto& [handle, gi] : g.items) add(gi);
            } else {
                // Handles that are no longer in the group are passed over.
                for (OPCHANDLE handle : r.items)
                    if (auto found = g.items.find(handle); found != g.items.end()) add(found->second);
            }
            // The empty test must come first: without items the server pointer is still null.
            if (dc.items.empty() || !server->host->reachable) continue;
            ++g.slot->inFlight;
            out.emplace_back(g.slot, std::move(dc));
            server->lastUpdate = now;
        }
        SendOut(lock, out);
        // The groups and sinks are let go outside the lock, as after a delivery.
        lock.unlock();
        due.clear();
        lock.lock();
    }
}

// Expects the lock held and returns with it held, but releases it twice on the way. Callers must
// not rely on groups or queues being unchanged afterwards.
void SimState::SendOut(std::unique_lock<std::mutex>& lock,
                       std::vector<std::pair<std::shared_ptr<SinkSlot>, DataChange>>& out) {
    if (out.empty()) return;
    lock.unlock();
    for (auto& [slot, dc] : out) {
        // Asked again for each sink, since an earlier sink of this batch or another thread may
        // have ended the group meanwhile.
        if (slot->gone) continue;
        try {
            slot->sink->OnDataChange(dc);
        } catch (...) {
            // A sink's failure is its own; the host goes on.
        }
    }
    lock.lock();
    // Covers the skipped sinks too, because the count was raised for each entry when the batch was
    // prepared.
    for (auto& [slot, dc] : out) --slot->inFlight;
    settled.notify_all();
    // The sinks are let go outside the lock (one may hold the last reference to a group).
    lock.unlock();
    out.clear();
    lock.lock();
}

// ---- the objects handed out ----------------------------------------------------------------------

namespace {

class SimServerObject;

// A client's group. Its calls pass three gates: the host in SimState, the epoch in the server
// object, and then whether the group is alive. It keeps the server object alive, so the groups of
// a server object are not released while one of their objects is in use.
class SimGroupObject final : public OpcGroup {
public:
    SimGroupObject(std::shared_ptr<SimServerObject> server, std::shared_ptr<GroupRt> group);
    OPCHANDLE ServerHandle() const override { return group_->serverHandle; }
    bool HasWriteVqt() const override;

protected:
    HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) override;
    HRESULT DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                   std::vector<HRESULT>& errors) override;
    HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                    std::vector<HRESULT>& errors) override;
    HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                       std::vector<HRESULT>& errors) override;
    HRESULT DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) override;
    HRESULT DoUnadvise(std::uint32_t cookie) override;

private:
    template <class Work>
    HRESULT Call(Work&& work);
    HRESULT ApplyWrites(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values, bool vqt,
                        std::vector<HRESULT>& errors);

    std::shared_ptr<SimServerObject> server_;
    std::shared_ptr<GroupRt> group_;
};

// A browse position in a server's tree. Each browser has its own position, and the pointer stays
// valid because the tree does not change after Build and the server object keeps the state alive.
class SimBrowserObject final : public OpcBrowser {
public:
    SimBrowserObject(std::shared_ptr<SimServerObject> server, NodeRt* top) : server_(std::move(server)), at_(top) {}

protected:
    HRESULT DoChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) override;
    HRESULT DoBrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                            std::uint32_t accessRights, std::vector<std::string>& names) override;

private:
    std::shared_ptr<SimServerObject> server_;
    NodeRt* at_;  // under the host's lock
};

// A connection to one server. It remembers the epoch it was made in and answers RPC_E_DISCONNECTED
// after a restart, so the client has to connect again. It must be held by a shared_ptr, since
// groups and browsers take one through shared_from_this.
class SimServerObject final : public OpcServer, public std::enable_shared_from_this<SimServerObject> {
public:
    SimServerObject(std::shared_ptr<SimState> state, ServerRt* server)
        : state_(std::move(state)), server_(server), epoch_(server->epoch) {}
    ~SimServerObject() override { state_->Release(this, server_, epoch_); }

    SimState& state() { return *state_; }
    ServerRt& server() { return *server_; }

    // A call to this server: its host reached, and the server still the process it was.
    template <class Work>
    HRESULT Call(Work&& work) {
        return state_->Call(server_->host->name, state_->callTimeoutMs.load(), HR_TIMEOUT,
                            [&](HostRt&, std::unique_lock<std::mutex>& lock) -> HRESULT {
                                if (server_->epoch != epoch_) return RPC_E_DISCONNECTED;
                                return work(lock);
                            });
    }

protected:
    HRESULT DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group,
                       std::uint32_t& revisedRateMs) override {
        return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
            auto taken = [&](const std::string& name) {
                for (auto& [h, g] : server_->groups)
                    if (g->name == name) return true;
                return false;
            };
            std::string name = params.name;
            if (name.empty()) {
                // Names in use are skipped: when a client has already named a group "Group1", the
                // first unnamed group becomes "Group2".
                do name = "Group" + std::to_string(++server_->groupNames);
                while (taken(name));
            } else if (taken(name)) {
                return OPC_E_DUPLICATENAME;
            }
            auto g = std::make_shared<GroupRt>();
            // Lets Release find the groups of this object; the address is compared, not followed.
            g->owner = this;
            g->serverHandle = state_->nextHandle++;
            g->clientHandle = params.clientHandle;
            g->name = std::move(name);
            g->active = params.active;
            server_->groups.emplace(g->serverHandle, g);
            // A rate below the fastest one is raised to it, and the client is told by a success
            // code. The rate is not kept in the group: reports follow the changes of the items.
            revisedRateMs = std::max(params.updateRateMs, SimOpcHost::kFastestRateMs);
            group = std::make_shared<SimGroupObject>(shared_from_this(), std::move(g));
            return revisedRateMs == params.updateRateMs ? S_OK : OPC_S_UNSUPPORTEDRATE;
        });
    }

    HRESULT DoRemoveGroup(OPCHANDLE serverGroup, bool) override {
        // Declared outside the call so that the sink and the group are destroyed after the lock is
        // released.
        std::vector<std::shared_ptr<SinkSlot>> garbage;
        std::shared_ptr<GroupRt> removed;
        return Call([&](std::unique_lock<std::mutex>& lock) -> HRESULT {
            auto it = server_->groups.find(serverGroup);
            if (it == server_->groups.end()) return OPC_E_INVALIDHANDLE;
            removed = std::move(it->second);
            server_->groups.erase(it);
            SimState::Kill(*removed, garbage);
            // Once the call returns the sink hears nothing more, unless the removal came from
            // inside a delivery.
            for (auto& slot : garbage) state_->Await(lock, slot);
            return S_OK;
        });
    }

    HRESULT DoGetStatus(ServerStatus& status) override {
        return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
            // An injected failure; it does not touch the other calls, and a restart clears it.
            if (failed(server_->statusFailure)) return server_->statusFailure;
            status.startTime = server_->startTime;
            status.currentTime = NowFileTime();
            status.lastUpdateTime = server_->lastUpdate;
            status.state = server_->state;
            // Counts the groups of every client of this server, not just those of this object.
            status.groupCount = static_cast<std::uint32_t>(server_->groups.size());
            status.bandWidth = 0xFFFFFFFF;
            status.majorVersion = 1;
            status.minorVersion = 0;
            status.buildNumber = 0;
            status.vendorInfo = server_->vendorInfo;
            return S_OK;
        });
    }

    HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) override {
        return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
            // Plays a server without the optional browse interface.
            if (!server_->browsing) return E_NOINTERFACE;
            browser = std::make_shared<SimBrowserObject>(shared_from_this(), &server_->root);
            return S_OK;
        });
    }

private:
    std::shared_ptr<SimState> state_;
    ServerRt* server_;
    const std::uint64_t epoch_;
};

SimGroupObject::SimGroupObject(std::shared_ptr<SimServerObject> server, std::shared_ptr<GroupRt> group)
    : server_(std::move(server)), group_(std::move(group)) {}

bool SimGroupObject::HasWriteVqt() const { return server_->server().writeVqt; }

template <class Work>
HRESULT SimGroupObject::Call(Work&& work) {
    return server_->Call([&](std::unique_lock<std::mutex>& lock) -> HRESULT {
        if (!group_->alive) return RPC_E_DISCONNECTED;
        return work(lock);
    });
}

HRESULT SimGroupObject::DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) {
    return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        ServerRt& s = server_->server();
        results.assign(items.size(), ItemResult{});
        std::vector<OPCHANDLE> added;
        bool refused = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ItemDef& d = items[i];
            ItemResult& r = results[i];
            auto found = s.items.find(d.itemId);
            Variant probe;
            // The first failing check decides the error. An access path is refused even when the
            // item id is known.
            if (!d.accessPath.empty())
                r.error = OPC_E_UNKNOWNPATH;
            else if (found == s.items.end())
                r.error = OPC_E_UNKNOWNITEMID;
            else if (failed(found->second->refused))
                r.error = found->second->refused;
            else if (!AsRequested(found->second->value, d.requestedType, probe))
                r.error = OPC_E_BADTYPE;
            // A refused item does not stop the others: its error stands in its own result and the
            // call as a whole returns S_FALSE.
            if (failed(r.error)) {
                refused = true;
                continue;
            }
            ItemRt& it = *found->second;
            r.serverHandle = server_->state().nextHandle++;
            r.canonicalType = it.type;
            r.accessRights = it.access;
            // The same item may be added more than once; each entry gets its own handle and
            // requested type.
            group_->items.emplace(r.serverHandle, GroupItemRt{d.clientHandle, &it, d.requestedType});
            added.push_back(r.serverHandle);
        }
        // The empty list must not be passed on, because QueueRefresh takes it to mean every item
        // of the group.
        if (!added.empty()) server_->state().QueueRefresh(group_, std::move(added));
        return refused ? S_FALSE : S_OK;
    });
}

// Cache and device give the same answer, the item's current value, since there is no device behind
// it. The group need not be active.
HRESULT SimGroupObject::DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items,
                               std::vector<ItemState>& states, std::vector<HRESULT>& errors) {
    if (source != OPC_DS_CACHE && source != OPC_DS_DEVICE) return E_INVALIDARG;
    return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        states.assign(items.size(), ItemState{});
        errors.assign(items.size(), S_OK);
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto found = group_->items.find(items[i]);
            if (found == group_->items.end()) {
                errors[i] = OPC_E_INVALIDHANDLE;
                any = true;
                continue;
            }
            const GroupItemRt& gi = found->second;
            ItemState& st = states[i];
            st.clientHandle = gi.clientHandle;
            st.timeStamp = gi.item->stamp;
            st.quality = gi.item->quality;
            // The item's stamp is kept, but the quality turns bad and the error tells why there is
            // no value.
            if (!AsRequested(gi.item->value, gi.requested, st.value)) {
                st.quality = OPC_QUALITY_BAD;
                errors[i] = OPC_E_BADTYPE;
                any = true;
            }
        }
        return any ? S_FALSE : S_OK;
    });
}

// The common path of both kinds of write. The values must be at least as many as the items, since
// they are matched by index.
HRESULT SimGroupObject::ApplyWrites(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values, bool vqt,
                                    std::vector<HRESULT>& errors) {
    return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        ServerRt& s = server_->server();
        SimState& state = server_->state();
        errors.assign(items.size(), S_OK);
        bool any = false;
        for (std::size_t i = 0; i < items.size(); ++i) {
            auto found = group_->items.find(items[i]);
            if (found == group_->items.end()) {
                errors[i] = OPC_E_INVALIDHANDLE;
                any = true;
                continue;
            }
            ItemRt& it = *found->second.item;
            const ItemVqt& v = values[i];
            HRESULT result = S_OK;
            Variant typed;
            if (!(it.access & OPC_WRITEABLE)) {
                result = OPC_E_BADRIGHTS;
            } else if (const HRESULT c = ConvertWritten(v.value, it.type, typed); failed(c)) {
                result = c == DISP_E_OVERFLOW ? OPC_E_RANGE : OPC_E_BADTYPE;
            } else {
                // The value is set at once, so a read right after the write sees it, while the
                // report to the groups comes later from the host's thread.
                it.value = std::move(typed);
                it.quality = v.qualitySpecified ? v.quality : OPC_QUALITY_GOOD;
                it.stamp = v.timeStampSpecified ? v.timeStamp : NowFileTime();
                state.QueueChange(it);
            }
            // Refused writes are remembered as well, with the value as the client gave it and the
            // result it got. A write to an unknown handle is not, as there is no item to name.
            s.writes.push_back(SimWrite{it.id, v.value.value(), vqt, v.qualitySpecified, v.quality,
                                        v.timeStampSpecified, v.timeStamp, result});
            if (s.writes.size() > kKeptWrites) s.writes.pop_front();
            errors[i] = result;
            any = any || failed(result);
        }
        return any ? S_FALSE : S_OK;
    });
}

HRESULT SimGroupObject::DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                                std::vector<HRESULT>& errors) {
    // A plain write is a VQT write with just the value filled in, so ApplyWrites sets good quality
    // and the present time.
    std::vector<ItemVqt> vqts(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) vqts[i].value = values[i];
    return ApplyWrites(items, vqts, false, errors);
}

HRESULT SimGroupObject::DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                                   std::vector<HRESULT>& errors) {
    if (!HasWriteVqt()) return E_NOINTERFACE;
    return ApplyWrites(items, values, true, errors);
}

HRESULT SimGroupObject::DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) {
    return Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        // A group takes one sink at a time; the old one must be unadvised first.
        if (group_->slot) return CONNECT_E_ADVISELIMIT;
        auto slot = std::make_shared<SinkSlot>();
        slot->sink = std::move(sink);
        group_->slot = std::move(slot);
        group_->cookie = cookie = server_->state().nextCookie++;
        // The empty list asks for all items of the group.
        server_->state().QueueRefresh(group_, {});
        return S_OK;
    });
}

HRESULT SimGroupObject::DoUnadvise(std::uint32_t cookie) {
    std::vector<std::shared_ptr<SinkSlot>> garbage;
    return Call([&](std::unique_lock<std::mutex>& lock) -> HRESULT {
        if (!group_->slot || group_->cookie != cookie) return CONNECT_E_NOCONNECTION;
        // Moving the slot out leaves the group free for a new sink, even while the call below
        // still waits for the old one.
        garbage.push_back(std::move(group_->slot));
        group_->cookie = 0;
        server_->state().Await(lock, garbage.back());
        return S_OK;
    });
}

// Down goes one level by the branch's own name, while To takes a full dotted path, or an empty
// name for the root. The position stays as it was when the call fails.
HRESULT SimBrowserObject::DoChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) {
    return server_->Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        ServerRt& s = server_->server();
        switch (direction) {
        case OPC_BROWSE_UP:
            if (!at_->parent) return E_FAIL;
            at_ = at_->parent;
            return S_OK;
        case OPC_BROWSE_DOWN:
            for (auto& b : at_->branches) {
                if (b->name == name) {
                    at_ = b.get();
                    return S_OK;
                }
            }
            return E_INVALIDARG;
        case OPC_BROWSE_TO: {
            if (name.empty()) {
                at_ = &s.root;
                return S_OK;
            }
            auto found = s.branchesByName.find(name);
            if (found == s.branchesByName.end()) return E_INVALIDARG;
            at_ = found->second;
            return S_OK;
        }
        }
        return E_INVALIDARG;
    });
}

HRESULT SimBrowserObject::DoBrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                                          std::uint32_t accessRights, std::vector<std::string>& names) {
    return server_->Call([&](std::unique_lock<std::mutex>&) -> HRESULT {
        auto fits = [&](const ItemRt& it, const std::string& shown) {
            // The rights asked for must all be present; 0 asks for none and lets every item
            // through.
            return MatchesBrowseFilter(filter, shown) && (dataType == VT_EMPTY || it.type == dataType) &&
                   (it.access & accessRights) == accessRights;
        };
        switch (type) {
        // Branches are filtered by name alone; type and access rights apply to items.
        case OPC_BRANCH:
            for (auto& b : at_->branches)
                if (MatchesBrowseFilter(filter, b->name)) names.push_back(b->name);
            break;
        case OPC_LEAF:
            for (const ItemRt* it : at_->leaves)
                if (fits(*it, it->leaf)) names.push_back(it->leaf);
            break;
        // Lists the items of the whole server by full id, wherever the browser stands.
        case OPC_FLAT:
            for (const ItemRt* it : server_->server().itemOrder)
                if (fits(*it, it->id)) names.push_back(it->id);
            break;
        }
        // Nothing found is a success with S_FALSE, not an error.
        return names.empty() ? S_FALSE : S_OK;
    });
}

}  // namespace

// ---- the host ------------------------------------------------------------------------------------

const Clsid SimOpcHost::kDemoClsid{0x7C3F2A61, 0x5B0E, 0x4D8A, {0x9E, 0x41, 0x2B, 0x6D, 0x0C, 0x83, 0x5F, 0x17}};

SimOpcHost::SimOpcHost(SimNetwork network) : state_(std::make_shared<SimState>(network)) {
    // The thread holds its own reference to the state, so it can end properly even when it is
    // detached.
    ticker_ = std::jthread([state = state_] { state->Run(); });
}

// Ends the groups first and the thread after. Server and group objects that clients still hold
// keep the state alive and get RPC_E_DISCONNECTED from then on.
SimOpcHost::~SimOpcHost() {
    // These lists are destroyed when the destructor ends, after the lock is released, because
    // letting go of a sink may run client code.
    std::vector<std::shared_ptr<SinkSlot>> garbage;
    std::vector<std::shared_ptr<GroupRt>> groups;
    std::vector<SimState::Refresh> refreshes;
    {
        std::unique_lock lock = state_->Enter();
        state_->shutdown = true;
        refreshes = std::move(state_->refreshes);
        for (auto& h : state_->hosts) {
            for (auto& s : h->servers) {
                for (auto& [handle, g] : s->groups) {
                    SimState::Kill(*g, garbage);
                    groups.push_back(std::move(g));
                }
                s->groups.clear();
            }
        }
        state_->pending.clear();
    }
    // Three conditions need a signal: the thread may sleep in Run or in GiveWay, and delayed calls
    // or an Await sleep on settled.
    state_->wake.notify_all();
    state_->settled.notify_all();
    state_->entered.notify_all();
    // From inside one of its own deliveries the thread cannot be joined; it
    // ends by itself on its way out, holding the state it needs.
    if (ticker_.get_id() == std::this_thread::get_id())
        ticker_.detach();
    else if (ticker_.joinable())
        ticker_.join();
}

// A negative timeout becomes 0, with which any injected delay counts as late.
void SimOpcHost::SetCallTimeoutMs(int ms) { state_->callTimeoutMs = std::max(ms, 0); }
int SimOpcHost::CallTimeoutMs() const { return state_->callTimeoutMs.load(); }

HRESULT SimOpcHost::DoProbe(const std::string& host, int timeoutMs) {
    // A probe that runs out of time reports the host as unavailable, where the other calls report
    // a timeout.
    return state_->Call(host, timeoutMs, HR_RPC_SERVER_UNAVAILABLE,
                        [](HostRt&, std::unique_lock<std::mutex>&) -> HRESULT { return S_OK; });
}

HRESULT SimOpcHost::DoListServers(const std::string& host, std::vector<ServerInfo>& servers) {
    return state_->Call(host, CallTimeoutMs(), HR_TIMEOUT, [&](HostRt& h, std::unique_lock<std::mutex>&) -> HRESULT {
        // The injected failure hits listing and the ProgID lookup, while connecting by a known
        // CLSID still works.
        if (failed(h.enumeratorFailure)) return h.enumeratorFailure;
        for (auto& s : h.servers) servers.push_back(ServerInfo{s->clsid, s->progId, s->description});
        return S_OK;
    });
}

HRESULT SimOpcHost::DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) {
    return state_->Call(host, CallTimeoutMs(), HR_TIMEOUT, [&](HostRt& h, std::unique_lock<std::mutex>&) -> HRESULT {
        if (failed(h.enumeratorFailure)) return h.enumeratorFailure;
        for (auto& s : h.servers) {
            if (s->progId == progId) {
                clsid = s->clsid;
                return S_OK;
            }
        }
        return CO_E_CLASSSTRING;
    });
}

HRESULT SimOpcHost::DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) {
    return state_->Call(host, CallTimeoutMs(), HR_TIMEOUT, [&](HostRt& h, std::unique_lock<std::mutex>&) -> HRESULT {
        for (auto& s : h.servers) {
            if (s->clsid != clsid) continue;
            if (failed(s->createRefused)) return s->createRefused;
            // Made under the lock, so the epoch it copies is that of the server as it runs now.
            server = std::make_shared<SimServerObject>(state_, s.get());
            return S_OK;
        }
        return REGDB_E_CLASSNOTREG;
    });
}

bool SimOpcHost::SetReachable(const std::string& host, bool reachable) {
    // Groups survive an unreachable host: their calls fail and their reports are dropped until it
    // is reachable again.
    return state_->EditHost(host, [&](HostRt& h) { h.reachable = reachable; });
}

bool SimOpcHost::SetEnumeratorFailure(const std::string& host, HRESULT code) {
    return state_->EditHost(host, [&](HostRt& h) { h.enumeratorFailure = code; });
}

bool SimOpcHost::SetCallDelay(const std::string& host, std::int64_t delayMs) {
    // Applies to calls that start afterwards; those already waiting keep the delay they took.
    return state_->EditHost(host, [&](HostRt& h) { h.delayMs = std::max<std::int64_t>(delayMs, 0); });
}

bool SimOpcHost::RefuseServerCreation(const std::string& host, const std::string& progId, HRESULT code) {
    // Stops new connections; clients already connected are not affected.
    return state_->EditServer(host, progId, [&](ServerRt& s) { s.createRefused = code; return true; });
}

bool SimOpcHost::RefuseItem(const std::string& host, const std::string& progId, const std::string& itemId,
                            HRESULT code) {
    return state_->EditServer(host, progId, [&](ServerRt& s) {
        auto found = s.items.find(itemId);
        if (found == s.items.end()) return false;
        found->second->refused = code;
        return true;
    });
}

bool SimOpcHost::FailGetStatus(const std::string& host, const std::string& progId, HRESULT code) {
    return state_->EditServer(host, progId, [&](ServerRt& s) { s.statusFailure = code; return true; });
}

bool SimOpcHost::SetServerState(const std::string& host, const std::string& progId, OPCSERVERSTATE state) {
    return state_->EditServer(host, progId, [&](ServerRt& s) { s.state = state; return true; });
}

// Plays a server process that ended and came up again. Existing server objects and groups are cut
// off, items return to their first values, and status failure and state are reset. The remembered
// writes and the refusals set for creation or for items stay.
bool SimOpcHost::RestartServer(const std::string& host, const std::string& progId) {
    std::vector<std::shared_ptr<SinkSlot>> garbage;
    std::vector<std::shared_ptr<GroupRt>> groups;
    std::unique_lock lock = state_->Enter();
    ServerRt* s = state_->FindServer(host, progId);
    if (!s) return false;
    // Raised under the lock together with the changes below, so a client sees the server either
    // before the restart or after it.
    ++s->epoch;
    for (auto& [handle, g] : s->groups) {
        SimState::Kill(*g, garbage);
        groups.push_back(std::move(g));
    }
    s->groups.clear();
    s->state = OPC_STATUS_RUNNING;
    s->statusFailure = S_OK;
    s->startTime = NowFileTime();
    s->lastUpdate = 0;
    // Drops what is still queued; changes that Advance has already taken are stopped by the epoch
    // test in Deliver.
    std::erase_if(state_->pending, [&](const Change& c) { return c.item->server == s; });
    state_->ResetItems(*s, orv::win::Clock::nowMs());
    // Waits for deliveries under way, so the sinks of the old process are silent once the restart
    // returns, unless a sink itself asked for it.
    for (auto& slot : garbage) state_->Await(lock, slot);
    lock.unlock();
    return true;
}

std::size_t SimOpcHost::SlowCallsWaiting() const {
    std::lock_guard lock(state_->mutex);
    // Counts the calls inside the delay of SimState::Call, those that will end in a timeout
    // included.
    return state_->slowCalls;
}

std::vector<SimWrite> SimOpcHost::Writes(const std::string& host, const std::string& progId) const {
    std::unique_lock lock = state_->Enter();
    ServerRt* s = state_->FindServer(host, progId);
    if (!s) return {};
    // A copy, oldest first, with at most kKeptWrites entries; an unknown server gives an empty
    // list, just like one without writes.
    return {s->writes.begin(), s->writes.end()};
}

}  // namespace orv::opc
