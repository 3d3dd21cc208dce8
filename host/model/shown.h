#pragma once
// Names and captions as the program shows them. A project may carry a page
// name or a caption of any length; laying out megabytes of text for a tab or a
// tree row stalls the program, so what is shown is at most kShownLength
// characters of it, ended with "…". The full text stays in the model and is
// saved as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::model {

inline constexpr std::size_t kShownLength = 255;

// The first `limit` characters (code points of the UTF-8 text) of full, and
// "…" when there was more.
inline std::string ShownText(std::string_view full, std::size_t limit = kShownLength) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if ((static_cast<unsigned char>(full[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (chars++ == limit) return std::string(full.substr(0, i)) + "\u2026";
    }
    return std::string(full);
}

}  // namespace orv::model
