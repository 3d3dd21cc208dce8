/*
 * Serves one OPC host on its own thread: connects to its servers, subscribes their items, then
 * alternates pauses with checks that repair connections and send pending writes. Values arrive in
 * two ways, by ReadAllItems on the host thread and by ItemSink on the transport's threads. Both
 * write the item records under the host's lock and then post the item ids to the main frame. Calls
 * to a server are made without that lock, with copies taken before or results entered after.
 */
#include "host/opc/exchange/hostworker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/win/window.h"

namespace orv::opc {

namespace {

using orv::com::succeeded;
using orv::com::failed;

// The items of one connection as its data sink finds them by client handle.
// Shared by the connection and its sinks: the transport may hold a sink a
// little longer than the connection lives.
struct SinkItems {
    // Keeps the host record alive, and with it the items the map points to, for as long as a sink
    // exists.
    std::shared_ptr<OpcHostRecord> host;
    orv::win::HWND mainFrame = 0;
    std::unordered_map<OPCHANDLE, OpcItemRecord*> byClientHandle;  // under the host's lock
};

// The message carries the id alone; whoever handles it reads the value from the item's record.
// Without a frame nothing is posted.
void Post(orv::win::HWND frame, const std::vector<ItemId>& items) {
    if (!frame) return;
    for (ItemId id : items) orv::win::PostMessage(frame, WM_ORV_OPC_VALUE, orv::win::WPARAM(id), 0);
}

// Hears a group's changes on the transport's threads. It takes nothing
// until its connection is complete, and nothing once it is closed.
class ItemSink final : public DataSink {
public:
    explicit ItemSink(std::shared_ptr<SinkItems> items) : items_(std::move(items)) {}
    void Attach() { attached_ = true; }
    void Detach() { attached_ = false; }

    void OnDataChange(const DataChange& change) override {
        if (!attached_) return;
        // The copies are made before the host's lock.
        std::vector<Variant> values;
        values.reserve(change.items.size());
        for (const ItemChange& c : change.items) values.push_back(c.value.value());
        std::vector<ItemId> changed;
        {
            std::lock_guard lock(items_->host->mutex());
            for (std::size_t i = 0; i < change.items.size(); ++i) {
                const ItemChange& c = change.items[i];
                const auto found = items_->byClientHandle.find(c.clientHandle);
                // The map may no longer hold the handle, as after Disconnect has cleared it; such
                // a change is passed over.
                if (found == items_->byClientHandle.end()) continue;
                OpcItemRecord& item = *found->second;
                // The old value goes into values, which outlives the block, so it is freed only
                // after the lock has been released.
                std::swap(item.value, values[i]);
                item.quality = c.quality;
                item.timeStamp = c.timeStamp;
                changed.push_back(item.id);
            }
        }
        // Posted once the lock is free, so the frame can take it right away to read the item.
        Post(items_->mainFrame, changed);
    }

private:
    std::shared_ptr<SinkItems> items_;
    // Atomic because the host thread sets it while the transport's threads read it.
    std::atomic<bool> attached_{false};
};

// The predicate stays false, so only the time or a stop request ends the wait. The mutex and
// condition are local because nobody has to notify them.
void Pause(std::chrono::milliseconds how, std::stop_token stop) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, how, [] { return false; });
}

}  // namespace

// One server connection of the host while its thread runs: the record it
// serves, the handle counter and the block of a live connection.
class ConnectionRun {
public:
    ConnectionRun(OpcServerConnection& record, std::shared_ptr<SinkItems> items)
        : record(record), items(std::move(items)) {}

    OpcServerConnection& record;
    std::shared_ptr<SinkItems> items;
    // Starts at 1, as 0 marks an item without a handle, and is not reset by a disconnect: a number
    // from an earlier group does not come back for another item.
    OPCHANDLE nextClientHandle = 1;
    // The block: all set together by a connect, all cleared by a disconnect.
    std::shared_ptr<OpcServer> server;
    std::shared_ptr<OpcGroup> group;
    OPCHANDLE groupHandle = 0;
    std::uint32_t cookie = 0;
    std::shared_ptr<ItemSink> sink;
    // Items the server refused, offered again at every check (under the host's lock).
    std::vector<OpcItemRecord*> refused;

    bool connected() const { return server && group; }
};

HostWorker::HostWorker(Setup setup) : setup_(std::move(setup)) {
    // The connections are fixed here, one per server the record has at this moment, so the host's
    // servers must be complete before the worker is made.
    for (auto& s : setup_.host->servers) {
        auto items = std::make_shared<SinkItems>();
        items->host = setup_.host;
        items->mainFrame = setup_.mainFrame;
        connections_.push_back(std::make_unique<ConnectionRun>(*s, std::move(items)));
    }
}

