#pragma once
// Settings that travel as one of a fixed list of texts: the setter stores the
// position of the text (the first position for any other text), the getter
// gives the text of the stored position (the first text for a position off
// the list).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::sensors {

inline std::int32_t CodeOf(std::span<const std::string_view> texts, const std::string& text) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (text == texts[i]) return static_cast<std::int32_t>(i);
    return 0;
}

inline std::string TextOf(std::span<const std::string_view> texts, std::int32_t code) {
    if (texts.empty()) return {};
    return std::string(code >= 0 && static_cast<std::size_t>(code) < texts.size() ? texts[std::size_t(code)]
                                                                                   : texts[0]);
}

}  // namespace orv::sensors
