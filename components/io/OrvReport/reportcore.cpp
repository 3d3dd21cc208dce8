/*
 * Turns values into report text and puts them into templates. Scalars, arrays and a pasted
 * variable list all reach the store through Store::set, with floats formatted first by
 * ReportNumberText. Filling works in two stages: a plan scans the text and yields replacements as
 * offsets, and Applied then builds the new text from them. The plans are templates over the
 * character type, so char and char16_t texts follow the same rules, while the store holds names
 * and values as UTF-8 only. Clean-up is planned on the text that filling produced, so it has to
 * come second.
 */
#include "components/io/OrvReport/reportcore.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "components/io/common/text.h"
#include "platform/office/textcodec.h"

namespace orv::report {

namespace {

// Numbered names are tried this far before the folder counts as full.
constexpr int kMostNumbers = 100000;

std::string placeholder(std::string_view name) { return "&" + std::string(name) + "/&"; }

}  // namespace

// Works on the text, so digits are cut and not rounded: "2.996000" with precision 2 gives "2.99",
// and "5.000000" gives "5.00", then "5.", then "5".
std::string FormatReportNumber(const std::string& fixed, int precision) {
    const std::size_t point = fixed.find('.');
    if (point == std::string::npos) return fixed;
    std::string s = fixed;
    if (precision == 0) s = s.substr(0, point);
    else if (precision >= 1 && precision <= 5) s = s.substr(0, std::min(s.size(), point + 1 + std::size_t(precision)));
    // Zeros are stripped only behind a point; without this test "100", already cut at precision 0,
    // would shrink to "1".
    if (const std::size_t p = s.find('.'); p != std::string::npos && p + 1 < s.size())
        while (s.size() > p + 1 && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

// Any separator other than "." yields a comma, so ";" turns "1.5" into "1,5".
std::string ApplyDecimalSeparator(std::string text, const std::string& separator) {
    const char from = separator == "." ? ',' : '.';
    const char to = separator == "." ? '.' : ',';
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

std::string ReportNumberText(float value, int precision, const std::string& separator) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
    // The cut comes first because it looks for ".", which the separator step may turn into ",".
    return ApplyDecimalSeparator(FormatReportNumber(buf, precision), separator);
}

void Store::clear() {
    variables_.clear();
    index_.clear();
    longest_ = 0;
}

// Overwriting keeps the variable's position, and a new name goes to the end. index_ holds
// positions in variables_, so the two must change together.
void Store::set(const std::string& name, std::string value) {
    if (const auto it = index_.find(name); it != index_.end()) {
        variables_[it->second].value = std::move(value);
        return;
    }
    index_.emplace(name, variables_.size());
    variables_.push_back({name, std::move(value)});
    longest_ = std::max(longest_, name.size());
}

void Store::storeValue(const std::string& text, std::int32_t value, std::int32_t valueType, int precision,
                       const std::string& separator) {
    if (text.empty()) return;
    switch (valueType) {
    case 0: set(text, std::to_string(value)); return;
    case 1: {
        float f;
        static_assert(sizeof f == sizeof value);
        // The integer carries the float's bit pattern, so the bytes are copied, not converted:
        // 0x3F800000 is stored as "1".
        std::memcpy(&f, &value, sizeof f);
        set(text, ReportNumberText(f, precision, separator));
        return;
    }
    case 4: {
        // The first "&" splits the text: "12&T" stores "12" under T, and "12&" has no name and
        // stores nothing.
        const std::size_t amp = text.find('&');
        if (amp == std::string::npos) set(text, {});
        else if (amp + 1 < text.size()) set(text.substr(amp + 1), text.substr(0, amp));
        return;
    }
    default: return;
    }
}

// The mark counts anywhere in a name: for "T" both "1_T" and "1_Total" go, while "T" itself stays.
// Removal shifts positions, so the store is rebuilt from the kept variables in their old order,
// which also brings longest_ up to date.
void Store::removeArrayVariables(const std::string& name) {
    const std::string mark = "_" + name;
    std::vector<Variable> kept;
    kept.reserve(variables_.size());
    for (auto& v : variables_)
        if (v.name.find(mark) == std::string::npos) kept.push_back(std::move(v));
    clear();
    for (auto& v : kept) set(v.name, std::move(v.value));
}

void Store::storeFloatArray(const std::string& name, std::span<const float> values, int precision,
                            const std::string& separator) {
    // Without this, an array shrinking from three elements to two would leave its old "3_" element
    // behind.
    removeArrayVariables(name);
    for (std::size_t i = 0; i < values.size(); ++i)
        set(std::to_string(i + 1) + "_" + name, ReportNumberText(values[i], precision, separator));
    if (!values.empty()) set(name, ReportNumberText(values.back(), precision, separator));
}

void Store::storeTextArray(const std::string& name, std::span<const std::string> values) {
    removeArrayVariables(name);
    for (std::size_t i = 0; i < values.size(); ++i) set(std::to_string(i + 1) + "_" + name, values[i]);
    if (!values.empty()) set(name, values.back());
}

void Store::storeVariableList(std::string_view text, int precision, const std::string& separator) {
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        const std::string_view first = line.substr(0, tab);
        if (first.empty() || first.front() != '&') continue;
        if (tab == std::string_view::npos) return;
        std::string_view second = line.substr(tab + 1);
        // Anything behind a second tab is ignored.
        second = second.substr(0, second.find('\t'));
        if (second.empty()) return;
        const std::string name(first.substr(1));
        if (name.empty()) continue;
        // The size test keeps a lone quote from counting as both opening and closing one, where
        // size() - 2 would wrap around.
        if (second.size() >= 2 && second.front() == '"' && second.back() == '"')
            set(name, std::string(second.substr(1, second.size() - 2)));
        else
            set(name, ReportNumberText(static_cast<float>(orv::io::ReadLeadingDecimal(second)), precision, separator));
    }
}

// Null when the name is not stored. The pointer leads into variables_, so use it before the store
// changes again.
const std::string* Store::find(std::string_view name) const {
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &variables_[it->second].value;
}

namespace {

std::string toUtf8(std::string_view s) { return std::string(s); }
std::string toUtf8(std::u16string_view s) { return office::utf8FromUtf16(std::u16string(s)); }
void convert(const std::string& value, std::string& out) { out = value; }
void convert(const std::string& value, std::u16string& out) { out = office::utf16FromUtf8(value); }

// Looks for each "/&" and tries the "&" signs before it from left to right, so the longest stored
// name wins. In "&a &T/&" with only T stored, "a &T" is not found, then "T" is, giving start 3 and
// length 4. A placeholder without a stored name is left in the text.
template <class Char>
std::vector<Replacement<Char>> plan(std::basic_string_view<Char> text, const Store& store) {
    using View = std::basic_string_view<Char>;
    static constexpr Char kAmp = Char('&');
    static constexpr Char kClose[] = {Char('/'), Char('&')};
    const View close(kClose, 2);
    const std::size_t longest = store.longestName();
    std::vector<Replacement<Char>> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t amp = text.find(kAmp, at);
        if (amp == View::npos) break;
        const std::size_t end = text.find(close, amp + 1);
        if (end == View::npos) break;  // no placeholder closes behind it
        // A placeholder may start at any "&" before that "/&"; a name longer
        // than any stored one cannot be one, so only the last ones are looked at.
        std::size_t from = amp;
        // The condition keeps the subtraction from wrapping. The limit is in UTF-8 bytes but also
        // holds for char16_t, as a UTF-16 unit never takes less than one byte in UTF-8.
        if (end - amp - 1 > longest) from = text.find(kAmp, end - 1 - longest);
        // The closing "&" is passed over, so it cannot open the next placeholder, and the
        // replacements stay ordered and apart as Applied needs.
        at = end + 2;
        for (std::size_t k = from; k != View::npos && k < end; k = text.find(kAmp, k + 1)) {
            if (const std::string* value = store.find(toUtf8(text.substr(k + 1, end - k - 1)))) {
                Replacement<Char> r{k, end + 2 - k, {}};
                convert(*value, r.text);
                out.push_back(std::move(r));
                break;
            }
        }
    }
    return out;
}

// Unlike plan, a span starts at the first "&", stray or not: "a & b &T/& c" becomes "a - c". Only
// a span exactly equal to the kept placeholder is spared.
template <class Char>
std::vector<Replacement<Char>> cleanUp(std::basic_string_view<Char> text, std::string_view keep) {
    using View = std::basic_string_view<Char>;
    static constexpr Char kClose[] = {Char('/'), Char('&')};
    const View close(kClose, 2);
    std::basic_string<Char> kept;
    if (!keep.empty()) convert("&" + std::string(keep) + "/&", kept);
    std::vector<Replacement<Char>> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t amp = text.find(Char('&'), at);
        if (amp == View::npos) break;
        const std::size_t end = text.find(close, amp + 1);
        if (end == View::npos) break;  // a lone "&" stays
        at = end + 2;
        if (!kept.empty() && text.substr(amp, end + 2 - amp) == View(kept)) continue;  // the clipboard's place
        out.push_back({amp, end + 2 - amp, std::basic_string<Char>(1, Char('-'))});
    }
    return out;
}

}  // namespace

