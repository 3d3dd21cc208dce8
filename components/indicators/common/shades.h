#pragma once
// The shades of a lamp's colour: each channel of 255 is stepped past the
// byte (v + 100 for every whole 255 it holds) and the low byte kept, so a
// full channel darkens and every other channel stays. The body shade steps
// once (255 gives 99), the highlight shade four times (255 gives 243).

#include <cstdint>

namespace orv::ind {

constexpr int ShadeStep(int v) { return v + 100 * (v / 255); }
constexpr std::uint8_t BodyShade(std::uint8_t v) { return static_cast<std::uint8_t>(ShadeStep(v) & 0xFF); }
constexpr std::uint8_t HighlightShade(std::uint8_t v) {
    return static_cast<std::uint8_t>(ShadeStep(ShadeStep(ShadeStep(ShadeStep(v)))) & 0xFF);
}

static_assert(BodyShade(255) == 99 && HighlightShade(255) == 243 && BodyShade(200) == 200);

}  // namespace orv::ind
