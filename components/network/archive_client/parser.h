#pragma once
// Reading the archive server's replies off a connection's received bytes.
//
// While at least 12 bytes are buffered (and the caller is not stopping), the
// parser reads the packet at the front: a size of 0 empties the buffer; a
// size above kMaxPacketSize ends the pass with kPacketTooLarge before any
// more is buffered for it; an incomplete packet waits for more bytes;
// otherwise the packet goes to its handler by its tag (any other tag is
// skipped) and is removed. A packet shorter than its kind's fixed part, a
// data block shorter than its values, and a handler that throws drop that
// packet alone. A header announcing more values than 32 bits count ends the
// pass with kCountTooLarge.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "components/network/archive_client/protocol.h"
#include "components/network/archive_client/receivebuffer.h"

namespace orv::archive {

// ARCH_SIGNAL_HEADER: the number of values that follow (0 or less: none; at
// most 2^32 - 1) and the signal as stored, read into a default description.
struct ArchiveSignalHeader {
    std::int64_t count = 0;
    ArchiveSignalInfo info;
};

// ARCH_LIST_REPLY: the server index the request carried, the announced
// number of records (negative: the server has no list), and the records that
// lie wholly inside the packet (at most the announced number), each read into
// a default description.
struct ArchiveListReply {
    std::uint32_t serverIndex = 0;
    std::int32_t count = 0;
    std::vector<ArchiveSignalInfo> records;
};

class ArchiveReplyHandler {
public:
    virtual ~ArchiveReplyHandler() = default;
    virtual void OnListReply(const ArchiveListReply& reply) = 0;
    virtual void OnSignalHeader(const ArchiveSignalHeader& header) = 0;
    // The block's values; the span lives until the call returns.
    virtual void OnSignalData(std::span<const float> values) = 0;
};

// What a pass ended with. The two errors mean the server is not one the
// client can follow: the caller ends the connection (and may report the
// error as WsaErrorText(kArchiveTooLargeError)).
enum class ArchiveParseResult { Done, Stopped, PacketTooLarge, CountTooLarge };
inline constexpr int kArchiveTooLargeError = 10040;  // WSAEMSGSIZE

class ArchiveStreamParser {
public:
    // Handles every complete packet at the front of buffer; stop, when given,
    // is looked at before each packet.
    ArchiveParseResult Parse(ArchiveReceiveBuffer& buffer, ArchiveReplyHandler& handler,
                             const std::atomic<bool>* stop = nullptr);

private:
    std::vector<float> values_;
};

}  // namespace orv::archive
