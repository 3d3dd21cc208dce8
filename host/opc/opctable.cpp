#include "host/opc/opctable.h"

#include "platform/win/window.h"

namespace orv::opc {

namespace {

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

OpcHostRecord::~OpcHostRecord() {
    RequestQuit();
    if (thread_.joinable()) thread_.join();
}

void OpcHostRecord::StartThread(std::function<void(OpcHostRecord&)> body) {
    if (thread_.joinable()) return;
    quit_ = false;
    thread_ = std::thread([this, body = std::move(body)] { body(*this); });
}

OpcHostTable& OpcHostTable::process() {
    static OpcHostTable table;
    return table;
}

OpcHostTable::~OpcHostTable() { Clear(); }

OpcHostRecord& OpcHostTable::AddHost(const std::string& name) {
    std::lock_guard lock(mutex_);
    hosts_.push_back(std::make_unique<OpcHostRecord>(name));
    return *hosts_.back();
}

OpcServerConnection& OpcHostTable::AddServer(OpcHostRecord& host, const std::string& name) {
    std::lock_guard lock(mutex_);
    host.servers.push_back(std::make_unique<OpcServerConnection>(name));
    return *host.servers.back();
}

ItemId OpcHostTable::AddItem(OpcServerConnection& server, const std::string& tag, orv::win::HWND window) {
    std::lock_guard lock(mutex_);
    OpcHostRecord* owner = nullptr;
    for (auto& h : hosts_)
        for (auto& s : h->servers)
            if (s.get() == &server) owner = h.get();
    if (!owner) return 0;
    server.items.push_back(std::make_unique<OpcItemRecord>(tag, window));
    OpcItemRecord* item = server.items.back().get();
    index_[item->id] = {owner, item};
    return item->id;
}

void OpcHostTable::Clear() {
    std::vector<std::unique_ptr<OpcHostRecord>> gone;
    {
        std::lock_guard lock(mutex_);
        gone.swap(hosts_);
        index_.clear();
    }
    // Outside the table's lock: a host thread may be waiting for it.
    for (auto& h : gone) h->RequestQuit();
    gone.clear();
}

std::size_t OpcHostTable::hostCount() const {
    std::lock_guard lock(mutex_);
    return hosts_.size();
}

bool OpcHostTable::contains(ItemId id) const {
    std::lock_guard lock(mutex_);
    return index_.count(id) != 0;
}

bool OpcHostTable::Write(const Variant& value, std::uint8_t quality, const std::string& host,
                         const std::string& server, const std::string& tag) {
    std::lock_guard lock(mutex_);
    OpcHostRecord* h = nullptr;
    for (auto& candidate : hosts_)
        if (candidate->name == host) {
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
        item->value = std::move(copy);
        item->quality = quality;
        item->writePending = true;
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
    if (mainFrame) orv::win::PostMessage(mainFrame, WM_ORV_OPC_VALUE, orv::win::WPARAM(id), 0);
    return true;
}

std::vector<OpcHostTable::PendingWrite> OpcHostTable::TakePendingWrites(OpcHostRecord& host) {
    std::vector<PendingWrite> out;
    std::lock_guard lock(mutex_);
    std::lock_guard itemLock(host.mutex());
    for (auto& s : host.servers)
        for (auto& item : s->items)
            if (item->writePending) {
                out.push_back({item->id, s->name, item->tag, item->value, item->quality});
                item->writePending = false;
            }
    return out;
}

}  // namespace orv::opc
