/*
 * Converts Guid values to and from their braced text and makes random ones; parsing checks length
 * and punctuation before reading hex fields at fixed offsets, so toString output parses back to an
 * equal Guid.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <random>

namespace orv::com {

std::string Guid::toString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return buf;
}

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Does no bounds check, so pos + len must fit in s. On false, out holds the value of the digits
// before the bad one.
bool hexField(std::string_view s, std::size_t pos, std::size_t len, std::uint64_t& out) {
    out = 0;
    for (std::size_t i = 0; i < len; ++i) {
        int d = hexDigit(s[pos + i]);
        if (d < 0) return false;
        out = out * 16 + static_cast<unsigned>(d);
    }
    return true;
}
}  // namespace

std::optional<Guid> Guid::parse(std::string_view s) {
    if (s.size() != 38 || s.front() != '{' || s.back() != '}' || s[9] != '-' || s[14] != '-' || s[19] != '-' ||
        s[24] != '-')
        return std::nullopt;
    Guid g;
    std::uint64_t v = 0;
    if (!hexField(s, 1, 8, v)) return std::nullopt;
    g.data1 = static_cast<std::uint32_t>(v);
    if (!hexField(s, 10, 4, v)) return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!hexField(s, 15, 4, v)) return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    // Offsets of the two-digit pairs; the jump from 22 to 25 steps over the dash at 24.
    static constexpr std::size_t bytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hexField(s, bytePos[i], 2, v)) return std::nullopt;
        g.data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
}

Guid Guid::create() {
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t a = gen(), b = gen();
    Guid g;
    g.data1 = static_cast<std::uint32_t>(a >> 32);
    g.data2 = static_cast<std::uint16_t>(a >> 16);
    // Keeps 12 random bits and sets the top four to version 4: low bits 0xABCD become 0x4BCD.
    g.data3 = static_cast<std::uint16_t>((a & 0x0FFF) | 0x4000);
    for (int i = 0; i < 8; ++i) g.data4[i] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
    // Forces the top two bits to binary 10, the variant: 0xFF becomes 0xBF.
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);
    return g;
}

}  // namespace orv::com
