#pragma once
// Text routines the components share: splitting a text at a separator and
// reading a UTF-8 text file whole.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/split.h"

namespace orv::io {

// Splitting a text at a separator and the number at a text's start, as the
// other layers read them (platform/text/split.h).
using orv::text::ReadLeadingNumber;
using orv::text::SplitString;
// The number at a text's start as ReadLeadingNumber reads it, the decimals
// following a point or a comma ("12,5 В" gives 12.5).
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
