#pragma once
// A sensor module's descriptor as the components hold it: the records of the
// two streams of a descriptor answer, matched record by record, with the
// module's identity taken from its device record.
//
// Parse and Serialise refuse what does not fit the request block: a record
// whose length field is 1 to 7, a record that runs past its stream, lengths
// beyond the block's areas, or a set that would not fit them again.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dataserver/sensormemory.h"

namespace orv::sensors {

// One record: its two head words and its payload (the bytes after the head).
// Fields are addressed by their offset from the record's start, head
// included; a field beyond the payload reads 0 and is not written.
struct RecordItem {
    std::uint32_t header = 0;
    std::uint32_t second = 0;
    std::vector<std::uint8_t> payload;

    int type() const { return RecordType(header); }
    // Bytes the record takes in its stream.
    int span() const { return RecordSpan(header); }

    std::int32_t i32(int offset) const;
    std::uint32_t u32(int offset) const { return static_cast<std::uint32_t>(i32(offset)); }
    std::uint64_t u64(int offset) const;
    float f32(int offset) const;
    void setI32(int offset, std::int32_t v);
    void setF32(int offset, float v);
    // Up to `room` bytes at offset, ending at the first zero byte.
    std::string text(int offset, int room) const;
    // Writes text into `room` bytes at offset, zero-padded (cut to the room).
    void setText(int offset, const std::string& text, int room);
};

class ModuleDescriptorSet {
public:
    std::vector<RecordItem> first;   // every record of the first stream, in order
    std::vector<RecordItem> second;  // the matched records of the second stream
    std::int32_t typeCode = 0;
    std::uint64_t serial = 0;
    std::int32_t node = 0;
    std::int32_t moduleIndex = -1;
    std::int32_t converterIndex = -1;
    std::int32_t channelCount = 0;

    void clear();
    bool empty() const { return first.empty() && second.empty(); }

    // Rebuilds the set from an answer's two streams. False (and the set
    // empty) when a stream does not hold whole records within its length or
    // a length lies outside the block's areas.
    bool Parse(const std::uint8_t* firstStream, std::int32_t firstLength, const std::uint8_t* secondStream,
               std::int32_t secondLength);
    // Writes the second list into secondArea and the first into firstArea.
    // False, with nothing written, when either would not fit its area.
    bool Serialise(std::uint8_t* firstArea, std::size_t firstRoom, std::uint8_t* secondArea,
                   std::size_t secondRoom) const;
    // The bytes each list takes when serialised.
    std::size_t FirstBytes() const;
    std::size_t SecondBytes() const;

    // The first (or n-th, from 0) record of the first list with that type.
    RecordItem* Find(int type, int n = 0);
    const RecordItem* Find(int type, int n = 0) const;
    std::optional<RecordItem> Copy(int type) const;
};

}  // namespace orv::sensors
