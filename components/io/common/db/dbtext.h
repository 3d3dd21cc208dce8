#pragma once
// The texts around a database statement: identifiers quoted for the
// statement, row limits, the attribute and connection strings of an ODBC data
// source, server addresses, and the conversions between the UTF-8 of the
// system and the UTF-16 of the ODBC wide calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::io {

// A table or column name as an identifier: between backticks, a backtick
// inside the name doubled ("a`b" gives `a``b`).
std::string QuoteIdentifier(std::string_view name);

// " LIMIT n" with n in decimal; a negative count limits to 0 rows.
std::string LimitClause(long long rows);

// Appends KEY=value; to an attribute or connection string. A value that
// holds ";", "{", "}" or "=", or begins or ends with a blank, goes between
// braces with every "}" doubled, so no value can add an attribute.
void AppendAttribute(std::string& text, std::string_view key, std::string_view value);

// The pairs of an attribute string as AppendAttribute writes them (a braced
// value unbraced, "}}" read as "}"); nothing when the text is malformed: a
// pair without "=", an empty key, or a brace left open.
std::optional<std::vector<std::pair<std::string, std::string>>> ParseAttributes(std::string_view text);

// A server address "host[:port]" (an IPv6 host between brackets when a port
// follows: "[::1]:3306"). Nothing when the port is not a number 1-65535 or
// the host is empty.
struct ServerAddress {
    std::string host;
    std::string port;  // empty when the address gives none
};
std::optional<ServerAddress> ParseServerAddress(std::string_view address);

// UTF-8 to UTF-16; every byte that begins no valid sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// The text with every byte that begins no valid UTF-8 sequence replaced by
// U+FFFD; AppendValidUtf8 appends it to out.
std::string ValidUtf8(std::string_view text);
void AppendValidUtf8(std::string_view text, std::string& out);

// UTF-16 to UTF-8 in pieces, as a driver hands a long text over: a surrogate
// pair split between two pieces is joined, a lone surrogate becomes U+FFFD.
class Utf16ToUtf8 {
public:
    void Append(const char16_t* units, std::size_t count, std::string& out);
    // Writes what a last piece left pending (a high surrogate without its pair).
    void Finish(std::string& out);

private:
    char16_t pendingHigh_ = 0;
};
std::string Utf16ToUtf8Text(std::u16string_view text);

// The length of the longest start of text, at most limit bytes, that ends
// on a whole UTF-8 character.
std::size_t Utf8CutLength(std::string_view text, std::size_t limit);

}  // namespace orv::io
