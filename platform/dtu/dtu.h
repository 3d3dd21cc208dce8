#pragma once
// The results text (".dtu"): a small table of measured or computed values with
// a few descriptive lines above it, written by plots, recorders and detectors
// and read back by the deterministic array. Qt-free; one library for every
// writer and reader.
//
// Layout, top to bottom (UTF-8 with a byte-order mark, CR LF line ends):
//   header lines that never begin with a digit: the title, optional extra
//   lines, the frequency range line, the date line and the time line;
//   the names row   "name0\tname1\t…";
//   the units row   "unit0\tunit1\t…" (some writers leave it out);
//   data rows       "x\tv1\tv2…", numbers as "%f" in the C locale.
// A line is a data row when it begins with a digit, or with a sign followed
// by a digit (a negative X).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::dtu {

// File-type text and save-dialog filter of the results file.
inline constexpr const char* kFileTypeText = "Файл результатов (*.dtu)";
inline constexpr const char* kSaveFilter = "Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|";
inline constexpr const char* kExtension = ".dtu";

// ---- writing -------------------------------------------------------------

// "%f" in the C locale, whatever the process locale: -0.5 → "-0.500000".
std::string FormatNumber(double value);
// The same with a given printf form holding one floating conversion
// ("%.2f", "%g"); formed in the C locale.
std::string FormatNumber(double value, const char* printfFormat);

// "Частотный диапазон - от 0Гц до %fГц" with the given rate.
std::string FrequencyRangeLine(double rateHz);
// "Дата:   %02d-%02d-%4d" (day, month, year) and "Время:  %2d:%02d:%02d"
// (hour, minute, second). With no time the date fields print 0 and the time
// fields -1.
std::string DateLine(const std::optional<std::tm>& local);
std::string TimeLine(const std::optional<std::tm>& local);
// The local time now, or nothing when it cannot be had.
std::optional<std::tm> LocalTimeNow();

// One results file open for writing. Lines end with CR LF; a new or emptied
// file starts with the byte-order mark. Opening for append writes the mark
// only when the file is created empty. The file is shared: other readers and
// writers may have it open.
class Writer {
public:
    enum class Mode { Overwrite, Append };

    Writer() = default;
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // False when the path is empty or cannot be opened; nothing is written then.
    bool open(const std::string& path, Mode mode = Mode::Overwrite);
    bool isOpen() const { return file_ != nullptr; }

    // A free line (title, extra line, frequency, date, time) as it stands.
    void line(std::string_view text);
    // Fields joined by tabs: the names row, the units row.
    void fields(std::span<const std::string> values);
    // A data row: numbers joined by tabs, each in "%f" (or the given form).
    void numbers(std::span<const double> values, const char* printfFormat = nullptr);

    // Flushes and closes; false when any write failed (a full disk).
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// The canonical record of a block of samples: the title, an empty line, the
// frequency range with rate, the date and time lines from local, the names
// row (firstName, then the columns' names), the units row (firstUnit, then
// the columns' units) and one row per sample i: the time interval × i / N
// computed in single precision, then each column's sample i (a column shorter
// than N leaves its field at 0).
struct Column {
    std::string name;
    std::string unit;
    std::span<const float> samples;
};
struct CanonicalRecord {
    std::string title = "Временная реализация сигнала";
    double rateHz = 0;
    double interval = 0;        // seconds spanned by the N samples
    std::size_t sampleCount = 0;  // N
    std::string firstName = "Время";
    std::string firstUnit = "c";
    std::optional<std::tm> local;  // the date and time written
    std::vector<Column> columns;
};
// False when the file cannot be opened or written.
bool WriteCanonical(const std::string& path, const CanonicalRecord& record);

// ---- reading -------------------------------------------------------------

// True when the line is a data row: its first character is a digit, or a
// sign followed by a digit.
bool IsDataRow(std::string_view line);

// The text without a leading byte-order mark.
std::string_view SkipByteOrderMark(std::string_view text);

// The offset of the first data row of the text (after the mark), or nothing
// when the text is no results file: it has no data row, or a line from the
// first data row on is neither a data row with at least one tab nor empty.
std::optional<std::size_t> FindDataStart(std::string_view text);

// Appends the X and Y of every data row of a slice of whole lines: X is the
// first field; Y the field numbered column (counted from 0; 0 gives Y = X),
// or field 1 when the row has no such field. A field that holds no number
// reads 0. Lines that are no data rows are skipped. Slices cut at line
// starts may be parsed on separate threads and joined in order.
void ParseDataRows(std::string_view rows, int column, std::vector<double>& x, std::vector<double>& y);

struct XYData {
    std::vector<double> x;
    std::vector<double> y;
};
// The whole text: nothing when it is no results file.
std::optional<XYData> ParseXY(std::string_view text, int column);

// Reading a file from disk (at most kMaxFileBytes): nothing when it cannot
// be read (error says why, in the user's words) or is no results file
// (error empty).
inline constexpr std::uint64_t kMaxFileBytes = 512ull * 1024 * 1024;
std::optional<XYData> ReadXY(const std::string& path, int column, std::string* error = nullptr);

}  // namespace orv::dtu
