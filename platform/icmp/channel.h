#pragma once
// The socket an echo probe talks through. Where the system lets this user
// have one (net.ipv4.ping_group_range), a datagram ICMP socket: the kernel
// gives it an identifier of its own and hands it only the replies that carry
// it, without the IPv4 header. Elsewhere a raw ICMP socket, which needs the
// right to open one (root or CAP_NET_RAW) and hears every echo reply that
// reaches the machine, each behind its IPv4 header.
//
// Tests put a factory of their own in place of the system's (a channel that
// never answers, one that hands up foreign datagrams first, or none at all,
// as for a user without the rights).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

namespace orv::icmp {

using Deadline = std::chrono::steady_clock::time_point;

// What one wait of a channel brought.
struct Arrival {
    enum Kind { Datagram, TimedOut, Stopped, Failed };
    Kind kind = TimedOut;
    std::size_t bytes = 0;   // of the datagram, in the buffer
    std::uint32_t from = 0;  // its source address (127.0.0.1 is 0x7F000001)
    int error = 0;           // errno of a failed receive
};

class EchoChannel {
public:
    virtual ~EchoChannel() = default;
    // What comes up starts with the IPv4 header (a raw socket).
    virtual bool withIpHeader() const = 0;
    // The identifier the channel's requests carry: a datagram socket's own,
    // else the one offered.
    virtual std::uint16_t identifier(std::uint16_t offered) const = 0;
    // Sends one message to the address; the bytes sent, or -errno.
    virtual long send(std::span<const std::uint8_t> message, std::uint32_t to) = 0;
    // Waits for the next datagram until the deadline or the stop request.
    // A datagram larger than the buffer is cut to it.
    virtual Arrival receive(std::span<std::uint8_t> buffer, Deadline deadline, std::stop_token stop) = 0;
};

struct Opened {
    std::unique_ptr<EchoChannel> channel;  // null when nothing could be opened
    bool noRights = false;                 // the system refused both kinds to this user
    int error = 0;                         // errno of the last attempt
};

// Opens a datagram ICMP socket, else a raw one (through the factory of a test while one is set).
Opened OpenChannel();

using ChannelFactory = std::function<Opened()>;
// Puts a factory in place of the system's for the whole process; the
// previous one comes back (an empty one is the system's).
ChannelFactory SetChannelFactory(ChannelFactory factory);

// For the time it lives, every channel comes from its factory.
class ScopedChannelFactory {
public:
    explicit ScopedChannelFactory(ChannelFactory factory) : previous_(SetChannelFactory(std::move(factory))) {}
    ~ScopedChannelFactory() { SetChannelFactory(std::move(previous_)); }
    ScopedChannelFactory(const ScopedChannelFactory&) = delete;
    ScopedChannelFactory& operator=(const ScopedChannelFactory&) = delete;

private:
    ChannelFactory previous_;
};

// What the system gives a user without the rights to either socket.
inline Opened NoRights() { return Opened{nullptr, true, 1 /* EPERM */}; }

// The system's own channels, bypassing any factory set (for tests that wrap them).
Opened OpenSystemChannel();

}  // namespace orv::icmp
