/*
 * Keeps the tree of hosts, servers and items of the OPC exchange, with an index from item id to
 * record. Write stores a value and marks it pending; PendingWrites copies the marked items out,
 * and WriteDone clears the marks. SetItemValue stores a value without a mark and posts the item's
 * id to the main frame, which fetches the state through Item. The table and each host have a mutex
 * of their own; where both are needed the table's is taken first, and the opposite order could
 * deadlock.
 */
#include "host/opc/opctable.h"

#include <algorithm>

#include "platform/win/window.h"

namespace orv::opc {

namespace {

// Numbering starts at 1, which leaves 0 free as AddItem's answer for failure. The counter is
// shared by all tables and goes on after Clear, so a late message with an old id does not hit a
// newer item.
ItemId NextItemId() {
    static std::atomic<ItemId> next{1};
    return next.fetch_add(1);
}

}  // namespace

using orv::com::Variant;

OpcItemRecord::OpcItemRecord(std::string tag, orv::win::HWND window)
    : id(NextItemId()), tag(std::move(tag)), window(window) {}

OpcServerConnection::OpcServerConnection(std::string name) : name(std::move(name)) {}

OpcHostRecord::OpcHostRecord(std::string name) : name(std::move(name)) {}

void OpcHostRecord::Store(OpcItemRecord& item, const Variant& value, std::uint16_t quality, std::int64_t timeStamp) {
    // The copy is made before the lock, and the old value let go after it.
    Variant copy = value.value();
    std::lock_guard lock(mutex_);
    std::swap(item.value, copy);
    item.quality = quality;
    item.timeStamp = timeStamp;
}

// The entries are copies, so the caller can work on them without the lock. The marks stay set
// until WriteDone.
std::vector<PendingWrite> OpcHostRecord::PendingWrites() const {
    std::vector<PendingWrite> out;
    std::lock_guard lock(mutex_);
    for (const auto& s : servers)
        for (const auto& item : s->items)
            if (item->writePending)
                out.push_back({item->id, s->name, item->tag, item->value, item->quality, item->serverHandle,
                               item->writeSerial, s.get()});
    return out;
}

// The serial guards against losing a newer value. If the copy was taken at serial 5 and another
// Write has since raised it to 6, the mark stays and the next PendingWrites returns the new value.
// write.connection is only compared, not dereferenced.
void OpcHostRecord::WriteDone(const PendingWrite& write) {
    std::lock_guard lock(mutex_);
    for (const auto& s : servers) {
        if (s.get() != write.connection) continue;
        for (const auto& item : s->items)
            if (item->id == write.id && item->writeSerial == write.serial) item->writePending = false;
    }
}

// Folds ASCII letters only: PLC1 equals plc1, while other bytes must be identical. The size test
// comes first because std::equal reads as many characters of b as a has.
bool SameHostName(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

OpcHostTable& OpcHostTable::process() {
    static OpcHostTable table;
    return table;
}

OpcHostTable::~OpcHostTable() { Clear(); }

OpcHostRecord& OpcHostTable::AddHost(const std::string& name) {
    std::lock_guard lock(mutex_);
    hosts_.push_back(std::make_shared<OpcHostRecord>(name));
    return *hosts_.back();
}

OpcServerConnection& OpcHostTable::AddServer(OpcHostRecord& host, const std::string& name) {
    std::lock_guard lock(mutex_);
    host.servers.push_back(std::make_unique<OpcServerConnection>(name));
    return *host.servers.back();
}

// The owning host is searched for because the index needs it: later calls must lock that host's
// mutex. A server that is not in this table gives 0 and nothing is added.
ItemId OpcHostTable::AddItem(OpcServerConnection& server, const std::string& tag, orv::win::HWND window) {
    std::lock_guard lock(mutex_);
    OpcHostRecord* owner = nullptr;
    for (auto& h : hosts_)
        for (auto& s : h->servers)
            if (s.get() == &server) owner = h.get();
    if (!owner) return 0;
    server.items.push_back(std::make_unique<OpcItemRecord>(tag, window));
    OpcItemRecord* item = server.items.back().get();
    // The raw pointers stay valid while the lists grow, since the vectors hold smart pointers and
    // the records themselves do not move.
    index_[item->id] = {owner, item};
    return item->id;
}

void OpcHostTable::Clear() {
    std::vector<std::shared_ptr<OpcHostRecord>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(hosts_);
        // Emptied under the same lock as the swap, so no id can lead to a record that is being
        // released.
        index_.clear();
    }
    // The records go outside the table's lock.
    gone.clear();
}

std::vector<std::shared_ptr<OpcHostRecord>> OpcHostTable::Hosts() const {
    std::lock_guard lock(mutex_);
    // The copied shared pointers keep their records alive even if Clear runs meanwhile.
    return hosts_;
}

std::size_t OpcHostTable::hostCount() const {
    std::lock_guard lock(mutex_);
    return hosts_.size();
}

bool OpcHostTable::contains(ItemId id) const {
    std::lock_guard lock(mutex_);
    return index_.count(id) != 0;
}

// The host name is matched without regard to ASCII case, server and tag exactly. The first match
// at each level is final: a second host of the same name is not searched when the first lacks the
// server.
bool OpcHostTable::Write(const Variant& value, std::uint8_t quality, const std::string& host,
                         const std::string& server, const std::string& tag) {
    std::lock_guard lock(mutex_);
    OpcHostRecord* h = nullptr;
    for (auto& candidate : hosts_)
        if (SameHostName(candidate->name, host)) {
            h = candidate.get();
            break;
        }
    if (!h) return false;
    OpcServerConnection* s = nullptr;
    for (auto& candidate : h->servers)
        if (candidate->name == server) {
            s = candidate.get();
            break;
        }
    if (!s) return false;
    for (auto& item : s->items) {
        if (item->tag != tag) continue;
        // The copy is made before the host's lock: the old value is released under it.
        Variant copy = value.value();
        std::lock_guard itemLock(h->mutex());
        std::swap(item->value, copy);
        item->quality = quality;
        item->writePending = true;
        ++item->writeSerial;
        return true;
    }
    return false;
}

std::optional<OpcHostTable::ItemState> OpcHostTable::Item(ItemId id) const {
    std::lock_guard lock(mutex_);
    auto it = index_.find(id);
    if (it == index_.end()) return std::nullopt;
    std::lock_guard itemLock(it->second.host->mutex());
    const OpcItemRecord& item = *it->second.item;
    // Copied under both locks, so value and quality belong to the same update.
    return ItemState{item.window, item.value, item.quality, item.writePending};
}

bool OpcHostTable::SetItemValue(ItemId id, const Variant& value, std::uint16_t quality, std::int64_t timeStamp,
                                orv::win::HWND mainFrame) {
    {
        std::lock_guard lock(mutex_);
        auto it = index_.find(id);
        if (it == index_.end()) return false;
        Variant copy = value.value();
        std::lock_guard itemLock(it->second.host->mutex());
        OpcItemRecord& item = *it->second.item;
        item.value = std::move(copy);
        item.quality = quality;
        item.timeStamp = timeStamp;
    }
    // Posted after both locks are released. Only the id travels, so the receiver sees the newest
    // value, or finds no item if the table was cleared in between. A null mainFrame means the
    // value is stored without notice.
    if (mainFrame) orv::win::PostMessage(mainFrame, WM_ORV_OPC_VALUE, orv::win::WPARAM(id), 0);
    return true;
}

}  // namespace orv::opc
