// libFuzzer: the archive server's reply stream into the client's reader, the
// first byte choosing how the rest is cut into reads.
#include <cstddef>
#include <cstdint>

#include "components/network/archive_client/parser.h"

namespace {

// Cuts the input into pieces and parses after each one, with a sink that reads the records, counts
// and values it is handed, so that bad ones get touched.
struct Sink : orv::archive::ArchiveReplyHandler {
    void OnListReply(const orv::archive::ArchiveListReply& reply) override { records += reply.records.size(); }
    void OnSignalHeader(const orv::archive::ArchiveSignalHeader& header) override { count += header.count; }
    void OnSignalData(std::span<const float> values) override {
        for (float v : values) sum += double(v);
    }
    std::size_t records = 0;
    std::int64_t count = 0;
    double sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // From 1 to 256, never 0, so the loop always advances.
    const std::size_t piece = 1 + data[0];
    ++data;
    --size;
    orv::archive::ArchiveStreamParser parser;
    orv::archive::ArchiveReceiveBuffer buffer;
    Sink sink;
    for (std::size_t at = 0; at < size; at += piece) {
        // The last piece may be shorter: 10 bytes by 4 go in as 4, 4 and 2.
        buffer.Append(data + at, size - at < piece ? size - at : piece);
        if (parser.Parse(buffer, sink) != orv::archive::ArchiveParseResult::Done) break;
    }
    return 0;
}
