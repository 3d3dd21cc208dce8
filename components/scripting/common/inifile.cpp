/*
 * Keeps a settings text as a list of lines and edits single lines, so comments, blank lines and
 * odd lines keep their text and place. Load cuts the text into lines; Get and Set find the header
 * through FindSection and walk that section's lines with KeyOf; Save joins the lines again through
 * Text. No index is kept: a look-up parses the lines afresh, so an inserted line leaves no
 * position stale. The free functions turn values into numbers and back, decide whether a file may
 * be written, and turn a user's name into a path.
 */
#include "components/scripting/common/inifile.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "components/scripting/common/catalogue.h"
#include "framework/orvpath.h"
#include "platform/fileio/readfile.h"
#include "platform/fileio/writecheck.h"
#include "platform/xml/atomicfile.h"

namespace orv::scripting {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// The result is a view into s, so it lives no longer than the text it was cut from.
std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool SameText(std::string_view a, std::string_view b) { return LowerText(a) == LowerText(b); }

// The section a header line names, or none for any other line.
std::optional<std::string_view> HeaderName(std::string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    // The last ']' closes the name and what follows it is ignored: "[a]b] x" names "a]b". "[]"
    // gives an empty name, which is still a header and ends the section before it.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) return std::nullopt;
    return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line, or none.
std::optional<std::string_view> KeyOf(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return std::nullopt;
    // "=5" gives an empty key, not none, so IsSettingsText accepts such a line.
    return Trim(line.substr(0, eq));
}

// At most n characters of a UTF-8 text.
std::string_view FirstChars(std::string_view s, std::size_t n) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut always
        // falls before a lead byte. With n = 2, "aжb" (4 bytes) is cut at byte 3 and gives "aж".
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars++ == n) return s.substr(0, i);
    }
    return s;
}

bool BreaksLine(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool IniFile::Load(const std::filesystem::path& path, std::string* error) {
    lines_.clear();
    changed_ = false;
    eol_ = "\n";
    std::string text;
    const fileio::ReadStatus status = fileio::ReadWholeFile(path, kMaxFileBytes, text);
    if (status == fileio::ReadStatus::Missing) return true;
    if (status != fileio::ReadStatus::Ok) {
        if (error) *error = fileio::StatusText(status, kMaxFileBytes);
        return false;
    }
    // Left in place, the byte order mark would stand before the '[' of the first line and hide
    // that header. It is not written back.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::size_t start = 0;
    // A line end closes a line and opens none: "a\nb\n" and "a\nb" both give two lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            // The first line decides the line end for the whole text, so a file with mixed ends is
            // saved with one kind.
            if (lines_.empty()) eol_ = "\r\n";
        }
        lines_.push_back(std::move(line));
        start = end + 1;
    }
    return true;
}

std::optional<IniFile::Section> IniFile::FindSection(std::string_view name) const {
    const std::string wanted = LowerText(Trim(name));
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto header = HeaderName(lines_[i]);
        if (!header || LowerText(*header) != wanted) continue;
        // The first section of that name wins, later ones are not looked at. For the lines "[a]",
        // "x=1", "[b]" the result is {0, 1, 2}; an empty section has begin equal to end.
        Section s{i, i + 1, i + 1};
        while (s.end < lines_.size() && !HeaderName(lines_[s.end])) ++s.end;
        return s;
    }
    return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
    const auto s = FindSection(section);
    if (!s) return std::nullopt;
    for (std::size_t i = s->begin; i < s->end; ++i) {
        const auto k = KeyOf(lines_[i]);
        if (!k || !SameText(*k, Trim(key))) continue;
        const std::string_view line = lines_[i];
        // The value starts after the first '=', so "k=a=b" gives "a=b". Blanks go before the cut,
        // so they do not count towards the limit.
        return std::string(FirstChars(Trim(line.substr(line.find('=') + 1)), kMaxValueChars));
    }
    return std::nullopt;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value) {
    key = Trim(key);
    section = Trim(section);
    // These would be read back as something else: a line break makes two lines, a '=' ends the key
    // early, a leading '[' may make a header and a leading ';' a comment.
    if (section.empty() || key.empty() || BreaksLine(section) || BreaksLine(key) || BreaksLine(value) ||
        key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';')
        return false;
    const std::string line = std::string(key) + "=" + std::string(value);
    auto s = FindSection(section);
    if (!s) {
        lines_.push_back("[" + std::string(section) + "]");
        lines_.push_back(line);
        changed_ = true;
        return true;
    }
    for (std::size_t i = s->begin; i < s->end; ++i) {
        const auto k = KeyOf(lines_[i]);
        if (!k || !SameText(*k, key)) continue;
        const std::string_view old = lines_[i];
        // An equal value leaves the line and changed_ alone, which lets a caller skip the save.
        if (Trim(old.substr(old.find('=') + 1)) == value) return false;
        // The whole line is replaced, so the key takes the caller's spelling and blanks around the
        // '=' are lost.
        lines_[i] = line;
        changed_ = true;
        return true;
    }
    // After the section's last line that is not blank.
    std::size_t at = s->end;
    while (at > s->begin && Trim(lines_[at - 1]).empty()) --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
    changed_ = true;
    return true;
}

