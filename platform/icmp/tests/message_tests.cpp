/*
 * Checks the echo message builder and the two readers without opening a socket. Small helpers
 * build well-formed messages and datagrams, and the tests then cut or alter them. The builder is
 * held to its checksum and field layout. The readers first get a table of good and bad shapes with
 * known answers, then random and damaged bytes, where only the bounds of what they accept are
 * checked. The random generators have fixed seeds, so a failing run can be repeated.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/icmp/message.h"
#include "platform/icmp/probe.h"

using namespace orv::icmp;
using Bytes = std::vector<std::uint8_t>;

namespace {

// An IPv4 datagram around an ICMP message, as a raw socket hands it up.
Bytes Ipv4(const Bytes& icmp, std::size_t headerBytes = 20, std::uint32_t source = 0x7F000001,
           std::uint8_t protocol = kIpProtocolIcmp) {
    // The low half of byte 0 counts the header in 4-byte words, so headerBytes must be a multiple
    // of 4 from 20 to 60: 20 gives 0x45, 60 gives 0x4F. The header checksum stays zero, and the
    // reader is expected to take the datagram like that.
    Bytes d(headerBytes, 0);
    d[0] = std::uint8_t(0x40 | (headerBytes / 4));
    const std::size_t total = headerBytes + icmp.size();
    d[2] = std::uint8_t(total >> 8);
    d[3] = std::uint8_t(total);
    d[8] = 64;
    d[9] = protocol;
    for (int i = 0; i < 4; ++i) d[12 + std::size_t(i)] = std::uint8_t(source >> (24 - 8 * i));
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

// n must not exceed the size of b; nothing here checks it.
Bytes Prefix(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }

// Only the type byte changes, so the checksum is still the one worked out for the request. The
// tests below count on the readers taking such a message.
Bytes Reply(std::uint16_t id, std::uint16_t seq, const Bytes& body = {1, 2, 3}) {
    Bytes m = EchoRequest(id, seq, body);
    m[0] = kEchoReply;
    return m;
}

}  // namespace

TEST(IcmpChecksum, EverySentMessageSumsToAllOnes) {
    // The worked example of RFC 1071 first.
    const Bytes rfc{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(OnesComplementSum(rfc), 0xDDF2);
    EXPECT_EQ(InternetChecksum(rfc), 0x220D);

    std::mt19937 random(7);
    const Bytes bodies[] = {{}, {0xFF}, {0xFF, 0xFF}, {0, 0, 0}, ProbeBody(), Bytes(4, 0xAB), Bytes(1001, 0xFF)};
    for (const Bytes& body : bodies) {
        for (int round = 0; round < 200; ++round) {
            // The first two rounds pin the extremes, all zeros and all ones, where carries are
            // easiest to get wrong; the rest keep the low 16 bits of a random number.
            const auto id = std::uint16_t(round == 0 ? 0 : round == 1 ? 0xFFFF : random());
            const auto seq = std::uint16_t(round == 0 ? 0 : round == 1 ? 0xFFFF : random());
            const Bytes m = EchoRequest(id, seq, body);
            ASSERT_EQ(m.size(), kHeaderBytes + body.size());
            // The stored checksum is the complement of the sum of everything else, and a value
            // plus its complement is 0xFFFF. The bodies of 1, 3 and 1001 bytes cover messages that
            // end in half a 16-bit word.
            EXPECT_EQ(OnesComplementSum(m), 0xFFFF) << "body " << body.size() << " id " << id << " seq " << seq;
        }
    }
}

TEST(IcmpChecksum, TheProbesRequestCarriesItsFieldsBigEndianAndItsText) {
    const Bytes m = EchoRequest(0x1234, 0xABCD, ProbeBody());
    ASSERT_EQ(m.size(), 32u);
    EXPECT_EQ(m[0], 8);
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ((Bytes{m[4], m[5], m[6], m[7]}), (Bytes{0x12, 0x34, 0xAB, 0xCD}));
    EXPECT_EQ(std::string(m.begin() + 8, m.end()), "\"Hello!\" from Asio ping.");
    // The checksum is stored big-endian.
    Bytes zeroed = m;
    // The checksum is computed with its own field as zero, so the field must be cleared before the
    // sum is repeated.
    zeroed[2] = zeroed[3] = 0;
    EXPECT_EQ((unsigned(m[2]) << 8) | m[3], InternetChecksum(zeroed));
}

TEST(IcmpReader, ReadsWhatARawAndADatagramSocketHandUp) {
    const Bytes reply = Reply(0x0102, 0x0304);
    Bytes withOptions = Ipv4(reply, 60, 0x0A000001);
    Bytes totalShort = Ipv4(reply);
    totalShort[3] = 27;  // the header says 20 + 7 bytes
    Bytes extraTail = Ipv4(reply);
    extraTail.insert(extraTail.end(), {9, 9, 9});  // beyond the total length: not the message's
    Bytes ipv6 = Ipv4(reply);
    // The length half stays 5, a valid 20 bytes, so only the version can cause the refusal.
    ipv6[0] = 0x65;
    Bytes headerTooShort = Ipv4(reply);
    headerTooShort[0] = 0x44;  // 16 bytes

    struct Case {
        const char* what;
        Bytes datagram;
        bool withIp;
        bool reads;
        std::size_t headerBytes = 0;
        std::size_t bodyBytes = 0;
    } const cases[] = {
        {"plain header", Ipv4(reply), true, true, 20, 3},
        {"header with options", withOptions, true, true, 60, 3},
        {"total length shorter than the message", totalShort, true, false},
        {"bytes past the total length", extraTail, true, true, 20, 3},
        {"version 6", ipv6, true, false},
        {"header length under 20", headerTooShort, true, false},
        {"not ICMP", Ipv4(reply, 20, 0x7F000001, 17), true, false},
        {"header and 7 bytes", Prefix(Ipv4(reply), 27), true, false},
        {"header only", Prefix(Ipv4(reply), 20), true, false},
        {"nothing", {}, true, false},
        {"ICMP alone", reply, false, true, 0, 3},
        {"ICMP header alone", Prefix(reply, 8), false, true, 0, 0},
        {"7 bytes of ICMP", Prefix(reply, 7), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = c.withIp ? ReadIpv4Datagram(c.datagram) : ReadIcmp(c.datagram);
        ASSERT_EQ(m.has_value(), c.reads);
        // A refused datagram has no fields to compare.
        if (!m) continue;
        EXPECT_EQ(m->type, kEchoReply);
        EXPECT_EQ(m->identifier, 0x0102);
        EXPECT_EQ(m->sequence, 0x0304);
        EXPECT_EQ(m->ipHeaderBytes, c.headerBytes);
        EXPECT_EQ(m->body.size(), c.bodyBytes);
    }
    EXPECT_EQ(ReadIpv4Datagram(withOptions)->ipSource, 0x0A000001u);
}

// Random datagrams, every truncation of good ones and single-bit damage: the
// reader never reads outside what it was given and never takes a datagram
// whose header it should refuse.
TEST(IcmpReader, RandomAndDamagedDatagramsNeverCrashIt) {
    std::mt19937 random(20240611);
    auto check = [](const Bytes& d) {
        // Copied to a buffer of exactly its size, so AddressSanitizer sees any read past it.
        const auto exact = std::make_unique<std::uint8_t[]>(d.size() + 1);
        std::copy(d.begin(), d.end(), exact.get());
        const std::span<const std::uint8_t> view(exact.get(), d.size());
        if (auto m = ReadIpv4Datagram(view)) {
            EXPECT_EQ(view[0] >> 4, 4);
            EXPECT_GE(m->ipHeaderBytes, 20u);
            EXPECT_LE(m->ipHeaderBytes, 60u);
            // The body is a view into the datagram, so its ends can be compared with the buffer's:
            // it starts no earlier than behind both headers and stops no later than the last byte.
            EXPECT_GE(m->body.data(), view.data() + m->ipHeaderBytes + kHeaderBytes);
            EXPECT_LE(m->body.data() + m->body.size(), view.data() + view.size());
            for (std::uint8_t b : m->body) (void)b;
        }
        if (auto m = ReadIcmp(view)) {
            EXPECT_GE(view.size(), kHeaderBytes);
            EXPECT_EQ(m->body.size(), view.size() - kHeaderBytes);
        }
    };
    for (int i = 0; i < 100'000; ++i) {
        Bytes d(std::size_t(random() % 100));
        for (auto& b : d) b = std::uint8_t(random());
        // Half of them look like IPv4 with some header length, so the deeper paths run too.
        if (!d.empty() && i % 2) d[0] = std::uint8_t(0x40 | (random() & 0x0F));
        // An i with i % 4 == 1 is odd, so byte 0 was set just above: a quarter of the rounds have
        // both the version and the protocol right. Byte 9 exists only from 10 bytes on.
        if (d.size() > 9 && i % 4 == 1) d[9] = kIpProtocolIcmp;
        check(d);
    }
    const Bytes good[] = {Ipv4(Reply(1, 2, ProbeBody())), Ipv4(Reply(1, 2), 60), Reply(3, 4, ProbeBody())};
    for (const Bytes& g : good) {
        for (std::size_t n = 0; n <= g.size(); ++n) check(Prefix(g, n));
        // Flips one bit per round: bit 13, for example, is mask 0x20 in byte 1.
        for (std::size_t bit = 0; bit < g.size() * 8; ++bit) {
            Bytes d = g;
            d[bit / 8] ^= std::uint8_t(1u << (bit % 8));
            check(d);
        }
    }
}
