#pragma once
// What the database table component makes of its table, with no database and
// no window: the statements (every value bound, names quoted), the search
// language, the keyword colours of the rows, the values of the output
// column and of the timestamp column, a selected row's text and the HTML
// report. No Qt.
//
// Rows are kept as the queries return them, newest first; a row's first cell
// is its key `#`. Colours are 0x00BBGGRR.

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::io::dbtable {

using Row = std::vector<std::string>;

// A statement or query and the values bound to its markers, in order.
struct Statement {
    std::string text;
    std::vector<std::string> values;
};

// The newest rows: every column, the largest keys first, at most limit rows.
Statement NewestRows(std::string_view table, long long limit);

// One row of the table from a text cut at the delimiter: a value for every
// column but `#` (columns holds the table's columns, `#` first). Nothing when
// the pieces do not match those columns in number, or there are none (an
// empty delimiter cuts no pieces).
std::optional<Statement> InsertRow(std::string_view table, const std::vector<std::string>& columns,
                                   std::string_view text, std::string_view delimiter);

// The search language: "*" stands for any text; "[name]" chooses a column
// (several may be named; without one every column but `#` is searched);
// "{low}{high}" keeps the rows with a chosen column between the two bounds;
// what remains is a pattern a chosen column has to match. An empty
// expression finds every row with a chosen column that is not NULL. The
// rows found: the largest keys first, at most limit.
Statement SearchRows(std::string_view table, std::string expression, const std::vector<std::string>& columns,
                     long long limit);

// "YYYY-MM-DD" of a date, and of the day after it (into the next month and
// year as the calendar goes).
std::string DateText(int year, unsigned month, unsigned day);
std::string NextDayText(int year, unsigned month, unsigned day);

// The keyword rules, in the order they are tried: warning 1, 2, 3, then
// error 1, 2, 3. A rule whose setting is empty is not tried; the others
// match a cell that holds any of their keywords.
struct KeywordRules {
    static constexpr std::size_t kCount = 6;
    std::array<bool, kCount> set{};  // the rule's setting is not empty
    std::array<std::vector<std::string>, kCount> keywords;
    std::array<std::uint32_t, kCount> colours{};
};
inline constexpr std::uint32_t kEvenRowColour = 0xFFFFFF;
inline constexpr std::uint32_t kOddRowColour = 0xF8F8F8;

// The colour of a row shown at that place (0 the oldest): the first rule that
// matches its cells (from the second; columns cells are looked at), tried
// cell by cell; without a match white or, at an odd place, light grey.
std::uint32_t ColourRow(const Row& row, std::size_t columns, std::size_t shownAt, const KeywordRules& rules);

// The text the operator's selection sends: every cell after `#`, each
// followed by the delimiter.
std::string SelectedRowText(const Row& row, std::string_view delimiter);

// The key of a row, 0 when its first cell holds no whole number.
std::int64_t RowKey(const Row& row);

// A date and time "YYYY-MM-DD HH:MM:SS" as local time, in seconds since
// 1970-01-01 00:00 UTC; nothing for a text of any other form.
std::optional<std::int64_t> TimestampSeconds(std::string_view text);

// The values the output pins get for rows in store order (newest first): the
// cells of the column named column and, when a column is named timestamp,
// the seconds of each of its cells that reads as a date and time, oldest row
// first. found is false (and nothing is sent) when no column has that name.
struct ColumnValues {
    bool found = false;
    std::vector<std::string> values;
    std::vector<std::int64_t> seconds;
};
ColumnValues ValuesOf(const std::vector<std::string>& columns, const std::vector<Row>& rows, std::string_view column,
                      std::string_view timestamp);

// The HTML report of the rows (store order, newest first) with their colours:
// a title with the time given, then a table of a header row of the columns
// after `#` and one row a stored row, oldest first, on its colour. Names and cells have
// their HTML special characters written as references.
std::string ReportHtml(const std::vector<std::string>& columns, const std::vector<Row>& rows,
                       const std::vector<std::uint32_t>& colours, const std::tm& localTime);

}  // namespace orv::io::dbtable
