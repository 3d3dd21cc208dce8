#include "host/compile/payload.h"

#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/compile/filewrite.h"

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

std::optional<PayloadInfo> FindPayload(const std::filesystem::path& program) {
    std::ifstream in(program, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < std::streamoff(kTrailerSize)) return std::nullopt;
    const std::uint64_t size = std::uint64_t(end);
    char trailer[kTrailerSize];
    in.seekg(end - std::streamoff(kTrailerSize));
    if (!in.read(trailer, kTrailerSize)) return std::nullopt;
    if (std::memcmp(trailer, kPayloadMagic.data(), kPayloadMagic.size()) != 0) return std::nullopt;
    if (getLe(trailer + 8, 4) != kPayloadResource) return std::nullopt;
    const std::uint64_t length = getLe(trailer + 16, 8);
    if (length > size - kTrailerSize) return std::nullopt;
    PayloadInfo info;
    info.length = length;
    info.offset = size - kTrailerSize - length;
    info.imageSize = info.offset;
    return info;
}

PayloadStatus ReadPayload(const std::filesystem::path& program, std::string& bytes) {
    bytes.clear();
    const std::optional<PayloadInfo> info = FindPayload(program);
    if (!info) return PayloadStatus::NoPayload;
    if (info->length > kMaxPayload) return PayloadStatus::TooLarge;
    std::ifstream in(program, std::ios::binary);
    if (!in) return PayloadStatus::Unreadable;
    in.seekg(std::streamoff(info->offset));
    bytes.resize(std::size_t(info->length));
    if (info->length && !in.read(bytes.data(), std::streamsize(info->length))) {
        bytes.clear();
        return PayloadStatus::Unreadable;
    }
    return PayloadStatus::Ok;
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
