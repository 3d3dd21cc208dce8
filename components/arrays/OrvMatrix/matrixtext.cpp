/*
 * Cuts the matrix text into rows and fields and reads the numbers in them. Split does the cutting
 * for both, and its parts are views into the caller's text, which must outlive them.
 */
#include "components/arrays/OrvMatrix/matrixtext.h"

#include <charconv>

namespace matrix {

namespace {
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        const std::size_t end = text.find(separator);
        std::string_view part = text.substr(0, end);
        if (separator == '\n' && !part.empty() && part.back() == '\r') part.remove_suffix(1);
        // A skipped part moves the later ones forward: "1\t\t2" gives two fields, with 2 at index
        // 1.
        if (!part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}
}  // namespace

std::vector<std::string_view> Rows(std::string_view text) { return Split(text, '\n'); }

std::vector<std::string_view> Fields(std::string_view row) { return Split(row, '\t'); }

float ReadNumber(std::string_view field) {
    // from_chars takes neither leading blanks nor a plus sign, so both are removed by hand. It
    // stops at the first character that does not fit: "-1,5" gives -1.
    std::size_t i = field.find_first_not_of(" \t\r\n\v\f");
    if (i == std::string_view::npos) return 0.0f;
    field.remove_prefix(i);
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    double value = 0;
    // Out of range leaves the value 0.
    if (std::from_chars(field.data(), field.data() + field.size(), value).ptr == field.data()) return 0.0f;
    return static_cast<float>(negative ? -value : value);
}

std::size_t RowCount(std::string_view text) { return Rows(text).size(); }

std::size_t ColumnCount(std::string_view text) {
    const auto rows = Rows(text);
    return rows.empty() ? 0 : Fields(rows.front()).size();
}

}  // namespace matrix