bool IniFile::IsSettingsText() const {
    for (const std::string& line : lines_) {
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == ';' || t.front() == '#' || HeaderName(t) || KeyOf(line)) continue;
        return false;
    }
    return true;
}

bool MayWriteSettings(const std::filesystem::path& path, std::string* reason) {
    const auto check = fileio::CheckWrite(path, [](const std::filesystem::path& p) {
        // Load answers true for a missing file and holds no lines, which IsSettingsText accepts
        // too.
        IniFile ini;
        return ini.Load(p) && ini.IsSettingsText();
    });
    if (check == fileio::WriteCheck::Allowed) return true;
    if (reason) *reason = fileio::WriteCheckText(check);
    return false;
}

std::string IniFile::Text() const {
    std::string text;
    // The last line gets a line end as well, even when the file read had none there.
    for (const std::string& line : lines_) text += line + eol_;
    return text;
}

bool IniFile::Save(const std::filesystem::path& path, std::string* error) {
    if (!persistence::ReplaceFileContent(path, Text(), error)) return false;
    // Cleared only after the replace succeeded, so a failed save still counts as changed.
    changed_ = false;
    return true;
}

std::string IniInt(std::int64_t value) { return std::to_string(value); }

std::string IniFloat(double value) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return "0.000000";
    return std::string(buffer, r.ptr);
}

double IniToFloat(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
        // from_chars takes a '-' of its own but no '+', hence the sign is cut off above. A second
        // sign must stop here, or "+-5" would be read as -5.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return 0.0;
    }
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::invalid_argument) return 0.0;
    // atof's answers out of range: too large, or too small to tell from 0.
    if (r.ec == std::errc::result_out_of_range)
        v = text.find("e-") == std::string_view::npos && text.find("E-") == std::string_view::npos ? HUGE_VAL : 0.0;
    // The sign is put back last, so it also holds for values out of range: "-1e999" gives minus
    // HUGE_VAL.
    return negative ? -v : v;
}

std::int32_t IniToLong(std::string_view text) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        v = v * 10 + (c - '0');
        // Stopping here keeps v far from the 64-bit limit however many digits follow. The limit is
        // one above INT_MAX so that "-2147483648" is still read in full.
        if (v > std::int64_t(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(v);
}

std::optional<std::string> ResolveIniPath(const std::string& name, std::string* reason) {
    // An empty path is a valid answer, unlike none, which means refused.
    if (name.empty()) return std::string();
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) {
            if (reason) *reason = "a control character in the file name";
            return std::nullopt;
        }
    std::string path = MakeAbsolutePath(name);
    // Done before the check below, so that "a\..\b" is cut into folders as well.
    for (char& c : path)
        if (c == '\\') c = '/';
    // What MakeAbsolutePath left of the leading "../" is done; any ".." past it would climb out of the folder named.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Whole path parts are compared: "a/../b" is refused, "a..b" passes.
        if (std::string_view(path).substr(start, end - start) == "..") {
            if (reason) *reason = "\"..\" inside the file name";
            return std::nullopt;
        }
        start = end + 1;
    }
    if (!LowerText(path).ends_with(".ini")) path += ".ini";
    return path;
}

}  // namespace orv::scripting
