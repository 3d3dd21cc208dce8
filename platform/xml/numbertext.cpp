#include "platform/xml/numbertext.h"

#include <charconv>
#include <system_error>

namespace persistence {

namespace {

// Plain positional notation while it stays short (0.1, 12.5, 100000);
// exponent form for very large and very small magnitudes. Both read back with
// the C locale's text-to-number conversion.
template <class T>
std::string floatingText(T value) {
    char buffer[64];
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (fixed.ec == std::errc() && fixed.ptr - buffer <= 24) return std::string(buffer, fixed.ptr);
    auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, shortest.ptr);
}

}  // namespace

std::string IntegerText(std::int64_t value) {
    char buffer[24];
    return std::string(WriteIntegerText(value, buffer));
}

std::string_view WriteIntegerText(std::int64_t value, char (&buffer)[24]) {
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string_view(buffer, std::size_t(r.ptr - buffer));
}

std::string UnsignedText(std::uint64_t value) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}

std::string FloatText(float value) { return floatingText(value); }
std::string DoubleText(double value) { return floatingText(value); }

}  // namespace persistence
