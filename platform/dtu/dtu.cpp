/*
 * Formats tables of numbers as tab-separated results text and parses such text back into X and Y
 * lists. On the way out, WriteCanonical turns a record into header lines and rows and passes them
 * to a Writer, which adds the line ends and remembers any failed write until close reports it. On
 * the way in, ReadXY loads the file, FindDataStart checks the layout and finds the first row, and
 * ParseDataRows collects the numbers. IsDataRow is the one test of what counts as a row, shared by
 * the check and the parser so that they agree.
 */
#include "platform/dtu/dtu.h"

#include <charconv>
#include <clocale>
#include <cstdarg>
#include <locale.h>

#include "platform/fileio/readfile.h"

namespace orv::dtu {

namespace {

// printf in the C locale, whatever locale the process runs in.
std::string FormatInCLocale(const char* format, double value) {
    // Built once, on first use, and kept for the life of the process, so later calls pay only for
    // the switch.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale changes the locale of the calling thread alone, so other threads can go on
    // formatting in their own.
    const locale_t previous = uselocale(cLocale);
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, format, value);
    std::string text;
    // snprintf returns the length it needed without the ending zero, so 512 is already too long
    // for this buffer. The largest double takes 316 characters in "%f"; only a wide or very
    // precise form gets here.
    if (n >= static_cast<int>(sizeof buffer)) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::snprintf(text.data(), text.size(), format, value);
        // Drops the extra byte that held the ending zero in the second pass.
        text.resize(static_cast<std::size_t>(n));
    } else if (n > 0) {
        text.assign(buffer, static_cast<std::size_t>(n));
    }
    // The thread gets back the locale it came with; otherwise its later printf and strtod calls
    // would run in the C locale.
    uselocale(previous);
    return text;
}

std::string FormatInts(const char* format, int a, int b, int c) {
    char buffer[64];
    int n = std::snprintf(buffer, sizeof buffer, format, a, b, c);
    // The returned length may exceed what was stored, so it is capped at 63, the most the buffer
    // holds beside the ending zero. An error (negative n) gives an empty string.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1))) : std::string();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number as "%f" reads it: blanks skipped, an optional sign, then the
// longest number that parses; 0 when there is none.
double ReadNumber(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\r')) ++i;
    // from_chars accepts a minus but no plus, so a leading '+' has to be stepped over here.
    if (i < field.size() && field[i] == '+') ++i;
    double value = 0;
    // from_chars ignores the locale and stops at the first character that doesn't fit, so "2.5abc"
    // gives 2.5. A number out of double's range also comes back as 0.
    auto result = std::from_chars(field.data() + i, field.data() + field.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

std::string_view StripCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool IsBlank(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

// Calls f(line) for each line of text (line ends stripped); stops when f
// answers false. f also gets the offset of the line's start.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        // The offset is counted in the text as passed in. A final '\n' yields no extra empty line,
        // because pos then equals the size and the loop ends.
        if (!f(StripCr(text.substr(pos, end - pos)), pos)) return;
        pos = end + 1;
    }
}

}  // namespace

// ---- writing -------------------------------------------------------------

std::string FormatNumber(double value) { return FormatInCLocale("%f", value); }

std::string FormatNumber(double value, const char* printfFormat) {
    return FormatInCLocale(printfFormat ? printfFormat : "%f", value);
}

std::string FrequencyRangeLine(double rateHz) {
    return "Частотный диапазон - от 0Гц до " + FormatNumber(rateHz) + "Гц";
}

std::string DateLine(const std::optional<std::tm>& local) {
    if (!local) return FormatInts("Дата:   %02d-%02d-%4d", 0, 0, 0);
    // tm counts months from 0 and years from 1900: tm_mon 2 and tm_year 112 print as 03 and 2012.
    return FormatInts("Дата:   %02d-%02d-%4d", local->tm_mday, local->tm_mon + 1, local->tm_year + 1900);
}

std::string TimeLine(const std::optional<std::tm>& local) {
    if (!local) return FormatInts("Время:  %2d:%02d:%02d", -1, -1, -1);
    return FormatInts("Время:  %2d:%02d:%02d", local->tm_hour, local->tm_min, local->tm_sec);
}

std::optional<std::tm> LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, not a static one shared between threads.
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local)) return std::nullopt;
    return local;
}

Writer::~Writer() { close(); }

bool Writer::open(const std::string& path, Mode mode) {
    // Reopening first finishes the file in hand. The flag is cleared only afterwards, since close
    // may set it for the old file.
    close();
    failed_ = false;
    if (path.empty()) return false;
    // Binary: the line ends are written as CR LF here, on every system.
    file_ = std::fopen(path.c_str(), mode == Mode::Append ? "ab" : "wb");
    if (!file_) return false;
    bool empty = true;
    if (mode == Mode::Append) {
        // In append mode the position before the first write is not fixed by the C standard, so it
        // is moved to the end before ftell is asked for the size.
        std::fseek(file_, 0, SEEK_END);
        empty = std::ftell(file_) == 0;
    }
    // A failed mark doesn't make open return false; like any other failed write, it shows up in
    // the result of close.
    if (empty && std::fwrite("\xEF\xBB\xBF", 1, 3, file_) != 3) failed_ = true;
    return true;
}

void Writer::line(std::string_view text) {
    if (!file_) return;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
    if (std::fwrite("\r\n", 1, 2, file_) != 2) failed_ = true;
}

