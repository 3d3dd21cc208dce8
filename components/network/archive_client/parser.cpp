/*
 * Cuts the received byte stream into packets and passes each known kind, decoded, to the reply
 * handler. Every packet begins with its whole size and a tag, and is removed from the buffer once
 * dealt with, so the next one is then at the front. Sizes and counts from the wire are checked
 * against the packet before anything is read or allocated by them.
 */
#include "components/network/archive_client/parser.h"

#include <bit>
#include <cstring>
#include <limits>

namespace orv::archive {

namespace {

// Enough for the size and the tag, which are read before the rest of the packet is known to be
// there.
constexpr std::size_t kMinBuffered = 12;

ArchiveSignalInfo ReadRecordAt(const std::uint8_t* p) {
    return FromRecord(ArchiveSignalRecord::Read(std::span<const std::uint8_t, kRecordSize>(p, kRecordSize)));
}

}  // namespace

ArchiveParseResult ArchiveStreamParser::Parse(ArchiveReceiveBuffer& buffer, ArchiveReplyHandler& handler,
                                              const std::atomic<bool>* stop) {
    while (buffer.Size() >= kMinBuffered) {
        if (stop && stop->load(std::memory_order_relaxed)) return ArchiveParseResult::Stopped;
        const std::uint8_t* packet = buffer.Data();
        const std::uint32_t size = ReadU32(packet);
        // A packet of size 0 would consume nothing, and the loop would meet it again for ever.
        if (size == 0) {
            buffer.Clear();
            break;
        }
        if (size > kMaxPacketSize) {
            buffer.Clear();
            return ArchiveParseResult::PacketTooLarge;
        }
        // The bytes stay in the buffer, and a later pass starts again at this packet's size.
        if (buffer.Size() < size) break;
        // A size under 8 holds no tag: the packet is dropped by its size.
        const std::uint32_t tag = size >= kPacketHeaderSize ? ReadU32(packet + 4) : ARCH_PROBE;
        try {
            switch (tag) {
            case ARCH_SIGNAL_HEADER: {
                // This break leaves only the switch, so a packet that is too short still reaches
                // Consume below.
                if (size < kSignalHeaderSize) break;
                ArchiveSignalHeader header;
                header.count = ReadI64(packet + 16);
                if (header.count > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
                    buffer.Clear();
                    return ArchiveParseResult::CountTooLarge;
                }
                header.info = ReadRecordAt(packet + kRecordOffset);
                handler.OnSignalHeader(header);
                break;
            }
            case ARCH_SIGNAL_DATA: {
                if (size < kSignalDataFixedSize) break;
                const std::size_t n = ReadU16(packet + 12);
                // With n = 100 the packet must hold 400 bytes after the fixed part. n comes from
                // 16 bits, so 4 * n is at most 262140 and cannot overflow.
                if (size < kSignalDataFixedSize + 4 * n) break;
                values_.resize(n);
                // The wire is little-endian, so on such a host the floats are copied as they lie;
                // elsewhere each one is put together from its bytes.
                if constexpr (std::endian::native == std::endian::little) {
                    if (n > 0) std::memcpy(values_.data(), packet + kSignalDataFixedSize, 4 * n);
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        values_[i] = std::bit_cast<float>(ReadU32(packet + kSignalDataFixedSize + 4 * i));
                }
                handler.OnSignalData(std::span<const float>(values_.data(), n));
                break;
            }
            case ARCH_LIST_REPLY: {
                if (size < kListReplyFixedSize) break;
                ArchiveListReply reply;
                reply.serverIndex = ReadU32(packet + 8);
                reply.count = std::int32_t(ReadU32(packet + 12));
                if (reply.count > 0) {
                    const std::size_t fit = (size - kListReplyFixedSize) / kRecordSize;
                    // The packet's length limits the announced count: if 1000 records are
                    // announced and 3 fit, room is made for 3 and 3 are read.
                    const std::size_t n = std::min<std::size_t>(fit, std::size_t(reply.count));
                    reply.records.reserve(n);
                    for (std::size_t i = 0; i < n; ++i)
                        reply.records.push_back(ReadRecordAt(packet + kListReplyFixedSize + i * kRecordSize));
                }
                // Called for a count of zero or less too, with no records, so that the handler
                // still learns of the reply.
                handler.OnListReply(reply);
                break;
            }
            default: break;
            }
        } catch (...) {
            // The handler's failure drops this packet alone.
        }
        // Outside the try block, so a packet whose handler threw is removed as well and the stream
        // stays in step.
        buffer.Consume(size);
    }
    return ArchiveParseResult::Done;
}

}  // namespace orv::archive
