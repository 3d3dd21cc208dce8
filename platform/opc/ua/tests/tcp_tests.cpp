// The framing without sockets: agreeing on the buffers, cutting a request into
// chunks, and putting a reply back together under the limits.

#include <gtest/gtest.h>

#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tcp.h"
#include "platform/opc/ua/tests/uatest.h"

namespace ua = orv::opc::ua;
using uatest::Bytes;

namespace {

// Small limits, so that the tests can pass each one with little data: 8192 bytes per chunk, 65536
// per message and 8 chunks.
ua::TransportLimits TcpTestLimits() {
    ua::TransportLimits l;
    l.receiveBufferSize = 8192;
    l.sendBufferSize = 8192;
    l.maxMessageSize = 1 << 16;
    l.maxChunkCount = 8;
    return l;
}

// A message cut into chunks of the given size, as the server would send it.
std::vector<Bytes> TcpTestChunks(ua::ChunkKind kind, const Bytes& body, std::uint32_t chunkSize,
                                 std::uint32_t& sequence, std::uint32_t requestId = 5, std::uint32_t channel = 7,
                                 std::uint32_t token = 1) {
    // Only the chunk size is set here. The receiving side's limits stay out of it, which lets the
    // tests build messages that an assembler with TcpTestLimits must refuse. The sequence is
    // advanced by one per chunk through the reference, so consecutive calls continue the
    // numbering.
    ua::TransportLimits l;
    l.sendBufferSize = chunkSize;
    return ua::FrameSecureMessage(kind, body, channel, token, requestId, sequence, l);
}

// Good means that no chunk threw; what the events held is ignored. Feeding stops at the first
// chunk that is refused, and the status of its error is the result.
ua::StatusCode TcpTestFeed(ua::MessageAssembler& a, const std::vector<Bytes>& chunks) {
    try {
        for (const Bytes& c : chunks) a.OnChunk(c);
        return ua::status::Good;
    } catch (const ua::DecodeError& e) {
        return e.status();
    }
}

}  // namespace

TEST(UaTcp, HelloAndAcknowledgeAgreeOnTheBuffers) {
    ua::HelloMessage hello{0, 1u << 18, 1u << 16, 16u << 20, 64, "opc.tcp://h:4840"};
    // Each side's receive buffer limits what the other may send. The server takes 8192, so our
    // 65536 shrinks to 8192, while our own receive buffer of 262144 stays as offered. The server's
    // limits of 1 << 20 bytes and 10 chunks are kept apart as the peer's, because they apply to
    // requests and ours to replies.
    const ua::TransportLimits l = ua::Negotiate(hello, {0, 8192, 65536, 1 << 20, 10});
    EXPECT_EQ(l.receiveBufferSize, 1u << 18);  // what we offered, whatever the server says it sends
    EXPECT_EQ(l.sendBufferSize, 8192u);      // what the server takes
    EXPECT_EQ(l.maxMessageSize, 16u << 20);
    EXPECT_EQ(l.maxChunkCount, 64u);
    EXPECT_EQ(l.peerMaxMessageSize, 1u << 20);
    EXPECT_EQ(l.peerMaxChunkCount, 10u);

    // Buffers below the smallest allowed break the rules; a server that says it
    // sends larger chunks than we take is held to what we offered.
    EXPECT_THROW(ua::Negotiate(hello, {0, 4096, 65536, 0, 0}), ua::DecodeError);
    EXPECT_THROW(ua::Negotiate(hello, {0, 65536, 4096, 0, 0}), ua::DecodeError);
    EXPECT_EQ(ua::Negotiate(hello, {0, 65536, 1u << 20, 0, 0}).receiveBufferSize, 1u << 18);

    const Bytes framed = ua::FrameHello(hello);
    EXPECT_EQ(std::string(framed.begin(), framed.begin() + 4), "HELF");
    EXPECT_EQ(ua::ParseChunkHeader(framed, 1 << 16).size, framed.size());
}

