/*
 * Translates between signal descriptions and the archive protocol's bytes. Numbers are
 * little-endian, and texts sit as CP1251 in fixed fields. A request goes from ArchiveSignalInfo
 * through ToRecord and Write into a packet with a size and tag in front; a reply's record comes
 * back through Read and FromRecord. The functions keep no state, and the raw readers and writers
 * do no bounds checks, so the caller must have the bytes in place.
 */
#include "components/network/archive_client/protocol.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/text/cp1251.h"

namespace orv::archive {

// Low byte first: the bytes 0x34 0x12 give 0x1234.
std::uint16_t ReadU16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t ReadU32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

namespace {

// The low half comes first, as the bytes do within each half.
std::uint64_t ReadU64(const std::uint8_t* p) { return std::uint64_t(ReadU32(p)) | (std::uint64_t(ReadU32(p + 4)) << 32); }

// The bits are reinterpreted, not converted, so the double arrives exactly as it was sent.
double ReadF64(const std::uint8_t* p) { return std::bit_cast<double>(ReadU64(p)); }
float ReadF32(const std::uint8_t* p) { return std::bit_cast<float>(ReadU32(p)); }

void WriteU64(std::uint8_t* p, std::uint64_t v) {
    WriteU32(p, std::uint32_t(v));
    WriteU32(p + 4, std::uint32_t(v >> 32));
}

void WriteF32(std::uint8_t* p, float v) { WriteU32(p, std::bit_cast<std::uint32_t>(v)); }

// A CP1251 text into a fixed field: at most the field's size - 1 bytes, the
// rest zero (so it always ends with NUL).
template <std::size_t N>
void PutText(std::array<char, N>& field, std::string_view utf8) {
    // Cleared before the copy, so no old bytes follow a shorter text onto the wire.
    field.fill('\0');
    const std::string ansi = orv::ansi::ToAnsi(utf8);
    // Without a NUL find gives the largest size_t, which drops out of the minimum below. For a
    // 200-byte field, a text of 250 bytes is cut to 199.
    const std::size_t nul = ansi.find('\0');
    const std::size_t n = std::min({ansi.size(), nul, N - 1});
    std::memcpy(field.data(), ansi.data(), n);
}

// A fixed field's text up to its NUL, at most the field's size - 1 bytes, as UTF-8.
template <std::size_t N>
std::string GetText(const std::array<char, N>& field) {
    // The loop stops at N - 1 even when the field holds no NUL, as may happen with bytes from the
    // network.
    std::size_t n = 0;
    while (n < N - 1 && field[n] != '\0') ++n;
    return orv::ansi::FromAnsi(std::string_view(field.data(), n));
}

// Record offsets.
constexpr std::size_t kName = 0;
constexpr std::size_t kStart = 200;
constexpr std::size_t kDuration = 208;
constexpr std::size_t kFrequency = 216;
constexpr std::size_t kParamA = 224;
constexpr std::size_t kParamB = 232;
// The params are 4-byte floats one after another, so the 32 bytes up to kText hold eight of them.
constexpr std::size_t kParams = 240;
constexpr std::size_t kText = 272;
// The flags fill bytes 312 to 315. Bytes 316 to 319 belong to no field, and Write leaves them
// zero.
constexpr std::size_t kFlags = 312;
constexpr std::size_t kInterval = 320;

// The packet must already have its final length, since the size written is that of the whole
// packet, these 8 bytes included. The parser counts sizes the same way.
void PutHeader(std::vector<std::uint8_t>& packet, std::uint32_t tag) {
    WriteU32(packet.data(), std::uint32_t(packet.size()));
    WriteU32(packet.data() + 4, tag);
}

}  // namespace

std::int64_t ReadI64(const std::uint8_t* p) { return std::int64_t(ReadU64(p)); }

// Shifting out each byte gives the same wire order on any host.
void WriteU32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

void WriteI64(std::uint8_t* p, std::int64_t v) { WriteU64(p, std::uint64_t(v)); }
void WriteF64(std::uint8_t* p, double v) { WriteU64(p, std::bit_cast<std::uint64_t>(v)); }

// Clearing the whole record first gives the gaps between fields a fixed value. The fields are then
// placed by the same offsets Read uses, so a change to one needs the same change to the other.
void ArchiveSignalRecord::Write(std::span<std::uint8_t, kRecordSize> out) const {
    std::fill(out.begin(), out.end(), std::uint8_t(0));
    std::memcpy(out.data() + kName, name.data(), name.size());
    WriteI64(out.data() + kStart, start);
    WriteF64(out.data() + kDuration, duration);
    WriteF64(out.data() + kFrequency, frequency);
    WriteF64(out.data() + kParamA, paramA);
    WriteF64(out.data() + kParamB, paramB);
    for (std::size_t i = 0; i < params.size(); ++i) WriteF32(out.data() + kParams + 4 * i, params[i]);
    std::memcpy(out.data() + kText, text.data(), text.size());
    WriteU32(out.data() + kFlags, flags);
    WriteF64(out.data() + kInterval, interval);
}

// The fields are taken as they come, without checks; a text may lack its NUL here, which GetText
// allows for.
ArchiveSignalRecord ArchiveSignalRecord::Read(std::span<const std::uint8_t, kRecordSize> in) {
    ArchiveSignalRecord r;
    std::memcpy(r.name.data(), in.data() + kName, r.name.size());
    r.start = ReadI64(in.data() + kStart);
    r.duration = ReadF64(in.data() + kDuration);
    r.frequency = ReadF64(in.data() + kFrequency);
    r.paramA = ReadF64(in.data() + kParamA);
    r.paramB = ReadF64(in.data() + kParamB);
    for (std::size_t i = 0; i < r.params.size(); ++i) r.params[i] = ReadF32(in.data() + kParams + 4 * i);
    std::memcpy(r.text.data(), in.data() + kText, r.text.size());
    r.flags = ReadU32(in.data() + kFlags);
    r.interval = ReadF64(in.data() + kInterval);
    return r;
}

// The second character's low four bits go into bits 4 to 7: for "f2" the '2' gives 2, so 0x20 plus
// the float flag. A format of one character or none counts as 1, giving 0x10. Only a leading 'f'
// or 'F' sets the float flag.
std::uint32_t FormatToFlags(std::string_view format) {
    const std::uint32_t digit = format.size() < 2 ? 1u : std::uint32_t(static_cast<unsigned char>(format[1]) & 0x0F);
    std::uint32_t flags = digit << 4;
    if (!format.empty() && (format[0] == 'f' || format[0] == 'F')) flags |= kFloatFormatFlag;
    return flags;
}

std::string FlagsToFormat(std::uint32_t flags) {
    const bool isFloat = (flags & kFloatFormatFlag) != 0;
    const std::uint32_t low = flags & 0xFF;
    // Rounds up to whole sixteens: 0x20 gives 2, and 0x21 gives 3.
    std::uint32_t digit = low / 16 + (low % 16 != 0 ? 1 : 0);
    // A float format with an empty low byte is read as "f2". A digit of 0 or 1 is otherwise left
    // out, so 0x10 gives plain "i" or "f", which FormatToFlags turns back into 0x10.
    if (isFloat && digit == 0) digit = 2;
    std::string format(1, isFloat ? 'f' : 'i');
    if (digit >= 2) format += std::to_string(digit);
    return format;
}

ArchiveSignalRecord ToRecord(const ArchiveSignalInfo& info) {
    ArchiveSignalRecord r;
    PutText(r.name, info.name);
    r.start = info.start;
    r.duration = info.duration;
    r.frequency = info.frequency;
    r.paramA = info.paramA;
    r.paramB = info.paramB;
    r.params = info.params;
    PutText(r.text, info.text);
    // Assigned first, because the averaging bits below are added to the format's bits.
    r.flags = FormatToFlags(info.format);
    if (info.averageMean) r.flags |= kAveragingMeanFlag;
    if (info.averageRms) r.flags |= kAveragingRmsFlag;
    if (info.averageMax) r.flags |= kAveragingMaxFlag;
    if (info.averageMin) r.flags |= kAveragingMinFlag;
    r.interval = info.interval;
    return r;
}

// Starts from base, so whatever the record does not carry keeps the value it has there.
ArchiveSignalInfo FromRecord(const ArchiveSignalRecord& record, const ArchiveSignalInfo& base) {
    ArchiveSignalInfo info = base;
    info.name = GetText(record.name);
    info.start = record.start;
    info.duration = record.duration;
    info.frequency = record.frequency;
    info.paramA = record.paramA;
    info.paramB = record.paramB;
    info.params = record.params;
    info.text = GetText(record.text);
    info.format = FlagsToFormat(record.flags);
    info.averageMean = (record.flags & kAveragingMeanFlag) != 0;
    info.averageRms = (record.flags & kAveragingRmsFlag) != 0;
    info.averageMax = (record.flags & kAveragingMaxFlag) != 0;
    info.averageMin = (record.flags & kAveragingMinFlag) != 0;
    info.interval = record.interval;
    return info;
}

// Fills in a request for a stretch of one channel. The frequency is sent as -1 and the format as
// "f2". At most one averaging flag is set, as each is compared with the same value; any other
// choice leaves all four clear.
ArchiveSignalInfo SignalRequestInfo(std::string_view channel, std::int64_t start, double duration,
                                    Averaging averaging, double interval) {
    ArchiveSignalInfo info;
    info.name = std::string(channel);
    info.start = start;
    info.duration = duration;
    info.frequency = -1.0;
    info.format = "f2";
    info.averageMean = averaging == Averaging::Mean;
    info.averageRms = averaging == Averaging::Rms;
    info.averageMax = averaging == Averaging::Max;
    info.averageMin = averaging == Averaging::Min;
    info.interval = interval;
    return info;
}

std::vector<std::uint8_t> BuildSignalRequest(const ArchiveSignalInfo& request) {
    std::vector<std::uint8_t> packet(kSignalRequestSize, 0);
    PutHeader(packet, ARCH_SIGNAL_REQUEST);
    WriteU32(packet.data() + 8, 0);
    // Puts 0xFFFFFFFF on the wire, all 32 bits set.
    WriteU32(packet.data() + 12, std::uint32_t(-1));
    WriteU32(packet.data() + 16, 0);
    // The record lies at kRecordOffset, where the parser also finds it in a signal header reply.
    ToRecord(request).Write(std::span<std::uint8_t, kRecordSize>(packet.data() + kRecordOffset, kRecordSize));
    return packet;
}

std::vector<std::uint8_t> BuildListRequest(std::uint32_t serverIndex) {
    std::vector<std::uint8_t> packet(kListRequestSize, 0);
    PutHeader(packet, ARCH_LIST_REQUEST);
    // The parser reads the index of a list reply from this same offset, 8.
    WriteU32(packet.data() + 8, serverIndex);
    return packet;
}

// Carries nothing but the size and the tag; any bytes after them are zero.
std::vector<std::uint8_t> BuildProbe() {
    std::vector<std::uint8_t> packet(kProbeSize, 0);
    PutHeader(packet, ARCH_PROBE);
    return packet;
}

// Puts a complete packet behind a header naming the server it is meant for. The frame's size
// covers both parts, while the inner packet keeps its own size and tag unchanged.
std::vector<std::uint8_t> BuildRelayFrame(const IPv4Address& server, std::span<const std::uint8_t> packet) {
    std::vector<std::uint8_t> frame(kRelayFrameHeaderSize + packet.size(), 0);
    PutHeader(frame, ARCH_RELAY_FRAME);
    WriteU32(frame.data() + 8, 0);
    // Copied byte by byte into 12 to 15, so the first octet goes first, unlike the little-endian
    // numbers around it.
    std::copy(server.begin(), server.end(), frame.begin() + 12);
    std::copy(packet.begin(), packet.end(), frame.begin() + kRelayFrameHeaderSize);
    return frame;
}

}  // namespace orv::archive
