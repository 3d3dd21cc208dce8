#pragma once
// A text setting with fixed choices, as components store it: the setter
// stores the position of the first choice equal to the text (other for any
// other text); the getter gives the text of the stored position, the last
// choice for a position outside the list (nothing when there are no choices).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::kit {

struct Choices {
    std::span<const char* const> texts;
    int other = 0;

    constexpr std::int32_t Index(std::string_view text) const {
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (text == texts[i]) return static_cast<std::int32_t>(i);
        return other;
    }
    std::string Text(std::int32_t stored) const {
        if (texts.empty()) return {};
        if (stored < 0 || static_cast<std::size_t>(stored) >= texts.size()) return texts.back();
        return texts[static_cast<std::size_t>(stored)];
    }
};

}  // namespace orv::kit