TEST(UaTcp, ARequestIsCutIntoChunksTheServerTakes) {
    Bytes body(20'000);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 7);
    std::uint32_t sequence = 10;
    // Each chunk spends 24 bytes on headers and has 8168 left for the body. So 20000 bytes make
    // two full chunks and one of 3664, and the sequence moves from 10 to 13.
    const auto chunks = TcpTestChunks(ua::ChunkKind::Message, body, 8192, sequence, 3);
    ASSERT_EQ(chunks.size(), 3u);
    Bytes joined;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const ua::ChunkHeader h = ua::ParseChunkHeader(chunks[i], 8192);
        EXPECT_EQ(h.size, chunks[i].size());
        EXPECT_LE(h.size, 8192u);
        // 'C' says that more chunks follow and 'F' marks the final one. The receiver has no other
        // sign that the message is complete.
        EXPECT_EQ(h.chunkType, i + 1 == chunks.size() ? 'F' : 'C');
        joined.insert(joined.end(), chunks[i].begin() + 24, chunks[i].end());
    }
    EXPECT_EQ(joined, body);
    EXPECT_EQ(sequence, 13u);

    // More chunks or bytes than the server takes: nothing is sent.
    ua::TransportLimits l;
    l.sendBufferSize = 8192;
    // The body needs three chunks, so a limit of two refuses it as a whole. An empty result is the
    // sign of that, and a caller must check for it before sending.
    l.peerMaxChunkCount = 2;
    EXPECT_TRUE(ua::FrameSecureMessage(ua::ChunkKind::Message, body, 7, 1, 3, sequence, l).empty());
    // Zero means no limit, so the next call can fail only on the size: 20000 bytes against 10000.
    l.peerMaxChunkCount = 0;
    l.peerMaxMessageSize = 10'000;
    EXPECT_TRUE(ua::FrameSecureMessage(ua::ChunkKind::Message, body, 7, 1, 3, sequence, l).empty());
}

