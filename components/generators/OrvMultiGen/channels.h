#pragma once
// The multichannel generator's channels as its settings edit them: how many
// are in use and, for each of the ten, its DAC output, signal and levels.

#include <array>
#include <cstdint>

namespace multigen {

inline constexpr int kMaxChannels = 10;

struct Channel {
    std::int32_t output = 0;  // the DAC output, counted from 0
    std::int32_t type = 0;    // 0 sine, 1 meander
    std::int32_t fill = 0;    // 0 continuous, 1 "1/8", 2 "6/12"
    float level = 0, phase = 0, offset = 0, level2 = 0, phase2 = 0;
};

struct Channels {
    std::int32_t count = 1;
    std::array<Channel, kMaxChannels> channel{};
    Channels() {
        for (int k = 0; k < kMaxChannels; ++k) channel[static_cast<std::size_t>(k)].output = k;
    }
};

}  // namespace multigen
