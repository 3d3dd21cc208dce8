/*
 * Reads signal records in two ways: ReadSignalArchive loads a float record from its start, and
 * ReadArchiveWindow cuts a stretch of time out of a record in one of four layouts. Both take the
 * header text first, because it decides whether and how the sample bytes are read. The window path
 * also turns the header into a scale and sets its start against the requested moment to find the
 * first sample. Failures leave through Fail and an empty optional, and no state is kept between
 * calls.
 */
#include "components/io/common/signalarchive.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "components/io/common/text.h"
#include "platform/text/localtime.h"
#include "platform/fileio/readfile.h"

namespace orv::io {

namespace {

constexpr std::array<std::string_view, 16> kKeys = {"GAIN",  "ABSVOLT", "FRQ",  "TMI",   "FRL", "FRH",
                                                    "FORMAT", "START",  "DATE", "MAXLEVEL", "SENSE", "CONVERT",
                                                    "AMPL",  "REFER",   "DC",   "CHANNEL"};
constexpr std::uint64_t kMaxHeaderBytes = 64 * 1024;
// The samples are copied as they lie in the file.
static_assert(std::endian::native == std::endian::little);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Leaves '\n' alone, unlike TrimAll; the header parser has already split its lines at that
// character. The result is a view into the argument and lives no longer than its text.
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

// Everything up to the first "COMMENT" is free text and is cut off before the keys are looked for.
// "Test COMMENT\nFRQ 1000" gives the comment "Test" and FRQ = "1000"; without the keyword the
// whole text is searched for keys.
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
        // The last line may lack a line feed. npos + 1 would wrap to 0 and remove nothing, so the
        // loop would never end; hence the separate case.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        for (std::string_view key : kKeys) {
            if (!line.starts_with(key)) continue;
            // The key must end here: "FRQ 1000" and a bare "FRQ" count, the latter with an empty
            // value, while "FRQX 5" does not.
            if (line.size() > key.size() && !IsBlank(line[key.size()])) continue;
            header.values.insert_or_assign(std::string(key), std::string(Trim(line.substr(key.size()))));
            break;
        }
    }
    return header;
}

