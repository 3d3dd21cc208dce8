/*
 * Builds and reads ICMP echo messages as plain bytes, with multi-byte fields in big-endian order.
 * The IPv4 reader checks the outer header, narrows the datagram to its ICMP part and leaves that
 * to the plain ICMP reader. The body a reader returns points into the caller's buffer, which must
 * outlive it.
 */
#include "platform/icmp/message.h"

namespace orv::icmp {

namespace {

std::uint16_t Word(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint16_t((unsigned(b[at]) << 8) | b[at + 1]);
}

}  // namespace

// Bytes 01 02 03 give 0x0102 + 0x0300 = 0x0402. With a carry, FF FF 00 02 gives 0x10001, which
// folds to 0x0002.
std::uint16_t OnesComplementSum(std::span<const std::uint8_t> bytes) {
    std::uint64_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) sum += Word(bytes, i);
    if (i < bytes.size()) sum += std::uint32_t(bytes[i]) << 8;
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return std::uint16_t(sum);
}

std::uint16_t InternetChecksum(std::span<const std::uint8_t> bytes) {
    return std::uint16_t(~OnesComplementSum(bytes));
}

std::vector<std::uint8_t> EchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                                      std::span<const std::uint8_t> body) {
    std::vector<std::uint8_t> m(kHeaderBytes + body.size());
    m[0] = kEchoRequest;
    m[1] = 0;
    m[4] = std::uint8_t(identifier >> 8);
    m[5] = std::uint8_t(identifier);
    m[6] = std::uint8_t(sequence >> 8);
    m[7] = std::uint8_t(sequence);
    std::copy(body.begin(), body.end(), m.begin() + kHeaderBytes);
    // The checksum field is still zero here, as the sum requires. Identifier 0x1234, sequence 1
    // and no body add up to 0x1A35, so E5 CA is stored.
    const std::uint16_t sum = InternetChecksum(m);
    m[2] = std::uint8_t(sum >> 8);
    m[3] = std::uint8_t(sum);
    return m;
}

std::optional<IcmpMessage> ReadIcmp(std::span<const std::uint8_t> message) {
    if (message.size() < kHeaderBytes) return std::nullopt;
    IcmpMessage m;
    m.type = message[0];
    m.code = message[1];
    m.checksum = Word(message, 2);
    m.identifier = Word(message, 4);
    m.sequence = Word(message, 6);
    m.body = message.subspan(kHeaderBytes);
    return m;
}

std::optional<IcmpMessage> ReadIpv4Datagram(std::span<const std::uint8_t> datagram) {
    if (datagram.empty()) return std::nullopt;
    if ((datagram[0] >> 4) != 4) return std::nullopt;
    // The low four bits count 32-bit words: a first byte of 0x45 means 5 * 4 = 20 bytes.
    const std::size_t headerBytes = std::size_t(datagram[0] & 0x0F) * 4;
    if (headerBytes < kMinIpv4HeaderBytes || headerBytes > kMaxIpv4HeaderBytes) return std::nullopt;
    if (datagram.size() < headerBytes + kHeaderBytes) return std::nullopt;
    if (datagram[9] != kIpProtocolIcmp) return std::nullopt;
    // The datagram ends where its header says, when that is within what came.
    const std::size_t total = Word(datagram, 2);
    if (total < headerBytes + kHeaderBytes) return std::nullopt;
    // Bytes beyond the total length are dropped, and a datagram cut short by the buffer keeps what
    // arrived. The checks above leave at least the 8 bytes ReadIcmp needs in either case.
    const std::size_t end = std::min(total, datagram.size());
    auto m = ReadIcmp(datagram.subspan(headerBytes, end - headerBytes));
    if (!m) return std::nullopt;
    m->ipHeaderBytes = headerBytes;
    std::uint32_t source = 0;
    for (std::size_t i = 12; i < 16; ++i) source = (source << 8) | datagram[i];
    m->ipSource = source;
    return m;
}

}  // namespace orv::icmp
