#include "components/logic/common/textconv.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace textconv {

std::string FormatTrimmed(double v, int decimals) {
    decimals = std::clamp(decimals, 0, 6);
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

float ScanFloat(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    return CLogicBlock::ParseFloat(text.substr(i)).value_or(0.0f);
}

std::vector<std::string> Split(const std::string& text, const std::string& separator, bool keepTail) {
    std::vector<std::string> parts;
    if (text.empty() || separator.empty()) return parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    if (keepTail && from < text.size()) parts.push_back(text.substr(from));
    return parts;
}

std::size_t CodePointIndex(const std::string& text, std::size_t bytePos) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytePos && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

std::string AnsiCharToUtf8(std::uint8_t byte) {
    // Code points of the bytes 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F.
    static constexpr char16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
        0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
        0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
        0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
        0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    if (byte == 0) return {};
    if (byte < 0x80) return std::string(1, static_cast<char>(byte));
    const char32_t cp = byte >= 0xC0 ? char32_t(0x0410 + (byte - 0xC0)) : char32_t(kHigh[byte - 0x80]);
    std::string out;
    if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    }
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    return out;
}

}  // namespace textconv
