/*
 * Converts between OPC UA message bodies and framed chunks, working on byte buffers alone. On the
 * way out, HEL, ACK and ERR become one chunk each, while FrameSecureMessage cuts a body to the
 * negotiated size and advances the caller's sequence counter. On the way in, OnChunk checks the
 * header, then the channel, token and sequence number, and gathers body parts until a final chunk
 * completes them. The assembler keeps state between calls, so chunks must be fed in order of
 * arrival, and SetChannel must follow the OPN reply before any MSG or CLO is fed. Broken input
 * ends in a DecodeError; a message too big to send yields an empty list.
 */
#include "platform/opc/ua/tcp.h"

#include <algorithm>
#include <cstring>

#include "platform/opc/ua/messages.h"

namespace orv::opc::ua {

namespace {

// The fourth byte of name is the terminating zero; only the three letters go on the wire.
struct KindName {
    ChunkKind kind;
    char name[4];
};
constexpr KindName kKinds[] = {
    {ChunkKind::Hello, "HEL"},   {ChunkKind::Acknowledge, "ACK"}, {ChunkKind::Error, "ERR"},
    {ChunkKind::Open, "OPN"},    {ChunkKind::Message, "MSG"},     {ChunkKind::Close, "CLO"},
};

const char* NameOf(ChunkKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    // The table holds every ChunkKind, so this is reached only by a value outside the enum.
    return "MSG";
}

// The bytes of the header after the size: what a chunk of that kind needs at least.
std::uint32_t MinimumSize(ChunkKind kind) {
    switch (kind) {
    // Five 4-byte numbers and the 4-byte length of the URL, which may be empty: 24.
    case ChunkKind::Hello: return kChunkHeaderBytes + 24;
    case ChunkKind::Acknowledge: return kChunkHeaderBytes + 20;
    // A 4-byte status code and the 4-byte length of the reason.
    case ChunkKind::Error: return kChunkHeaderBytes + 8;
    // Adds up to 32 bytes, each empty string still costing its 4-byte length.
    case ChunkKind::Open: return kChunkHeaderBytes + 4 + 12 + 8;  // channel, three empty strings, sequence
    default: return kChunkHeaderBytes + 4 + 4 + 8;                // channel, token, sequence
    }
}

// The size field counts the header too: a body of 20 bytes is announced as 28.
std::vector<std::uint8_t> Frame(const char* name, char chunkType, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> out;
    out.reserve(kChunkHeaderBytes + body.size());
    Encoder e(out);
    e.Raw(name, 3);
    e.Number<std::uint8_t>(static_cast<std::uint8_t>(chunkType));
    e.Number<std::uint32_t>(static_cast<std::uint32_t>(kChunkHeaderBytes + body.size()));
    e.Raw(body.data(), body.size());
    return out;
}

// The sequence number after last: one more, wrapping below 1024 once past 2^32 - 1024.
bool FollowsInSequence(std::uint32_t last, std::uint32_t next) {
    if (next == last + 1u && last != 0xFFFFFFFFu) return true;
    // The wrap may come early: from 0xFFFFFBFF on, a next number of 0 to 1023 is accepted, whereas
    // 0xFFFFFBFE must be followed by 0xFFFFFBFF.
    return last >= 0xFFFFFFFFu - 1024u && next < 1024u;
}

}  // namespace

// Looks at the first eight bytes only, so it can run before the rest of the chunk has arrived; the
// span may be longer.
ChunkHeader ParseChunkHeader(std::span<const std::uint8_t> header, std::uint32_t maxChunkSize) {
    if (header.size() < kChunkHeaderBytes) Decoder::Fail(status::BadDecodingError, "a chunk header cut short");
    ChunkHeader h;
    bool known = false;
    for (const KindName& k : kKinds) {
        if (std::memcmp(header.data(), k.name, 3) == 0) {
            h.kind = k.kind;
            known = true;
        }
    }
    if (!known) Decoder::Fail(status::BadTcpMessageTypeInvalid, "an unknown message type");
    h.chunkType = static_cast<char>(header[3]);
    const bool secure = h.kind == ChunkKind::Open || h.kind == ChunkKind::Message || h.kind == ChunkKind::Close;
    // HEL, ACK and ERR must fit in one chunk, so only the secure kinds may be continued or
    // aborted.
    if (h.chunkType != 'F' && !(secure && (h.chunkType == 'C' || h.chunkType == 'A')))
        Decoder::Fail(status::BadTcpMessageTypeInvalid, "an unknown chunk type");
    Decoder d(header.subspan(4, 4));
    h.size = d.Number<std::uint32_t>();
    // This lower bound also keeps size minus the header from wrapping below zero in a caller that
    // works out how much is still to be read.
    if (h.size < MinimumSize(h.kind)) Decoder::Fail(status::BadDecodingError, "a chunk smaller than its header");
    if (h.size > maxChunkSize) Decoder::Fail(status::BadTcpMessageTooLarge, "a chunk larger than agreed");
    return h;
}

std::vector<std::uint8_t> FrameHello(const HelloMessage& hello) { return Frame("HEL", 'F', Encode(hello)); }
std::vector<std::uint8_t> FrameAcknowledge(const AcknowledgeMessage& ack) { return Frame("ACK", 'F', Encode(ack)); }
std::vector<std::uint8_t> FrameError(const ErrorMessage& error) { return Frame("ERR", 'F', Encode(error)); }

TransportLimits Negotiate(const HelloMessage& hello, const AcknowledgeMessage& ack) {
    if (ack.receiveBufferSize < kMinBufferSize || ack.sendBufferSize < kMinBufferSize)
        Decoder::Fail(status::BadTcpInternalError, "the server offers buffers below the smallest allowed");
    TransportLimits limits;
    // We take chunks up to what we offered, whatever the server says it
    // sends: servers differ in which of their two sizes they report as which,
    // and a chunk larger than our offer still ends the connection.
    limits.receiveBufferSize = hello.receiveBufferSize;
    // A chunk must suit both sides: an offer of 65536 against a server that receives 16384 gives
    // 16384.
    limits.sendBufferSize = std::min(hello.sendBufferSize, ack.receiveBufferSize);
    limits.maxMessageSize = hello.maxMessageSize;
    limits.maxChunkCount = hello.maxChunkCount;
    limits.peerMaxMessageSize = ack.maxMessageSize;
    limits.peerMaxChunkCount = ack.maxChunkCount;
    return limits;
}

// All refusals come before the first sequence number is used, so an empty result leaves
// nextSequence unchanged and the next message still follows without a gap. The chunks must be sent
// in the order returned.
std::vector<std::vector<std::uint8_t>> FrameSecureMessage(ChunkKind kind, std::span<const std::uint8_t> body,
                                                          std::uint32_t channelId, std::uint32_t tokenId,
                                                          std::uint32_t requestId, std::uint32_t& nextSequence,
                                                          const TransportLimits& limits) {
    // The security header: the policy for OPN, the token otherwise.
    std::vector<std::uint8_t> security;
    {
        // The same security header goes into every chunk of the message, so it is encoded once and
        // copied.
        Encoder e(security);
        e.Number(channelId);
        if (kind == ChunkKind::Open) {
            e.Bytes(kSecurityPolicyNone);
            e.Null();  // sender certificate
            e.Null();  // receiver certificate thumbprint
        } else {
            e.Number(tokenId);
        }
    }
    // The 8 bytes are the sequence number and the request id; for a MSG the overhead is 8 + 8 + 8
    // = 24.
    const std::size_t overhead = kChunkHeaderBytes + security.size() + 8;
    // Without this check the unsigned subtraction below would wrap to a huge chunk size, or leave
    // zero to divide by.
    if (limits.sendBufferSize <= overhead) return {};
    const std::size_t perChunk = limits.sendBufferSize - overhead;
    // Rounds up, and an empty body still gets one final chunk. With a buffer of 8192 a MSG chunk
    // carries 8168 bytes, so a body of 20000 takes three: 8168, 8168 and 3664.
    const std::size_t count = std::max<std::size_t>(1, (body.size() + perChunk - 1) / perChunk);
    if (limits.peerMaxChunkCount != 0 && count > limits.peerMaxChunkCount) return {};
    if (limits.peerMaxMessageSize != 0 && body.size() > limits.peerMaxMessageSize) return {};
    std::vector<std::vector<std::uint8_t>> chunks;
    chunks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t from = i * perChunk;
        const std::size_t n = std::min(perChunk, body.size() - from);
        std::vector<std::uint8_t> chunk;
        chunk.reserve(overhead + n);
        Encoder e(chunk);
        e.Raw(NameOf(kind), 3);
        e.Number<std::uint8_t>(i + 1 == count ? 'F' : 'C');
        e.Number<std::uint32_t>(static_cast<std::uint32_t>(overhead + n));
        e.Raw(security.data(), security.size());
        e.Number(nextSequence);
        e.Number(requestId);
        e.Raw(body.data() + from, n);
        // Wraps at the threshold FollowsInSequence uses: 0xFFFFFBFF is the last number sent before
        // 1.
        nextSequence = nextSequence >= 0xFFFFFFFFu - 1024u ? 1 : nextSequence + 1;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// A repeated call with the same token keeps the previous one valid. After tokens 1 and 2 both are
// accepted; once 3 is set, 1 is refused. Zero stands for no previous token.
void MessageAssembler::SetChannel(std::uint32_t channelId, std::uint32_t tokenId) {
    channelId_ = channelId;
    if (tokenId != tokenId_) {
        previousTokenId_ = tokenId_;
        tokenId_ = tokenId;
    }
}

MessageAssembler::Event MessageAssembler::OnChunk(std::span<const std::uint8_t> chunk) {
    const ChunkHeader header = ParseChunkHeader(chunk, limits_.receiveBufferSize);
    // The span must hold exactly one chunk; bytes of the next one are refused, not kept.
    if (header.size != chunk.size()) Decoder::Fail(status::BadDecodingError, "a chunk whose size is not its own");
    ++chunks_;
    Decoder d(chunk.subspan(kChunkHeaderBytes));
    Event ev;
    ev.chunkKind = header.kind;
    switch (header.kind) {
    // An ERR has no channel, token or sequence number, so it returns before those checks and
    // leaves a partly gathered message as it is.
    case ChunkKind::Error: {
        ErrorMessage err;
        d(err);
        ev.kind = Event::kError;
        ev.status = err.error;
        ev.reason = std::move(err.reason);
        return ev;
    }
    case ChunkKind::Open:
    case ChunkKind::Message:
    case ChunkKind::Close: break;
    default: Decoder::Fail(status::BadTcpMessageTypeInvalid, "a message the server does not send");
    }

    ChunkSecurity& sec = ev.security;
    sec.channelId = d.Number<std::uint32_t>();
    if (header.kind == ChunkKind::Open) {
        const std::string policy = d.Bytes();
        if (policy != kSecurityPolicyNone)
            Decoder::Fail(status::BadSecurityPolicyRejected, "a security policy other than None");
        // Both values are ignored, but they must be read to reach the sequence number behind them.
        d.Bytes();  // sender certificate
        d.Bytes();  // receiver thumbprint
        // Until SetChannel is called the id is 0 and any channel is accepted, because the first
        // OPN reply is what tells the client its channel.
        if (channelId_ != 0 && sec.channelId != channelId_)
            Decoder::Fail(status::BadTcpSecureChannelUnknown, "a channel that is not ours");
    } else {
        sec.tokenId = d.Number<std::uint32_t>();
        if (channelId_ == 0) Decoder::Fail(status::BadTcpSecureChannelUnknown, "a message before the channel opened");
        if (sec.channelId != channelId_) Decoder::Fail(status::BadTcpSecureChannelUnknown, "a channel that is not ours");
        // The test for 0 keeps a chunk with token 0 from matching a previous token that does not
        // exist.
        if (sec.tokenId != tokenId_ && (previousTokenId_ == 0 || sec.tokenId != previousTokenId_))
            Decoder::Fail(status::BadSecureChannelIdInvalid, "a security token that is not ours");
    }
    sec.sequenceNumber = d.Number<std::uint32_t>();
    sec.requestId = d.Number<std::uint32_t>();
    // The first chunk may start at any number; later ones are checked across OPN, MSG and CLO
    // alike.
    if (haveSequence_ && !FollowsInSequence(lastSequence_, sec.sequenceNumber))
        Decoder::Fail(status::BadSequenceNumberInvalid, "a sequence number out of order");
    haveSequence_ = true;
    lastSequence_ = sec.sequenceNumber;
    ev.requestId = sec.requestId;

    const std::span<const std::uint8_t> part = d.Rest();
    if (header.chunkType == 'A') {
        // The server gave up on the message: what came of it is dropped.
        if (partial_ && partialRequest_ != sec.requestId)
            Decoder::Fail(status::BadDecodingError, "chunks of two messages interleaved");
        partial_ = false;
        partialBody_.clear();
        // An abort's body has the same fields as an ERR, a code and a reason, but ends only this
        // request.
        ErrorMessage err;
        d(err);
        ev.kind = Event::kAbort;
        ev.status = err.error;
        ev.reason = std::move(err.reason);
        return ev;
    }
    if (partial_ && partialRequest_ != sec.requestId)
        Decoder::Fail(status::BadDecodingError, "chunks of two messages interleaved");
    if (!partial_) {
        partial_ = true;
        partialRequest_ = sec.requestId;
        partialChunks_ = 0;
        partialBody_.clear();
    }
    ++partialChunks_;
    if (limits_.maxChunkCount != 0 && partialChunks_ > limits_.maxChunkCount)
        Decoder::Fail(status::BadEncodingLimitsExceeded, "a message in more chunks than agreed");
    // Earlier parts passed this same check, so the subtraction cannot wrap. With a limit of 100
    // and 90 bytes gathered, a part of 11 is refused.
    if (limits_.maxMessageSize != 0 && part.size() > limits_.maxMessageSize - partialBody_.size())
        Decoder::Fail(status::BadTcpMessageTooLarge, "a message larger than agreed");
    partialBody_.insert(partialBody_.end(), part.begin(), part.end());
    // The event still has the kind kNone here, which tells the caller to feed the next chunk.
    if (header.chunkType == 'C') return ev;
    partial_ = false;
    ev.kind = Event::kMessage;
    ev.body = std::move(partialBody_);
    // A vector that was moved from has unspecified contents, so it is cleared before the next
    // message uses it.
    partialBody_.clear();
    return ev;
}

}  // namespace orv::opc::ua