std::vector<Replacement<char>> PlanFill(std::string_view text, const Store& store) { return plan<char>(text, store); }
std::vector<Replacement<char16_t>> PlanFill(std::u16string_view text, const Store& store) {
    return plan<char16_t>(text, store);
}
std::vector<Replacement<char>> PlanCleanUp(std::string_view text, std::string_view keep) {
    return cleanUp<char>(text, keep);
}
std::vector<Replacement<char16_t>> PlanCleanUp(std::u16string_view text, std::string_view keep) {
    return cleanUp<char16_t>(text, keep);
}

std::string Fill(std::string_view text, const Store& store, bool clean) {
    std::string filled = Applied(text, PlanFill(text, store));
    if (!clean) return filled;
    // Offsets belong to the filled text, and an "&" brought in by a value is subject to the
    // clean-up too.
    return Applied(std::string_view(filled), PlanCleanUp(filled));
}

// The placeholder has at least three characters even for an empty name, so the search always moves
// on.
std::string ReplacePlaceholder(std::string_view text, std::string_view name, std::string_view value) {
    const std::string p = placeholder(name);
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = text.find(p, at)) != std::string_view::npos; at = found + p.size()) {
        out.append(text.substr(at, found - at));
        out.append(value);
    }
    out.append(text.substr(at));
    return out;
}

