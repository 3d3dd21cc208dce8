/*
 * Builds the texts that go into SQL statements and ODBC attribute strings, reads attribute strings
 * and server addresses back, and converts between UTF-8 and UTF-16. AppendAttribute and
 * ParseAttributes are two halves of one format, so a change to the bracing rule of one must be
 * matched in the other. Both UTF-8 readers step through their input with DecodeUtf8, which decides
 * what counts as valid. The only state kept between calls is the pending surrogate of Utf16ToUtf8,
 * so a run of Append calls has to end with Finish.
 */
#include "components/io/common/db/dbtext.h"

#include <charconv>

namespace orv::io {

std::string QuoteIdentifier(std::string_view name) {
    std::string quoted;
    quoted.reserve(name.size() + 2);
    quoted.push_back('`');
    for (char c : name) {
        quoted.push_back(c);
        if (c == '`') quoted.push_back('`');
    }
    quoted.push_back('`');
    return quoted;
}

// The leading blank lets the clause be joined directly to the end of a statement. A count of 20
// gives " LIMIT 20", and -3 gives " LIMIT 0".
std::string LimitClause(long long rows) { return " LIMIT " + std::to_string(rows < 0 ? 0 : rows); }

namespace {

// An empty value needs no braces, and the test for it must come before front() and back(), which
// are undefined on an empty view.
bool NeedsBraces(std::string_view value) {
    if (value.find_first_of(";{}=") != std::string_view::npos) return true;
    return !value.empty() && (value.front() == ' ' || value.back() == ' ');
}

}  // namespace

// Only the value is protected; the key is written as it stands, so it must hold no "=" or ";". The
// value "a;b}" under the key K becomes "K={a;b}}};", where the first two closing braces are the
// doubled one and the third ends the value.
void AppendAttribute(std::string& text, std::string_view key, std::string_view value) {
    text.append(key);
    text.push_back('=');
    if (NeedsBraces(value)) {
        text.push_back('{');
        for (char c : value) {
            text.push_back(c);
            if (c == '}') text.push_back('}');
        }
        text.push_back('}');
    } else {
        text.append(value);
    }
    text.push_back(';');
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseAttributes(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ';') {  // an empty pair
            ++at;
            continue;
        }
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        // A missing ";" gives npos, the largest value, so the comparison still accepts a last pair
        // without its separator. In "a;b=1" the "=" lies beyond the ";", so the first pair has
        // none of its own and the whole text is refused.
        if (equals == std::string_view::npos || equals > semicolon || equals == at) return std::nullopt;
        std::string key(text.substr(at, equals - at));
        std::string value;
        at = equals + 1;
        if (at < text.size() && text[at] == '{') {
            ++at;
            for (;;) {
                if (at >= text.size()) return std::nullopt;  // a brace left open
                if (text[at] == '}') {
                    // The doubled brace has to be tested before a single one is taken as the end:
                    // "{a}}b}" reads as "a}b".
                    if (at + 1 < text.size() && text[at + 1] == '}') {
                        value.push_back('}');
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                value.push_back(text[at++]);
            }
            if (at < text.size() && text[at] != ';') return std::nullopt;  // text after the closing brace
        } else {
            // An unbraced value runs to the next ";" or to the end of the text, and may be empty.
            // Any further "=" in it stays part of the value.
            const std::size_t end = text.find(';', at);
            value = std::string(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            at = end == std::string_view::npos ? text.size() : end;
        }
        // Pairs keep the order of the text, and a repeated key is kept each time it occurs;
        // choosing between duplicates is left to the caller.
        pairs.emplace_back(std::move(key), std::move(value));
        if (at < text.size()) ++at;  // the ";"
    }
    return pairs;
}

// "db:3306" gives host "db" and port "3306", "[::1]" gives host "::1" with no port, and "::1" is
// taken whole as the host. A colon with nothing after it is refused instead of being read as no
// port.
std::optional<ServerAddress> ParseServerAddress(std::string_view address) {
    ServerAddress parsed;
    std::string_view port;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        parsed.host = std::string(address.substr(1, close - 1));
        std::string_view rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else {
        const std::size_t colon = address.find(':');
        // A second colon makes it an IPv6 address without a port.
        if (colon != std::string_view::npos && address.find(':', colon + 1) == std::string_view::npos) {
            parsed.host = std::string(address.substr(0, colon));
            port = address.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        } else {
            parsed.host = std::string(address);
        }
    }
    if (parsed.host.empty()) return std::nullopt;
    if (!port.empty()) {
        unsigned number = 0;
        // from_chars accepts no blank or sign for an unsigned number and reports overflow in ec.
        // Comparing ptr with the end refuses trailing text such as "3306x".
        const auto r = std::from_chars(port.data(), port.data() + port.size(), number);
        if (r.ec != std::errc() || r.ptr != port.data() + port.size() || number < 1 || number > 65535)
            return std::nullopt;
        // The port is written anew from the number, so leading zeros vanish: "03306" becomes
        // "3306".
        parsed.port = std::to_string(number);
    }
    return parsed;
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes one code point in one to four bytes; U+20AC becomes E2 82 AC. The range is not checked
// here, so callers must pass at most U+10FFFF and no surrogate.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character that begins at text[at] and its length in bytes; a byte
// that begins no valid sequence (a stray continuation, an overlong form, a
// surrogate, beyond U+10FFFF, cut short) reads as U+FFFD of length 1.
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t at) {
    const auto b0 = static_cast<unsigned char>(text[at]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // The lead byte ranges leave out 80-BF (continuations), C0 and C1 (only overlong forms) and
    // F5-FF (beyond U+10FFFF).
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, least = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    if (at + length > text.size()) return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return {kReplacement, 1};
        c = (c << 6) | (b & 0x3F);
    }
    // The smallest value allowed for the length catches the overlong forms that the lead byte lets
    // through: E0 80 AF decodes to 0x2F, below 0x800. Returning length 1 makes the caller try
    // again at the very next byte.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kReplacement, 1};
    return {c, length};
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // The byte count is enough room: a sequence of up to three bytes gives one unit, and one of
    // four bytes gives two.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto [c, length] = DecodeUtf8(text, at);
        at += length;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // The 20 bits above 0x10000 are split ten and ten: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

// The text must not be a view into out, because appending can move out's buffer while the text is
// still being read.
void AppendValidUtf8(std::string_view text, std::string& out) {
    // Up to the first byte that needs replacing, the text is copied as it stands.
    std::size_t valid = 0;
    while (valid < text.size()) {
        if (static_cast<unsigned char>(text[valid]) < 0x80) {
            ++valid;
            continue;
        }
        const auto [c, length] = DecodeUtf8(text, valid);
        // The length tells a replaced byte from a real U+FFFD in the text, which is valid and
        // three bytes long.
        if (c == kReplacement && length == 1) break;
        valid += length;
    }
    out.append(text.substr(0, valid));
    // From the first bad byte on, each character is copied or replaced singly. Every replaced byte
    // grows to three, so the output can be longer than the input.
    for (std::size_t at = valid; at < text.size();) {
        const auto [c, length] = DecodeUtf8(text, at);
        if (c == kReplacement && length == 1)
            AppendUtf8(c, out);
        else
            out.append(text.substr(at, length));
        at += length;
    }
}

std::string ValidUtf8(std::string_view text) {
    std::string out;
    AppendValidUtf8(text, out);
    return out;
}

void Utf16ToUtf8::Append(const char16_t* units, std::size_t count, std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        // Zero can stand for "nothing pending" because it is not a high surrogate. The pending
        // unit may come from the previous call, which is how a pair split between two pieces is
        // joined.
        if (pendingHigh_) {
            const char16_t high = pendingHigh_;
            pendingHigh_ = 0;
            if (IsLow(u)) {
                AppendUtf8(0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00), out);
                continue;
            }
            // The earlier high surrogate had no partner. The current unit is not used up by this
            // and goes on to the tests below, since it may itself begin a new pair.
            AppendUtf8(kReplacement, out);
        }
        if (IsHigh(u)) {
            pendingHigh_ = u;
        } else if (IsLow(u)) {
            AppendUtf8(kReplacement, out);
        } else {
            AppendUtf8(u, out);
        }
    }
}

// Clearing the pending unit leaves the converter ready for another text.
void Utf16ToUtf8::Finish(std::string& out) {
    if (pendingHigh_) AppendUtf8(kReplacement, out);
    pendingHigh_ = 0;
}

std::string Utf16ToUtf8Text(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    Utf16ToUtf8 converter;
    converter.Append(text.data(), text.size(), out);
    converter.Finish(out);
    return out;
}

std::size_t Utf8CutLength(std::string_view text, std::size_t limit) {
    // Past this line the text is longer than the limit, so reading text[limit] below stays in
    // range.
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    // Back over the continuation bytes of the character the limit falls in.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The byte at cut is the first one left out, so it must begin a character. For "aé" (61 C3 A9)
    // and a limit of 2, text[2] is a continuation byte and the cut moves back to 1.
    return cut;
}

}  // namespace orv::io
