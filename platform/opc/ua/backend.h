#pragma once
// The OPC transport over OPC UA. A host is an OPC UA endpoint,
// "opc.tcp://host:4840" or "host:port", with one server on it, connected as
// the class kEndpointServer; the server object holds one anonymous session.
//
// An item ID is a node id in text ("ns=2;s=Line1.Temp", "i=2258", as
// written); any other text is a string id of namespace 2 ("Line1.Temp").
// A group is the client's own: its items are checked on the server when
// added (data type, value rank, access levels); a read from the device is a
// Read of their values with maxAge 0, from the cache one with the group's
// update rate as maxAge; Write and WriteVQT write a data value (WriteVQT with
// its status and source time stamp where given). Browsing walks the
// hierarchical references down from the Objects folder: objects (folders
// among them) are branches, variables leaves, names their browse names
// joined by "."; the standard's own nodes (namespace 0) are left out.
//
// Data sinks, the servers' lists, the status and reconnecting are not there
// yet: those calls answer E_NOTIMPL. A call that fails because the
// connection failed answers HR_TIMEOUT (no reply in time) or
// RPC_E_DISCONNECTED, and so does every later call on that server object.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/opc/transport.h"
#include "platform/opc/ua/session.h"

namespace orv::opc::ua {

// The node an item ID names; nullopt for a node id text that does not parse.
std::optional<NodeId> NodeIdOfItem(const std::string& itemId);

class UaTransport final : public OpcTransport {
public:
    // The class of the one server of an endpoint.
    static const Clsid kEndpointServer;
    // Where the transport says what went wrong (and why a server was refused).
    using Log = std::function<void(const std::string& line)>;

    // Without a log, the lines go to the standard error.
    explicit UaTransport(Log log = {});

    void SetCallTimeoutMs(int ms) override;
    int CallTimeoutMs() const override;
    // The options of the sessions it opens (buffer sizes, references per
    // browse call); the endpoint and the time-outs are its own.
    void SetSessionOptions(const SessionOptions& options);

    // What the transport and the server objects it made share.
    struct Shared;

protected:
    HRESULT DoProbe(const std::string& host, int timeoutMs) override;
    HRESULT DoListServers(const std::string& host, std::vector<ServerInfo>& servers) override;
    HRESULT DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) override;
    HRESULT DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) override;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace orv::opc::ua
