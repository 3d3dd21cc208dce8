#pragma once
// Text routines every layer may use: splitting a text at a separator and
// reading the number written at its start.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orv::text {

// Empties pieces, then appends every piece between occurrences of the
// separator and the piece after the last one: n separators give n + 1
// pieces, an empty text one empty piece. An empty separator leaves the text
// whole. Returns the number of pieces.
std::size_t SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& pieces);

// The number written at the start of a text: blanks, a sign, digits with a
// point as the decimal separator whatever the locale, an exponent; reading
// stops at the first character that belongs to no number ("12.7 V" gives
// 12.7, "12,5" gives 12). 0 when the text begins with no number.
double ReadLeadingNumber(std::string_view text);

}  // namespace orv::text