// Defined here, where ConnectionRun is a complete type, as deleting the connections requires.
HostWorker::~HostWorker() = default;

void HostWorker::log(int level, std::uint32_t eventId, const std::string& text) const {
    if (setup_.log) setup_.log(level, eventId, text);
}

void HostWorker::post(const std::vector<ItemId>& items) const { Post(setup_.mainFrame, items); }

namespace {

// The class of the server by its ProgID, as the host's enumerator lists it;
// the null class when it lists none of that ProgID.
Clsid FindServerClsid(OpcTransport& transport, const std::string& host, const std::string& progId,
                      const OpcLogLine& log, std::stop_token stop) {
    std::vector<ServerInfo> servers;
    const HRESULT listed = transport.ListServers(host, servers);
    if (failed(listed)) {
        if (log) log(kLogError, kEventFailure, logtext::NoEnumerator(host, listed));
        return Clsid{};
    }
    Clsid found{};
    for (const ServerInfo& s : servers) {
        // Looked at between entries, since ClsidFromProgId may wait for the host too. The null
        // class makes Connect give up without an error line.
        if (stop.stop_requested()) return Clsid{};
        if (s.progId != progId) continue;
        Clsid clsid{};
        // An entry whose class cannot be resolved does not end the search; a later one with the
        // same ProgID may still give it.
        if (succeeded(transport.ClsidFromProgId(host, s.progId, clsid))) {
            found = clsid;
            break;
        }
    }
    if (log) log(kLogInformation, kEventInformation, logtext::ClsidFound(progId, host));
    return found;
}

// Each step waits for the host; a stop request ends the attempt between them.
bool Connect(ConnectionRun& c, OpcTransport& transport, const std::string& host, const OpcLogLine& log,
             std::stop_token stop) {
    const std::string& progId = c.record.name;
    const Clsid clsid = FindServerClsid(transport, host, progId, log, stop);
    if (clsid == Clsid{} || stop.stop_requested()) return false;
    auto fail = [&](std::string text) {
        if (log) log(kLogError, kEventFailure, text);
        return false;
    };
    // Server, group and sink stay in locals until Advise has succeeded, so an attempt that fails
    // or is stopped leaves c without a half-made connection.
    std::shared_ptr<OpcServer> server;
    HRESULT hr = transport.ConnectServer(host, clsid, server);
    // A call that reports success but hands over no object is logged as E_POINTER.
    if (failed(hr) || !server) return fail(logtext::NoServerObject(progId, host, failed(hr) ? hr : E_POINTER));
    if (stop.stop_requested()) return false;
    std::shared_ptr<OpcGroup> group;
    std::uint32_t revisedRate = 0;
    hr = server->AddGroup(GroupParams{}, group, revisedRate);
    if (failed(hr) || !group) return fail(logtext::NoGroup(progId, host, failed(hr) ? hr : E_POINTER));
    if (stop.stop_requested()) {
        // From here on the group exists at the server, so each early return has to remove it.
        server->RemoveGroup(group->ServerHandle(), false);
        return false;
    }
    // The sink is advised while still detached: changes that arrive before the block of c is
    // filled are dropped, and Attach comes last.
    auto sink = std::make_shared<ItemSink>(c.items);
    std::uint32_t cookie = 0;
    hr = group->Advise(sink, cookie);
    if (failed(hr)) {
        server->RemoveGroup(group->ServerHandle(), false);
        return fail(logtext::NoSubscription(progId, host, hr));
    }
    c.server = std::move(server);
    c.group = std::move(group);
    c.groupHandle = c.group->ServerHandle();
    c.cookie = cookie;
    c.sink = std::move(sink);
    c.sink->Attach();
    if (log) log(kLogInformation, kEventInformation, logtext::Connected(progId, host));
    return true;
}

void Disconnect(ConnectionRun& c, OpcHostRecord& host) {
    if (c.connected()) {
        // Detached first, so that changes arriving while the calls below wait for the server are
        // ignored.
        c.sink->Detach();
        c.group->Unadvise(c.cookie);
        c.server->RemoveGroup(c.groupHandle, false);
    }
    {
        // A change that got past the attached check before Detach may still be waiting for this
        // lock; it then finds an empty map and writes nothing. The cleared server handles also
        // make WritePendingItems leave these items alone. This part runs for an unconnected block
        // too, where it does no harm.
        std::lock_guard lock(host.mutex());
        c.items->byClientHandle.clear();
        for (auto& item : c.record.items) item->clientHandle = item->serverHandle = 0;
    }
    c.sink.reset();
    c.group.reset();
    c.server.reset();
    c.groupHandle = 0;
    c.cookie = 0;
}

// Every item of the connection in one AddItems, or (onlyRefused) those the
// server refused before. What the server takes gets its handles; what it
// refuses is (or stays) in the refused list.
void Subscribe(ConnectionRun& c, OpcHostRecord& host, bool onlyRefused) {
    if (!c.connected()) return;
    std::vector<OpcItemRecord*> items;
    std::vector<ItemDef> defs;
    {
        std::lock_guard lock(host.mutex());
        if (onlyRefused) {
            items = c.refused;
        } else {
            for (auto& item : c.record.items) items.push_back(item.get());
        }
        // Each offer takes new client handles. Three items first get 1, 2 and 3; if the second is
        // refused, it is offered again as 4. defs[i] belongs to items[i], which the results below
        // rely on.
        for (OpcItemRecord* item : items) defs.push_back(ItemDef{{}, item->tag, true, c.nextClientHandle++, orv::com::VT_EMPTY});
    }
    if (defs.empty()) return;
    std::vector<ItemResult> results;
    // The lock is not held here, so a slow server does not keep other threads from the host's
    // records.
    const HRESULT hr = c.group->AddItems(defs, results);
    // When the call fails as a whole, or the results cannot be matched by position, the records
    // and the refused list stay as they were.
    if (failed(hr) || results.size() != defs.size()) return;
    std::lock_guard lock(host.mutex());
    for (std::size_t i = 0; i < items.size(); ++i) {
        OpcItemRecord& item = *items[i];
        const auto inRefused = std::find(c.refused.begin(), c.refused.end(), &item);
        if (succeeded(results[i].error)) {
            // An item that already had a handle loses its old entry first; otherwise two handles
            // would lead to it.
            if (item.clientHandle) c.items->byClientHandle.erase(item.clientHandle);
            item.clientHandle = defs[i].clientHandle;
            item.serverHandle = results[i].serverHandle;
            c.items->byClientHandle[item.clientHandle] = &item;
            if (inRefused != c.refused.end()) c.refused.erase(inRefused);
        } else if (inRefused == c.refused.end()) {
            c.refused.push_back(&item);
        }
    }
}

}  // namespace