void Writer::fields(std::span<const std::string> values) {
    std::string row;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) row += '\t';
        row += values[i];
    }
    line(row);
}

void Writer::numbers(std::span<const double> values, const char* printfFormat) {
    std::string row;
    row.reserve(values.size() * 12);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) row += '\t';
        row += printfFormat ? FormatNumber(values[i], printfFormat) : FormatNumber(values[i]);
    }
    line(row);
}

bool Writer::close() {
    // A second close repeats the outcome of the first, so the destructor may follow an explicit
    // close.
    if (!file_) return !failed_;
    // Output is buffered, so a full disk may show only at the flush or in fclose; both are checked
    // before the result is given.
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

bool WriteCanonical(const std::string& path, const CanonicalRecord& record) {
    Writer writer;
    if (!writer.open(path)) return false;
    writer.line(record.title);
    writer.line("");
    writer.line(FrequencyRangeLine(record.rateHz));
    writer.line(DateLine(record.local));
    writer.line(TimeLine(record.local));

    std::vector<std::string> names{record.firstName}, units{record.firstUnit};
    for (const Column& column : record.columns) {
        names.push_back(column.name);
        units.push_back(column.unit);
    }
    writer.fields(names);
    writer.fields(units);

    const std::size_t n = record.sampleCount;
    std::vector<double> row(record.columns.size() + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // With interval 1 and n 4, row 1 gets 1 × 1 / 4 = 0.25. The last row stays one step short
        // of the interval, and n = 0 never reaches this division.
        row[0] = static_cast<float>(record.interval) * static_cast<float>(i) / static_cast<float>(n);
        for (std::size_t c = 0; c < record.columns.size(); ++c) {
            const auto& samples = record.columns[c].samples;
            row[c + 1] = i < samples.size() ? samples[i] : 0.0f;
        }
        writer.numbers(row);
    }
    return writer.close();
}

// ---- reading -------------------------------------------------------------

bool IsDataRow(std::string_view line) {
    if (line.empty()) return false;
    if (IsDigit(line[0])) return true;
    // The size check guards line[1] when the line is a lone sign.
    return (line[0] == '-' || line[0] == '+') && line.size() > 1 && IsDigit(line[1]);
}

std::string_view SkipByteOrderMark(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::optional<std::size_t> FindDataStart(std::string_view text) {
    std::string_view body = SkipByteOrderMark(text);
    // Offsets from ForEachLine count from after the mark; its length (3 or 0) is added back at the
    // end so the result indexes the original text.
    const std::size_t markLength = text.size() - body.size();
    std::optional<std::size_t> start;
    bool valid = true;
    ForEachLine(body, [&](std::string_view line, std::size_t offset) {
        if (!start) {
            // The first data row doesn't return here but falls through to the tab check below, so
            // a lone "7" as first row is rejected too.
            if (IsDataRow(line)) start = offset;
            else return true;
        }
        if (IsBlank(line)) return true;
        if (!IsDataRow(line) || line.find('\t') == std::string_view::npos) {
            valid = false;
            return false;
        }
        return true;
    });
    if (!start || !valid) return std::nullopt;
    return *start + markLength;
}

// Walks each row field by field and stops once the wanted column is read. For "0\t1e3\t2.50" and
// column 2, X is 0, field 1 is kept as 1000, and Y becomes 2.5. With column 5 the row runs out
// first and Y falls back to 1000; a negative column matches no index and ends the same way.
void ParseDataRows(std::string_view rows, int column, std::vector<double>& x, std::vector<double>& y) {
    ForEachLine(rows, [&](std::string_view line, std::size_t) {
        if (!IsDataRow(line)) return true;
        double xValue = 0, yValue = 0, field1 = 0;
        bool haveY = false, haveField1 = false;
        std::size_t pos = 0;
        for (int index = 0;; ++index) {
            std::size_t tab = line.find('\t', pos);
            std::string_view field = line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos);
            if (index == 0) xValue = ReadNumber(field);
            if (index == 1) {
                // Read even when another column is wanted, as it is the fallback for a row that
                // proves too short.
                field1 = ReadNumber(field);
                haveField1 = true;
            }
            if (index == column) {
                yValue = index == 0 ? xValue : index == 1 ? field1 : ReadNumber(field);
                haveY = true;
                break;
            }
            if (tab == std::string_view::npos) break;
            pos = tab + 1;
        }
        x.push_back(xValue);
        y.push_back(haveY ? yValue : haveField1 ? field1 : 0.0);
        return true;
    });
}

std::optional<XYData> ParseXY(std::string_view text, int column) {
    auto start = FindDataStart(text);
    if (!start) return std::nullopt;
    XYData data;
    ParseDataRows(text.substr(*start), column, data.x, data.y);
    return data;
}

std::optional<XYData> ReadXY(const std::string& path, int column, std::string* error) {
    // Cleared up front so that an empty error after a failed call means the file was read but has
    // the wrong layout.
    if (error) error->clear();
    std::string text;
    auto status = orv::fileio::ReadWholeFile(path, kMaxFileBytes, text);
    if (status != orv::fileio::ReadStatus::Ok) {
        if (error) *error = orv::fileio::StatusText(status, kMaxFileBytes);
        return std::nullopt;
    }
    return ParseXY(text, column);
}

}  // namespace orv::dtu