std::string SignalArchiveHeaderPath(const std::string& dataPath) {
    if (dataPath.size() >= 4) {
        std::string tail = dataPath.substr(dataPath.size() - 4);
        // Setting bit 0x20 lowers an ASCII letter, so ".ana", ".ANA" and mixed forms all match.
        // Only the last letter is then replaced, in its own case: "X.ANA" gives "X.ANP".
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
    // An exact comparison, unlike the prefix match of LayoutOfFormat: the bytes are copied
    // straight into floats below, so no other layout may pass.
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
    // The division drops an incomplete sample at the end: 10 bytes give 2 samples, and only 8
    // bytes are copied.
    archive.samples.resize(bytes.size() / 4);
    std::memcpy(archive.samples.data(), bytes.data(), archive.samples.size() * 4);
    return archive;
}

// ---- a time window of a record -----------------------------------------------------------------

namespace {

constexpr std::size_t kHeaderPiece = 99;  // the archive array reads a header in pieces of this many bytes
constexpr std::size_t kLeastHeaderLines = 14;
constexpr std::size_t kBlockSamples = 64 * 1024;  // samples read from the data file at a time

// The integer at the start of a text as the C library's atoi reads it
// (blanks, a sign, digits); 0 without digits.
int LeadingInt(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    long long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        if (v > 1'000'000'000) break;
    }
    return static_cast<int>(negative ? -v : v);
}

std::string_view TrimAll(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

std::string JoinPath(std::string directory, const std::string& name) {
    // A folder may be written the suite's old way, with backslashes.
    std::replace(directory.begin(), directory.end(), '\\', '/');
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory + name;
}

// Fills the whole buffer or fails. pread may return fewer bytes than asked, so it is repeated from
// where it stopped; an end of file before the last byte counts as a failure, which covers a file
// that shrinks while it is read.
bool ReadAt(int fd, char* to, std::size_t bytes, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(fd, to + got, bytes - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the bytes instead of casting the pointer, since the block is a plain char buffer and a
// cast would break the aliasing rules.
template <class T>
T Sample(const char* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

}  // namespace

// These are prefix tests, so the order matters: with "f" tried before "f2", 32-bit floats would be
// taken as 16-bit samples and every offset in the file would be wrong.
ArchiveLayout LayoutOfFormat(std::string_view format) {
    format = Trim(format);
    if (format.starts_with("i2")) return ArchiveLayout::Int32;
    if (format.starts_with("f2")) return ArchiveLayout::Float32;
    if (format.starts_with("f")) return ArchiveLayout::Float16;
    return ArchiveLayout::Int16;
}

int SampleSize(ArchiveLayout layout) {
    return layout == ArchiveLayout::Int32 || layout == ArchiveLayout::Float32 ? 4 : 2;
}

std::size_t HeaderLineCount(std::string_view text) {
    std::size_t lines = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The length includes the line feed: 98 characters and a line feed make 99 bytes and one
        // line, 99 characters and a line feed make 100 bytes and two.
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        // A line longer than a piece is read as several.
        lines += std::max<std::size_t>(1, (length + kHeaderPiece - 1) / kHeaderPiece);
        text.remove_prefix(length);
    }
    return lines;
}

ArchiveScale ScaleOfHeader(std::string_view text) {
    ArchiveScale scale;
    // A header that is too short gives the defaults, whose frequency of 0 tells the caller that
    // the record cannot be read by time.
    if (HeaderLineCount(text) < kLeastHeaderLines) return scale;
    const SignalArchiveHeader header = ParseSignalArchiveHeader(text);
    auto number = [&](std::string_view key) { return ReadLeadingNumber(header.value(key)); };
    // These values are divisors in ArchiveScale::factor(), so a zero or a non-finite number
    // becomes 1 and leaves the quotient unchanged.
    auto factor = [&](std::string_view key) {
        const double v = number(key);
        return v == 0 || !std::isfinite(v) ? 1.0 : v;
    };
    scale.frequency = number("FRQ");
    if (!std::isfinite(scale.frequency) || scale.frequency <= 0) scale.frequency = 0;
    scale.layout = LayoutOfFormat(header.value("FORMAT"));
    scale.absVolt = number("ABSVOLT");
    scale.gain = factor("GAIN");
    scale.sense = factor("SENSE");
    scale.ampl = factor("AMPL");
    scale.dc = number("DC");
    scale.date = header.value("DATE");
    scale.start = header.value("START");
    return scale;
}

std::string SignalArchiveName(std::int64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "sig%04lld", static_cast<long long>(number));
    return name;
}

// Only the first field is cut from the front; the others are counted from the end, so a one-digit
// day or hour still works. "5.03.2024" gives "5.", "03" and "2024"; "8:15:30.250" gives "8:", "15"
// and "30.250". The time therefore needs exactly three digits after the seconds, and those
// milliseconds are dropped.
std::optional<std::int64_t> ParseArchiveTime(std::string_view date, std::string_view time) {
    date = TrimAll(date);
    time = TrimAll(time);
    if (date.size() < 7 || time.size() < 9) return std::nullopt;
    const int day = LeadingInt(date.substr(0, 2));
    const int month = LeadingInt(date.substr(date.size() - 7, 2));
    const int year = LeadingInt(date.substr(date.size() - 4));
    const int hour = LeadingInt(time.substr(0, 2));
    const int minute = LeadingInt(time.substr(time.size() - 9, 2));
    const int second = LeadingInt(time.size() >= 6 ? time.substr(time.size() - 6) : time);
    if (year < 1900 || year > 9900 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return orv::text::LocalSeconds(year, month, day, hour, minute, second);
}

std::optional<std::size_t> ReadArchiveWindow(const ArchiveWindowRequest& request, float* y, float* x,
                                             std::string* error, std::stop_token stop) {
    if (error) error->clear();
    if (request.directory.empty() || request.date.empty() || request.time.empty()) {
        Fail(error, "не заданы папка архива, дата или время");
        return std::nullopt;
    }
    // Written as a negation so that NaN is refused too.
    if (!(request.interval > 0)) {
        Fail(error, "интервал должен быть больше 0");
        return std::nullopt;
    }
    const std::string stem = JoinPath(request.directory, SignalArchiveName(request.number));
    std::string headerText;
    if (const auto st = fileio::ReadWholeFile(stem + ".anp", kMaxHeaderBytes, headerText); st != fileio::ReadStatus::Ok) {
        Fail(error, "заголовок архива: " + fileio::StatusText(st, kMaxHeaderBytes));
        return std::nullopt;
    }
    // Checked before ScaleOfHeader, which would return the defaults for such a header and lead to
    // the message about a missing frequency instead.
    if (HeaderLineCount(headerText) < kLeastHeaderLines) {
        Fail(error, "в заголовке архива меньше 14 строк");
        return std::nullopt;
    }
    const ArchiveScale scale = ScaleOfHeader(headerText);
    if (scale.frequency <= 0) {
        Fail(error, "в заголовке архива нет частоты дискретизации");
        return std::nullopt;
    }
    // The window's samples: below the size of the arrays.
    const double wanted = request.interval * scale.frequency;
    // Keeps the writes inside y and x: below 500000, the rounded-up count is at most 500000. The
    // negated form also refuses NaN.
    if (!(wanted < static_cast<double>(kMaxWindowSamples))) {
        Fail(error, "интервал содержит не меньше 500000 отсчётов");
        return std::nullopt;
    }
    const auto t0 = ParseArchiveTime(scale.date, scale.start);
    // The request carries HH:MM:SS, while ParseArchiveTime counts its fields from the end and
    // expects milliseconds, so they are added here. A request time with its own fraction would
    // shift the minute and second fields.
    const auto ts = ParseArchiveTime(request.date, request.time + ".000");
    if (!t0 || !ts) {
        Fail(error, !t0 ? "в заголовке архива нет верных даты и времени начала" : "неверные дата или время начала");
        return std::nullopt;
    }

    constexpr std::uint64_t kAnySize = ~std::uint64_t{0};
    fileio::ReadStatus status{};
    std::uint64_t length = 0;
    const int fd = fileio::OpenForReading(stem + ".ana", kAnySize, status, &length);
    if (fd < 0) {
        Fail(error, "данные архива: " + fileio::StatusText(status, kAnySize));
        return std::nullopt;
    }
    // Closes the descriptor on every return below, including the early ones.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    const int size = SampleSize(scale.layout);
    const std::uint64_t samples = length / static_cast<std::uint64_t>(size);
    // Only whole seconds of this count in the end check. 25500 samples at 1000 Hz last 25.5 s,
    // taken as 25: a start 20 s in with an interval of 5 passes, and one of 5.2 is refused.
    const double duration = static_cast<double>(samples) / scale.frequency;
    if (*ts < *t0) {
        Fail(error, "запрошенное начало раньше начала записи");
        return std::nullopt;
    }
    // The record's end in whole seconds must not come before the window's.
    if (static_cast<double>(*t0) + std::floor(duration) - static_cast<double>(*ts) - request.interval < 0) {
        Fail(error, "запись кончается раньше запрошенного интервала");
        return std::nullopt;
    }
    // The start check above keeps this difference from being negative before it becomes unsigned.
    // 20 s into a 1000 Hz record gives sample 20000.
    const auto first = static_cast<std::uint64_t>(static_cast<double>(*ts - *t0) * scale.frequency);
    // A fractional window is rounded up, 10.5 samples to 11, and then limited to what the file
    // holds. Comparing first with samples keeps the unsigned subtraction from wrapping.
    const auto count = static_cast<std::size_t>(std::min<double>(
        std::ceil(wanted), static_cast<double>(first < samples ? samples - first : 0)));

    const double factor = scale.factor();
    const double step = 1.0 / scale.frequency;
    std::vector<char> block(std::min(count, kBlockSamples) * static_cast<std::size_t>(size));
    for (std::size_t done = 0; done < count;) {
        // Asked once per block, so a stop takes effect within 65536 samples. Blocks already
        // converted stay in y and x, although no count is returned.
        if (stop.stop_requested()) {
            Fail(error, "чтение прервано");
            return std::nullopt;
        }
        const std::size_t n = std::min(kBlockSamples, count - done);
        if (!ReadAt(fd, block.data(), n * static_cast<std::size_t>(size), (first + done) * static_cast<std::uint64_t>(size))) {
            Fail(error, "данные архива не читаются");
            return std::nullopt;
        }
        const char* at = block.data();
        float* out = y + done;
        // The scaling depends on the layout. 32-bit integers get the factor and DC: with ABSVOLT
        // 10, GAIN 2, SENSE and AMPL 1 and DC 1, a sample of 3 becomes 3 * 5 + 1 = 16. Floats get
        // DC only, and 16-bit samples pass through as plain integers.
        switch (scale.layout) {
            case ArchiveLayout::Int32:
                for (std::size_t i = 0; i < n; ++i, at += 4)
                    out[i] = static_cast<float>(static_cast<double>(Sample<std::int32_t>(at)) * factor + scale.dc);
                break;
            case ArchiveLayout::Float32:
                for (std::size_t i = 0; i < n; ++i, at += 4)
                    out[i] = static_cast<float>(static_cast<double>(Sample<float>(at)) + scale.dc);
                break;
            case ArchiveLayout::Int16:
            case ArchiveLayout::Float16:
                for (std::size_t i = 0; i < n; ++i, at += 2) out[i] = static_cast<float>(Sample<std::int16_t>(at));
                break;
        }
        // Each time is computed from its index in double, not summed up, so rounding errors do not
        // build up along the window.
        for (std::size_t i = 0; i < n; ++i) x[done + i] = static_cast<float>(static_cast<double>(done + i) * step);
        done += n;
    }
    return count;
}

}  // namespace orv::io
