#pragma once
// The project a compiled program carries. A compiled program is a copy of the
// Corvane program file with the project file appended behind it, followed by
// a small trailer:
//
//   program image | payload bytes | trailer (24 bytes)
//   trailer: magic "CVNPAYLD" (8 bytes), resource number 358 (32-bit little
//            endian), language 0 (32-bit), payload length (64-bit little endian)
//
// The designer's own program file carries a payload of 15 bytes (the compound
// file signature and seven zeros); a payload of fewer than 16 bytes marks the
// designer, so a program with a longer one runs its project.
//
// A trailer is not trusted: its payload must lie wholly after the program's
// own image (for an ELF program, everything its headers, segments and
// sections cover; any other file must at least have bytes before the
// payload), and a payload above kMaxPayload is not read.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::compile {

inline constexpr std::uint32_t kPayloadResource = 358;
inline constexpr std::size_t kTrailerSize = 24;
inline constexpr std::array<char, 8> kPayloadMagic = {'C', 'V', 'N', 'P', 'A', 'Y', 'L', 'D'};
// Payloads of fewer bytes than this mark the designer.
inline constexpr std::uint64_t kMinProjectPayload = 16;
// A payload above this size is not read: the bound of a project file.
inline constexpr std::uint64_t kMaxPayload = 64ull << 20;
// The designer's own payload: the compound-file signature and seven zeros.
inline constexpr std::string_view kDesignerMarker{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0\0\0\0", 15};

// Where the payload of a program file lies.
struct PayloadInfo {
    std::uint64_t imageSize = 0;  // bytes before the payload (the program itself)
    std::uint64_t offset = 0;     // first byte of the payload
    std::uint64_t length = 0;     // payload bytes
};

// The trailer of a payload of that length.
std::string MakeTrailer(std::uint64_t length);

// The payload of the file: nothing when the file cannot be read (or is no
// regular file) or has no valid trailer (wrong magic, another resource
// number, a length beyond the file or reaching into the program's image).
std::optional<PayloadInfo> FindPayload(const std::filesystem::path& program);

// Where the image of an ELF program ends, from its headers: the furthest
// byte its ELF header, program and section header tables, segments and
// sections cover. None for a file that is not an ELF program, or whose
// headers point beyond the file.
std::optional<std::uint64_t> ElfImageEnd(const std::filesystem::path& program);

enum class PayloadStatus {
    Ok,
    NoPayload,   // the file has no payload
    Unreadable,  // the file or its payload could not be read
    TooLarge,    // the payload is above kMaxPayload
};
// Reads the payload's bytes.
PayloadStatus ReadPayload(const std::filesystem::path& program, std::string& bytes);

// Gives the program file this payload in place of the one it has (if any);
// the file is replaced only by a complete new one and keeps its permissions.
bool SetPayload(const std::filesystem::path& program, std::string_view payload, std::string* error = nullptr);

}  // namespace orv::compile
