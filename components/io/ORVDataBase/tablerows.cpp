/*
 * Builds SQL text with question-mark markers beside a list of values in the same order, and turns
 * the rows those queries return into colours, pin values, selection text and an HTML report. Cell
 * 0 is the key: queries sort by it descending, and the code that writes, colours or prints cells
 * starts at index 1. Rows therefore arrive newest first, and the functions that give them to a
 * reader walk the vector backwards. No call depends on an earlier one.
 */
#include "components/io/ORVDataBase/tablerows.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>

#include "components/io/common/db/dbtext.h"
#include "components/io/common/text.h"
#include "platform/text/localtime.h"

namespace orv::io::dbtable {

namespace {

const std::string& KeyColumn() {
    static const std::string key = QuoteIdentifier("#");
    return key;
}

// The leading space lets this be appended straight after a table name or a WHERE condition.
// Because the limit applies after the descending order, the rows it drops are those with the
// smallest keys.
std::string NewestFirst(long long limit) { return " ORDER BY " + KeyColumn() + " DESC" + LimitClause(limit); }

void ReplaceAll(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
}

// One condition over every chosen column, joined by OR: each column's own
// term with its values.
void AnyColumn(const std::vector<std::string>& columns, std::string_view term, const std::vector<std::string>& values,
               std::string& condition, std::vector<std::string>& bound) {
    // The parentheses keep the OR terms together when the caller joins two groups with AND. For
    // columns A and B and the term " BETWEEN ? AND ?", the text holds four markers and bound
    // receives low, high, low, high. An empty column list would leave "()", so the caller checks
    // for that first.
    condition += '(';
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) condition += " OR ";
        condition += QuoteIdentifier(columns[i]);
        condition += term;
        // Markers are matched by position, so the values are repeated for every column.
        bound.insert(bound.end(), values.begin(), values.end());
    }
    condition += ')';
}

