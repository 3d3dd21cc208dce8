#pragma once
// The system's 8-bit code page (CP1251): texts handed to Unit programs and
// devices as bytes travel in it. Text inside the system is UTF-8; these two
// convert at that border. A character the code page lacks becomes '?', and
// bytes that are not UTF-8 (or not CP1251 on the way back) are taken one by
// one the same way, so neither direction ever fails or drops the rest.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

namespace orv::ansi {

namespace detail {

// The length of the well-formed UTF-8 sequence at the start of s, 0 when it is not one.
inline std::size_t utf8Length(const unsigned char* s, std::size_t left) {
    const unsigned char b = s[0];
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > left) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;
    return n;
}

inline std::string convert(std::string_view in, const char* to, const char* from, char replacement) {
    std::string out;
    if (in.empty()) return out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buffer[256];
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (rc != static_cast<std::size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // A character the target lacks: one replacement for it; a broken
        // sequence: one for each of its bytes.
        out.push_back(replacement);
        std::size_t skip = 1;
        if (std::string_view(from) == "UTF-8")
            skip = std::max<std::size_t>(1, utf8Length(reinterpret_cast<const unsigned char*>(src), srcLeft));
        src += skip;
        srcLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace detail

// UTF-8 to CP1251 bytes.
inline std::string ToAnsi(std::string_view utf8) { return detail::convert(utf8, "CP1251", "UTF-8", '?'); }

// CP1251 bytes to UTF-8.
inline std::string FromAnsi(std::string_view ansi) { return detail::convert(ansi, "UTF-8", "CP1251", '?'); }

}  // namespace orv::ansi
