#pragma once
// The signal archive: a record is a data file (".ana") of raw little-endian
// samples without a header, and beside it a header file of the same name
// with the extension ".anp": 8-bit text, the comment before the keyword
// "COMMENT", then one key a line followed by its value (GAIN, ABSVOLT, FRQ,
// TMI, FRL, FRH, FORMAT, START, DATE, MAXLEVEL, SENSE, CONVERT, AMPL, REFER,
// DC, CHANNEL). FRQ is the sampling frequency in hertz; FORMAT names the
// samples' layout: "i" 16-bit integers, "i2" 32-bit integers, "f" 16-bit
// samples read as integers, "f2" 32-bit floats (any other code reads as "i").
// START (HH:MM:SS.mmm) and DATE (DD.MM.YYYY) give the local time of the
// first sample. The records of a folder are named "sig%04d" by their number.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <stop_token>
#include <vector>

namespace orv::io {

struct SignalArchiveHeader {
    std::string comment;
    std::map<std::string, std::string, std::less<>> values;  // by key, e.g. "FRQ" -> "1000"
    // The key's value, empty when the header has none.
    std::string value(std::string_view key) const;
};

// The header from its text. A key counts at the start of a line (blanks
// before it allowed) followed by a blank or the line's end, so a comment that
// holds a key's letters sets nothing; its value is the rest of that line
// without the blanks around it. A later line of a key overrides an earlier one.
SignalArchiveHeader ParseSignalArchiveHeader(std::string_view text);

// The header file's name: the data file's with ".ana" at its end made ".anp"
// (the extension's case kept); other names get ".anp" appended.
std::string SignalArchiveHeaderPath(const std::string& dataPath);

struct SignalArchive {
    SignalArchiveHeader header;
    double frequency = 0;  // FRQ, above 0
    std::vector<float> samples;
};

// Reads the header and at most maxSamples samples. Nothing (error says why,
// in the user's words) when the data file cannot be read or holds less than
// one sample, when the header is no "f2" archive's, or when its FRQ is no
// frequency above 0.
std::optional<SignalArchive> ReadSignalArchive(const std::string& dataPath, std::size_t maxSamples,
                                               std::string* error = nullptr);

// ---- reading a time window of a record -------------------------------------------------------

// The samples' layout, by FORMAT.
enum class ArchiveLayout { Int16, Int32, Float16, Float32 };
// The layout a FORMAT value names: "i2", "f2", "f", anything else "i" (the
// longer code is matched first).
ArchiveLayout LayoutOfFormat(std::string_view format);
// Bytes a sample of the layout takes.
int SampleSize(ArchiveLayout layout);

// What a reader takes from a header to turn samples into values.
struct ArchiveScale {
    double frequency = 0;  // FRQ; 0 when missing (the record cannot be read by time)
    ArchiveLayout layout = ArchiveLayout::Int16;
    double absVolt = 0;  // ABSVOLT, missing 0
    double gain = 1, sense = 1, ampl = 1;  // 0 or missing count as 1
    double dc = 0;
    std::string date, start;  // DATE and START as written
    // What a 32-bit integer sample is multiplied by: ABSVOLT / GAIN / SENSE / AMPL.
    double factor() const { return absVolt / gain / sense / ampl; }
};
// The header's scale; a header of 13 lines or fewer (a line of more than 99
// characters counting as one for every 99) holds no keys.
ArchiveScale ScaleOfHeader(std::string_view text);
// Lines of a header as the archive array counts them.
std::size_t HeaderLineCount(std::string_view text);

// A record's name in its folder: "sig" and the number, zero-padded to at
// least four digits (7 gives "sig0007", 12345 "sig12345").
std::string SignalArchiveName(std::int64_t number);

// DATE (DD.MM.YYYY) and a time of day (HH:MM:SS with anything after the
// seconds) as local time, in whole seconds since 1970-01-01 00:00 UTC;
// nothing for a text that names no valid moment.
std::optional<std::int64_t> ParseArchiveTime(std::string_view date, std::string_view time);

// The most values one window read gives (the size of the arrays it fills).
inline constexpr std::size_t kMaxWindowSamples = 500000;

// What the archive array asks for: the record `number` in `directory`,
// `interval` seconds from `date` and `time` (HH:MM:SS).
struct ArchiveWindowRequest {
    std::string directory;
    std::int64_t number = 1;
    std::string date;
    std::string time;
    double interval = 0;
};

// Reads the window into y (the values) and x (each sample's seconds from the
// requested start), both with room for kMaxWindowSamples. The count of
// values read, or nothing with the reason in error: an empty folder, date or
// time, an interval not above 0, a header or data file that cannot be read
// (a FIFO or a device is refused without waiting), a header of 13 lines or
// fewer, no sampling frequency, a window of kMaxWindowSamples samples or
// more, a start before the record's, a record that ends (in whole seconds)
// before the window does, a date or time that names no moment, or a stop
// asked for. Reads the data file in blocks; nothing beyond the window is read
// or held.
std::optional<std::size_t> ReadArchiveWindow(const ArchiveWindowRequest& request, float* y, float* x,
                                             std::string* error = nullptr, std::stop_token stop = {});

}  // namespace orv::io
