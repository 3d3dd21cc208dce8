/*
 * Formats a double in a stack buffer; text that does not fit becomes "0".
 */
#include "components/instruments/common/fixedtext.h"

#include <charconv>

std::string FixedText(double value, int digits) {
    // The largest double takes 309 integer digits; sign and point leave room for 89 decimals.
    char text[400];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits);
    if (ec != std::errc()) return "0";
    return std::string(text, end);
}
