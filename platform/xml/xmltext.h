#pragma once
// The text rules of the host's XML files: what a file's bytes are read as,
// and what characters a saved file may hold.
//
// A file is read in the encoding its declaration names: UTF-8 (also without
// a declaration), windows-1251 or ISO-8859-1, which are converted to UTF-8,
// or US-ASCII; bytes that are not valid in that encoding, or an encoding not
// listed, refuse the file. UTF-16 and UTF-32 files, known by their first
// bytes, are the XML parser's to convert.
//
// XML 1.0 forbids the control characters other than tab, line feed and
// carriage return, the surrogates and U+FFFE and U+FFFF, even as character
// references. Text that holds one of them, or bytes that are not UTF-8, has
// each of them replaced by U+FFFD before it is saved.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace persistence {

// Where the first byte that does not start a valid UTF-8 character lies;
// none when the whole text is valid UTF-8 (surrogates are not valid).
std::optional<std::size_t> FindInvalidUtf8(std::string_view text);

// The length of the character that starts at text[at] when it is valid UTF-8
// and XML 1.0 allows it; 0 otherwise.
std::size_t AllowedXmlCharLength(std::string_view text, std::size_t at);

// The text with every character XML 1.0 forbids and every invalid byte
// sequence replaced by U+FFFD; none when the text needs no change.
std::optional<std::string> CleanXmlText(std::string_view text);

// The bytes of a file as UTF-8 for the parser: the declared encoding
// converted, a UTF-8 byte order mark dropped. False with a reason (in
// Russian, for the user) when the bytes cannot be read so.
enum class XmlBytesKind { Utf8, ParserDecides };
bool DecodeXmlBytes(std::string& bytes, XmlBytesKind& kind, std::string& reason);

}  // namespace persistence
