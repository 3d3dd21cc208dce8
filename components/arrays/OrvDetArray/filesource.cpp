#include "components/arrays/OrvDetArray/filesource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

#include "components/io/common/signalarchive.h"
#include "components/io/common/text.h"
#include "platform/dtu/dtu.h"

namespace detarray {

namespace {

constexpr int kWorkers = 3;

std::string_view ExtensionOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return path.substr(dot);
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char p, char q) {
               return (p >= 'A' && p <= 'Z' ? p + 32 : p) == (q >= 'A' && q <= 'Z' ? q + 32 : q);
           });
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

FileKind KindOfName(std::string_view path) {
    const std::string_view ext = ExtensionOf(path);
    if (SameText(ext, ".dtu") || SameText(ext, ".dtn")) return FileKind::Table;
    if (SameText(ext, ".ana")) return FileKind::SignalArchive;
    if (SameText(ext, ".wav")) return FileKind::Sound;
    return FileKind::NumberList;
}

std::string NumberListRows(std::string_view text) {
    std::string rows;
    rows.reserve(text.size() + text.size() / 2);
    long n = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!orv::dtu::IsDataRow(line) || line.find('\t') != std::string_view::npos) {
            rows.append(line);
            rows += '\n';
            continue;
        }
        while (!line.empty()) {
            const std::size_t blank = line.find(' ');
            const std::string_view number = line.substr(0, blank);
            line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
            if (number.empty()) continue;
            rows += std::to_string(++n);
            rows += '\t';
            rows.append(number);
            rows += '\n';
        }
    }
    return rows;
}

bool ParseRows(std::string_view rows, int column, std::stop_token stop, FileArrays& out) {
    // Where each data row begins, up to the most an array holds.
    std::vector<std::size_t> starts;
    std::size_t end = rows.size();
    for (std::size_t at = 0; at < rows.size();) {
        std::size_t next = rows.find('\n', at);
        next = next == std::string_view::npos ? rows.size() : next + 1;
        if (orv::dtu::IsDataRow(rows.substr(at, next - at))) {
            if (starts.size() == kMaxValues) {
                end = at;
                break;
            }
            starts.push_back(at);
        }
        at = next;
    }
    const std::size_t n = starts.size();
    if (n == 0 || stop.stop_requested()) return false;

    std::array<std::vector<double>, kWorkers> xs, ys;
    {
        std::array<std::jthread, kWorkers> workers;
        for (int k = 0; k < kWorkers; ++k) {
            const std::size_t first = n * static_cast<std::size_t>(k) / kWorkers;
            const std::size_t last = n * static_cast<std::size_t>(k + 1) / kWorkers;
            if (first == last) continue;
            const std::size_t from = starts[first], to = last < n ? starts[last] : end;
            const std::size_t count = last - first;
            workers[static_cast<std::size_t>(k)] = std::jthread([&, k, from, to, count] {
                auto& x = xs[static_cast<std::size_t>(k)];
                auto& y = ys[static_cast<std::size_t>(k)];
                x.reserve(count);
                y.reserve(count);
                orv::dtu::ParseDataRows(rows.substr(from, to - from), column, x, y);
            });
        }
    }  // the workers end here
    if (stop.stop_requested()) return false;
    out.x.clear();
    out.y.clear();
    out.x.reserve(n);
    out.y.reserve(n);
    for (int k = 0; k < kWorkers; ++k) {
        for (double v : xs[static_cast<std::size_t>(k)]) out.x.push_back(static_cast<float>(v));
        for (double v : ys[static_cast<std::size_t>(k)]) out.y.push_back(static_cast<float>(v));
    }
    out.samples = false;
    return !out.x.empty();
}

bool ReadSound(const std::string& path, int channel, FileArrays& out) {
    constexpr std::size_t kHeader = 44;
    std::string bytes;
    std::uint64_t size = 0;
    if (!orv::io::ReadFileStart(path, kHeader + kMaxValues * 4, bytes, &size) || bytes.size() < kHeader) return false;
    const auto format = LittleEndian(bytes, 20, 2), channels = LittleEndian(bytes, 22, 2);
    const auto rate = LittleEndian(bytes, 24, 4), bits = LittleEndian(bytes, 34, 2);
    if (format != 1 || channels < 1 || channels > 6 || rate == 0 || bytes.compare(36, 4, "data") != 0) return false;
    if (bits != 8 && bits != 16 && bits != 32) return false;
    if (channel < 1 || static_cast<std::uint32_t>(channel) > channels) return false;
    const std::size_t width = bits / 8;
    const std::size_t values = std::min<std::size_t>((bytes.size() - kHeader) / width, kMaxValues);
    const double scale = 1.0 / static_cast<double>(std::uint64_t{1} << (bits - 1));
    out.x.clear();
    out.y.clear();
    for (std::size_t k = static_cast<std::size_t>(channel) - 1; k < values; k += channels) {
        const std::size_t at = kHeader + k * width;
        double v = 0;
        if (bits == 8)
            v = static_cast<double>(static_cast<unsigned char>(bytes[at])) - 128.0;
        else if (bits == 16)
            v = static_cast<std::int16_t>(LittleEndian(bytes, at, 2));
        else
            v = static_cast<std::int32_t>(LittleEndian(bytes, at, 4));
        out.x.push_back(static_cast<float>(static_cast<double>(out.y.size()) / rate));
        out.y.push_back(static_cast<float>(v * scale));
    }
    out.samples = true;
    return !out.y.empty();
}

bool ReadArrayFile(const std::string& path, int column, int channel, std::stop_token stop, FileArrays& out) {
    switch (KindOfName(path)) {
        case FileKind::SignalArchive: {
            auto archive = orv::io::ReadSignalArchive(path, kMaxValues);
            if (!archive) return false;
            out.y = std::move(archive->samples);
            out.x.resize(out.y.size());
            for (std::size_t i = 0; i < out.x.size(); ++i)
                out.x[i] = static_cast<float>(static_cast<double>(i) / archive->frequency);
            out.samples = true;
            return true;
        }
        case FileKind::Sound:
            return ReadSound(path, channel, out);
        case FileKind::Table:
        case FileKind::NumberList: {
            std::string text;
            if (!orv::io::ReadUtf8TextFile(path, text) || stop.stop_requested()) return false;
            if (KindOfName(path) == FileKind::Table) {
                if (const auto start = orv::dtu::FindDataStart(text))
                    return ParseRows(std::string_view(text).substr(*start), column, stop, out);
            }
            const std::string rows = NumberListRows(text);
            return ParseRows(rows, column, stop, out);
        }
    }
    return false;
}

}  // namespace detarray
