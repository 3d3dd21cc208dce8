// Reading the archive server's replies off the received bytes: packets cut
// and joined any way, what the parser skips, drops and refuses, and streams
// that are random or damaged.
#include <atomic>
#include <random>

#include "components/network/tests/network_testing.h"
#include "platform/fileio/testing/mutate.h"

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using network_test::ReplyLog;

// The fields differ from one another, so a value read from the wrong offset shows up in the
// comparisons. The name is Cyrillic, so a test that compares it also covers the conversion from
// the wire's code page.
ArchiveSignalInfo StoredSignal(const char* name = "Канал 1") {
    ArchiveSignalInfo info;
    info.name = name;
    info.start = 1359698400;
    info.duration = 10;
    info.frequency = 100;
    return info;
}

// The steps of 0.5 are exact in a float: Ramp(3) is 0, 0.5, 1. The tests can therefore compare
// received values with == and need no tolerance.
std::vector<float> Ramp(std::size_t n, float from = 0) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = from + float(i) * 0.5f;
    return v;
}

TEST(ArchiveParser, TwoPacketsInOneReadAreBothHandled) {
    const std::vector<float> values = Ramp(25);
    const Bytes stream = Concat({SignalHeaderPacket(25, StoredSignal()), SignalDataPacket(values)});
    ArchiveStreamParser parser;
    ArchiveReceiveBuffer buffer;
    ReplyLog log;
    buffer.Append(stream.data(), stream.size());
    // A single call has to handle both packets, since no further read may come to trigger a second
    // one.
    EXPECT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
    ASSERT_EQ(log.Kinds(), "HD");
    EXPECT_EQ(log.events[0].header.count, 25);
    EXPECT_EQ(log.events[0].header.info.name, "Канал 1");
    EXPECT_EQ(log.events[0].header.info.frequency, 100);
    EXPECT_EQ(log.events[1].values, values);
    EXPECT_TRUE(buffer.Empty());
}

TEST(ArchiveParser, APacketInSevenPiecesIsHandledWhenItsLastByteArrives) {
    const std::vector<float> values = Ramp(100);
    const Bytes header = SignalHeaderPacket(100, StoredSignal());
    const Bytes stream = Concat({header, SignalDataPacket(values)});  // 352 + 416 bytes
    // Cuts inside the size field, inside the tag, before the header's end, at
    // its end, and through the data block.
    const std::vector<std::size_t> cuts = {1, 6, 200, 351, 352, 500};
    ArchiveStreamParser parser;
    ArchiveReceiveBuffer buffer;
    ReplyLog log;
    std::size_t at = 0;
    std::vector<std::string> seen;
    std::vector<std::size_t> all = cuts;
    // The stream's end is the seventh cut. The pieces are 1, 5, 194, 151, 1, 148 and 268 bytes,
    // 768 together.
    all.push_back(stream.size());
    for (std::size_t cut : all) {
        buffer.Append(stream.data() + at, cut - at);
        at = cut;
        // An incomplete packet is no error: the parser returns Done and leaves the bytes in the
        // buffer for the next Append.
        ASSERT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
        seen.push_back(log.Kinds());
    }
    // The log is cumulative, so each entry shows everything handled up to that cut. H appears at
    // byte 352, where the header ends, and D only at 768; the cut at 500 adds nothing because
    // values are not handed over in part.
    EXPECT_EQ(seen, (std::vector<std::string>{"", "", "", "", "H", "H", "HD"}));
    EXPECT_EQ(log.AllValues(), values);
    EXPECT_TRUE(buffer.Empty());
}

