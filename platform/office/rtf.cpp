/*
 * Splits an RTF document into tokens that remember their bytes in the source, so that its visible
 * text can be searched and replaced while the rest is written back byte for byte. loadBytes fills
 * source_ and tokens_, on which the other methods work. find and replace share the positions of
 * text(), counted in UTF-16 units, and a replacement of another length shifts those behind it.
 * Edits only change tokens; saveBytes turns them into RTF.
 */
#include "platform/office/rtf.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string_view>

#include "platform/office/files.h"
#include "platform/office/textcodec.h"

namespace orv::office {

namespace {

// Destinations whose text is not part of the document's visible text.
bool hiddenDestination(std::string_view word) {
    // A destination not listed here counts as visible text unless it is marked with \*, which
    // parse hides whatever its name.
    static const std::set<std::string_view> kHidden = {
        "fonttbl",   "colortbl",    "stylesheet", "info",      "pict",        "object",     "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata", "colorschememapping",
        "datastore", "latentstyles", "pgdsctbl",  "header",    "footer",      "headerl",    "headerr",
        "headerf",   "footerl",     "footerr",    "footerf",   "fldinst",     "filetbl",    "revtbl",
        "footnote",  "mmathPr",     "wgrffmtfilter", "fchars", "lchars",      "bkmkstart",  "bkmkend",
        "shpinst",   "nonshppict",  "shppict",    "defchp",    "defpap"};
    return kHidden.count(word) > 0;
}

// Control words that stand for one visible character.
char16_t symbolOf(std::string_view word) {
    // Breaks and cell ends become characters too, so a search can match across them and a table
    // reads as lines with tabs.
    if (word == "par" || word == "line" || word == "sect" || word == "page" || word == "row") return u'\n';
    if (word == "tab" || word == "cell") return u'\t';
    if (word == "emdash") return 0x2014;
    if (word == "endash") return 0x2013;
    if (word == "lquote") return 0x2018;
    if (word == "rquote") return 0x2019;
    if (word == "ldblquote") return 0x201C;
    if (word == "rdblquote") return 0x201D;
    if (word == "bullet") return 0x2022;
    return 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The old document is dropped before reading, so a failed load does not leave it behind.
bool RtfDocument::load(const std::filesystem::path& path) {
    std::string bytes;
    tokens_.clear();
    source_.clear();
    if (!readOfficeFile(path, bytes, error_)) return false;
    if (!loadBytes(bytes)) {
        error_ = path.string() + ": " + error_;
        return false;
    }
    return true;
}

bool RtfDocument::loadBytes(const std::string& bytes) {
    source_ = bytes;
    tokens_.clear();
    error_.clear();
    // The code page in force until the document names its own with \ansicpg.
    codePage_ = 1252;
    bool ok = false;
    try {
        ok = parse();
    } catch (const std::bad_alloc&) {
        error_ = "the document does not fit in memory";
    }
    if (!ok) {
        // A failed parse leaves an empty document, not the tokens read up to the error.
        tokens_.clear();
        source_.clear();
    }
    return ok;
}

// Walks the source once. A token is pushed after i has moved past its bytes, because push takes i
// - start as its length. The tokens cover the source without gaps, which is what lets saveBytes
// rebuild the file from them.
bool RtfDocument::parse() {
    const std::string_view s = source_;
    // Tokens keep their offsets in 32 bits, so a larger source could not be addressed.
    if (s.size() > 0xFFFFFFF0u) {
        error_ = "the document is too large";
        return false;
    }
    if (s.substr(0, 5) != "{\\rtf") {
        error_ = "not an RTF document";
        return false;
    }
    // What a group passes on to the groups inside it. A copy is pushed at "{" and dropped at "}",
    // so a change made inside ends with its group.
    struct State {
        std::int16_t uc = 1;
        bool hidden = false;
    };
    std::vector<State> stack;
    bool groupStart = false;  // the last token opened a group
    bool closed = false;      // the outermost group has ended
    std::size_t i = 0;

    auto fail = [&](std::string why) {
        error_ = std::move(why);
        return false;
    };
    auto push = [&](Kind kind, std::size_t start) -> Token& {
        // Thrown instead of returned, since push is also called from inside addText; the handler
        // behind the loop turns it into an error.
        if (tokens_.size() >= kMaxTokens) throw std::length_error("tokens");
        Token t;
        t.kind = kind;
        t.rawStart = static_cast<std::uint32_t>(start);
        t.rawLength = static_cast<std::uint32_t>(i - start);
        t.visible = !stack.empty() && !stack.back().hidden;
        t.uc = stack.empty() ? 1 : stack.back().uc;
        tokens_.push_back(std::move(t));
        return tokens_.back();
    };
    // Characters go into the run of text being read, or start one.
    auto addText = [&](std::size_t start, std::u16string_view chars) {
        const bool visible = !stack.back().hidden;
        // Only bytes that directly follow the run may join it, as a token has a single raw range.
        // In code page 1252, "caf" and \'e9 become one run "café", which is rewritten as a whole
        // once edited.
        if (!tokens_.empty() && tokens_.back().kind == Kind::Text && tokens_.back().visible == visible &&
            tokens_.back().rawStart + tokens_.back().rawLength == start) {
            Token& t = tokens_.back();
            t.rawLength = static_cast<std::uint32_t>(i - t.rawStart);
            t.text.append(chars);
        } else {
            push(Kind::Text, start).text.assign(chars);
        }
    };
    // Skips the fallback of a \uN: uc characters, each a byte, a \'xx or a control symbol.
    auto skipFallback = [&](int count) {
        for (int k = 0; k < count && i < s.size(); ++k) {
            if (s[i] == '{' || s[i] == '}') break;
            if (s[i] == '\\') {
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    i = std::min(s.size(), i + 4);
                } else if (i + 1 < s.size() && std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
                    break;  // a control word ends the fallback
                } else {
                    i = std::min(s.size(), i + 2);
                }
            } else if (s[i] == '\r' || s[i] == '\n') {
                ++i, --k;
            } else {
                ++i;
            }
        }
    };

    try {
        while (i < s.size()) {
            const std::size_t start = i;
            const char c = s[i];
            if (closed) {
                // Whatever follows the document's end is kept as it is.
                i = s.size();
                push(Kind::Control, start).visible = false;
                break;
            }
            if (c == '{') {
                if (static_cast<int>(stack.size()) >= kMaxDepth)
                    return fail("groups nested deeper than " + std::to_string(kMaxDepth));
                // The new group starts with the settings of the one around it, so everything
                // nested in a hidden group is hidden as well.
                State st = stack.empty() ? State{} : stack.back();
                stack.push_back(st);
                ++i;
                push(Kind::Open, start);
                groupStart = true;
                continue;
            }
            if (c == '}') {
                if (stack.empty()) return fail("a group is closed that was never opened");
                ++i;
                // Pushed before the state is popped, so the brace gets the visibility of the group
                // it closes.
                push(Kind::Close, start);
                stack.pop_back();
                if (stack.empty()) closed = true;
                groupStart = false;
                continue;
            }
            if (stack.empty()) return fail("not an RTF document");
            if (c == '\r' || c == '\n') {
                while (i < s.size() && (s[i] == '\r' || s[i] == '\n')) ++i;
                // groupStart stays as it was, so a group's destination word may stand on the next
                // line.
                push(Kind::Control, start).visible = false;
                continue;
            }
            if (c != '\\') {
                while (i < s.size() && s[i] != '\\' && s[i] != '{' && s[i] != '}' && s[i] != '\r' && s[i] != '\n') ++i;
                std::u16string chars;
                for (std::size_t k = start; k < i; ++k) chars.push_back(charFromCodePage(std::uint8_t(s[k]), codePage_));
                addText(start, chars);
                groupStart = false;
                continue;
            }
            // A control word or symbol.
            if (i + 1 >= s.size()) return fail("the document ends inside a control word");
            const char n = s[i + 1];
            if (!std::isalpha(static_cast<unsigned char>(n))) {
                i += 2;
                if (n == '\\' || n == '{' || n == '}') {
                    addText(start, std::u16string(1, char16_t(n)));
                } else if (n == '\'') {
                    if (i + 2 > s.size() || hexDigit(s[i]) < 0 || hexDigit(s[i + 1]) < 0)
                        return fail("a \\' escape without two hex digits");
                    // The digits e9 give 14 * 16 + 9 = 233, one byte to be read in the document's
                    // code page.
                    const auto byte = static_cast<std::uint8_t>(hexDigit(s[i]) * 16 + hexDigit(s[i + 1]));
                    i += 2;
                    addText(start, std::u16string(1, charFromCodePage(byte, codePage_)));
                } else if (n == '~') {
                    addText(start, u"\u00A0");
                } else if (n == '_') {
                    addText(start, u"\u2011");
                } else if (n == '*') {
                    // Set before the push, so the marker itself is hidden along with what follows
                    // in its group.
                    stack.back().hidden = true;
                    push(Kind::Control, start);
                    continue;  // the group still starts with its destination word
                } else if (n == '\r' || n == '\n') {
                    // A backslash before a line break reads as a paragraph end, like \par.
                    push(Kind::Control, start).symbol = u'\n';
                } else {
                    push(Kind::Control, start);
                }
                groupStart = false;
                continue;
            }
            // A word is cut at 32 letters and a parameter at 10 digits, so the number cannot
            // overflow.
            std::size_t w = i + 1;
            while (w < s.size() && std::isalpha(static_cast<unsigned char>(s[w])) && w - i <= 32) ++w;
            const std::string_view word = s.substr(i + 1, w - i - 1);
            std::size_t p = w;
            bool hasParam = false, negative = false;
            long long param = 0;
            if (p < s.size() && s[p] == '-') negative = true, ++p;
            const std::size_t digits = p;
            while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - digits < 10)
                param = param * 10 + (s[p++] - '0');
            if (p > digits) hasParam = true;
            else p = w;  // a "-" without digits belongs to the text
            if (negative) param = -param;
            // One space after a control word is its delimiter and belongs to the token; a second
            // one would be text.
            if (p < s.size() && s[p] == ' ') ++p;
            i = p;
            if (word == "u" && hasParam) {
                const auto ch = static_cast<char16_t>(param < 0 ? param + 65536 : param);
                // Skipped before addText, so the fallback lies in the run's raw range and goes
                // away with it when the run is rewritten.
                skipFallback(stack.back().uc);
                addText(start, std::u16string(1, ch));
                groupStart = false;
                continue;
            }
            if (word == "bin" && hasParam) {
                // The binary data may hold braces and backslashes, so it is jumped over as part of
                // this token and not parsed.
                if (param < 0 || static_cast<unsigned long long>(param) > s.size() - i)
                    return fail("\\bin claims more bytes than the document holds");
                i += static_cast<std::size_t>(param);
            }
            // A count outside 0 to 16 is ignored and the one in force stays.
            if (word == "uc" && hasParam && param >= 0 && param <= 16) stack.back().uc = static_cast<std::int16_t>(param);
            if (word == "ansicpg" && hasParam && stack.size() == 1) codePage_ = static_cast<int>(param);
            // Only the first word of a group names its destination. Hiding before the push keeps
            // the word's own token out of the text too.
            if (groupStart && hiddenDestination(word)) stack.back().hidden = true;
            Token& t = push(Kind::Control, start);
            t.word = true;
            if (t.visible) t.symbol = symbolOf(word);
            groupStart = false;
        }
    } catch (const std::length_error&) {
        return fail("the document has more than " + std::to_string(kMaxTokens) + " parts");
    }
    if (!closed) return fail("the document ends inside a group");
    return true;
}

// A run gives its characters and a symbol gives one. replace counts its pieces by the same rule,
// and the two must stay in step or positions from find would point elsewhere.
std::u16string RtfDocument::text() const {
    std::u16string out;
    for (const Token& t : tokens_) {
        if (!t.visible || t.removed) continue;
        if (t.kind == Kind::Text) out += t.text;
        else if (t.kind == Kind::Control && t.symbol) out.push_back(t.symbol);
    }
    return out;
}

std::string RtfDocument::textUtf8() const { return utf8FromUtf16(text()); }

std::size_t RtfDocument::find(const std::u16string& needle, std::size_t from) const {
    // An empty needle finds nothing, where the string search would report a match at the starting
    // place.
    if (needle.empty()) return npos;
    const std::u16string all = text();
    if (from > all.size()) return npos;
    const std::size_t at = all.find(needle, from);
    return at == std::u16string::npos ? npos : at;
}

std::size_t RtfDocument::find(const std::string& utf8Needle, std::size_t from) const {
    return find(utf16FromUtf8(utf8Needle), from);
}

bool RtfDocument::replace(std::size_t start, std::size_t length, const std::string& utf8) {
    return replace(start, length, utf16FromUtf8(utf8));
}

// The value goes into the run of the first replaced character and so takes on its formatting. With
// runs "ab" and "cd", replacing 2 characters at 1 by "X" leaves "aX" and "d".
bool RtfDocument::replace(std::size_t start, std::size_t length, const std::u16string& value) {
    if (tokens_.empty()) return false;
    // The visible characters, token by token.
    struct Piece {
        std::size_t token, first, count;  // the token's characters [first, first + count) of the text
    };
    std::vector<Piece> pieces;
    std::size_t total = 0;
    for (std::size_t k = 0; k < tokens_.size(); ++k) {
        const Token& t = tokens_[k];
        if (!t.visible || t.removed) continue;
        const std::size_t n = t.kind == Kind::Text ? t.text.size() : (t.kind == Kind::Control && t.symbol ? 1 : 0);
        if (n == 0) continue;
        pieces.push_back({k, total, n});
        total += n;
    }
    // Compared by subtraction, as start + length could overflow; a refused range leaves the
    // document unchanged.
    if (start > total || length > total - start) return false;

    // Where the value goes: the run holding the first replaced character, or for
    // an insertion the run before it.
    std::size_t target = npos, offset = 0;
    // An insertion at 5 looks at character 4 and so extends the run ending there; at 0 it goes in
    // front of the first run.
    const std::size_t anchor = length > 0 ? start : (start > 0 ? start - 1 : 0);
    for (const Piece& p : pieces) {
        if (anchor < p.first || anchor >= p.first + p.count) continue;
        // If the character is a symbol, target stays npos and the value gets a run of its own
        // below.
        if (tokens_[p.token].kind == Kind::Text) target = p.token, offset = start - p.first;
        break;
    }
    // Remove the range, from its end backwards.
    std::size_t end = start + length;
    for (auto it = pieces.rbegin(); it != pieces.rend() && length > 0; ++it) {
        const Piece& p = *it;
        // The part of the range inside this piece. Pieces keep the positions from before the
        // removal, so earlier erasures do not disturb them.
        const std::size_t a = std::max(start, p.first), b = std::min(end, p.first + p.count);
        if (a >= b) continue;
        Token& t = tokens_[p.token];
        if (t.kind == Kind::Text) {
            // A run emptied here stays in the list; saveBytes writes nothing for it.
            t.text.erase(a - p.first, b - a);
            t.dirty = true;
        } else {
            t.removed = true;
        }
    }
    if (value.empty()) return true;
    if (target == npos) {
        // No run of text at that place (a paragraph mark, an empty document):
        // a new run before the place, in the group that holds it.
        std::size_t before = tokens_.size();
        for (const Piece& p : pieces)
            if (start < p.first + p.count) {
                // This may be a symbol just removed, in which case the value stands where it was.
                before = p.token;
                break;
            }
        if (before == tokens_.size()) {
            // Behind the last character: before the document's closing brace.
            for (std::size_t k = tokens_.size(); k-- > 0;)
                if (tokens_[k].kind == Kind::Close) {
                    before = k;
                    break;
                }
        }
        Token t;
        t.kind = Kind::Text;
        t.visible = true;
        t.dirty = true;
        // The fallback count in force at this place, which encodeText has to match.
        t.uc = before < tokens_.size() ? tokens_[before].uc : 1;
        t.text = value;
        tokens_.insert(tokens_.begin() + static_cast<std::ptrdiff_t>(before), std::move(t));
        return true;
    }
    Token& t = tokens_[target];
    t.text.insert(std::min(offset, t.text.size()), value);
    t.dirty = true;
    return true;
}

void RtfDocument::encodeText(const Token& t, std::string& out) const {
    for (std::size_t k = 0; k < t.text.size(); ++k) {
        const char16_t c = t.text[k];
        if (c == u'\\' || c == u'{' || c == u'}') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == u'\n') {
            out += "\\par ";
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            out += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(c)));
            // Without a fallback character nothing would end the number, and a digit following in
            // the text would be read as part of it.
            if (t.uc <= 0) out.push_back(' ');
            // A reader skips exactly uc characters here; fewer would cost it real text, more would
            // show question marks.
            for (int q = 0; q < t.uc; ++q) out.push_back('?');
        }
    }
}

