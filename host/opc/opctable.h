#pragma once
// The OPC host table: the process-wide list of the OPC hosts the exchange
// serves while a project runs, each with its server connections and their
// items. The OPC run thread fills it at run start; stopping the exchange
// empties it once its host threads have ended.
//
// The user-interface thread (write requests, value messages) and the host
// threads of the exchange (reads, writes, callbacks) share the table. Its
// shape (hosts, servers, items) is guarded by the table's lock and changes
// only while it is filled or emptied; the items' values, qualities and
// write-pending flags are guarded by their host's lock. The lock order is
// table, then host.
//
// Items are named to the user-interface thread by id, never by address: the
// value message carries the item's id, and a message whose item is gone
// (the table was emptied meanwhile) finds nothing and is ignored.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/variant.h"
#include "platform/win/types.h"

namespace orv::opc {

// Posted to the main frame when an item's value changed: wParam is the item's id.
inline constexpr orv::win::UINT WM_ORV_OPC_VALUE = 1284;
// Sent to the main frame by the run thread when every host thread has started.
inline constexpr orv::win::UINT WM_ORV_OPC_STARTED = 1288;

// An item's id: unique in the process and never reused.
using ItemId = std::uint64_t;

struct OpcItemRecord {
    OpcItemRecord(std::string tag, orv::win::HWND window);

    const ItemId id;
    std::string tag;
    orv::com::Variant value;  // empty until read
    std::uint16_t quality = 64;
    // The window of the OPC input component that owns the item.
    orv::win::HWND window = 0;
    std::int64_t timeStamp = 0;  // 100 ns units since 1601, as the server gives it
    // The exchange's handles and flags of the item.
    std::uint32_t serverHandle = 0;
    std::uint32_t clientHandle = 0;
    std::uint32_t flags = 0;
    bool writePending = false;
    // Counts the write requests, so a write finished after a newer request leaves that one pending.
    std::uint64_t writeSerial = 0;
};

struct OpcServerConnection {
    explicit OpcServerConnection(std::string name);

    std::string name;  // the server's ProgID
    // Stable addresses: the exchange keeps pointers to its items while it runs.
    std::vector<std::unique_ptr<OpcItemRecord>> items;
};

// What a host thread writes to a server: a copy of an item marked for
// writing, with the serial of the request it carries.
struct PendingWrite {
    ItemId id = 0;
    std::string server;
    std::string tag;
    orv::com::Variant value;
    std::uint16_t quality = 0;
    std::uint32_t serverHandle = 0;
    std::uint64_t serial = 0;
    const OpcServerConnection* connection = nullptr;
};

class OpcHostRecord {
public:
    static constexpr std::uint32_t kInitialStatus = 0x80040006;

    explicit OpcHostRecord(std::string name);
    OpcHostRecord(const OpcHostRecord&) = delete;
    OpcHostRecord& operator=(const OpcHostRecord&) = delete;

    const std::string name;
    std::vector<std::unique_ptr<OpcServerConnection>> servers;
    // The last reachability result: 0 reachable, 1 not; kInitialStatus before the first check.
    std::atomic<std::uint32_t> status{kInitialStatus};

    // Guards the items' values, qualities, time stamps, handles and write-pending flags.
    std::mutex& mutex() const { return mutex_; }

    // ---- under the host's lock, taken by these ------------------------------------------------
    // A value from the server: stored as an own copy, with its quality and time.
    void Store(OpcItemRecord& item, const orv::com::Variant& value, std::uint16_t quality, std::int64_t timeStamp);
    // The items marked for writing, in order; their flags stay set until WriteDone.
    std::vector<PendingWrite> PendingWrites() const;
    // The server took the write: the flag is cleared unless a newer request
    // replaced the value meanwhile (that one is written next).
    void WriteDone(const PendingWrite& write);

private:
    mutable std::mutex mutex_;
};

// Host names are names of the DNS: compared without regard to ASCII case.
bool SameHostName(const std::string& a, const std::string& b);

class OpcHostTable {
public:
    // The table of the process.
    static OpcHostTable& process();

    OpcHostTable() = default;
    ~OpcHostTable();
    OpcHostTable(const OpcHostTable&) = delete;
    OpcHostTable& operator=(const OpcHostTable&) = delete;

    // ---- filling (the run thread, before the host threads start) ------------------------------
    OpcHostRecord& AddHost(const std::string& name);
    OpcServerConnection& AddServer(OpcHostRecord& host, const std::string& name);
    ItemId AddItem(OpcServerConnection& server, const std::string& tag, orv::win::HWND window);
    // Empties the table (the exchange has ended or left its host threads
    // first; a thread left behind keeps its own host record). Messages still
    // pending for its items find nothing afterwards.
    void Clear();
    // The hosts, shared with the exchange's threads.
    std::vector<std::shared_ptr<OpcHostRecord>> Hosts() const;

    std::size_t hostCount() const;
    bool contains(ItemId id) const;

    // ---- the main frame's side ---------------------------------------------------------------------
    // The write request: the first host of that name (without regard to
    // case), its first server of that name, that server's first item of that
    // tag (both compared exactly) takes a copy of the value and the quality
    // and is marked for writing. False when nothing matches (nothing changes then).
    bool Write(const orv::com::Variant& value, std::uint8_t quality, const std::string& host,
               const std::string& server, const std::string& tag);

    // What a value message needs of its item, copied under the host's lock.
    struct ItemState {
        orv::win::HWND window = 0;
        orv::com::Variant value;
        std::uint16_t quality = 0;
        bool writePending = false;
    };
    // Nothing when the item is no longer in the table.
    std::optional<ItemState> Item(ItemId id) const;

    // ---- the exchange's side ----------------------------------------------------------------------
    // A value read from the server: stored in the item and, when mainFrame is
    // a window, WM_ORV_OPC_VALUE posted to it with the item's id. False for
    // an item no longer in the table.
    bool SetItemValue(ItemId id, const orv::com::Variant& value, std::uint16_t quality, std::int64_t timeStamp,
                      orv::win::HWND mainFrame);

private:
    struct Place {
        OpcHostRecord* host;
        OpcItemRecord* item;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<OpcHostRecord>> hosts_;
    std::unordered_map<ItemId, Place> index_;
};

}  // namespace orv::opc