TEST(ArchiveParser, SkipsDropsAndEmptiesAsTheStreamSays) {
    const Bytes header = SignalHeaderPacket(3, StoredSignal());
    const Bytes data = SignalDataPacket(Ramp(3));
    Bytes shortBlock = SignalDataPacket(Ramp(10));
    shortBlock.resize(16 + 4 * 9);  // announces 10 values, holds 9
    // The size field must follow the cut from 56 to 52 bytes. With the old size the parser would
    // take the first 4 bytes of the next packet as part of this one, and the case would test lost
    // framing instead of a count that is too high.
    orv::archive::WriteU32(shortBlock.data(), std::uint32_t(shortBlock.size()));

    // Where a good data block follows the odd packet, its D proves that the parser stepped on by
    // exactly the announced size. A size of 0 gives no step to take, so the two good blocks behind
    // it are lost with the rest of the buffer.
    struct Case {
        const char* what;
        Bytes stream;
        const char* kinds;
        std::size_t left;  // bytes still buffered
    } cases[] = {
        {"an unknown tag is skipped by its size", Concat({header, RawPacket(0x12345678, 40), data}), "HD", 0},
        {"a probe's tag is no reply", Concat({RawPacket(ARCH_PROBE, 12), data}), "D", 0},
        {"a data block shorter than its values is ignored", Concat({header, shortBlock, data}), "HD", 0},
        {"a header under 352 bytes is dropped alone", Concat({RawPacket(ARCH_SIGNAL_HEADER, 351), data}), "D", 0},
        {"a list reply under 16 bytes is dropped alone", Concat({RawPacket(ARCH_LIST_REPLY, 12), data}), "D", 0},
        {"a data block under 16 bytes is dropped alone", Concat({RawPacket(ARCH_SIGNAL_DATA, 12), data}), "D", 0},
        {"a size under 8 holds no tag and is dropped by it", Concat({Bytes{4, 0, 0, 0}, data}), "D", 0},
        {"a size of 0 empties the buffer", Concat({header, RawPacket(ARCH_SIGNAL_DATA, 0), data, data}), "H", 0},
        {"an incomplete packet waits", Concat({header, Bytes(data.begin(), data.end() - 1)}), "H", data.size() - 1},
        {"fewer than 12 bytes wait", Bytes(data.begin(), data.begin() + 11), "", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        buffer.Append(c.stream.data(), c.stream.size());
        EXPECT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
        EXPECT_EQ(log.Kinds(), c.kinds);
        // The log alone cannot tell a dropped packet from one still waiting; the bytes left can.
        // The incomplete 28-byte block leaves 27.
        EXPECT_EQ(buffer.Size(), c.left);
    }
}

// The records handed over are the smaller of the announced count and the whole records present,
// and a negative count gives none. A count of 5 with one record and 200 stray bytes yields one
// name.
TEST(ArchiveParser, ListReplyReadsTheRecordsInsideThePacketUpToTheCount) {
    const std::vector<ArchiveSignalInfo> two = {StoredSignal("первый"), StoredSignal("второй")};
    struct Case {
        std::int32_t count;
        std::size_t records;
        std::size_t extraBytes;  // a record cut short at the end of the packet
        std::vector<std::string> names;
    } cases[] = {
        {2, 2, 0, {"первый", "второй"}},
        {1, 2, 0, {"первый"}},
        {5, 2, 0, {"первый", "второй"}},
        {5, 1, 200, {"первый"}},
        {0, 2, 0, {}},
        {-1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Bytes packet = ListReplyPacket(3, c.count, std::span<const ArchiveSignalInfo>(two.data(), c.records));
        // The filler is not zero, so a partial record read by mistake would add a visible name to
        // the list instead of an empty one.
        packet.resize(packet.size() + c.extraBytes, 0x55);
        // The extra bytes must be inside the announced size; otherwise they would be taken for the
        // start of another packet and stay in the buffer.
        orv::archive::WriteU32(packet.data(), std::uint32_t(packet.size()));
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        buffer.Append(packet.data(), packet.size());
        ASSERT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
        ASSERT_EQ(log.Kinds(), "L");
        const ArchiveListReply& reply = log.events[0].list;
        EXPECT_EQ(reply.serverIndex, 3u);
        // The count is passed on as the server sent it, even where it is negative or exceeds the
        // records. Code that walks the reply has to go by the size of records, not by this field.
        EXPECT_EQ(reply.count, c.count);
        std::vector<std::string> names;
        for (const ArchiveSignalInfo& r : reply.records) names.push_back(r.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST(ArchiveParser, RefusesWhatNoServerSends) {
    // A packet above 16 MiB ends the pass as soon as its size is seen, with
    // nothing buffered for it.
    {
        Bytes head = RawPacket(ARCH_SIGNAL_DATA, kMaxPacketSize + 1);
        // Twelve bytes are the least the parser acts on, so the refusal can rest on the announced
        // size alone.
        head.resize(12);
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        // A good header goes first to show that packets ahead of the refused one are still
        // delivered, although the pass ends with an error.
        const Bytes header = SignalHeaderPacket(5, StoredSignal());
        buffer.Append(header.data(), header.size());
        buffer.Append(head.data(), head.size());
        EXPECT_EQ(parser.Parse(buffer, log), ArchiveParseResult::PacketTooLarge);
        EXPECT_EQ(log.Kinds(), "H");
        EXPECT_TRUE(buffer.Empty());
        EXPECT_EQ(buffer.Capacity(), ArchiveReceiveBuffer::kInitialCapacity);
    }
    // A packet of exactly 16 MiB is one the client takes: it waits for it.
    {
        // The limit is inclusive: kMaxPacketSize itself passes and one byte more is refused. The
        // tag plays no part here, as the packet is not complete.
        Bytes head = RawPacket(0x777, kMaxPacketSize);
        head.resize(12);
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        buffer.Append(head.data(), head.size());
        EXPECT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
        EXPECT_EQ(buffer.Size(), 12u);
    }
    // A count that 32 bits cannot hold is an error, never a count cut short;
    // the largest they hold, and a negative one (no values), are taken.
    struct Case {
        // Cut to 32 bits, 2^32 + 7 would become 7 and 2^40 would become 0, both believable counts.
        // That is why the wide value has to be checked before it is narrowed.
        std::int64_t count;
        ArchiveParseResult result;
    } cases[] = {
        {(std::int64_t(1) << 32) + 7, ArchiveParseResult::CountTooLarge},
        {std::int64_t(1) << 40, ArchiveParseResult::CountTooLarge},
        {0xFFFFFFFF, ArchiveParseResult::Done},
        {-5, ArchiveParseResult::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The block of 4 values matches none of the counts. The parser does not hold blocks
        // against the header, so with an accepted count the block still arrives.
        const Bytes stream = Concat({SignalHeaderPacket(c.count, StoredSignal()), SignalDataPacket(Ramp(4))});
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        buffer.Append(stream.data(), stream.size());
        EXPECT_EQ(parser.Parse(buffer, log), c.result);
        if (c.result == ArchiveParseResult::Done) {
            ASSERT_EQ(log.Kinds(), "HD");
            EXPECT_EQ(log.events[0].header.count, c.count);
        } else {
            EXPECT_EQ(log.Kinds(), "");
            // The data block behind the refused header is discarded too: the error ends the whole
            // stream, unlike a malformed packet that is dropped alone.
            EXPECT_TRUE(buffer.Empty());
        }
    }
}

TEST(ArchiveParser, AFailingHandlerDropsItsPacketAlone) {
    // Packets whose handler throws alternate with data blocks. Both D events arrive only if the
    // exception stays inside Parse and the failed packet is removed from the buffer before the
    // next one is read.
    const Bytes stream = Concat({SignalHeaderPacket(2, StoredSignal()), SignalDataPacket(Ramp(2)),
                                 ListReplyPacket(0, 1, std::vector<ArchiveSignalInfo>{StoredSignal()}), SignalDataPacket(Ramp(1))});
    ArchiveStreamParser parser;
    ArchiveReceiveBuffer buffer;
    ReplyLog log;
    log.throwOnHeader = true;
    log.throwOnList = true;
    buffer.Append(stream.data(), stream.size());
    EXPECT_EQ(parser.Parse(buffer, log), ArchiveParseResult::Done);
    EXPECT_EQ(log.Kinds(), "DD");
    EXPECT_TRUE(buffer.Empty());
}

TEST(ArchiveParser, StopsBeforeTheNextPacketWhenAsked) {
    const Bytes stream = Concat({SignalHeaderPacket(2, StoredSignal()), SignalDataPacket(Ramp(2))});
    ArchiveStreamParser parser;
    ArchiveReceiveBuffer buffer;
    ReplyLog log;
    std::atomic<bool> stop{true};
    buffer.Append(stream.data(), stream.size());
    EXPECT_EQ(parser.Parse(buffer, log, &stop), ArchiveParseResult::Stopped);
    EXPECT_EQ(log.Kinds(), "");
    // Stopping consumes nothing, so the same buffer can be parsed later without losing or
    // repeating a packet, as the second call shows.
    EXPECT_EQ(buffer.Size(), stream.size());
    stop = false;
    EXPECT_EQ(parser.Parse(buffer, log, &stop), ArchiveParseResult::Done);
    EXPECT_EQ(log.Kinds(), "HD");
}

// Random and damaged streams, in random pieces: the parser never reads
// outside what it was given (AddressSanitizer watches), always moves on, and
// keeps no more than one packet's worth waiting.
TEST(ArchiveParser, RandomAndDamagedStreamsNeverTripIt) {
    SyntheticRecord record;
    record.blockValues = 37;
    std::vector<Bytes> good;
    for (double duration : {0.0, 0.5, 3.0}) {
        const ArchiveSignalInfo request = SignalRequestInfo("Канал 2", 1359698400, duration, Averaging::None, 0);
        good.push_back(SyntheticAnswer(BuildSignalRequest(request), record));
    }
    good.push_back(SyntheticAnswer(BuildListRequest(1), record));
    // By now good holds the signal answers for 0, 0.5 and 3 seconds, then the list answer. Joining
    // three of them around an unknown tag lets the damage also fall on the borders between
    // answers.
    good.push_back(Concat({good[1], RawPacket(0x4242, 20), good[3], good[2]}));

    // Mutate works on strings. The iterator constructor keeps zero bytes, which a C string
    // conversion would end at.
    auto text = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    std::vector<std::string> tokens;
    for (std::uint32_t tag : {ARCH_SIGNAL_HEADER, ARCH_SIGNAL_DATA, ARCH_LIST_REPLY, 0u}) {
        Bytes t(4);
        orv::archive::WriteU32(t.data(), tag);
        tokens.push_back(text(t));
    }
    // These sizes lie on both sides of the parser's limits: no step, no room for a tag, the fixed
    // start, a header one byte short and complete, and the largest packet with its successor.
    for (std::uint32_t size : {0u, 4u, 12u, 16u, 351u, 352u, 0xFFFFu, kMaxPacketSize, kMaxPacketSize + 1, 0xFFFFFFFFu}) {
        Bytes t(4);
        orv::archive::WriteU32(t.data(), size);
        tokens.push_back(text(t));
    }
    tokens.push_back(text(Bytes{0xFF, 0xFF}));  // a data block's count at its largest

    // The fixed seed makes every run produce the same streams, so the round number printed by a
    // failed assertion is enough to find the input again.
    std::mt19937 rng(20130201);
    for (int round = 0; round < 3000; ++round) {
        std::string stream;
        if (round % 5 == 0) {
            stream.resize(rng() % 3000);
            for (char& c : stream) c = char(rng());
        } else {
            // Four rounds in five damage a well-formed stream. Purely random bytes announce a size
            // within 16 MiB only about once in 256 streams, so alone they would rarely get past
            // the size check.
            stream = orv::fileio::testing::Mutate(text(good[rng() % good.size()]), tokens, rng, 8, 400);
        }
        ArchiveStreamParser parser;
        ArchiveReceiveBuffer buffer;
        ReplyLog log;
        std::size_t at = 0;
        while (at < stream.size()) {
            // Each piece has at least one byte, so the loop ends, and at most 700, so packets are
            // cut at arbitrary places.
            const std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + rng() % 700);
            buffer.Append(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n);
            at += n;
            const ArchiveParseResult result = parser.Parse(buffer, log);
            if (result != ArchiveParseResult::Done) {
                ASSERT_TRUE(buffer.Empty()) << round;
                break;  // the connection would end here
            }
            // Whatever is left is less than a packet's fixed start or one incomplete packet.
            if (buffer.Size() >= 12) {
                const std::uint32_t size = orv::archive::ReadU32(buffer.Data());
                // A size no larger than what is buffered would mean that a complete packet, or one
                // of size 0, was left unhandled and the parser had stalled.
                ASSERT_GT(size, buffer.Size()) << round;
                ASSERT_LE(size, kMaxPacketSize) << round;
            }
        }
        for (const auto& e : log.events) {
            if (e.kind == ReplyLog::Event::Kind::Header) {
                // Whatever the damage did to the count field, a handler must not see a count
                // beyond 32 bits. Negative counts are allowed through, so there is no lower bound
                // to check.
                ASSERT_LE(e.header.count, std::int64_t(0xFFFFFFFF)) << round;
            }
        }
    }
}

}  // namespace
