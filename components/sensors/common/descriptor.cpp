/*
 * Turns the two byte streams of a descriptor answer into lists of records and back. Parse walks
 * both streams with a position for each, copies the records into owned storage and takes the
 * module's identity from a matched device record. The field accessors then read or change payload
 * bytes in place, and Serialise writes the lists out again. Heads go out as they stand, so an edit
 * that resizes a payload must also change the length in its header.
 */
#include "components/sensors/common/descriptor.h"

#include <bit>
#include <cstring>

namespace orv::sensors {

namespace {

// The record at `at` of a stream of `length` bytes: its span, or 0 when its
// head or body does not lie whole within the stream.
int SpanAt(const std::uint8_t* stream, std::int32_t length, std::int32_t at) {
    if (length - at < kRecordHead) return 0;
    const int span = RecordSpan(GetU32(stream + at));
    // Comparing with the bytes left, not at + span with length, keeps a huge span from overflowing
    // the sum.
    return span > 0 && span <= length - at ? span : 0;
}

// Call only after SpanAt gave a non-zero span for the same position, since nothing here checks
// bounds. A bare head yields an empty payload.
RecordItem ItemAt(const std::uint8_t* stream, std::int32_t at) {
    RecordItem item;
    item.header = GetU32(stream + at);
    item.second = GetU32(stream + at + 4);
    const int span = RecordSpan(item.header);
    item.payload.assign(stream + at + kRecordHead, stream + at + span);
    return item;
}

std::size_t BytesOf(const std::vector<RecordItem>& list) {
    std::size_t n = 0;
    for (const RecordItem& r : list) n += static_cast<std::size_t>(kRecordHead + r.payload.size());
    return n;
}

void WriteList(const std::vector<RecordItem>& list, std::uint8_t* area) {
    for (const RecordItem& r : list) {
        PutU32(area, r.header);
        PutU32(area + 4, r.second);
        // An empty vector may have a null data(), which memcpy must not be given.
        if (!r.payload.empty()) std::memcpy(area + kRecordHead, r.payload.data(), r.payload.size());
        area += kRecordHead + r.payload.size();
    }
}

}  // namespace

// ---- record fields ----------------------------------------------------------------------

std::int32_t RecordItem::i32(int offset) const {
    // Offsets count from the head, so offset 8 is payload byte 0. With a 4-byte payload, offset 8
    // reads whole, while offset 9 would need 5 bytes and gives 0.
    const int at = offset - kRecordHead;
    if (at < 0 || static_cast<std::size_t>(at) + 4 > payload.size()) return 0;
    return static_cast<std::int32_t>(GetU32(payload.data() + at));
}

// Low word first. Each half is bounds-checked by itself, so a payload ending between them gives a
// zero high half.
std::uint64_t RecordItem::u64(int offset) const {
    return std::uint64_t(u32(offset)) | (std::uint64_t(u32(offset + 4)) << 32);
}

float RecordItem::f32(int offset) const { return std::bit_cast<float>(i32(offset)); }

void RecordItem::setI32(int offset, std::int32_t v) {
    const int at = offset - kRecordHead;
    if (at < 0 || static_cast<std::size_t>(at) + 4 > payload.size()) return;
    PutU32(payload.data() + at, static_cast<std::uint32_t>(v));
}

void RecordItem::setF32(int offset, float v) { setI32(offset, std::bit_cast<std::int32_t>(v)); }

std::string RecordItem::text(int offset, int room) const {
    const int at = offset - kRecordHead;
    if (at < 0 || static_cast<std::size_t>(at) >= payload.size()) return {};
    const std::size_t n = std::min(static_cast<std::size_t>(room), payload.size() - static_cast<std::size_t>(at));
    const auto* begin = reinterpret_cast<const char*>(payload.data() + at);
    // A text that fills its room has no zero byte, so the length then comes from n.
    const void* zero = std::memchr(begin, 0, n);
    return std::string(begin, zero ? static_cast<const char*>(zero) - begin : static_cast<std::ptrdiff_t>(n));
}

void RecordItem::setText(int offset, const std::string& text, int room) {
    const int at = offset - kRecordHead;
    if (at < 0 || static_cast<std::size_t>(at) >= payload.size()) return;
    const std::size_t n = std::min(static_cast<std::size_t>(room), payload.size() - static_cast<std::size_t>(at));
    // Clearing the whole room first leaves no tail of a longer old text behind a shorter new one.
    std::memset(payload.data() + at, 0, n);
    std::memcpy(payload.data() + at, text.data(), std::min(n, text.size()));
}

// ---- the set ----------------------------------------------------------------------------

void ModuleDescriptorSet::clear() {
    // Only the lists and the channel count are reset; typeCode, serial, node and both indices keep
    // their values.
    first.clear();
    second.clear();
    channelCount = 0;
}

bool ModuleDescriptorSet::Parse(const std::uint8_t* s1, std::int32_t len1, const std::uint8_t* s2,
                                std::int32_t len2) {
    clear();
    // No first stream is a valid, empty answer; the second stream is not looked at.
    if (len1 <= 0) return true;
    if (len1 > kFirstStreamBytes || len2 < 0 || len2 > kSecondStreamBytes || !s1 || (len2 > 0 && !s2)) return false;
    auto refuse = [this] {
        clear();
        return false;
    };
    std::int32_t p1 = 0, p2 = 0;
    while (p1 < len1 && p2 < len2) {
        const int span1 = SpanAt(s1, len1, p1);
        const int span2 = SpanAt(s2, len2, p2);
        if (span1 == 0 || span2 == 0) return refuse();
        first.push_back(ItemAt(s1, p1));
        const RecordItem& r = first.back();
        // The second stream holds partners for only some records, in the same order. With types A,
        // B, C against A, C, B finds C waiting and stays unmatched, then C pairs with it.
        if (r.type() == RecordType(GetU32(s2 + p2))) {
            if (r.type() == kRecordDevice) {
                typeCode = r.i32(8);
                serial = r.u64(12);
                node = r.i32(28);
            } else if (r.type() == kRecordChannel) {
                ++channelCount;
            }
            second.push_back(ItemAt(s2, p2));
            // A bare head advances by its 8 bytes in both streams.
            p2 += span2;
        }
        p1 += span1;
    }
    // Records of the first stream after the last partner stay in the list, so
    // that a write gives the module its whole descriptor back.
    while (p1 < len1) {
        // These records have no partner, so they alter neither the identity nor channelCount.
        const int span1 = SpanAt(s1, len1, p1);
        if (span1 == 0) return refuse();
        first.push_back(ItemAt(s1, p1));
        p1 += span1;
    }
    return true;
}

std::size_t ModuleDescriptorSet::FirstBytes() const { return BytesOf(first); }
std::size_t ModuleDescriptorSet::SecondBytes() const { return BytesOf(second); }

bool ModuleDescriptorSet::Serialise(std::uint8_t* firstArea, std::size_t firstRoom, std::uint8_t* secondArea,
                                    std::size_t secondRoom) const {
    // Both sizes are checked before the first byte is written, so a refusal leaves both areas
    // untouched.
    if (FirstBytes() > firstRoom || SecondBytes() > secondRoom || !firstArea || !secondArea) return false;
    WriteList(second, secondArea);
    WriteList(first, firstArea);
    return true;
}

RecordItem* ModuleDescriptorSet::Find(int type, int n) {
    // n counts down only on records of the wanted type, because && skips the decrement for others.
    // The pointer returned goes stale once the list grows or is cleared.
    for (RecordItem& r : first)
        if (r.type() == type && n-- == 0) return &r;
    return nullptr;
}

const RecordItem* ModuleDescriptorSet::Find(int type, int n) const {
    return const_cast<ModuleDescriptorSet*>(this)->Find(type, n);
}

std::optional<RecordItem> ModuleDescriptorSet::Copy(int type) const {
    if (const RecordItem* r = Find(type)) return *r;
    return std::nullopt;
}

}  // namespace orv::sensors
