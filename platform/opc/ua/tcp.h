#pragma once
// The framing of OPC UA over TCP, without sockets: the 8-byte chunk header,
// the HEL, ACK and ERR messages, the secure-conversation chunks (OPN, MSG,
// CLO) with the security policy None, cutting a message into chunks and
// putting the chunks of a reply back together.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/opc/ua/codec.h"

namespace orv::opc::ua {

inline constexpr std::size_t kChunkHeaderBytes = 8;
// The smallest buffer a peer may offer.
inline constexpr std::uint32_t kMinBufferSize = 8192;

enum class ChunkKind : std::uint8_t { Hello, Acknowledge, Error, Open, Message, Close };

struct ChunkHeader {
    ChunkKind kind = ChunkKind::Message;
    char chunkType = 'F';  // 'F' final, 'C' more to come, 'A' abort
    std::uint32_t size = 0;  // the whole chunk, header included
};

// The header of a chunk; DecodeError for an unknown message or chunk type, or
// a size below the header's or above maxChunkSize.
ChunkHeader ParseChunkHeader(std::span<const std::uint8_t> header, std::uint32_t maxChunkSize);

struct HelloMessage {
    std::uint32_t protocolVersion = 0;
    std::uint32_t receiveBufferSize = 0;
    std::uint32_t sendBufferSize = 0;
    std::uint32_t maxMessageSize = 0;
    std::uint32_t maxChunkCount = 0;
    std::string endpointUrl;
    ORV_UA_FIELDS(protocolVersion, receiveBufferSize, sendBufferSize, maxMessageSize, maxChunkCount, endpointUrl)
};

struct AcknowledgeMessage {
    std::uint32_t protocolVersion = 0;
    std::uint32_t receiveBufferSize = 0;
    std::uint32_t sendBufferSize = 0;
    std::uint32_t maxMessageSize = 0;
    std::uint32_t maxChunkCount = 0;
    ORV_UA_FIELDS(protocolVersion, receiveBufferSize, sendBufferSize, maxMessageSize, maxChunkCount)
};

struct ErrorMessage {
    StatusCode error{};
    std::string reason;
    ORV_UA_FIELDS(error, reason)
};

// A message of its own (HEL, ACK, ERR) with its header.
std::vector<std::uint8_t> FrameHello(const HelloMessage& hello);
std::vector<std::uint8_t> FrameAcknowledge(const AcknowledgeMessage& ack);
std::vector<std::uint8_t> FrameError(const ErrorMessage& error);

// What both ends agreed on: the client's limits after the server's ACK.
struct TransportLimits {
    std::uint32_t receiveBufferSize = 0;  // the largest chunk we take
    std::uint32_t sendBufferSize = 0;     // the largest chunk we send
    std::uint32_t maxMessageSize = 0;     // the largest message we take
    std::uint32_t maxChunkCount = 0;      // the most chunks of a message we take
    std::uint32_t peerMaxMessageSize = 0;  // the largest message the server takes (0: any)
    std::uint32_t peerMaxChunkCount = 0;   // the most chunks of a message it takes (0: any)
};

// The limits from what we offered and what the server acknowledged;
// DecodeError when the server offers a buffer below kMinBufferSize.
TransportLimits Negotiate(const HelloMessage& hello, const AcknowledgeMessage& ack);

// How a chunk of the secure conversation is secured and numbered.
struct ChunkSecurity {
    std::uint32_t channelId = 0;
    std::uint32_t tokenId = 0;  // MSG and CLO
    std::uint32_t sequenceNumber = 0;
    std::uint32_t requestId = 0;
};

// A message cut into chunks of at most limits.sendBufferSize bytes; empty when
// it needs more chunks or bytes than the server takes. The sequence numbers
// go on from nextSequence, which is advanced.
std::vector<std::vector<std::uint8_t>> FrameSecureMessage(ChunkKind kind, std::span<const std::uint8_t> body,
                                                          std::uint32_t channelId, std::uint32_t tokenId,
                                                          std::uint32_t requestId, std::uint32_t& nextSequence,
                                                          const TransportLimits& limits);

// Puts the chunks of the server's messages back together. Every violation
// (a message too large or in too many chunks, a sequence number out of
// order, a channel or token not ours, a security policy other than None,
// chunks of two messages interleaved) throws DecodeError: the connection
// cannot go on after it.
class MessageAssembler {
public:
    struct Event {
        enum Kind { kNone, kMessage, kAbort, kError } kind = kNone;
        ChunkKind chunkKind = ChunkKind::Message;
        std::uint32_t requestId = 0;
        std::vector<std::uint8_t> body;  // kMessage: the whole body
        StatusCode status{};             // kAbort, kError: the peer's code
        std::string reason;
        ChunkSecurity security;  // of the last chunk
    };

    explicit MessageAssembler(const TransportLimits& limits) : limits_(limits) {}

    // A whole chunk, header included (ERR as well as OPN, MSG and CLO).
    Event OnChunk(std::span<const std::uint8_t> chunk);

    // Once the channel is open: chunks must name it and one of its tokens
    // (the current one or, until the server moves to it, the one before).
    void SetChannel(std::uint32_t channelId, std::uint32_t tokenId);
    std::uint32_t chunksReceived() const { return chunks_; }

private:
    TransportLimits limits_;
    std::uint32_t channelId_ = 0;
    std::uint32_t tokenId_ = 0;
    std::uint32_t previousTokenId_ = 0;
    bool haveSequence_ = false;
    std::uint32_t lastSequence_ = 0;
    bool partial_ = false;
    std::uint32_t partialRequest_ = 0;
    std::uint32_t partialChunks_ = 0;
    std::vector<std::uint8_t> partialBody_;
    std::uint32_t chunks_ = 0;
};

}  // namespace orv::opc::ua
