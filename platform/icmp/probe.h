#pragma once
// One ICMP echo exchange with a host, and the reachability probe built on it.
//
// Each exchange opens a channel of its own (channel.h), sends one echo
// request with an identifier and a sequence number of its own, and waits
// until its deadline for the echo reply from the target's address that
// carries both; anything else that arrives meanwhile (other programs' or
// other probes' replies, datagrams that do not read as ICMP) is passed over.
// A stop request ends the wait at once.
//
// Names are resolved for IPv4 by the system. A name that cannot be one of
// the DNS (empty, longer than 253 characters, a label longer than 63) or
// that is under the special-use domain "invalid" fails at once, without
// asking anyone; a look-up that outlasts a stop request is abandoned to its
// own thread.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orv::icmp {

struct Resolved {
    std::uint32_t address = 0;  // 127.0.0.1 is 0x7F000001
    std::string officialName;   // the canonical name, or the address as given
};

enum class ResolveStatus { Resolved, NotFound, Stopped };

// The first IPv4 address of the host (a name or a dotted quad).
ResolveStatus ResolveIpv4(const std::string& host, Resolved& out, std::stop_token stop = {});

enum class EchoStatus {
    Replied,        // the matching reply came
    TimedOut,       // nothing matching before the deadline
    Stopped,        // a stop request ended the wait (or the look-up)
    NotResolved,    // the name gave no IPv4 address
    NoRights,       // neither socket may be opened by this user
    NoSocket,       // a socket could not be opened for another reason (error)
    SendFailed,     // the send failed (error)
    ShortSend,      // the send took fewer bytes than the message (error: the count)
    ReceiveFailed,  // the wait failed (error)
};

struct EchoOptions {
    std::chrono::milliseconds timeout{5000};
    // What follows the request's header.
    std::vector<std::uint8_t> body;
};

struct EchoOutcome {
    EchoStatus status = EchoStatus::TimedOut;
    int error = 0;
    Resolved target;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::size_t messageBytes = 0;  // of the request sent
    // From the send to the reply (Replied only).
    std::chrono::microseconds roundTrip{0};
};

EchoOutcome Echo(const std::string& host, const EchoOptions& options, std::stop_token stop = {});
// With the target already resolved.
EchoOutcome Echo(const Resolved& target, const EchoOptions& options, std::stop_token stop = {});

// The body of the reachability probe's requests: "\"Hello!\" from Asio ping.", 24 bytes.
const std::vector<std::uint8_t>& ProbeBody();
inline constexpr std::chrono::milliseconds kProbeTimeout{5000};

// 0 when the host answered an echo request within 5 s, 1 when it did not or
// anything failed on the way (its name, the socket, the send, a stop).
int IsHostUnreachable(const std::string& host, std::stop_token stop = {});

// The identifier and sequence number of the next exchange of this process:
// no two exchanges that run at once share an identifier.
struct ProbeIds {
    std::uint16_t identifier;
    std::uint16_t sequence;
};
ProbeIds NextProbeIds();

}  // namespace orv::icmp
