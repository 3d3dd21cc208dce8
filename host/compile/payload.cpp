#include "host/compile/payload.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/compile/filewrite.h"
#include "platform/fileio/readfile.h"

namespace orv::compile {

namespace {

void putLe(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::uint64_t getLe(const char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(p[i]);
    return value;
}

}  // namespace

std::string MakeTrailer(std::uint64_t length) {
    std::string trailer(kPayloadMagic.data(), kPayloadMagic.size());
    putLe(trailer, kPayloadResource, 4);
    putLe(trailer, 0, 4);
    putLe(trailer, length, 8);
    return trailer;
}

namespace {

// Reads size bytes at offset; false when the file has fewer.
bool readAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += std::uint64_t(n);
        size -= std::size_t(n);
    }
    return true;
}

// The program file, whatever its size; never a FIFO or a device.
int openProgram(const std::filesystem::path& program, std::uint64_t& size) {
    fileio::ReadStatus status;
    return fileio::OpenForReading(program, UINT64_MAX, status, &size);
}

std::optional<std::uint64_t> elfImageEnd(int fd, std::uint64_t fileSize) {
    unsigned char ident[16];
    if (fileSize < 64 || !readAt(fd, 0, ident, sizeof ident)) return std::nullopt;
    if (std::memcmp(ident, "\x7f" "ELF", 4) != 0) return std::nullopt;
    const bool wide = ident[4] == 2;
    const bool little = ident[5] == 1;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    auto number = [&](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t(p[little ? i : bytes - 1 - i]) << (8 * i);
        return v;
    };
    unsigned char header[64];
    if (!readAt(fd, 0, header, wide ? 64 : 52)) return std::nullopt;
    const int word = wide ? 8 : 4;
    const std::uint64_t phoff = number(header + (wide ? 0x20 : 0x1C), word);
    const std::uint64_t shoff = number(header + (wide ? 0x28 : 0x20), word);
    const std::uint64_t ehsize = number(header + (wide ? 0x34 : 0x28), 2);
    const std::uint64_t phentsize = number(header + (wide ? 0x36 : 0x2A), 2);
    std::uint64_t phnum = number(header + (wide ? 0x38 : 0x2C), 2);
    const std::uint64_t shentsize = number(header + (wide ? 0x3A : 0x2E), 2);
    std::uint64_t shnum = number(header + (wide ? 0x3C : 0x30), 2);
    const std::uint64_t phMin = wide ? 56 : 32, shMin = wide ? 64 : 40;
    std::uint64_t end = ehsize;
    // Each table and each piece it names must lie in the file.
    auto cover = [&](std::uint64_t offset, std::uint64_t length) {
        if (offset > fileSize || length > fileSize - offset) return false;
        end = std::max(end, offset + length);
        return true;
    };
    if (phnum && (phentsize < phMin || !cover(phoff, phnum * phentsize))) return std::nullopt;
    std::vector<unsigned char> entry(std::max(phentsize, shentsize) + 1);
    for (std::uint64_t i = 0; i < phnum; ++i) {
        if (!readAt(fd, phoff + i * phentsize, entry.data(), std::size_t(phentsize))) return std::nullopt;
        const std::uint64_t offset = number(entry.data() + (wide ? 8 : 4), word);
        const std::uint64_t filesz = number(entry.data() + (wide ? 32 : 16), word);
        if (!cover(offset, filesz)) return std::nullopt;
    }
    if (shoff) {
        if (shentsize < shMin) return std::nullopt;
        if (shnum == 0) {  // more sections than the header holds: the count is in section 0
            if (!cover(shoff, shentsize) || !readAt(fd, shoff, entry.data(), std::size_t(shentsize))) return std::nullopt;
            shnum = number(entry.data() + (wide ? 32 : 20), word);
        }
        if (shnum > fileSize / shentsize || !cover(shoff, shnum * shentsize)) return std::nullopt;
        for (std::uint64_t i = 0; i < shnum; ++i) {
            if (!readAt(fd, shoff + i * shentsize, entry.data(), std::size_t(shentsize))) return std::nullopt;
            constexpr std::uint64_t kNoBits = 8;  // occupies no bytes of the file
            if (number(entry.data() + 4, 4) == kNoBits) continue;
            const std::uint64_t offset = number(entry.data() + (wide ? 24 : 16), word);
            const std::uint64_t length = number(entry.data() + (wide ? 32 : 20), word);
            if (!cover(offset, length)) return std::nullopt;
        }
    }
    return end;
}

std::optional<PayloadInfo> findPayload(int fd, std::uint64_t size) {
    if (size < kTrailerSize) return std::nullopt;
    char trailer[kTrailerSize];
    if (!readAt(fd, size - kTrailerSize, trailer, kTrailerSize)) return std::nullopt;
    if (std::memcmp(trailer, kPayloadMagic.data(), kPayloadMagic.size()) != 0) return std::nullopt;
    if (getLe(trailer + 8, 4) != kPayloadResource) return std::nullopt;
    const std::uint64_t length = getLe(trailer + 16, 8);
    if (length > size - kTrailerSize) return std::nullopt;
    PayloadInfo info;
    info.length = length;
    info.offset = size - kTrailerSize - length;
    info.imageSize = info.offset;
    // The payload follows the program; it never covers any of it.
    if (const std::optional<std::uint64_t> image = elfImageEnd(fd, size)) {
        if (info.offset < *image) return std::nullopt;
    } else if (info.offset == 0) {
        return std::nullopt;
    }
    return info;
}

}  // namespace

