#pragma once
// The archive protocol as the client speaks it: the packets it sends to an
// archive server (or through a relay), the replies it reads, and the signal
// description both directions carry.
//
// Every packet starts with uint32 size (the whole packet, header included)
// and uint32 tag; numbers are little-endian, floating point IEEE 754, texts
// CP1251 and NUL-terminated inside fixed fields. In memory the client keeps
// a signal's description as ArchiveSignalInfo with UTF-8 texts; the wire
// record is ArchiveSignalRecord with the texts as CP1251 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/network/archive_client/ipv4.h"

namespace orv::archive {

// The archive server's and the relay's port unless the settings say otherwise
// (ArchivePortSetting, settings.h).
inline constexpr std::uint16_t ARCHIVE_PORT = 1802;

// Tags.
inline constexpr std::uint32_t ARCH_LIST_REQUEST = 0x20bbbb02;
inline constexpr std::uint32_t ARCH_SIGNAL_REQUEST = 0x30bbbb03;
inline constexpr std::uint32_t ARCH_RELAY_FRAME = 0x50bbbb05;
inline constexpr std::uint32_t ARCH_PROBE = 0;
inline constexpr std::uint32_t ARCH_LIST_REPLY = 0x20aaaa02;
inline constexpr std::uint32_t ARCH_SIGNAL_HEADER = 0x30aaaa03;
inline constexpr std::uint32_t ARCH_SIGNAL_DATA = 0x40aaaa04;

// Sizes of the fixed parts.
inline constexpr std::size_t kPacketHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 328;
inline constexpr std::size_t kSignalRequestSize = 352;
inline constexpr std::size_t kSignalHeaderSize = 352;
inline constexpr std::size_t kListRequestSize = 12;
inline constexpr std::size_t kProbeSize = 12;
inline constexpr std::size_t kRelayFrameHeaderSize = 16;
inline constexpr std::size_t kListReplyFixedSize = 16;
inline constexpr std::size_t kSignalDataFixedSize = 16;
// The record's offset inside a signal request and a signal header.
inline constexpr std::size_t kRecordOffset = 24;

// The largest packet the client takes: a server announcing more is broken,
// and the connection ends before anything is buffered for it.
inline constexpr std::uint32_t kMaxPacketSize = 16u << 20;

// The flags word of a record.
inline constexpr std::uint32_t kFormatDigitMask = 0xF0;
inline constexpr std::uint32_t kFloatFormatFlag = 0x100;
inline constexpr std::uint32_t kAveragingMeanFlag = 0x200;  // "среднее"
inline constexpr std::uint32_t kAveragingRmsFlag = 0x400;   // "ско"
inline constexpr std::uint32_t kAveragingMaxFlag = 0x800;   // "максимум"
inline constexpr std::uint32_t kAveragingMinFlag = 0x1000;  // "минимум"

// The averaging a request asks for, by the codes the component reads its
// averaging text into ("нет" 0, "среднее" 1, "ско" 2, "максимум" 4, "минимум" 8).
enum class Averaging : int { None = 0, Mean = 1, Rms = 2, Max = 4, Min = 8 };

// The signal description on the wire: 328 bytes.
struct ArchiveSignalRecord {
    std::array<char, 200> name{};  // CP1251, at most 199 bytes, NUL-terminated, rest zero
    std::int64_t start = 0;        // seconds since 1970-01-01 00:00 UTC
    double duration = 0.0;         // seconds
    double frequency = 0.0;        // Hz
    double paramA = 0.0;
    double paramB = 0.0;
    std::array<float, 8> params{};
    std::array<char, 40> text{};  // CP1251, at most 39 bytes, NUL-terminated, rest zero
    std::uint32_t flags = 0;
    double interval = 0.0;  // averaging interval (or the time of one value), seconds

    // The 328 bytes, little-endian, padding zero.
    void Write(std::span<std::uint8_t, kRecordSize> out) const;
    static ArchiveSignalRecord Read(std::span<const std::uint8_t, kRecordSize> in);
};

// The client's own description of a signal: the wire fields with UTF-8 texts,
// and a few fields of its own that never travel.
struct ArchiveSignalInfo {
    std::string title;  // not on the wire
    int tagA = 0;       // not on the wire
    int tagB = 0;       // not on the wire
    double frequency = 1.0;
    double paramA = 1.0;
    double paramB = 0.0;
    double duration = 0.0;
    std::array<float, 8> params{1, 0, 0, 1, 1, 1, 0, 0};
    int reserved = 0;  // not on the wire
    std::int64_t start = 0;
    std::string name;         // the signal (channel) name
    std::string text;         // the record's 40-byte text
    std::string noteA;        // not on the wire
    std::string noteB;        // not on the wire
    std::string format = "f2";
    std::array<double, 4> extra{};  // not on the wire
    bool averageMean = false;        // "среднее"
    bool averageRms = false;         // "ско"
    bool averageMax = false;         // "максимум"
    bool averageMin = false;         // "минимум"
    double interval = 0.0;

    bool operator==(const ArchiveSignalInfo&) const = default;
};

// The sample format text ("f2", "i4", ...) to the flags word's bits 4 to 8,
// and back.
std::uint32_t FormatToFlags(std::string_view format);
std::string FlagsToFormat(std::uint32_t flags);

// Between the two forms. Texts become CP1251 (a character the code page
// lacks becomes '?') and are cut to their field; the fields of its own of the
// description do not travel: FromRecord fills them from base.
ArchiveSignalRecord ToRecord(const ArchiveSignalInfo& info);
ArchiveSignalInfo FromRecord(const ArchiveSignalRecord& record, const ArchiveSignalInfo& base = {});

// The description of a request for a channel's values: the default
// description with the channel, the start (seconds since 1970, 0 for none),
// the duration in seconds, frequency -1.0, format "f2", and the averaging
// with its interval in seconds.
ArchiveSignalInfo SignalRequestInfo(std::string_view channel, std::int64_t start, double duration,
                                    Averaging averaging, double interval);

// The packets the client sends.
std::vector<std::uint8_t> BuildSignalRequest(const ArchiveSignalInfo& request);
std::vector<std::uint8_t> BuildListRequest(std::uint32_t serverIndex);
std::vector<std::uint8_t> BuildProbe();
// A request framed for the relay, which hands it on to server.
std::vector<std::uint8_t> BuildRelayFrame(const IPv4Address& server, std::span<const std::uint8_t> packet);

// Little-endian reads and writes at any byte position.
std::uint16_t ReadU16(const std::uint8_t* p);
std::uint32_t ReadU32(const std::uint8_t* p);
std::int64_t ReadI64(const std::uint8_t* p);
void WriteU32(std::uint8_t* p, std::uint32_t v);
void WriteI64(std::uint8_t* p, std::int64_t v);
void WriteF64(std::uint8_t* p, double v);

}  // namespace orv::archive
