#pragma once
// The OPC transport: the one seam through which the host reaches OPC DA
// servers on other computers, in place of DCOM and the OPC DA interfaces.
// Per host: whether it answers at all (Probe), the OPC DA 2.0 servers it
// offers, a server's class by its ProgID, and a connection to a server. On a
// server: groups, its status and a browser of its address space. On a group:
// items, reads from the device, writes (with quality and time stamp where
// the server takes them), and a data sink that hears of every change.
//
// Every call returns a result code; the seam never throws. A back-end
// (the simulated host of sim.h, the OPC UA client) implements the Do...
// members; the public members around them hold what every back-end must:
// - what is handed up is bounded: an item ID or browse name of at most
//   kMaxItemIdBytes, a text (a string value, a description, the vendor's
//   text) of at most kMaxTextBytes, a list of at most kMaxListEntries.
//   Past a bound the call fails with CORVANE_E_TOOLARGE (one item of a read
//   or a data change fails alone), never with part of the answer;
// - an item ID handed down that is longer than kMaxItemIdBytes or not UTF-8
//   is refused for that item (OPC_E_INVALIDITEMID) and the others are added;
// - a call that a host does not answer within the call time-out returns
//   HR_TIMEOUT (a probe, within its own time-out, HR_RPC_SERVER_UNAVAILABLE);
// - a data sink is called on a thread of the transport, never on the thread
//   that advised it, and never again once Unadvise (or RemoveGroup) returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opc/types.h"

namespace orv::opc {

inline constexpr std::size_t kMaxItemIdBytes = 4096;
inline constexpr std::size_t kMaxTextBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxListEntries = 100'000;

// Whether an item ID (or a name handed down) is one the seam passes on:
// not empty, UTF-8, at most kMaxItemIdBytes.
bool IsValidItemId(const std::string& id);
// Whether a value is within the bounds of what is handed up (a string of at
// most kMaxTextBytes, an array of at most kMaxListEntries).
bool IsBoundedValue(const Variant& value);

// Whether a name matches a browse filter: "" matches all; "*" any run of
// characters, "?" one character, "#" one digit (characters, not bytes).
bool MatchesBrowseFilter(std::string_view filter, std::string_view name);

// Hears of a group's changes.
class DataSink {
public:
    virtual ~DataSink() = default;
    virtual void OnDataChange(const DataChange& change) = 0;
};

class OpcGroup {
public:
    virtual ~OpcGroup() = default;

    // The server's handle of the group (for RemoveGroup).
    virtual OPCHANDLE ServerHandle() const = 0;
    // Whether the server takes writes with quality and time stamp (WriteVQT);
    // without, a write is a plain Write.
    virtual bool HasWriteVqt() const = 0;

    // One result per item, in order: S_OK when every item was added, S_FALSE
    // when some were refused (their results say why), a failure when the call
    // itself failed (results empty).
    HRESULT AddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results);
    // The items by their server handles: a state and an error per item.
    HRESULT Read(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items, std::vector<ItemState>& states,
                 std::vector<HRESULT>& errors);
    HRESULT Write(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                  std::vector<HRESULT>& errors);
    // E_NOINTERFACE when !HasWriteVqt().
    HRESULT WriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                     std::vector<HRESULT>& errors);
    // The sink is held until Unadvise; the cookie names the advise.
    HRESULT Advise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie);
    // Returns only when no call of the sink is under way (unless called from
    // the sink itself); the sink is never called afterwards.
    HRESULT Unadvise(std::uint32_t cookie);

protected:
    virtual HRESULT DoAddItems(const std::vector<ItemDef>& items, std::vector<ItemResult>& results) = 0;
    virtual HRESULT DoRead(OPCDATASOURCE source, const std::vector<OPCHANDLE>& items,
                           std::vector<ItemState>& states, std::vector<HRESULT>& errors) = 0;
    virtual HRESULT DoWrite(const std::vector<OPCHANDLE>& items, const std::vector<Variant>& values,
                            std::vector<HRESULT>& errors) = 0;
    virtual HRESULT DoWriteVQT(const std::vector<OPCHANDLE>& items, const std::vector<ItemVqt>& values,
                               std::vector<HRESULT>& errors) = 0;
    virtual HRESULT DoAdvise(std::shared_ptr<DataSink> sink, std::uint32_t& cookie) = 0;
    virtual HRESULT DoUnadvise(std::uint32_t cookie) = 0;
};

