/*
 * Goes from a computer to a live server object in two steps, each opened by a ping. host::browse
 * lists the servers and gives each a shared pointer to the host; server::connect takes the
 * transport and name from that host to build a session, whose constructor creates the remote
 * object. Result codes stop here: a failure leaves as a typed exception.
 */
#include "host/opc/kelo/host.h"

#include <vector>

#include "platform/opc/hresult.h"

namespace kelo {

using orv::com::failed;

namespace {

// Codes by which a call says that its host stopped answering.
bool HostSilent(HRESULT code) {
    return code == orv::opc::HR_RPC_SERVER_UNAVAILABLE || code == orv::opc::HR_TIMEOUT ||
           code == orv::opc::HR_HOST_NOT_FOUND;
}

}  // namespace

host::host(std::shared_ptr<OpcTransport> transport, std::string name)
    : transport_(std::move(transport)), name_(std::move(name)) {}

std::list<std::shared_ptr<server>> host::browse() {
    if (!utils::rpc_ping(transport_, name_, kPingTimeoutMs).value) BOOST_THROW_EXCEPTION(host_unreachable());
    std::vector<orv::opc::ServerInfo> found;
    const HRESULT code = transport_->ListServers(name_, found);
    if (failed(code)) {
        // The ping has succeeded by now, so a silent code means the host dropped out in between;
        // other failures are put down to the enumerator.
        if (HostSilent(code)) BOOST_THROW_EXCEPTION(host_unreachable());
        BOOST_THROW_EXCEPTION(opc_enum_unavailable());
    }
    std::list<std::shared_ptr<server>> servers;
    // Throws std::bad_weak_ptr when no shared pointer holds the host.
    const std::shared_ptr<host> self = shared_from_this();
    for (orv::opc::ServerInfo& info : found)
        servers.push_back(std::shared_ptr<server>(
            new server(self, info.clsid, std::move(info.progId), std::move(info.description))));
    return servers;
}

server::server(std::shared_ptr<host> owner, const Clsid& clsid, std::string progId, std::string description)
    : host_(std::move(owner)), clsid_(clsid), progId_(std::move(progId)), description_(std::move(description)) {}

std::shared_ptr<session> server::connect() const {
    if (!utils::rpc_ping(host_->transport(), host_->name(), host::kPingTimeoutMs).value)
        BOOST_THROW_EXCEPTION(host::host_unreachable());
    return std::make_shared<session>(host_->transport(), description_, host_->name(), clsid_);
}

session::session(std::shared_ptr<OpcTransport> transport, const std::string& name, const std::string& hostName,
                 const Clsid& clsid)
    : transport_(std::move(transport)), name_(name), hostName_(hostName) {
    // The order matters: a null transport is caught before it is used, and a success code without
    // an object still counts as failure, so server_ is non-null in every constructed session.
    if (!transport_ || failed(transport_->ConnectServer(hostName_, clsid, server_)) || !server_)
        BOOST_THROW_EXCEPTION(create_instance_failed());
}

}  // namespace kelo
