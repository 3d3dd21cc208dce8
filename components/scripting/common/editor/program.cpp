/*
 * Cuts a script text into procedures and the text around them, joins such parts again, and
 * converts a program to and from the bytes of its file. SplitProcedures tokenizes the text and
 * hands the tokens to FindProcedures, which returns byte ranges; the parts are then copied out of
 * the original text, so the tokens merely locate the cuts. ProcedureName reuses the same split.
 * The two byte functions mirror each other, and their length prefix counts UTF-16 units, not UTF-8
 * bytes.
 */
#include "components/scripting/common/editor/program.h"

#include <QString>

#include "platform/script/host_object.h"
#include "platform/script/lexer.h"
#include "platform/text/cp1251.h"

namespace orv::scripting {

namespace {

struct Found {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string name;
};

// The procedures the lexer finds: from the start of the line of their Sub or
// Function statement to the line break after their End statement.
std::vector<Found> FindProcedures(std::string_view text, const script::Tokens& tokens) {
    const auto& list = tokens.list;
    // The token texts must be views into this same text, since the offset is a pointer difference.
    auto offset = [&](const script::Token& t) { return static_cast<std::size_t>(t.text.data() - text.data()); };
    auto lineStart = [&](std::size_t at) {
        const std::size_t p = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
        return p == std::string_view::npos ? 0 : p + 1;
    };
    auto afterLine = [&](std::size_t at) {
        const std::size_t p = text.find('\n', at);
        return p == std::string_view::npos ? text.size() : p + 1;
    };
    std::vector<Found> found;
    bool atStart = true;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const script::Token& t = list[i];
        if (t.kind == script::Tok::Newline) {
            atStart = true;
            continue;
        }
        if (!atStart) continue;
        atStart = false;
        std::size_t k = i;
        if ((t.isWord("private") || t.isWord("public")) && k + 1 < list.size()) ++k;
        const script::Token& keyword = list[k];
        if (!keyword.isWord("sub") && !keyword.isWord("function")) continue;
        // The End statement must name the same keyword, so an "End If" inside a Sub closes
        // nothing.
        const std::string_view kind = keyword.lower;
        Found f;
        f.begin = lineStart(offset(t));
        // A start that lies before the previous range's end moves up to that end, so that the
        // ranges do not overlap.
        if (!found.empty() && f.begin < found.back().end) f.begin = found.back().end;
        if (k + 1 < list.size() && list[k + 1].kind == script::Tok::Name) f.name = std::string(list[k + 1].text);
        // Without a matching End the procedure runs to the end of the text; j then reaches the
        // list's size and the outer loop ends too.
        f.end = text.size();
        std::size_t j = k + 1;
        bool statement = false;
        for (; j < list.size(); ++j) {
            const script::Token& e = list[j];
            if (e.kind == script::Tok::Newline) {
                // An End counts just as the first token after a line break; empty lines keep the
                // flag set.
                statement = true;
                continue;
            }
            if (statement && e.isWord("end") && j + 1 < list.size() && list[j + 1].isWord(kind)) {
                ++j;
                f.end = afterLine(offset(list[j]));
                break;
            }
            statement = false;
        }
        found.push_back(std::move(f));
        i = j;
    }
    return found;
}

}  // namespace

std::vector<ProgramPart> SplitProcedures(std::string_view text) {
    std::vector<ProgramPart> parts;
    if (text.empty()) return parts;
    std::vector<Found> found;
    try {
        const script::Tokens tokens = script::tokenize(text);
        found = FindProcedures(text, tokens);
    } catch (const script::ScriptError&) {
        found.clear();
    }
    std::size_t at = 0;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // For "x=1", "Sub A()" and "End Sub", each with a line break, the range is 4 to 20: bytes
        // 0 to 4 become a plain part, the rest the procedure.
        if (i == 0 && found[i].begin > 0) {
            parts.push_back({false, {}, std::string(text.substr(0, found[i].begin))});
            at = found[i].begin;
        }
        parts.push_back({true, found[i].name, std::string(text.substr(at, found[i].end - at))});
        at = found[i].end;
    }
    if (at < text.size()) parts.push_back({false, {}, std::string(text.substr(at))});
    return parts;
}

std::string JoinParts(const std::vector<ProgramPart>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += parts[i].text;
        // Without the break an edited part ending in "End Sub" would run into the next part's
        // first line, and the next split would not find that procedure at a statement start.
        if (i + 1 < parts.size() && !out.empty() && out.back() != '\n') out += '\n';
    }
    return out;
}

std::string ProcedureName(std::string_view text) {
    for (const ProgramPart& p : SplitProcedures(text))
        if (p.procedure) return p.name;
    return {};
}

std::string ProgramFileBytes(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const auto n = static_cast<std::uint64_t>(text.size());
    std::string out = "\xFF\xFE\xFF";
    auto put16 = [&](std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    // 300 units (0x012C) are written as FF 2C 01 after the mark, low byte first.
    if (n < 0xFF) {
        out += static_cast<char>(n);
    } else if (n < 0xFFFE) {
        out += '\xFF';
        put16(static_cast<std::uint32_t>(n));
    } else {
        out += '\xFF';
        put16(0xFFFF);
        put16(static_cast<std::uint32_t>(n & 0xFFFF));
        put16(static_cast<std::uint32_t>(n >> 16));
    }
    for (const QChar c : text) put16(c.unicode());
    return out;
}

std::optional<std::string> ProgramFromBytes(std::string_view bytes) {
    std::size_t at = 0;
    auto get = [&](std::size_t n, std::uint32_t& v) {
        if (bytes.size() - at < n) return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += n;
        return true;
    };
    bool unicode = false;
    std::uint32_t length = 0;
    // FF FE FF reads as one byte 0xFF and the 16-bit value 0xFFFE; the loop then reads the real
    // length. A second mark is refused.
    for (int marks = 0;; ++marks) {
        if (!get(1, length)) return std::nullopt;
        if (length < 0xFF) break;
        if (!get(2, length)) return std::nullopt;
        if (length == 0xFFFE && marks == 0) {
            unicode = true;
            continue;
        }
        if (length == 0xFFFE) return std::nullopt;
        if (length == 0xFFFF && !get(4, length)) return std::nullopt;
        break;
    }
    // The product is taken in 64 bits, as doubling a 32-bit length could overflow and pass the
    // size check that guards the allocation below.
    const std::uint64_t size = static_cast<std::uint64_t>(length) * (unicode ? 2 : 1);
    if (bytes.size() - at < size) return std::nullopt;
    const std::string_view body = bytes.substr(at, size);
    if (!unicode) return ansi::FromAnsi(body);
    std::u16string units(length, u'\0');
    for (std::uint32_t i = 0; i < length; ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(body[2 * i]) |
                                         (static_cast<unsigned char>(body[2 * i + 1]) << 8));
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

}  // namespace orv::scripting
