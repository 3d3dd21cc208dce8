#include "platform/script/lexer.h"

#include <cctype>
#include <cmath>

#include "platform/script/datetime.h"
#include "platform/script/host_object.h"

namespace orv::script {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes of non-ASCII UTF-8 characters are letters of names: a component
// named in Cyrillic is reached under that name.
bool isWide(char c) { return static_cast<unsigned char>(c) >= 0x80; }
bool isNameStart(char c) { return isLetter(c) || isWide(c); }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '_' || isWide(c); }

[[noreturn]] void compileError(int number, int line, int column) {
    ScriptError e(number, errorText(number), std::string(kCompileSource));
    e.line = line;
    e.column = column;
    throw e;
}

}  // namespace

Tokens tokenize(std::string_view s) {
    Tokens tokens;
    std::vector<Token>& out = tokens.list;
    // One token per two characters at most (a name, an operator, a line break),
    // reserved once so that a long text's tokens are not copied while they grow.
    out.reserve(s.size() / 2 + 2);
    int line = 1;
    std::size_t i = 0;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark of a UTF-8 file
    std::size_t lineStart = i;
    bool space = false;
    auto push = [&](Tok kind, std::size_t start, std::string_view text) {
        Token& t = out.emplace_back();
        t.kind = kind;
        t.text = text;
        t.line = line;
        t.column = static_cast<int>(start - lineStart) + 1;
        t.spaceBefore = space;
        space = false;
        return &t;
    };
    auto literal = [&](Token* t, Variant v) {
        t->literal = static_cast<std::uint32_t>(tokens.literals.size());
        tokens.literals.push_back(std::move(v));
    };
    std::string lowered;
    auto name = [&](Token* t, std::string_view text) {
        lowered.assign(text);
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        auto it = tokens.names.find(std::string_view(lowered));
        if (it == tokens.names.end()) it = tokens.names.emplace(lowered).first;
        t->lower = *it;
    };
    // Statement ends: "\n" for a line break, ":" for a colon (a one-line If runs to the line's end).
    auto newline = [&](std::size_t start, std::string_view text) {
        if (!out.empty() && out.back().kind == Tok::Newline && out.back().text == text && text[0] == '\n') return;
        push(Tok::Newline, start, text);
    };
    // Skips a line break at i (\r\n, \n or \r); true when one was there.
    auto skipBreak = [&]() {
        if (i < s.size() && s[i] == '\r') {
            ++i;
            if (i < s.size() && s[i] == '\n') ++i;
        } else if (i < s.size() && s[i] == '\n') {
            ++i;
        } else {
            return false;
        }
        ++line;
        lineStart = i;
        return true;
    };
    auto skipComment = [&]() {
        while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
    };

    while (i < s.size()) {
        const char c = s[i];
        const std::size_t start = i;
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0') {
            ++i;
            space = true;
            continue;
        }
        if (c == '\r' || c == '\n') {
            newline(start, "\n");
            skipBreak();
            continue;
        }
        if (c == ':') {
            newline(start, ":");
            ++i;
            continue;
        }
        if (c == '\'') {
            skipComment();
            continue;
        }
        if (c == '_' && (i + 1 >= s.size() || !isNameChar(s[i + 1]))) {
            // Line continuation: only spaces may follow up to the line break.
            std::size_t j = i + 1;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t')) ++j;
            if (j < s.size() && (s[j] == '\r' || s[j] == '\n')) {
                i = j;
                skipBreak();
                space = true;
                continue;
            }
            compileError(1032, line, static_cast<int>(start - lineStart) + 1);
        }
        if (isNameStart(c)) {
            while (i < s.size() && isNameChar(s[i])) ++i;
            const std::string_view text = s.substr(start, i - start);
            // Rem starts a comment, except as a member's name after a dot (obj.Rem).
            const bool member = !out.empty() && out.back().is(".");
            if (!member && text.size() == 3 && asciiLower(text) == "rem") {
                skipComment();
                continue;
            }
            name(push(Tok::Name, start, text), text);
            continue;
        }
        if (c == '[') {
            // A bracketed name: any characters but ']' and line breaks; never a keyword.
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != ']' && s[j] != '\n' && s[j] != '\r') ++j;
            if (j >= s.size() || s[j] != ']') compileError(1032, line, static_cast<int>(start - lineStart) + 1);
            const std::string_view text = s.substr(i + 1, j - i - 1);
            i = j + 1;
            Token* t = push(Tok::Name, start, text);
            t->bracketed = true;
            name(t, text);
            continue;
        }
        const bool prevIsValue = !out.empty() && (out.back().kind == Tok::Name || out.back().kind == Tok::Number ||
                                                  out.back().kind == Tok::String || out.back().is(")"));
        if (isDigit(c) || (c == '.' && i + 1 < s.size() && isDigit(s[i + 1]) && !(prevIsValue && !space))) {
            bool isFloat = false;
            while (i < s.size() && isDigit(s[i])) ++i;
            if (i < s.size() && s[i] == '.') {
                isFloat = true;
                ++i;
                while (i < s.size() && isDigit(s[i])) ++i;
            }
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                if (j < s.size() && isDigit(s[j])) {
                    isFloat = true;
                    i = j;
                    while (i < s.size() && isDigit(s[i])) ++i;
                }
            }
            const std::string_view text = s.substr(start, i - start);
            double d = 0;
            // Too small to represent is 0; too large is no number.
            if (!parseNumber(text, d)) compileError(1031, line, static_cast<int>(start - lineStart) + 1);
            Token* t = push(Tok::Number, start, text);
            if (!isFloat && d <= 32767)
                literal(t, Variant::integer(static_cast<std::int16_t>(d)));
            else if (!isFloat && d <= 2147483647.0)
                literal(t, Variant(static_cast<std::int32_t>(d)));
            else
                literal(t, Variant(d));
            if (i < s.size() && isLetter(s[i])) compileError(1025, line, static_cast<int>(i - lineStart) + 1);
            continue;
        }
        if (c == '&' && i + 1 < s.size() && (s[i + 1] == 'h' || s[i + 1] == 'H' || s[i + 1] == 'o' || s[i + 1] == 'O')) {
            const bool hex = s[i + 1] == 'h' || s[i + 1] == 'H';
            std::size_t j = i + 2;
            while (j < s.size() && (hex ? std::isxdigit(static_cast<unsigned char>(s[j])) != 0 : (s[j] >= '0' && s[j] <= '7'))) ++j;
            if (j > i + 2) {
                const std::size_t digits = j - i - 2;
                unsigned long long v = 0;
                for (std::size_t k = i + 2; k < j; ++k) {
                    const char d = s[k];
                    v = v * (hex ? 16 : 8) + static_cast<unsigned>(isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
                    if (v > 0xFFFFFFFFull) compileError(1031, line, static_cast<int>(start - lineStart) + 1);
                }
                // Without a trailing & a literal of up to 16 bits is read as an Integer's
                // bits (&hFFFF is -1); otherwise its 32 bits are a Long's. Either way
                // the value takes the narrowest type that holds it (&hFFFFFFFF& is
                // the Integer -1, &hFFFF& the Long 65535).
                bool longSuffix = j < s.size() && s[j] == '&';
                if (longSuffix) ++j;
                Token* t = push(Tok::Number, start, s.substr(start, j - start));
                const std::int32_t value = !longSuffix && v <= 0xFFFF && digits <= (hex ? 4u : 6u)
                                               ? static_cast<std::int16_t>(static_cast<std::uint16_t>(v))
                                               : static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
                if (value >= -32768 && value <= 32767)
                    literal(t, Variant::integer(static_cast<std::int16_t>(value)));
                else
                    literal(t, Variant(value));
                i = j;
                continue;
            }
        }
        if (c == '"') {
            std::string text;
            ++i;
            for (;;) {
                if (i >= s.size() || s[i] == '\n' || s[i] == '\r') compileError(1033, line, static_cast<int>(start - lineStart) + 1);
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += s[i++];
            }
            literal(push(Tok::String, start, s.substr(start, i - start)), Variant(std::move(text)));
            continue;
        }
        if (c == '#') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '#' && s[j] != '\n' && s[j] != '\r') ++j;
            double d;
            if (j >= s.size() || s[j] != '#' || !parseDate(s.substr(i + 1, j - i - 1), d))
                compileError(1032, line, static_cast<int>(start - lineStart) + 1);
            i = j + 1;
            literal(push(Tok::Date, start, s.substr(start, i - start)), Variant::date(d));
            continue;
        }
        // Operators ("=<", "=>" and "><" are read as "<=", ">=" and "<>").
        static constexpr std::string_view two[][2] = {{"<>", "<>"}, {"<=", "<="}, {">=", ">="},
                                                       {"=<", "<="}, {"=>", ">="}, {"><", "<>"}};
        bool matched = false;
        for (const auto& op : two) {
            if (s.substr(i, 2) == op[0]) {
                push(Tok::Op, start, op[1]);
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        if (std::string_view("+-*/\\^&=<>(),.").find(c) != std::string_view::npos) {
            push(Tok::Op, start, s.substr(i, 1));
            ++i;
            continue;
        }
        compileError(1032, line, static_cast<int>(start - lineStart) + 1);
    }
    newline(s.size(), "\n");
    push(Tok::End, s.size(), "");
    return tokens;
}

}  // namespace orv::script