// Works on one input character at a time, so the ampersand of a reference just written is not
// escaped again. The bytes of multi-byte UTF-8 characters match no case and pass through
// unchanged.
void AppendEscaped(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

// Accepts plain digits only, no sign or space. The caller guarantees that at + count lies within
// the text; on false, value may hold a partial number.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

Statement NewestRows(std::string_view table, long long limit) {
    return {"SELECT * FROM " + QuoteIdentifier(table) + NewestFirst(limit), {}};
}

std::optional<Statement> InsertRow(std::string_view table, const std::vector<std::string>& columns,
                                   std::string_view text, std::string_view delimiter) {
    std::vector<std::string> values;
    if (!delimiter.empty()) SplitString(text, delimiter, values);
    // The size test comes first because columns.size() - 1 would wrap round for an empty list.
    // With columns #, A and B the text has to give exactly two pieces; an empty delimiter leaves
    // none and ends here too.
    if (columns.size() < 2 || values.size() != columns.size() - 1) return std::nullopt;
    std::string names, markers;
    for (std::size_t i = 1; i < columns.size(); ++i) {
        if (i > 1) {
            names += ", ";
            markers += ", ";
        }
        names += QuoteIdentifier(columns[i]);
        markers += '?';
    }
    return Statement{"INSERT INTO " + QuoteIdentifier(table) + " (" + names + ") VALUES (" + markers + ")",
                     std::move(values)};
}

Statement SearchRows(std::string_view table, std::string expression, const std::vector<std::string>& columns,
                     long long limit) {
    ReplaceAll(expression, '*', '%');
    if (expression.empty()) expression = "%";

    // The columns named between brackets, each taken out of the expression.
    std::vector<std::string> chosen;
    // Each round removes one bracket pair, so the loop ends. "[A][B]ab*" gives the columns A and B
    // and leaves "ab%"; "[]" is removed without choosing a column, and a bracket with no closing
    // partner stays in the pattern.
    for (;;) {
        const std::size_t open = expression.find('[');
        if (open == std::string::npos) break;
        const std::size_t close = expression.find(']', open + 1);
        if (close == std::string::npos) break;
        std::string name = expression.substr(open + 1, close - open - 1);
        if (!name.empty()) chosen.push_back(std::move(name));
        expression.erase(open, close - open + 1);
    }
    if (chosen.empty() && !columns.empty()) chosen.assign(columns.begin() + 1, columns.end());

    // The range: the first two braced texts. A lone one is a range of that one value.
    std::optional<std::pair<std::string, std::string>> range;
    if (const std::size_t open = expression.find('{'); open != std::string::npos) {
        if (const std::size_t close = expression.find('}', open + 1); close != std::string::npos) {
            std::string low = expression.substr(open + 1, close - open - 1);
            // With only one braced text the upper bound stays equal to the lower one, so BETWEEN
            // tests for that single value.
            std::string high = low;
            std::size_t end = close;
            if (const std::size_t open2 = expression.find('{', close + 1); open2 != std::string::npos) {
                if (const std::size_t close2 = expression.find('}', open2 + 1); close2 != std::string::npos) {
                    high = expression.substr(open2 + 1, close2 - open2 - 1);
                    end = close2;
                }
            }
            // Erases from the first opening brace to the last closing one used, including what
            // stands between the pairs: "{1} - {5}x" leaves "x".
            expression.erase(open, end - open + 1);
            range.emplace(std::move(low), std::move(high));
        }
    }

    Statement s{"SELECT * FROM " + QuoteIdentifier(table), {}};
    std::string where;
    if (!chosen.empty()) {
        // The range goes before the pattern in both the text and the values, which keeps markers
        // and values in step. "[A]{1}{5}ab*" yields a BETWEEN group and a LIKE group joined by
        // AND, with the values 1, 5 and "ab%".
        if (range) AnyColumn(chosen, " BETWEEN ? AND ?", {range->first, range->second}, where, s.values);
        // An expression made only of brackets and braces is empty by now and adds no pattern, so
        // "[A]" alone produces no WHERE at all.
        if (!expression.empty()) {
            if (!where.empty()) where += " AND ";
            AnyColumn(chosen, " LIKE ?", {expression}, where, s.values);
        }
    }
    if (!where.empty()) s.text += " WHERE " + where;
    s.text += NewestFirst(limit);
    return s;
}

std::string DateText(int year, unsigned month, unsigned day) {
    char text[32];
    // Zero padding gives four-digit years a fixed width, so comparing two such texts orders them
    // as dates.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    return text;
}

std::string NextDayText(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    // Goes through a serial day count, so month ends and leap years need no cases here: 2023-12-31
    // becomes 2024-01-01 and 2024-02-28 becomes 2024-02-29. The month has to be within 1 to 12.
    const year_month_day next{sys_days{std::chrono::year{year} / month / day} + days{1}};
    return DateText(int(next.year()), unsigned(next.month()), unsigned(next.day()));
}

std::uint32_t ColourRow(const Row& row, std::size_t columns, std::size_t shownAt, const KeywordRules& rules) {
    const std::size_t cells = std::min(columns, row.size());
    // The cell loop is the outer one, so a match of the last rule in cell 1 wins over a match of
    // the first rule in cell 2. Rule order decides only within one cell.
    for (std::size_t c = 1; c < cells; ++c) {
        const std::string& cell = row[c];
        for (std::size_t r = 0; r < KeywordRules::kCount; ++r) {
            if (!rules.set[r]) continue;
            for (const std::string& keyword : rules.keywords[r])
                if (cell.find(keyword) != std::string::npos) return rules.colours[r];
        }
    }
    return shownAt % 2 == 0 ? kEvenRowColour : kOddRowColour;
}

std::string SelectedRowText(const Row& row, std::string_view delimiter) {
    std::string text;
    // The delimiter also follows the last cell: 7, a, b with ";" gives "a;b;".
    for (std::size_t c = 1; c < row.size(); ++c) {
        text += row[c];
        text += delimiter;
    }
    return text;
}

std::int64_t RowKey(const Row& row) {
    if (row.empty()) return 0;
    const std::string& cell = row[0];
    std::int64_t key = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), key);
    // An empty cell, leading text and a number too large for 64 bits all report an error and give
    // 0.
    return error == std::errc() ? key : 0;
}

