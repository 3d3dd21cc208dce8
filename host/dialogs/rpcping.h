#pragma once
// The host ping: whether the RPC endpoint mapper of another computer answers
// (what DCOM needs before an OPC server there can be reached). PingAsync
// returns at once; the completion runs on the ping's worker thread with the
// result, which is valid only during that call.
//
// TcpRpcPinger resolves the computer name and connects to the endpoint
// mapper's port within the time-out. Its resolver is a seam: tests give one
// that never leaves the machine.

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/opc/hresult.h"

namespace orv::dialogs {

struct PingResult {
    bool reachable = false;
    std::uint32_t hresult = 0;
    std::string message;
};

using PingCompletion = std::function<void(const PingResult&)>;

class RpcPinger {
public:
    virtual ~RpcPinger() = default;
    virtual void PingAsync(const std::string& computer, int timeoutMs, PingCompletion done) = 0;
};

// Codes and texts of the results: the OPC transport's codes and its texts for them.
inline constexpr std::uint32_t kPingOk = std::uint32_t(orv::opc::S_OK);
inline constexpr std::uint32_t kPingHostNotFound = std::uint32_t(orv::opc::HR_HOST_NOT_FOUND);  // the name does not resolve
inline constexpr std::uint32_t kPingServerUnavailable =
    std::uint32_t(orv::opc::HR_RPC_SERVER_UNAVAILABLE);  // nothing answers on the port
inline constexpr std::uint32_t kPingTimeout = std::uint32_t(orv::opc::HR_TIMEOUT);  // no answer within the time-out
inline constexpr const char* kPingOkText = orv::opc::HresultText(orv::opc::S_OK).data();
inline constexpr const char* kPingHostNotFoundText = orv::opc::HresultText(orv::opc::HR_HOST_NOT_FOUND).data();
inline constexpr const char* kPingServerUnavailableText =
    orv::opc::HresultText(orv::opc::HR_RPC_SERVER_UNAVAILABLE).data();
inline constexpr const char* kPingTimeoutText = orv::opc::HresultText(orv::opc::HR_TIMEOUT).data();

class TcpRpcPinger : public RpcPinger {
public:
    // The addresses of a computer name; none when it does not resolve.
    using Address = std::vector<std::uint8_t>;  // a sockaddr's bytes
    using Resolver = std::function<std::vector<Address>(const std::string& computer)>;
    static constexpr std::uint16_t kEndpointMapperPort = 135;

    // The system's resolver (getaddrinfo).
    static Resolver SystemResolver();
    // An address of the resolver's form for an IPv4 address text and a port.
    static Address Ipv4(const char* address, std::uint16_t port);

    explicit TcpRpcPinger(Resolver resolver = SystemResolver(), std::uint16_t port = kEndpointMapperPort);

    void PingAsync(const std::string& computer, int timeoutMs, PingCompletion done) override;
    // The ping on the calling thread.
    PingResult Ping(const std::string& computer, int timeoutMs) const;

private:
    Resolver resolver_;
    std::uint16_t port_;
};

}  // namespace orv::dialogs
