#pragma once
// The OPC transport over OPC UA. A host is an OPC UA endpoint,
// "opc.tcp://host:4840" or "host:port". Its servers are what FindServers
// lists there: each by its applicationUri as the ProgID and its
// applicationName as the description, with a class made from its
// applicationUri (discovery.h); connecting to one opens an anonymous session
// on the endpoint (or, for a server a discovery server listed, on its own
// URL). The class kEndpointServer connects to the endpoint's own server
// without asking. A probe is a TCP connection and a HEL answered within the
// time-out.
//
// An item ID is a node id in text ("ns=2;s=Line1.Temp", "i=2258", as
// written); any other text is a string id of namespace 2 ("Line1.Temp").
//
// A group is a subscription of the session: its publishing interval is the
// group's update rate, its items are monitored items (checked on the server
// first: data type, value rank, access levels; each item's own result from
// CreateMonitoredItems), sampled twice an interval. The session's Publish
// loop (publisher.h) hands each data change to the group's sink on its own
// thread, each item once with its newest value. A read from the device is a
// Read of the items' values with maxAge 0, from the cache one with the
// group's update rate as maxAge; Write and WriteVQT write a data value
// (WriteVQT with its status and source time stamp where given). Browsing
// walks the hierarchical references down from the Objects folder: objects
// (folders among them) are branches, variables leaves, names their browse
// names joined by "."; the standard's own nodes (namespace 0) are left out.
//
// The server's status is a Read of its state (i=2259) and build info. A
// connection that fails (no reply in time, a closed socket, a session the
// server no longer knows) makes that call fail with HR_TIMEOUT or
// RPC_E_DISCONNECTED, and every later call on that server object, its status
// included, fails at once: the owner makes the server object again. So does
// the status of a server that ended a group's subscription.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/opc/transport.h"
#include "platform/opc/ua/publisher.h"
#include "platform/opc/ua/session.h"

namespace orv::opc::ua {

struct FoundServer;

// The node an item ID names; nullopt for a node id text that does not parse.
std::optional<NodeId> NodeIdOfItem(const std::string& itemId);

class UaTransport final : public OpcTransport {
public:
    // The class of the server at the endpoint itself.
    static const Clsid kEndpointServer;
    // Where the transport says what went wrong (a server refused, a connection
    // lost, notifications dropped).
    using Log = std::function<void(const std::string& line)>;

    // Without a log, the lines go to the standard error.
    explicit UaTransport(Log log = {});

    void SetCallTimeoutMs(int ms) override;
    int CallTimeoutMs() const override;
    // The options of the sessions it opens (buffer sizes, references per
    // browse call); the endpoint and the time-outs are its own.
    void SetSessionOptions(const SessionOptions& options);
    // The options of the Publish loops of the sessions it opens from now on.
    void SetPublishOptions(const Publisher::Options& options);

    // What the Publish loops of all its sessions did so far.
    struct PublishStatistics {
        std::uint64_t messages = 0, keepAlives = 0, acknowledged = 0, values = 0;
        std::uint64_t overflows = 0, lostMessages = 0, brokenMessages = 0, republished = 0;
        std::uint32_t maxOutstanding = 0, maxBacklog = 0, backlog = 0;
        std::uint64_t dropped() const { return overflows + lostMessages + brokenMessages; }
    };
    PublishStatistics Statistics() const;

    // What the transport and the server objects it made share.
    struct Shared;

protected:
    HRESULT DoProbe(const std::string& host, int timeoutMs) override;
    HRESULT DoListServers(const std::string& host, std::vector<ServerInfo>& servers) override;
    HRESULT DoClsidFromProgId(const std::string& host, const std::string& progId, Clsid& clsid) override;
    HRESULT DoConnectServer(const std::string& host, const Clsid& clsid, std::shared_ptr<OpcServer>& server) override;

private:
    // The servers the host's endpoint lists.
    HRESULT Discovered(const std::string& host, std::vector<FoundServer>& servers);

    std::shared_ptr<Shared> shared_;
};

}  // namespace orv::opc::ua