std::optional<std::int64_t> TimestampSeconds(std::string_view text) {
    // The length is tested first, which makes the fixed positions here and in the Digits calls, up
    // to index 18, valid to read.
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return std::nullopt;
    int year, month, day, hour, minute, second;
    if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) ||
        !Digits(text, 11, 2, hour) || !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second))
        return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    return orv::text::LocalSeconds(year, month, day, hour, minute, second);
}

ColumnValues ValuesOf(const std::vector<std::string>& columns, const std::vector<Row>& rows, std::string_view column,
                      std::string_view timestamp) {
    ColumnValues out;
    auto indexOf = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i] == name) return i;
        return std::nullopt;
    };
    const auto at = indexOf(column);
    if (!at) return out;
    out.found = true;
    // A row too short for the column still gives an empty text, so values keeps one entry per row.
    // The seconds below skip cells that do not parse, so the two lists can differ in length and
    // must not be paired by index.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) out.values.push_back(*at < it->size() ? (*it)[*at] : "");
    if (const auto stamp = indexOf(timestamp)) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            if (*stamp < it->size())
                if (const auto s = TimestampSeconds((*it)[*stamp])) out.seconds.push_back(*s);
    }
    return out;
}

std::string ReportHtml(const std::vector<std::string>& columns, const std::vector<Row>& rows,
                       const std::vector<std::uint32_t>& colours, const std::tm& localTime) {
    char title[160];
    // tm counts years from 1900 and months from 0, hence the additions.
    std::snprintf(title, sizeof title, "Дата и время составления отчета - %04d-%02d-%02d, %02d:%02d:%02d",
                  localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday, localTime.tm_hour,
                  localTime.tm_min, localTime.tm_sec);
    // The title stands before the table, where a browser shows it.
    std::string html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"/><body>\n";
    html += title;
    html += "<table border=\"1\" cellpadding=\"5\" style=\"border-collapse: collapse; border: 1px solid black;\">";
    html += "<tr bgcolor=#AAAAAA>\n";
    for (std::size_t c = 1; c < columns.size(); ++c) {
        html += c == 1 ? "<td width=200>" : "<td>";
        AppendEscaped(columns[c], html);
        html += "</td>\n";
    }
    html += "</tr>";
    // The newest row sets the number of cells for the whole table: shorter rows are filled with
    // empty cells and longer ones are cut.
    const std::size_t cells = rows.empty() ? 0 : rows.front().size();
    // Testing before the decrement lets the unsigned index reach 0 without wrapping: three rows
    // are visited as 2, 1, 0, and no rows as nothing.
    for (std::size_t i = rows.size(); i-- > 0;) {
        const std::uint32_t colour = i < colours.size() ? colours[i] : kEvenRowColour;
        char start[40];
        // The lowest byte of the colour is red while HTML writes red first, so the bytes are taken
        // from low to high: 0x0000FF becomes #FF0000.
        std::snprintf(start, sizeof start, "<tr bgcolor=#%02X%02X%02X>\n", colour & 0xFF, (colour >> 8) & 0xFF,
                      (colour >> 16) & 0xFF);
        html += start;
        for (std::size_t c = 1; c < cells; ++c) {
            html += "<td>";
            if (c < rows[i].size()) AppendEscaped(rows[i][c], html);
            html += "</td>\n";
        }
        html += "</tr>\n";
    }
    html += "</table></body></html>";
    return html;
}

}  // namespace orv::io::dbtable