void HostWorker::ConnectAll(std::stop_token stop) {
    for (auto& c : connections_) {
        if (stop.stop_requested()) return;
        if (Connect(*c, *setup_.transport, setup_.host->name, setup_.log, stop)) Subscribe(*c, *setup_.host, false);
    }
}

void HostWorker::ReadAllItems() {
    OpcHostRecord& host = *setup_.host;
    for (auto& c : connections_) {
        if (!c->connected()) continue;
        std::vector<OpcItemRecord*> items;
        std::vector<OPCHANDLE> handles;
        {
            std::lock_guard lock(host.mutex());
            for (auto& item : c->record.items) {
                items.push_back(item.get());
                // Taken for each item, whatever its handle, so that items, handles, states and
                // errors share one index.
                handles.push_back(item->serverHandle);
            }
        }
        std::vector<ItemState> states;
        std::vector<HRESULT> errors;
        const HRESULT hr = c->group->Read(OPC_DS_DEVICE, handles, states, errors);
        if (failed(hr)) {
            log(kLogWarning, kEventFailure, logtext::ReadFailed(host.name, hr));
            // A failed read leaves this connection's values and qualities as they are and goes on
            // to the next connection.
            continue;
        }
        // Values are copied before the lock is taken. An item whose own read failed keeps the
        // empty Variant here.
        std::vector<Variant> values(items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            if (i < states.size() && i < errors.size() && succeeded(errors[i])) values[i] = states[i].value.value();
        std::vector<ItemId> ids;
        {
            std::lock_guard lock(host.mutex());
            for (std::size_t i = 0; i < items.size(); ++i) {
                const bool good = i < states.size() && i < errors.size() && succeeded(errors[i]);
                // An item that failed gets the empty value and uncertain quality, but keeps its
                // earlier time stamp. The replaced values are freed after the lock.
                std::swap(items[i]->value, values[i]);
                items[i]->quality = good ? states[i].quality : OPC_QUALITY_UNCERTAIN;
                if (good) items[i]->timeStamp = states[i].timeStamp;
                ids.push_back(items[i]->id);
            }
        }
        post(ids);
        log(kLogInformation, kEventInformation, logtext::ReadDone(host.name));
    }
}

std::uint32_t HostWorker::CheckHost(std::stop_token stop) {
    OpcHostRecord& host = *setup_.host;
    // Any answer of the probe other than 0 becomes 1, and without a probe the host counts as
    // unreachable.
    const std::uint32_t result = setup_.probe ? (setup_.probe(host.name, stop) == 0 ? 0u : 1u) : 1u;
    if (stop.stop_requested()) return host.status.load();  // a stop is no answer of the host
    if (result == 0) {
        for (auto& c : connections_) {
            bool running = false;
            if (c->connected()) {
                ServerStatus status;
                // The host answering is not enough: a server that gives no status, or one other
                // than running, has its connection rebuilt.
                running = succeeded(c->server->GetStatus(status)) && status.state == OPC_STATUS_RUNNING;
            }
            if (running) {
                // A healthy connection only offers its refused items again; with none left,
                // Subscribe returns without a call.
                Subscribe(*c, host, true);
                continue;
            }
            // Also done for a connection that was never made. If Connect fails, the pause still
            // follows and Subscribe returns at once, so the next attempt waits for the next check.
            Disconnect(*c, host);
            Connect(*c, *setup_.transport, host.name, setup_.log, stop);
            Pause(setup_.timing.reconnectPause, stop);
            Subscribe(*c, host, false);
            log(kLogInformation, kEventInformation, logtext::Reconnecting(host.name));
            if (stop.stop_requested()) break;
        }
    } else if (host.status.load() != 1) {
        // Reached only when the status was not yet 1: further failed checks neither mark the items
        // nor log again. The connections stay as they are, and the first check that reaches the
        // host tests them by their status.
        std::vector<ItemId> ids;
        {
            std::lock_guard lock(host.mutex());
            for (auto& s : host.servers)
                for (auto& item : s->items) {
                    item->quality = OPC_QUALITY_UNCERTAIN;
                    ids.push_back(item->id);
                }
        }
        post(ids);
        log(kLogError, kEventUnreachable, logtext::Unreachable(host.name, 1));
    }
    // Set after the branches above, since the unreachable one compares with the status of the
    // check before.
    host.status = result;
    ++checks_;
    return result;
}

void HostWorker::WritePendingItems() {
    OpcHostRecord& host = *setup_.host;
    // The list is a local copy; mine holds pointers into it, so it must not change until the loop
    // is done.
    const std::vector<PendingWrite> pending = host.PendingWrites();
    if (pending.empty()) return;
    for (auto& c : connections_) {
        if (!c->connected()) continue;
        std::vector<const PendingWrite*> mine;
        // A server handle of 0 means the item is not subscribed at present; its write stays
        // pending.
        for (const PendingWrite& w : pending)
            if (w.connection == &c->record && w.serverHandle != 0) mine.push_back(&w);
        if (mine.empty()) continue;
        std::vector<OPCHANDLE> handles;
        for (const PendingWrite* w : mine) handles.push_back(w->serverHandle);
        std::vector<HRESULT> errors;
        HRESULT hr;
        if (c->group->HasWriteVqt()) {
            std::vector<ItemVqt> values;
            // The quality is sent with the value, the time stamp is not. A group without WriteVQT
            // gets the bare value.
            for (const PendingWrite* w : mine) values.push_back(ItemVqt{w->value, true, w->quality, false, 0});
            hr = c->group->WriteVQT(handles, values, errors);
        } else {
            std::vector<Variant> values;
            for (const PendingWrite* w : mine) values.push_back(w->value);
            hr = c->group->Write(handles, values, errors);
        }
        // What the server did not take stays pending for the next check.
        if (failed(hr) || errors.size() != mine.size()) continue;
        // Judged item by item: one refused value does not hold back the others of the same call.
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (succeeded(errors[i])) host.WriteDone(*mine[i]);
    }
}

void HostWorker::DisconnectAll() {
    for (auto& c : connections_) Disconnect(*c, *setup_.host);
}

void HostWorker::Run(std::stop_token stop) {
    ConnectAll(stop);
    // The first values come from one read of the device, so the frame need not wait for each item
    // to change.
    if (!stop.stop_requested()) ReadAllItems();
    enum class Turn { Plain, Check };
    std::deque<Turn> queue{Turn::Plain};  // exactly one turn waits at any time
    int counter = 0;
    // A setting below 1 counts as 1, which makes each turn after the first a check.
    const int perCheck = std::max(setup_.timing.turnsPerCheck, 1);
    while (!stop.stop_requested()) {
        const Turn turn = queue.front();
        queue.pop_front();
        // Without the flag, or once it is false, the check is skipped, but the turn still counts
        // and the loop goes on until a stop is requested.
        if (turn == Turn::Check && setup_.running && setup_.running->load()) {
            // Writes follow only a check that reached the host, when broken connections have just
            // been tried again.
            if (CheckHost(stop) == 0 && !stop.stop_requested()) WritePendingItems();
        }
        // With perCheck 3 the third turn queues a check, so turns 4, 7, 10 and so on are the
        // checks.
        if (++counter >= perCheck) {
            counter = 0;
            queue.push_back(Turn::Check);
        } else {
            queue.push_back(Turn::Plain);
        }
        // A stop request cuts the pause short, so ending does not have to wait out a turn.
        Pause(setup_.timing.turn, stop);
    }
    // Reached after a stop at any stage, even one during ConnectAll, as Disconnect accepts
    // connections that were not made.
    DisconnectAll();
}

}  // namespace orv::opc
