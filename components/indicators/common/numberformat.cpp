/*
 * Converts between decimals texts and counts, and writes values as text through to_chars, which
 * ignores the locale.
 */
#include "components/indicators/common/numberformat.h"

#include <charconv>
#include <cmath>

#include "framework/orvbasicole.h"

namespace orv::ind {

// The index in the table is itself the count: "0.01" stands at index 2 and means two decimals.
std::optional<int> DigitsFromText(std::string_view text) {
    for (std::size_t i = 0; i < kDigitsTexts.size(); ++i)
        if (text == kDigitsTexts[i]) return static_cast<int>(i);
    return std::nullopt;
}

std::string_view DigitsText(int decimals) {
    return decimals >= 1 && decimals <= 6 ? kDigitsTexts[static_cast<std::size_t>(decimals)] : kDigitsTexts[0];
}

std::string FixedText(double value, int decimals) {
    // Handled before to_chars so that a NaN with its sign bit set also reads "nan".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // The largest double has 309 integer digits; six decimals and a sign fit.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, r.ptr);
}

namespace {
// The cast gives negative numbers their 32-bit pattern; octal needs at most 11 digits, so 16 bytes
// are enough.
std::string unsignedText(std::int32_t v, int base) {
    char buffer[16];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(v), base);
    return std::string(buffer, r.ptr);
}
}  // namespace

std::optional<std::string> FormatNumber(float value, std::int32_t form, std::int32_t decimals) {
    switch (form) {
    case kOctal: return unsignedText(COrvBasicOle::TruncToInt(value), 8);
    case kHexadecimal: return unsignedText(COrvBasicOle::TruncToInt(value), 16);
    case kDecimal:
        // No decimals truncates, while one or more rounds: 2.96 gives "2" here but "3.0" with one
        // decimal.
        if (decimals == 0) return std::to_string(COrvBasicOle::TruncToInt(value));
        if (decimals >= 1 && decimals <= 6) return FixedText(value, decimals);
        return std::nullopt;
    default: return std::nullopt;
    }
}

}  // namespace orv::ind