TEST(UaTcp, AReplyInFiveChunksIsPutBackTogether) {
    Bytes body(30'000);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i * 13);
    std::uint32_t sequence = 1;
    // 6100 less the 24 header bytes leaves 6076 a chunk: four full ones carry 24304 bytes and the
    // fifth the other 5696.
    const auto chunks = TcpTestChunks(ua::ChunkKind::Message, body, 6100, sequence);
    ASSERT_EQ(chunks.size(), 5u);
    ua::MessageAssembler a(TcpTestLimits());
    // The assembler compares the channel and token of incoming chunks with these, so they must be
    // set before the first one. 7 and 1 are the defaults of TcpTestChunks.
    a.SetChannel(7, 1);
    // Chunks before the final one give kNone; the body is handed out only with the last, in a
    // single event.
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(a.OnChunk(chunks[i]).kind, ua::MessageAssembler::Event::kNone);
    const auto ev = a.OnChunk(chunks.back());
    EXPECT_EQ(ev.kind, ua::MessageAssembler::Event::kMessage);
    EXPECT_EQ(ev.requestId, 5u);
    EXPECT_EQ(ev.body, body);
}

TEST(UaTcp, AnAbortAndAnErrorCarryTheServersCode) {
    ua::MessageAssembler a(TcpTestLimits());
    a.SetChannel(7, 1);
    std::uint32_t sequence = 1;
    const auto first = TcpTestChunks(ua::ChunkKind::Message, Bytes(10'000, 1), 8000, sequence);
    EXPECT_EQ(a.OnChunk(first[0]).kind, ua::MessageAssembler::Event::kNone);
    // The server gives up on the message: an abort chunk with its code and reason.
    const Bytes abortBody = ua::Encode(ua::ErrorMessage{ua::status::BadEncodingLimitsExceeded, "too big"});
    // The first message was cut into two chunks, but only one was fed. The numbering is set back
    // to 2 so that the abort follows directly on that chunk.
    sequence = 2;
    auto abort = TcpTestChunks(ua::ChunkKind::Message, abortBody, 8000, sequence);
    // Byte 3 is the chunk type after the three letters of the message type. The short body fits
    // one chunk, so this turns its 'F' into 'A'.
    abort[0][3] = 'A';
    const auto ev = a.OnChunk(abort[0]);
    EXPECT_EQ(ev.kind, ua::MessageAssembler::Event::kAbort);
    EXPECT_EQ(ev.status, ua::status::BadEncodingLimitsExceeded);
    EXPECT_EQ(ev.reason, "too big");

    // An error message has no channel, token or sequence number, and it is reported as an event.
    // Only chunks that break the rules throw.
    const auto err = a.OnChunk(ua::FrameError({ua::status::BadTcpInternalError, "bye"}));
    EXPECT_EQ(err.kind, ua::MessageAssembler::Event::kError);
    EXPECT_EQ(err.status, ua::status::BadTcpInternalError);
}

TEST(UaTcp, ChunksThatBreakTheRulesEndTheConnection) {
    struct Case {
        const char* what;
        std::function<std::vector<Bytes>()> chunks;
        ua::StatusCode expected;
    };
    const Case cases[] = {
        {"more chunks than agreed",
         [] {
             std::uint32_t s = 1;
             // 124 bytes leave 100 for the body, so 900 bytes make nine chunks against the eight
             // allowed, far below the limit on the message size.
             return TcpTestChunks(ua::ChunkKind::Message, Bytes(9 * 100, 1), 124, s);
         },
         ua::status::BadEncodingLimitsExceeded},
        {"a chunk larger than the buffer",
         [] {
             std::uint32_t s = 1;
             // One chunk of 9000 + 24 = 9024 bytes, above the receive buffer of 8192 but well
             // within the message limit.
             return TcpTestChunks(ua::ChunkKind::Message, Bytes(9000, 1), 10'000, s);
         },
         ua::status::BadTcpMessageTooLarge},
        {"another channel",
         [] {
             std::uint32_t s = 1;
             return TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 5, 8);
         },
         ua::status::BadTcpSecureChannelUnknown},
        {"another token",
         [] {
             std::uint32_t s = 1;
             return TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 5, 7, 9);
         },
         ua::status::BadSecureChannelIdInvalid},
        {"a sequence number out of order",
         [] {
             std::uint32_t s = 1;
             auto a = TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s);
             // The first message used one number, so 2 would be due next; starting at 5 leaves a
             // gap.
             s = 5;
             auto b = TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s);
             a.push_back(b[0]);
             return a;
         },
         ua::status::BadSequenceNumberInvalid},
        {"two messages interleaved",
         [] {
             std::uint32_t s = 1;
             auto a = TcpTestChunks(ua::ChunkKind::Message, Bytes(10'000, 1), 8000, s, 5);
             // The sequence is right, as 2 follows the one chunk fed from the first message. Only
             // the request id changes, from 5 to 6, before that message has ended.
             s = 2;
             auto b = TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 6);
             return std::vector<Bytes>{a[0], b[0]};
         },
         ua::status::BadDecodingError},
        {"an unknown message type",
         [] {
             std::uint32_t s = 1;
             auto a = TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s);
             a[0][0] = 'X';
             return a;
         },
         ua::status::BadTcpMessageTypeInvalid},
        {"a size that is not its own",
         [] {
             std::uint32_t s = 1;
             auto a = TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s);
             // The header still states 34 bytes, 24 of headers and 10 of body, but only 33 are
             // there.
             a[0].pop_back();
             return a;
         },
         ua::status::BadDecodingError},
        {"a hello from the server",
         [] { return std::vector<Bytes>{ua::FrameHello({0, 8192, 8192, 0, 0, "x"})}; },
         ua::status::BadTcpMessageTypeInvalid},
    };
    for (const Case& c : cases) {
        // A new assembler for each case, since the chunks accepted before the bad one leave their
        // sequence number and a partial message behind.
        ua::MessageAssembler a(TcpTestLimits());
        a.SetChannel(7, 1);
        EXPECT_EQ(TcpTestFeed(a, c.chunks()), c.expected) << c.what;
    }
    // A message larger than agreed, in few enough chunks.
    ua::TransportLimits small = TcpTestLimits();
    small.maxMessageSize = 10'000;
    ua::MessageAssembler a(small);
    a.SetChannel(7, 1);
    std::uint32_t s = 1;
    // Two chunks with 7976 and 4024 bytes of body. The first stays below 10000, and together they
    // pass it at 12000, so it is the sum over the chunks that is limited.
    EXPECT_EQ(TcpTestFeed(a, TcpTestChunks(ua::ChunkKind::Message, Bytes(12'000, 1), 8000, s)),
              ua::status::BadTcpMessageTooLarge);
}

TEST(UaTcp, TheTokenBeforeARenewalStaysGoodUntilTheServerMoves) {
    ua::MessageAssembler a(TcpTestLimits());
    a.SetChannel(7, 1);
    // A renewal keeps the channel and brings a new token. Replies secured before the server took
    // up the new one may still be on their way, so token 1 has to be accepted for now.
    a.SetChannel(7, 2);
    // One counter runs through all three messages, so the last is refused for its token and not
    // for a gap in the numbering.
    std::uint32_t s = 1;
    EXPECT_EQ(TcpTestFeed(a, TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 5, 7, 1)), ua::status::Good);
    EXPECT_EQ(TcpTestFeed(a, TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 6, 7, 2)), ua::status::Good);
    // After the server has used token 2 and a further renewal has brought 3, token 1 is too old.
    a.SetChannel(7, 3);
    EXPECT_EQ(TcpTestFeed(a, TcpTestChunks(ua::ChunkKind::Message, Bytes(10, 1), 8000, s, 7, 7, 1)),
              ua::status::BadSecureChannelIdInvalid);
}
