#pragma once
// What the report makes of its values, free of Qt and of the component: the
// store of named values with their texts as the report writes them, and the
// filling of a template's placeholders ("&" + name + "/&") in one pass over
// the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orv::report {

// A float's "%f" text cut to `precision` decimals (the digits behind are
// dropped, never rounded into the kept ones), without trailing zeros or a
// point left last; a precision outside 1..5 keeps all six (0 keeps none).
// A text without a point ("nan", "inf") stays as it is.
std::string FormatReportNumber(const std::string& fixed, int precision);
// Every "," becomes "." when the separator is "."; otherwise every "." becomes ",".
std::string ApplyDecimalSeparator(std::string text, const std::string& separator);
// A float as the report stores it: "%f", FormatReportNumber, ApplyDecimalSeparator.
std::string ReportNumberText(float value, int precision, const std::string& separator);

struct Variable {
    std::string name;
    std::string value;
};

// The variables in the order of their first arrival; names are unique and
// compared exactly.
class Store {
public:
    void clear();
    // The variable of that name takes the value; a new name is appended.
    void set(const std::string& name, std::string value);
    // A scalar from a linked component: 0 an integer named by the text, 1 a
    // float named by the text, 4 a text "value&name" ("name" alone: an empty
    // value); an empty text and other value types store nothing.
    void storeValue(const std::string& text, std::int32_t value, std::int32_t valueType, int precision,
                    const std::string& separator);
    // An array named `name`: the variables holding "_" + name are removed,
    // then each element is stored as "<i>_<name>" (from 1) and the last one
    // under the name itself.
    void storeFloatArray(const std::string& name, std::span<const float> values, int precision,
                         const std::string& separator);
    void storeTextArray(const std::string& name, std::span<const std::string> values);
    void removeArrayVariables(const std::string& name);
    // The variable list's text: lines "&name<TAB>value"; a quoted value is a
    // text, any other a decimal number. A line without "&" is skipped, a
    // line "&name" without a value ends the list.
    void storeVariableList(std::string_view text, int precision, const std::string& separator);

    const std::vector<Variable>& variables() const { return variables_; }
    const std::string* find(std::string_view name) const;
    // The longest name stored.
    std::size_t longestName() const { return longest_; }

private:
    std::vector<Variable> variables_;
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t longest_ = 0;
};

// One replacement in a text, at offsets of that text.
template <class Char>
struct Replacement {
    std::size_t start = 0;
    std::size_t length = 0;
    std::basic_string<Char> text;
};

// The replacements that fill a template in one pass: each placeholder of a
// stored variable becomes its value (a value is not searched again).
std::vector<Replacement<char>> PlanFill(std::string_view text, const Store& store);
std::vector<Replacement<char16_t>> PlanFill(std::u16string_view text, const Store& store);
// The clean-up of a filled text, in one pass: each span from an "&" to the
// first "/&" behind it becomes "-" (except the placeholder of `keep`); an
// "&" with no "/&" behind it stays.
std::vector<Replacement<char>> PlanCleanUp(std::string_view text, std::string_view keep = {});
std::vector<Replacement<char16_t>> PlanCleanUp(std::u16string_view text, std::string_view keep = {});
// The text with the replacements made (they are in text order and do not overlap).
template <class Char>
std::basic_string<Char> Applied(std::basic_string_view<Char> text, const std::vector<Replacement<Char>>& replacements) {
    std::basic_string<Char> out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const auto& r : replacements) {
        out.append(text.substr(at, r.start - at));
        out += r.text;
        at = r.start + r.length;
    }
    out.append(text.substr(at));
    return out;
}
// The text filled, and cleaned up when asked.
std::string Fill(std::string_view text, const Store& store, bool cleanUp);

// Every occurrence of the placeholder of `name` replaced by the text (a
// replaced text is not searched again).
std::string ReplacePlaceholder(std::string_view text, std::string_view name, std::string_view value);

// Why a report name from the name pin is refused ("" when it is a plain file
// name: no folder separator, no "..", not starting with ".", no control
// character, at most 255 bytes). Nothing on the disk is touched.
std::string RefusedReportName(std::string_view name);

// The first free "<stem>(<n>)<extension>" for n = 2, 3, … beside the file
// (the stem and extension of its file name only); empty when none is free
// up to a bound.
std::string MakeNumberedFileName(const std::string& path);
// The path with the extension appended when its file name has none.
std::string WithExtension(const std::string& path, const std::string& extension);

}  // namespace orv::report
