/*
 * Turns a file's raw bytes into UTF-8 for the XML parser and replaces characters that XML text may
 * not hold. DecodeXmlBytes first looks at the leading bytes, then at the declared encoding, and
 * either checks the bytes in place or converts them one by one. Checking and cleaning share one
 * strict decoder, whose zero length means an invalid sequence. Whether XML allows a character is a
 * separate test, so a control character can pass the encoding check and is replaced only by
 * CleanXmlText. The functions keep no state between calls.
 */
#include "platform/xml/xmltext.h"

#include <array>
#include <cstdint>

namespace persistence {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The character starting at text[at]: its code point and length; length 0
// when the bytes there are not a valid UTF-8 character.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

// Needs at < text.size(), because the first byte is read unchecked; the callers ensure it. E2 82
// AC, for example, builds up as 0x02, 0x82, 0x20AC and returns length 3.
Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    std::size_t length;
    char32_t code;
    char32_t least;
    // C0 and C1 could only begin overlong forms, and bytes above F4 only codes past 0x10FFFF, so
    // neither range is accepted as a lead byte. least is the smallest code that needs this many
    // bytes.
    if (b0 >= 0xC2 && b0 <= 0xDF) length = 2, code = b0 & 0x1F, least = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) length = 3, code = b0 & 0x0F, least = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) length = 4, code = b0 & 0x07, least = 0x10000;
    else return {};
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // within bounds.
    if (text.size() - at < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(at + i);
        if ((b & 0xC0) != 0x80) return {};
        code = (code << 6) | (b & 0x3F);
    }
    // Refuses overlong forms: E0 80 80 has the right bit pattern but decodes to 0, below 0x800.
    // Surrogates are refused here too, so allowedInXml need not test for them.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
    return {code, length};
}

bool allowedInXml(char32_t c) {
    if (c < 0x20) return c == 0x09 || c == 0x0A || c == 0x0D;
    return c != 0xFFFE && c != 0xFFFF;
}

// Writes at most three bytes, enough for codes up to 0xFFFF; the table entries and single-byte
// codes passed in stay within that. 0x0410 becomes D0 90.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// windows-1251, bytes 0x80 to 0xFF (0x98 has no character).
constexpr std::array<char16_t, 128> kCp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C,
    0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A,
    0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9,
    0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415,
    0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423,
    0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431,
    0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D,
    0x044E, 0x044F};

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The encoding the declaration names; empty when there is none.
std::string declaredEncoding(std::string_view bytes) {
    // The declaration counts only at the very first byte, so a byte order mark has to be removed
    // before this call.
    if (!bytes.starts_with("<?xml")) return {};
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos) return {};
    // Searching only up to "?>" keeps the word "encoding" in the document's content from being
    // taken for the declaration's.
    const std::string_view decl = bytes.substr(0, end);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    at += 8;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
    if (at >= decl.size() || decl[at] != '=') return {};
    ++at;
    while (at < decl.size() && (decl[at] == ' ' || decl[at] == '\t' || decl[at] == '\r' || decl[at] == '\n')) ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    const char quote = decl[at++];
    const std::size_t close = decl.find(quote, at);
    if (close == std::string_view::npos) return {};
    return std::string(decl.substr(at, close - at));
}

std::string where(std::string_view bytes, std::size_t offset) {
    // Lines count from 1, while the byte offset counts from 0.
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) line += bytes[i] == '\n';
    return "строка " + std::to_string(line) + ", байт " + std::to_string(offset);
}

}  // namespace

std::optional<std::size_t> FindInvalidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Decoded d = decode(text, at);
        if (!d.length) return at;
        at += d.length;
    }
    return std::nullopt;
}

std::size_t AllowedXmlCharLength(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    const Decoded d = decode(text, at);
    return d.length && allowedInXml(d.code) ? d.length : 0;
}

std::optional<std::string> CleanXmlText(std::string_view text) {
    // This first pass only looks for a character to replace, so text that needs no change is never
    // copied.
    std::size_t at = 0;
    // Most text is printable ASCII: nothing to do.
    while (at < text.size()) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b >= 0x20 && b < 0x80) {
            ++at;
            continue;
        }
        const Decoded d = decode(text, at);
        if (!d.length || !allowedInXml(d.code)) break;
        at += d.length;
    }
    if (at == text.size()) return std::nullopt;
    // Everything before the first bad character is already checked and is copied in one go.
    std::string out(text.substr(0, at));
    while (at < text.size()) {
        const Decoded d = decode(text, at);
        if (d.length && allowedInXml(d.code)) {
            out.append(text.substr(at, d.length));
            at += d.length;
        } else {
            out.append(kReplacement);
            // A forbidden but well-formed character is skipped whole and gives one U+FFFD. Invalid
            // bytes are skipped singly, so a truncated E2 82 gives two.
            at += d.length ? d.length : 1;
        }
    }
    return out;
}

bool DecodeXmlBytes(std::string& bytes, XmlBytesKind& kind, std::string& reason) {
    kind = XmlBytesKind::Utf8;
    const auto starts = [&](std::string_view prefix) { return std::string_view(bytes).starts_with(prefix); };
    // UTF-16 and UTF-32, by their byte order marks or the first "<".
    if (starts("\xFE\xFF") || starts("\xFF\xFE") || starts(std::string_view("\0\0\xFE\xFF", 4)) ||
        starts(std::string_view("<\0", 2)) || starts(std::string_view("\0<", 2))) {
        // The bytes stay untouched, mark included, since the parser needs them to recognise the
        // encoding.
        kind = XmlBytesKind::ParserDecides;
        return true;
    }
    if (starts("\xEF\xBB\xBF")) bytes.erase(0, 3);
    const std::string declared = declaredEncoding(bytes);
    // Names are compared in lower case; the declared spelling is kept for the messages.
    const std::string name = lowerAscii(declared);
    if (name.empty() || name == "utf-8" || name == "utf8") {
        if (const auto bad = FindInvalidUtf8(bytes)) {
            reason = "файл не в кодировке UTF-8: неверная последовательность байтов (" + where(bytes, *bad) + ")";
            return false;
        }
        return true;
    }
    if (name == "us-ascii" || name == "ascii") {
        // Pure ASCII is already valid UTF-8, so checking is enough and nothing is converted.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
                reason = "файл не в кодировке " + declared + ": байт вне ASCII (" + where(bytes, i) + ")";
                return false;
            }
        return true;
    }
    const bool cp1251 = name == "windows-1251" || name == "cp1251" || name == "x-cp1251";
    const bool latin1 = name == "iso-8859-1" || name == "latin1" || name == "iso_8859-1" || name == "l1";
    if (!cp1251 && !latin1) {
        reason = "кодировка «" + declared + "» не поддерживается";
        return false;
    }
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // In windows-1251, byte 0xC0 reads entry 64, 0x0410; in ISO-8859-1 the byte value is
        // itself the code point.
        if (b < 0x80) out.push_back(c);
        else appendUtf8(out, cp1251 ? char32_t(kCp1251[b - 0x80]) : char32_t(b));
    }
    bytes = std::move(out);
    return true;
}

}  // namespace persistence