// Untouched tokens are copied from the source and edited runs are encoded anew. The care goes to
// the seams, where a control word may now meet text it was not next to before.
std::string RtfDocument::saveBytes() const {
    std::string out;
    out.reserve(source_.size() + 64);
    bool afterWord = false;  // the last bytes written end a control word without its delimiter
    bool skipped = false;    // a removed token lies behind the last bytes written
    for (const Token& t : tokens_) {
        if (t.removed) {
            skipped = true;
            continue;
        }
        if (t.dirty) {
            if (t.text.empty()) continue;
            // Without the space, \b followed by a new "x" would read as the word \bx.
            if (afterWord) out.push_back(' ');
            encodeText(t, out);
            afterWord = skipped = false;
            continue;
        }
        // A control word whose delimiter went with a removed token gets one back before text.
        if (afterWord && skipped && t.kind == Kind::Text) out.push_back(' ');
        skipped = false;
        out.append(source_, t.rawStart, t.rawLength);
        // Text directly behind such a word was harmless in the source, so a space is added only
        // where the neighbour has changed.
        afterWord = t.word && t.rawLength > 0 && source_[t.rawStart + t.rawLength - 1] != ' ';
    }
    return out;
}

// The tokens and the source stay as they are, so further edits and saves still work from the
// document as loaded.
bool RtfDocument::save(const std::filesystem::path& path) { return replaceFile(path, saveBytes(), error_); }

}  // namespace orv::office
