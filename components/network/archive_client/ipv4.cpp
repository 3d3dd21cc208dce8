/*
 * Converts IPv4 addresses between four bytes and dotted text, keeping the first octet first in
 * both directions.
 */
#include "components/network/archive_client/ipv4.h"

#include <cstdio>

namespace orv::archive {

std::string FormatIPv4(const IPv4Address& address) {
    // The longest text has four groups of three digits and three dots, 15 characters, plus the
    // closing NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return text;
}

std::optional<IPv4Address> ParseIPv4(std::string_view text) {
    // The shortest full address has four digits and three dots, 7 characters.
    if (text.size() <= 6) return std::nullopt;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    IPv4Address address{};
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.') return std::nullopt;
            ++at;
        }
        if (at >= text.size() || !isDigit(text[at])) return std::nullopt;
        unsigned value = 0;
        while (at < text.size() && isDigit(text[at])) {
            // Checking after each digit keeps the number small however long the text: at most 255
            // * 10 + 9 = 2559 before it is refused.
            value = value * 10 + unsigned(text[at] - '0');
            // A number that does not fit its byte names another host: refused,
            // never wrapped.
            if (value > 255) return std::nullopt;
            ++at;
        }
        address[std::size_t(part)] = std::uint8_t(value);
    }
    return address;
}

}  // namespace orv::archive