// The first rule broken gives the reason. Length counts bytes: 128 Cyrillic letters in UTF-8 are
// 256 bytes and are refused.
std::string RefusedReportName(std::string_view name) {
    if (name.empty()) return "имя пустое";
    if (name.size() > 255) return "имя длиннее 255 байт";
    if (name.front() == '.') return "имя начинается с точки";
    if (name.find_first_of("/\\") != std::string_view::npos) return "в имени есть разделитель папок";
    if (name.find("..") != std::string_view::npos) return "в имени есть \"..\"";
    // As a signed char, the bytes of non-ASCII letters would be negative and fall below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return "в имени есть управляющий знак";
    return {};
}

// Any point in the file name counts as an extension, so "report.v2" stays as it is; a point in a
// folder name does not. The extension must bring its own point.
std::string WithExtension(const std::string& path, const std::string& extension) {
    return std::filesystem::path(path).filename().string().find('.') == std::string::npos ? path + extension : path;
}

// "out/report.rtf" gives "out/report(2).rtf" first, then "(3)" and so on.
std::string MakeNumberedFileName(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string stem = p.stem().string(), extension = p.extension().string();
    for (int n = 2; n < kMostNumbers; ++n) {
        const std::filesystem::path candidate = p.parent_path() / (stem + "(" + std::to_string(n) + ")" + extension);
        std::error_code ec;
        // A candidate whose check fails with an error does not count as free.
        if (!std::filesystem::exists(candidate, ec) && !ec) return candidate.string();
    }
    return {};
}

}  // namespace orv::report
