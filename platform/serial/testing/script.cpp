/*
 * Reads the text of an instrument's script into rules and finds the rule that answers a request.
 * ParseScript takes the text line by line, lets Tokenize split a line into bare words and quoted
 * texts, and fills one Rule from them in order; the first fault ends the parse with its line
 * number. Script::Find goes through the rules as written and takes the first match, so a narrow
 * rule must stand before a wide one. Checksum is applied while parsing, whereas Noise makes its
 * bytes on demand from a seed.
 */
#include "platform/serial/testing/script.h"

#include <charconv>
#include <cstdlib>

namespace orv::serial::testing {

namespace {

// A pattern with a "*" at either end for any rest or any beginning.
bool PatternMatches(std::string_view pattern, std::string_view request) {
    if (pattern == "*") return true;
    const bool anyRest = !pattern.empty() && pattern.back() == '*';
    if (anyRest) pattern.remove_suffix(1);
    const bool anyStart = !pattern.empty() && pattern.front() == '*';
    if (anyStart) pattern.remove_prefix(1);
    // "*ERR*" matches ERR anywhere, "ME*" a request starting with ME, and "*?" one ending in a
    // question mark. A star in the middle is an ordinary character, so "A*B" matches only itself.
    if (anyStart && anyRest) return request.find(pattern) != std::string_view::npos;
    if (anyRest) return request.substr(0, pattern.size()) == pattern;
    if (anyStart) return request.size() >= pattern.size() && request.substr(request.size() - pattern.size()) == pattern;
    return request == pattern;
}

}  // namespace

bool Rule::Matches(std::string_view request, const std::string* previous) const {
    // A rule with "after" cannot match the very first request, not even with "after *", which asks
    // for some earlier request whatever it was.
    if (after && (!previous || !PatternMatches(*after, *previous))) return false;
    return PatternMatches(pattern, request);
}

// The result points into rules, so it holds only as long as that vector is left unchanged. Null
// means that no rule matches.
const Rule* Script::Find(std::string_view request, const std::string* previous) const {
    for (const Rule& r : rules)
        if (r.Matches(request, previous)) return &r;
    return nullptr;
}

std::string Checksum(std::string_view bytes) {
    unsigned sum = 0;
    for (const char c : bytes) sum += static_cast<unsigned char>(c);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Keeps the low eight bits of the sum as two capital hex digits: "AB" is 0x41 + 0x42 = 0x83
    // and gives "83".
    return {kDigits[(sum >> 4) & 0xF], kDigits[sum & 0xF]};
}

std::string Noise(std::size_t size, std::uint32_t seed, std::string_view avoid) {
    std::string out;
    out.reserve(size);
    // Xorshift never leaves zero, so a zero seed is replaced.
    std::uint32_t x = seed ? seed : 0x9E3779B9u;
    while (out.size() < size) {
        // xorshift32: cheap, and the same noise for the same seed.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = static_cast<char>(x & 0xFF);
        // An unwanted byte becomes zero; if zero is unwanted too, the byte is dropped and another
        // drawn, so the result still has exactly the size asked for.
        if (avoid.find(c) != std::string_view::npos) c = 0;
        if (avoid.find(c) != std::string_view::npos) continue;
        out.push_back(c);
    }
    return out;
}

namespace {

// The quoted flag lets the parser tell a text from a keyword: a quoted "silent" is not taken as
// the action.
struct Token {
    std::string text;
    bool quoted = false;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words and quoted texts; false with a reason on a fault.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& why) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        // Counting the carriage return as a blank lets scripts with "\r\n" line ends parse.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        if (c != '"') {
            // A "#" ends a bare word even without a blank before it, so silent#note reads as
            // silent. A quote inside a bare word is an ordinary character.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                t.text.push_back(line[i++]);
            out.push_back(std::move(t));
            continue;
        }
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
            const char d = line[i++];
            if (d == '"') {
                closed = true;
                break;
            }
            if (d != '\\') {
                t.text.push_back(d);
                continue;
            }
            // A backslash at the end of the line leaves closed false, so it is reported as a
            // missing quote.
            if (i >= line.size()) break;
            const char e = line[i++];
            switch (e) {
                case 'r': t.text.push_back('\r'); break;
                case 'n': t.text.push_back('\n'); break;
                case 't': t.text.push_back('\t'); break;
                // Takes the one digit only: "\012" is a zero byte followed by the characters 1 and
                // 2.
                case '0': t.text.push_back('\0'); break;
                case '\\': t.text.push_back('\\'); break;
                case '"': t.text.push_back('"'); break;
                case 'x': {
                    // Exactly two digits are read, so "\x0D1" is a carriage return followed by the
                    // character 1. The bounds tests keep a short escape at the line's end from
                    // reading past it.
                    const int hi = i < line.size() ? HexDigit(line[i]) : -1;
                    const int lo = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        why = "\\x needs two hex digits";
                        return false;
                    }
                    t.text.push_back(static_cast<char>(hi * 16 + lo));
                    i += 2;
                    break;
                }
                default:
                    why = std::string("unknown escape \\") + e;
                    return false;
            }
        }
        if (!closed) {
            why = "a text without its closing quote";
            return false;
        }
        // No blank is needed after the closing quote: "a""b" gives two texts.
        out.push_back(std::move(t));
    }
    return true;
}

