/*
 * Runs bytes through the client's decoder as if a server had sent them, keeping only the resulting
 * status. A bare reply body goes straight to DecodeReply, while a chunk stream is first cut and
 * assembled, and each finished message then takes the same route. Faults at any depth arrive as
 * DecodeError and become the return value in DecodeServerBytes.
 */
#include "platform/opc/ua/wire.h"

#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tcp.h"

namespace orv::opc::ua {

namespace {

template <class M>
void DecodeRest(Decoder& d) {
    // The message is a local that is dropped at once; decoding it is done only for the faults it
    // may raise.
    M message;
    d(message);
}

// A reply's body by its encoding id.
void DecodeReply(std::span<const std::uint8_t> body) {
    Decoder d(body);
    switch (BodyTypeId(d)) {
    case ServiceFault::kTypeId: DecodeRest<ServiceFault>(d); break;
    case OpenSecureChannelResponse::kTypeId: DecodeRest<OpenSecureChannelResponse>(d); break;
    case GetEndpointsResponse::kTypeId: DecodeRest<GetEndpointsResponse>(d); break;
    case CreateSessionResponse::kTypeId: DecodeRest<CreateSessionResponse>(d); break;
    case ActivateSessionResponse::kTypeId: DecodeRest<ActivateSessionResponse>(d); break;
    case CloseSessionResponse::kTypeId: DecodeRest<CloseSessionResponse>(d); break;
    case ReadResponse::kTypeId: DecodeRest<ReadResponse>(d); break;
    case WriteResponse::kTypeId: DecodeRest<WriteResponse>(d); break;
    case BrowseResponse::kTypeId: DecodeRest<BrowseResponse>(d); break;
    case BrowseNextResponse::kTypeId: DecodeRest<BrowseNextResponse>(d); break;
    case FindServersResponse::kTypeId: DecodeRest<FindServersResponse>(d); break;
    case CreateSubscriptionResponse::kTypeId: DecodeRest<CreateSubscriptionResponse>(d); break;
    case DeleteSubscriptionsResponse::kTypeId: DecodeRest<DeleteSubscriptionsResponse>(d); break;
    case CreateMonitoredItemsResponse::kTypeId: DecodeRest<CreateMonitoredItemsResponse>(d); break;
    case DeleteMonitoredItemsResponse::kTypeId: DecodeRest<DeleteMonitoredItemsResponse>(d); break;
    // Publish and republish replies need a second step: their notification message is decoded
    // further by DecodeNotifications, which DecodeRest would leave undone.
    case PublishResponse::kTypeId: {
        PublishResponse r;
        d(r);
        DecodeNotifications(r.notificationMessage);
        break;
    }
    case RepublishResponse::kTypeId: {
        RepublishResponse r;
        d(r);
        DecodeNotifications(r.notificationMessage);
        break;
    }
    default: Decoder::Fail(status::BadUnknownResponse, "an unknown reply");
    }
}

}  // namespace

StatusCode DecodeServerBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return status::BadDecodingError;
    // Only the lowest bit counts: 0x02 selects a reply body, 0x03 a chunk stream.
    const bool chunks = bytes[0] & 1;
    bytes = bytes.subspan(1);
    try {
        if (!chunks) {
            DecodeReply(bytes);
            return status::Good;
        }
        // A channel as the client has it once open: channel 1, token 1.
        TransportLimits limits;
        limits.receiveBufferSize = 1u << 16;
        limits.sendBufferSize = 1u << 16;
        limits.maxMessageSize = static_cast<std::uint32_t>(kMaxMessageBytes);
        limits.maxChunkCount = kMaxChunkCount;
        MessageAssembler assembler(limits);
        assembler.SetChannel(1, 1);
        while (!bytes.empty()) {
            const ChunkHeader h = ParseChunkHeader(bytes, limits.receiveBufferSize);
            // This must come before the subspan below, which is undefined past the end: a header
            // announcing 100 bytes with 60 left is a fault.
            if (h.size > bytes.size()) Decoder::Fail(status::BadDecodingError, "a chunk cut short");
            const MessageAssembler::Event ev = assembler.OnChunk(bytes.subspan(0, h.size));
            // A message spread over several chunks is decoded once, when the assembler reports it
            // as a message; other events are passed over.
            if (ev.kind == MessageAssembler::Event::kMessage) DecodeReply(ev.body);
            bytes = bytes.subspan(h.size);
        }
        return status::Good;
    } catch (const DecodeError& e) {
        // Only DecodeError is turned into a status; another exception type would leave the
        // function.
        return e.status();
    }
}

}  // namespace orv::opc::ua
