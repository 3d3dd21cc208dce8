#pragma once
// The secure channel to one OPC UA server over TCP, with the security
// policy None: HEL and ACK agree on the buffers, OpenSecureChannel issues a
// security token and renews it at three quarters of its lifetime. Requests
// go out with a request id each and their replies come back to whoever sent
// them, in whatever order the server answers (a later publish loop waits for
// its replies while reads and writes go on).
//
// Every request has a deadline. When it passes without the whole reply, or
// the connection fails in any way (the server closes it, sends an ERR, or
// sends anything that breaks the rules of the encoding or the framing), the
// channel closes: the socket is shut, every request under way fails, and
// every later one fails at once with the reason it closed.
//
// One thread of the channel's own does the socket work. Reply callbacks run
// on it: they must not block, and must not let the last reference to the
// channel go.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opc/ua/tcp.h"

namespace orv::opc::ua {

inline constexpr std::uint16_t kDefaultPort = 4840;

// Where a host of the transport points: "opc.tcp://host:port/path" or
// "host:port" (the port 4840 when none is given).
struct Endpoint {
    std::string host;
    std::uint16_t port = kDefaultPort;
    std::string url;  // "opc.tcp://host:port/path", as the server is told
};
std::optional<Endpoint> ParseEndpoint(std::string_view text);

struct ChannelOptions {
    Endpoint endpoint;
    // Connecting, HEL and ACK, and OpenSecureChannel together.
    std::chrono::milliseconds openTimeout{5000};
    // What we offer in HEL.
    std::uint32_t receiveBufferSize = 1u << 18;
    std::uint32_t sendBufferSize = 1u << 16;
    std::uint32_t maxMessageSize = static_cast<std::uint32_t>(kMaxMessageBytes);
    std::uint32_t maxChunkCount = kMaxChunkCount;
    // The security token's lifetime we ask for.
    std::uint32_t requestedLifetimeMs = 3'600'000;
};

// Why something failed: the status, and a sentence for the log.
struct Failure {
    StatusCode status{};
    std::string text;
};

// Whether an OPC UA server answers at the endpoint: a TCP connection and a
// HEL answered within the time-out, by ACK or by ERR (a server that refuses
// the HEL is still there). Anything else, or silence, is no answer; the
// failure then says why.
bool AnswersHello(const ChannelOptions& options, std::chrono::milliseconds timeout, Failure& failure);

class SecureChannel {
public:
    using Reply = std::function<void(StatusCode status, std::vector<std::uint8_t> body)>;

    // Connects, agrees on the buffers and opens the channel; null with the
    // failure filled in when any of it fails.
    static std::unique_ptr<SecureChannel> Open(const ChannelOptions& options, Failure& failure);
    // Closes the channel (CloseSecureChannel, then the socket) and ends its thread.
    ~SecureChannel();
    SecureChannel(const SecureChannel&) = delete;
    SecureChannel& operator=(const SecureChannel&) = delete;

    // Sends a request's body (its encoding id and fields) and waits for the
    // reply's body, for at most timeout. A service fault comes back as the
    // body it is; the status says only whether a reply came.
    StatusCode Call(std::vector<std::uint8_t> body, std::chrono::milliseconds timeout,
                    std::vector<std::uint8_t>& reply);
    // The same without waiting: done is called once, on the channel's thread.
    void Send(std::vector<std::uint8_t> body, std::chrono::milliseconds timeout, Reply done);
    // Says goodbye to the server and shuts the socket; calls under way fail.
    void Close();
    // Shuts the socket without a goodbye: what the server sent cannot be
    // trusted. Calls under way fail with the failure's status.
    void Abort(const Failure& failure);

    bool IsOpen() const;
    // Why the channel closed (Good while it is open).
    Failure CloseReason() const;
    const TransportLimits& limits() const;
    std::uint32_t channelId() const;
    std::uint32_t tokenId() const;
    // How many times the token was renewed, and how many chunks came in.
    std::uint32_t renewals() const;
    std::uint32_t chunksReceived() const;

private:
    struct Core;
    SecureChannel();
    std::unique_ptr<Core> core_;
};

}  // namespace orv::opc::ua