bool Number(const Token& t, unsigned long long max, unsigned long long& out) {
    if (t.quoted || t.text.empty()) return false;
    int base = 10;
    std::string_view digits = t.text;
    // A bare "0x" is too short for the prefix, stays decimal and fails at the x.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, base);
    // The whole word must be used up: 0x1F gives 31, while 12ms stops at the m and is refused.
    // Signs are refused too, and so are values that overflow or exceed max.
    return ec == std::errc() && end == digits.data() + digits.size() && out <= max;
}

}  // namespace

std::optional<Script> ParseScript(std::string_view text, std::string* error) {
    Script script;
    std::size_t lineNo = 0;
    auto fail = [&](const std::string& why) -> std::optional<Script> {
        if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    while (!text.empty()) {
        ++lineNo;
        const std::size_t eol = text.find('\n');
        const std::string_view line = text.substr(0, eol);
        // The last line may lack its newline; the rest then becomes empty and the loop ends.
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        std::vector<Token> tokens;
        std::string why;
        if (!Tokenize(line, tokens, why)) return fail(why);
        if (tokens.empty()) continue;
        const std::string& word = tokens[0].text;
        if (tokens[0].quoted) return fail("a line starts with \"terminator\" or \"on\"");
        if (word == "terminator") {
            // An empty terminator would be found at the start of the received bytes again and
            // again without using any up, so it is refused here.
            if (tokens.size() != 2 || !tokens[1].quoted || tokens[1].text.empty())
                return fail("terminator takes one text that is not empty");
            script.terminator = tokens[1].text;
            continue;
        }
        if (word != "on") return fail("unknown word \"" + word + "\"");
        if (tokens.size() < 3) return fail("on takes a request and what to do");
        if (!tokens[1].quoted && tokens[1].text != "*") return fail("the request is a quoted text or *");
        Rule rule;
        rule.pattern = tokens[1].text;
        std::size_t i = 2;
        // In on "B" after "A" reply "1", the rule answers B only when A was the request just
        // before it. The word must be bare to be read this way.
        if (!tokens[i].quoted && tokens[i].text == "after") {
            if (++i >= tokens.size() || (!tokens[i].quoted && tokens[i].text != "*"))
                return fail("after takes a quoted request or *");
            rule.after = tokens[i++].text;
            if (i >= tokens.size()) return fail("on takes a request and what to do");
        }
        const std::string& action = tokens[i].text;
        if (tokens[i].quoted) return fail("reply, silent, flood or vanish after the request");
        ++i;
        if (action == "reply") {
            if (i >= tokens.size() || !tokens[i].quoted) return fail("reply takes a quoted text");
            rule.reply = tokens[i++].text;
        } else if (action == "silent") {
            rule.action = Rule::Action::Silent;
        } else if (action == "vanish") {
            rule.action = Rule::Action::Vanish;
        } else if (action == "flood") {
            unsigned long long n = 0;
            if (i >= tokens.size() || !Number(tokens[i], 1ull << 30, n) || n == 0)
                return fail("flood takes a byte count from 1 to 1073741824");
            rule.action = Rule::Action::Flood;
            rule.flood = static_cast<std::size_t>(n);
            ++i;
        } else {
            return fail("unknown action \"" + action + "\"");
        }
        // Only noted here, because the sum is added once the options have been read, wherever the
        // word stands among them.
        bool checksum = false;
        while (i < tokens.size()) {
            const std::string& option = tokens[i++].text;
            unsigned long long n = 0;
            if (option == "garble") {
                rule.garble = true;
                continue;
            }
            if (option == "checksum") {
                checksum = true;
                continue;
            }
            if (option != "delay" && option != "gap" && option != "split" && option != "stray")
                return fail("unknown option \"" + option + "\"");
            if (i >= tokens.size()) return fail(option + " takes a number");
            if (option == "delay" || option == "gap") {
                // The upper limit is ten minutes. When an option is repeated, the last value
                // counts.
                if (!Number(tokens[i++], 600000, n)) return fail(option + " takes milliseconds up to 600000");
                (option == "delay" ? rule.delay : rule.gap) = std::chrono::milliseconds(n);
            } else if (option == "split") {
                if (!Number(tokens[i++], 1u << 20, n) || n == 0) return fail("split takes a byte count from 1");
                rule.split = static_cast<std::size_t>(n);
            } else {
                if (!Number(tokens[i++], 255, n)) return fail("stray takes a byte, 0 to 255");
                rule.stray = static_cast<std::uint8_t>(n);
            }
        }
        // delay is missing from this list because flood and vanish use it as well.
        if (rule.action != Rule::Action::Reply &&
            (rule.garble || rule.split || rule.stray || rule.gap.count() || checksum))
            return fail("garble, split, gap, stray and checksum shape a reply");
        // The sum covers the text as written and goes at its very end, after a line end if the
        // text has one: "AB" becomes "AB83". Garbling and the stray byte come later, when the
        // reply is played, and are not part of the sum.
        if (checksum) rule.reply += Checksum(rule.reply);
        script.rules.push_back(std::move(rule));
    }
    return script;
}

}  // namespace orv::serial::testing
