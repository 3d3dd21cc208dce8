#pragma once
// ICMP echo messages over IPv4: the Internet checksum, the echo request as it
// is sent, and the reader of what comes back. A raw socket hands up the whole
// IPv4 datagram (header first), a datagram ("ping") socket only the ICMP
// message; both are read here. Nothing here touches a socket.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::icmp {

inline constexpr std::uint8_t kEchoReply = 0;
inline constexpr std::uint8_t kEchoRequest = 8;
// Type, code, checksum, identifier, sequence number.
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kMinIpv4HeaderBytes = 20;
inline constexpr std::size_t kMaxIpv4HeaderBytes = 60;
inline constexpr std::uint8_t kIpProtocolIcmp = 1;

// The one's complement sum of the bytes taken as 16-bit big-endian words (an
// odd last byte is the high byte of a word), carries folded back in.
std::uint16_t OnesComplementSum(std::span<const std::uint8_t> bytes);
// The Internet checksum (RFC 1071): the complement of that sum. Stored
// big-endian in a message whose checksum field was 0, it makes the message's
// sum 0xFFFF.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes);

// An echo request: the header with its checksum, then the body.
std::vector<std::uint8_t> EchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                      std::span<const std::uint8_t> body);

// One ICMP message as read. body views the datagram it was read from.
struct IcmpMessage {
    std::uint8_t type = 0;
    std::uint8_t code = 0;
    std::uint16_t checksum = 0;
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::span<const std::uint8_t> body;
    // The IPv4 header's length when the datagram had one (0 otherwise) and its
    // source address as a number (127.0.0.1 is 0x7F000001).
    std::size_t ipHeaderBytes = 0;
    std::uint32_t ipSource = 0;
};

// An ICMP message alone, as a datagram socket hands it up: nothing when it is
// shorter than the header.
std::optional<IcmpMessage> ReadIcmp(std::span<const std::uint8_t> message);
// An IPv4 datagram carrying ICMP, as a raw socket hands it up: nothing unless
// its version is 4, its header length 20 to 60 bytes, its protocol ICMP and
// it holds the header and the 8 bytes of the ICMP header (a total length
// field shorter than that, too).
std::optional<IcmpMessage> ReadIpv4Datagram(std::span<const std::uint8_t> datagram);

}  // namespace orv::icmp
