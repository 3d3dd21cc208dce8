#pragma once
// The remote-host half of the OPC client library: a computer (kelo::host),
// the OPC DA 2.0 servers it offers (kelo::server, made only by
// host::browse), and a live server object on it (kelo::session), on which
// clients are built (client.h). Everything lives behind shared pointers: a
// server keeps its host alive, a session keeps its server object (and the
// transport it came through) alive for as long as its last holder.
//
// Names and texts are UTF-8. Failures are the typed exceptions of errors.h.

#include <list>
#include <memory>
#include <string>

#include "host/opc/kelo/errors.h"
#include "host/opc/kelo/utils.h"

namespace kelo {

using orv::opc::Clsid;
using orv::opc::OpcServer;

class server;
class session;

class host : public std::enable_shared_from_this<host> {
public:
    // The host did not answer the RPC ping.
    struct host_unreachable : error {};
    // The host answered but its server enumerator could not be reached.
    struct opc_enum_unavailable : error {};

    // The ping before listing and connecting.
    static constexpr int kPingTimeoutMs = 500;

    // name: a host name or an IPv4 address in text, as the transport knows it.
    host(std::shared_ptr<OpcTransport> transport, std::string name);

    const std::string& name() const { return name_; }
    const std::shared_ptr<OpcTransport>& transport() const { return transport_; }

    // The host's OPC DA 2.0 servers in the order its enumerator gives them;
    // empty when it offers none. Throws host_unreachable (also when the host
    // stops answering after the ping) or opc_enum_unavailable. The host must
    // be held by a shared pointer.
    std::list<std::shared_ptr<server>> browse();

private:
    std::shared_ptr<OpcTransport> transport_;
    std::string name_;
};

class server {
public:
    const std::shared_ptr<host>& get_host() const { return host_; }
    const Clsid& clsid() const { return clsid_; }
    const std::string& progid() const { return progId_; }
    // The user type name the enumerator reports (a vendor's readable name).
    const std::string& description() const { return description_; }

    // Creates the server's object on its host: a session named by the
    // server's description. Throws host::host_unreachable when the host does
    // not answer the ping (before anything is created) or create_instance_failed.
    std::shared_ptr<session> connect() const;

private:
    friend class host;
    server(std::shared_ptr<host> owner, const Clsid& clsid, std::string progId, std::string description);

    std::shared_ptr<host> host_;
    Clsid clsid_;
    std::string progId_;
    std::string description_;
};

class session {
public:
    // Creates the object of clsid on the host. Throws create_instance_failed.
    session(std::shared_ptr<OpcTransport> transport, const std::string& name, const std::string& hostName,
            const Clsid& clsid);
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    const std::string& name() const { return name_; }
    const std::string& host_name() const { return hostName_; }
    const std::shared_ptr<OpcServer>& server() const { return server_; }
    const std::shared_ptr<OpcTransport>& transport() const { return transport_; }

private:
    std::shared_ptr<OpcTransport> transport_;
    std::string name_;
    std::string hostName_;
    std::shared_ptr<OpcServer> server_;
};

}  // namespace kelo
