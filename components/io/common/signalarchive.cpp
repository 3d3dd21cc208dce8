#include "components/io/common/signalarchive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "components/io/common/text.h"
#include "platform/fileio/readfile.h"

namespace orv::io {

namespace {

constexpr std::array<std::string_view, 15> kKeys = {"GAIN", "ABSVOLT", "FRQ",     "TMI",     "FRL",
                                                    "FRH",  "FORMAT",  "START",   "DATE",    "MAXLEVEL",
                                                    "SENSE", "CONVERT", "AMPL",   "REFER",   "DC"};
constexpr std::uint64_t kMaxHeaderBytes = 64 * 1024;
// The samples are copied as they lie in the file.
static_assert(std::endian::native == std::endian::little);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

void Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::string SignalArchiveHeader::value(std::string_view key) const {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
}

SignalArchiveHeader ParseSignalArchiveHeader(std::string_view text) {
    SignalArchiveHeader header;
    if (const std::size_t at = text.find("COMMENT"); at != std::string_view::npos) {
        // The comment's last character is the one that parts it from the keyword.
        header.comment = std::string(text.substr(0, at > 0 ? at - 1 : 0));
        text.remove_prefix(at + 7);
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (std::string_view key : kKeys) {
            if (!line.starts_with(key)) continue;
            if (line.size() > key.size() && !IsBlank(line[key.size()])) continue;
            header.values.try_emplace(std::string(key), Trim(line.substr(key.size())));
            break;
        }
    }
    return header;
}

std::string SignalArchiveHeaderPath(const std::string& dataPath) {
    if (dataPath.size() >= 4) {
        std::string tail = dataPath.substr(dataPath.size() - 4);
        if (tail[0] == '.' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'n' && (tail[3] | 0x20) == 'a') {
            std::string path = dataPath;
            path.back() = tail[3] == 'A' ? 'P' : 'p';
            return path;
        }
    }
    return dataPath + ".anp";
}

std::optional<SignalArchive> ReadSignalArchive(const std::string& dataPath, std::size_t maxSamples,
                                               std::string* error) {
    if (error) error->clear();
    SignalArchive archive;
    std::string headerText;
    const auto headerStatus = fileio::ReadWholeFile(SignalArchiveHeaderPath(dataPath), kMaxHeaderBytes, headerText);
    if (headerStatus != fileio::ReadStatus::Ok) {
        Fail(error, "заголовок архива: " + fileio::StatusText(headerStatus, kMaxHeaderBytes));
        return std::nullopt;
    }
    archive.header = ParseSignalArchiveHeader(headerText);
    if (archive.header.value("FORMAT") != "f2") {
        Fail(error, "формат архива не f2");
        return std::nullopt;
    }
    const double frequency = ReadLeadingNumber(archive.header.value("FRQ"));
    if (!std::isfinite(frequency) || frequency <= 0) {
        Fail(error, "в заголовке архива нет частоты дискретизации");
        return std::nullopt;
    }
    archive.frequency = frequency;

    std::string bytes;
    std::string readError;
    if (!ReadFileStart(dataPath, maxSamples * 4, bytes, nullptr, &readError)) {
        Fail(error, readError);
        return std::nullopt;
    }
    if (bytes.size() < 4) {
        Fail(error, "в архиве нет ни одного отсчёта");
        return std::nullopt;
    }
    archive.samples.resize(bytes.size() / 4);
    std::memcpy(archive.samples.data(), bytes.data(), archive.samples.size() * 4);
    return archive;
}

}  // namespace orv::io