std::optional<std::uint64_t> ElfImageEnd(const std::filesystem::path& program) {
    std::uint64_t size = 0;
    const int fd = openProgram(program, size);
    if (fd < 0) return std::nullopt;
    const auto end = elfImageEnd(fd, size);
    ::close(fd);
    return end;
}

std::optional<PayloadInfo> FindPayload(const std::filesystem::path& program) {
    std::uint64_t size = 0;
    const int fd = openProgram(program, size);
    if (fd < 0) return std::nullopt;
    const auto info = findPayload(fd, size);
    ::close(fd);
    return info;
}

PayloadStatus ReadPayload(const std::filesystem::path& program, std::string& bytes) {
    bytes.clear();
    std::uint64_t size = 0;
    const int fd = openProgram(program, size);
    if (fd < 0) return PayloadStatus::NoPayload;
    const std::optional<PayloadInfo> info = findPayload(fd, size);
    PayloadStatus status = PayloadStatus::Ok;
    if (!info) {
        status = PayloadStatus::NoPayload;
    } else if (info->length > kMaxPayload) {
        status = PayloadStatus::TooLarge;
    } else {
        bytes.resize(std::size_t(info->length));
        if (info->length && !readAt(fd, info->offset, bytes.data(), bytes.size())) {
            bytes.clear();
            status = PayloadStatus::Unreadable;
        }
    }
    ::close(fd);
    return status;
}

bool SetPayload(const std::filesystem::path& program, std::string_view payload, std::string* error) {
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = program.string() + " is not a file";
        return false;
    }
    const std::optional<PayloadInfo> info = FindPayload(program);
    const std::uint64_t image = info ? info->imageSize : std::uint64_t(st.st_size);
    std::string original;
    {
        std::ifstream in(program, std::ios::binary);
        original.resize(std::size_t(image));
        if (!in || (image && !in.read(original.data(), std::streamsize(image)))) {
            if (error) *error = "cannot read " + program.string();
            return false;
        }
    }
    return WriteFileExclusive(
        program, st.st_mode & 07777,
        [&](int fd, std::string&) {
            const std::string trailer = MakeTrailer(payload.size());
            return WriteAll(fd, original.data(), original.size()) && WriteAll(fd, payload.data(), payload.size()) &&
                   WriteAll(fd, trailer.data(), trailer.size());
        },
        error);
}

}  // namespace orv::compile