// The server's address space, walked level by level from a position of its own.
class OpcBrowser {
public:
    virtual ~OpcBrowser() = default;

    // OPC_BROWSE_UP (name unused), OPC_BROWSE_DOWN into a branch of the
    // position, OPC_BROWSE_TO a branch by its full name ("" the top).
    // A position that does not exist fails and leaves the position as it was.
    HRESULT ChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name);
    // The branches or leaves of the position (OPC_FLAT: the item IDs of the
    // whole space) whose names match the filter ("" all; "*" any run of
    // characters, "?" one, "#" one digit), of that data type (VT_EMPTY all)
    // and with at least those access rights (0 all). S_FALSE with none.
    HRESULT BrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                          std::uint32_t accessRights, std::vector<std::string>& names);

protected:
    virtual HRESULT DoChangeBrowsePosition(OPCBROWSEDIRECTION direction, const std::string& name) = 0;
    virtual HRESULT DoBrowseItemIds(OPCBROWSETYPE type, const std::string& filter, VarType dataType,
                                    std::uint32_t accessRights, std::vector<std::string>& names) = 0;
};

// A live server object on its host. Groups and browsers keep it alive; when
// the last of them and the server go, the groups made through it are removed.
class OpcServer {
public:
    virtual ~OpcServer() = default;

    // The server's revised update rate comes back in revisedRateMs.
    HRESULT AddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group, std::uint32_t& revisedRateMs);
    // The group's sink is never called after this returns (as after Unadvise).
    HRESULT RemoveGroup(OPCHANDLE serverGroup, bool force);
    HRESULT GetStatus(ServerStatus& status);
    // E_NOINTERFACE for a server that cannot be browsed.
    HRESULT CreateBrowser(std::shared_ptr<OpcBrowser>& browser);

protected:
    virtual HRESULT DoAddGroup(const GroupParams& params, std::shared_ptr<OpcGroup>& group,
                               std::uint32_t& revisedRateMs) = 0;
    virtual HRESULT DoRemoveGroup(OPCHANDLE serverGroup, bool force) = 0;
    virtual HRESULT DoGetStatus(ServerStatus& status) = 0;
    virtual HRESULT DoCreateBrowser(std::shared_ptr<OpcBrowser>& browser) = 0;
};

class OpcTransport {
public:
    static constexpr int kDefaultCallTimeoutMs = 5000;

    virtual ~OpcTransport() = default;

    // Whether the host answers activation requests: S_OK, or why not
    // (HR_RPC_SERVER_UNAVAILABLE when nothing answered within timeoutMs).
    HRESULT Probe(const std::string& host, int timeoutMs);
    // The host's OPC DA 2.0 servers (category CATID_OPCDAServer20) in the
    // order its enumerator gives them. Fails when the enumerator cannot be
    // made (the host unreachable, or without one).
    HRESULT ListServers(const std::string& host, std::vector<ServerInfo>& servers);
    // The class of a server by its ProgID, as the host's enumerator knows it.
    HRESULT ClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid);
    // Creates the server's object on the host.
    HRESULT ConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server);

    // How long any call but a probe waits for its host.
    virtual void SetCallTimeoutMs(int ms) = 0;
    virtual int CallTimeoutMs() const = 0;

protected:
    virtual HRESULT DoProbe(const std::string& host, int timeoutMs) = 0;
    virtual HRESULT DoListServers(const std::string& host, std::vector<ServerInfo>& servers) = 0;
    virtual HRESULT DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) = 0;
    virtual HRESULT DoConnectServer(const std::string& host, const Clsid& clsid,
                                    std::shared_ptr<OpcServer>& server) = 0;
};

}  // namespace orv::opc
