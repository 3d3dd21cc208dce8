#pragma once
// Text routines the components share: splitting a text at a separator and
// reading a UTF-8 text file whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::io {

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
// The same, the decimals following a point or a comma ("12,5 В" gives 12.5).
double ReadLeadingDecimal(std::string_view text);

// The largest text file read whole.
inline constexpr std::uint64_t kMaxTextFileBytes = 256ull * 1024 * 1024;

// Reads the whole file as UTF-8 text (a leading byte-order mark dropped).
// False with an empty text when the path is missing, names a folder or
// cannot be read.
bool ReadUtf8TextFile(const std::string& path, std::string& text);

// Reads at most maxBytes from the start of a regular file of any size into
// out; size gets the file's whole size. False (out empty, error saying why
// in the user's words) when it cannot be opened or read.
bool ReadFileStart(const std::string& path, std::size_t maxBytes, std::string& out, std::uint64_t* size = nullptr,
                   std::string* error = nullptr);

}  // namespace orv::io
