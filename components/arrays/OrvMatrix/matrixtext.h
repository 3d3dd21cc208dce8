#pragma once
// The matrix as text: rows on lines, values of a row between tabs. Empty lines
// and empty fields are skipped wherever the text is read.

#include <string>
#include <string_view>
#include <vector>

namespace matrix {

// The non-empty lines of the text (a trailing carriage return dropped).
std::vector<std::string_view> Rows(std::string_view text);
// The non-empty fields of one line.
std::vector<std::string_view> Fields(std::string_view row);
// The number at the start of a field as the old text routines read it:
// blanks, a sign, digits, a fraction and an exponent; 0 when there is none.
float ReadNumber(std::string_view field);

std::size_t RowCount(std::string_view text);
// The fields of the first non-empty line.
std::size_t ColumnCount(std::string_view text);

}  // namespace matrix
