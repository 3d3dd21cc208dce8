#include "components/arrays/OrvDetArray/filesource.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "components/io/common/signalarchive.h"
#include "components/io/common/text.h"
#include "platform/dtu/dtu.h"
#include "platform/fileio/readfile.h"

namespace detarray {

namespace {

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

namespace {

std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The text of a file as pieces: its lines without their line ends, a line
// longer than kMaxPiece cut at its last blank before that length (or at the
// length). The file is read through the bounded reader in blocks of
// kBlockBytes, never whole; a stop request ends the reading at the next block
// or within kStopCheckPieces pieces.
class TextPieces {
public:
    static constexpr std::size_t kBlockBytes = 1u << 20;
    static constexpr std::size_t kMaxPiece = 1u << 20;
    static constexpr std::size_t kStopCheckPieces = 4096;

    TextPieces(const std::string& path, std::stop_token stop) : stop_(std::move(stop)) {
        orv::fileio::ReadStatus status{};
        fd_ = orv::fileio::OpenForReading(path, ~std::uint64_t{0}, status);
    }
    ~TextPieces() {
        if (fd_ >= 0) ::close(fd_);
    }
    TextPieces(const TextPieces&) = delete;
    TextPieces& operator=(const TextPieces&) = delete;

    bool ok() const { return fd_ >= 0; }
    bool stopped() const { return stopped_; }

    // The next piece (valid until the next call); false at the end, on a
    // read error and on a stop request.
    bool next(std::string_view& piece) {
        if (++pieces_ % kStopCheckPieces == 0 && stop_.stop_requested()) return stop();
        for (;;) {
            const std::string_view rest = std::string_view(buffer_).substr(at_);
            const std::size_t lf = rest.find('\n');
            if (lf != std::string_view::npos && lf <= kMaxPiece) {
                piece = WithoutCr(rest.substr(0, lf));
                at_ += lf + 1;
                return true;
            }
            if (rest.size() > kMaxPiece) {
                // A line longer than a piece: cut at its last blank, so no number is split.
                std::size_t cut = rest.substr(0, kMaxPiece).rfind(' ');
                cut = cut == std::string_view::npos || cut == 0 ? kMaxPiece : cut;
                piece = rest.substr(0, cut);
                at_ += cut + (rest[cut] == ' ' ? 1 : 0);
                return true;
            }
            if (end_) {
                if (rest.empty()) return false;
                piece = WithoutCr(rest);
                at_ = buffer_.size();
                return true;
            }
            if (stop_.stop_requested()) return stop();
            if (!fill()) return false;
        }
    }

private:
    bool stop() {
        stopped_ = true;
        return false;
    }
    // Moves what is left to the front and reads the next block after it.
    bool fill() {
        buffer_.erase(0, at_);
        at_ = 0;
        const std::size_t have = buffer_.size();
        buffer_.resize(have + kBlockBytes);
        ssize_t n;
        do n = ::read(fd_, buffer_.data() + have, kBlockBytes);
        while (n < 0 && errno == EINTR);
        buffer_.resize(have + std::size_t(n > 0 ? n : 0));
        if (n < 0) return false;
        if (n == 0) end_ = true;
        if (first_) {
            first_ = false;
            if (std::string_view(buffer_).starts_with("\xEF\xBB\xBF")) at_ = 3;
        }
        return true;
    }

    int fd_ = -1;
    std::stop_token stop_;
    std::string buffer_;
    std::size_t at_ = 0;
    std::size_t pieces_ = 0;
    bool end_ = false, first_ = true, stopped_ = false;
};

bool Full(const std::vector<double>& x) { return x.size() >= kMaxValues; }

// A results table: header lines, then data rows with tabs (blank lines
// among them). False with notATable set when a line after the first data
// row is neither; rows past kMaxValues are not read.
bool ReadTable(const std::string& path, int column, std::stop_token stop, std::vector<double>& x,
               std::vector<double>& y, bool& notATable) {
    notATable = false;
    TextPieces text(path, stop);
    if (!text.ok()) return false;
    bool started = false;
    for (std::string_view line; !Full(x) && text.next(line);) {
        if (!started && !orv::dtu::IsDataRow(line)) continue;
        started = true;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (!orv::dtu::IsDataRow(line) || line.find('\t') == std::string_view::npos) {
            notATable = true;
            return false;
        }
        orv::dtu::ParseDataRows(line, column, x, y);
    }
    return !text.stopped();
}

// A list of numbers: a line that begins with a number and holds no tab is
// numbered, each of its blank-separated numbers a row "n<TAB>number"; a data
// row with tabs is a row as it stands; other lines are passed over. At most
// kMaxValues rows.
bool ReadNumberList(const std::string& path, int column, std::stop_token stop, std::vector<double>& x,
                    std::vector<double>& y) {
    TextPieces text(path, stop);
    if (!text.ok()) return false;
    long n = 0;
    std::string row;
    for (std::string_view line; !Full(x) && text.next(line);) {
        if (!orv::dtu::IsDataRow(line)) continue;
        if (line.find('\t') != std::string_view::npos) {
            orv::dtu::ParseDataRows(line, column, x, y);
            continue;
        }
        while (!line.empty() && !Full(x)) {
            const std::size_t blank = line.find(' ');
            const std::string_view number = line.substr(0, blank);
            line.remove_prefix(blank == std::string_view::npos ? line.size() : blank + 1);
            if (number.empty()) continue;
            row = std::to_string(++n);
            row += '\t';
            row.append(number);
            orv::dtu::ParseDataRows(row, column, x, y);
        }
    }
    return !text.stopped();
}

bool TakeRows(const std::vector<double>& x, const std::vector<double>& y, FileArrays& out) {
    out.x.assign(x.begin(), x.end());
    out.y.assign(y.begin(), y.end());
    out.samples = false;
    return !out.x.empty();
}

}  // namespace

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
            std::vector<double> x, y;
            x.reserve(kMaxValues);
            y.reserve(kMaxValues);
            if (KindOfName(path) == FileKind::Table) {
                bool notATable = false;
                if (ReadTable(path, column, stop, x, y, notATable)) return TakeRows(x, y, out);
                if (!notATable || stop.stop_requested()) return false;
                x.clear();
                y.clear();
            }
            if (!ReadNumberList(path, column, stop, x, y)) return false;
            return TakeRows(x, y, out);
        }
    }
    return false;
}

}  // namespace detarray
