#pragma once
// Texts as components show them. A project (or a peer, or the data server)
// may hand a component a text of any length; laying out megabytes of text
// for an edit box or a caption stalls the page, so what is shown is at most
// `limit` characters of it, ended with "…". The whole text stays the
// component's and goes out and is saved as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::size_t kShownTextLength = 255;

// The first `limit` characters (code points of the UTF-8 text) of full, and
// "…" when there was more.
inline std::string ShownText(std::string_view full, std::size_t limit = kShownTextLength) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if ((static_cast<unsigned char>(full[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars++ == limit) return std::string(full.substr(0, i)) + "\u2026";
    }
    return std::string(full);
}

// Whether ShownText cuts the text.
inline bool ShownCut(std::string_view full, std::size_t limit = kShownTextLength) {
    if (full.size() <= limit) return false;
    std::size_t chars = 0;
    for (unsigned char c : full)
        if ((c & 0xC0) != 0x80 && ++chars > limit) return true;
    return false;
}

}  // namespace orv
