#pragma once
// Sensor colours and the colouring of the mesh around the sensors: the colour
// scale, a sensor's colour from its value, and the two passes of the view's
// colouring thread (which sensors colour which corner; the corner colours).

#include <cstdint>
#include <stop_token>
#include <vector>

#include "components/plots/common/model3d/reader3ds.h"

namespace orv::model3d {

// A colour word: low byte red, then green, then blue.
constexpr std::uint32_t Rgb(int r, int g, int b) {
    return std::uint32_t(r & 0xFF) | std::uint32_t(g & 0xFF) << 8 | std::uint32_t(b & 0xFF) << 16;
}
constexpr int Red(std::uint32_t c) { return int(c & 0xFF); }
constexpr int Green(std::uint32_t c) { return int((c >> 8) & 0xFF); }
constexpr int Blue(std::uint32_t c) { return int((c >> 16) & 0xFF); }

inline constexpr std::uint32_t kPureRed = Rgb(255, 0, 0);
inline constexpr std::uint32_t kWhite = Rgb(255, 255, 255);

// v from 0 to 1: black, blue, cyan, green, yellow, red; red outside.
std::uint32_t SensorColourScale(double v);

struct SensorScale {
    float minValue = 0.0f;
    float maxValue = 1.0f;
    // The value held within the scale, and its colour (black taken as white).
    // With no span between the bounds every value is at the top: red.
    float Clamp(float x) const;
    std::uint32_t Colour(float clamped) const;
};

struct Sensor {
    Vec3 position;
    std::uint32_t colour = kPureRed;
    float value = 0.0f;
};

// Per corner, the sensors (positions in the sensor list, in order) that colour it.
// In all-sensors mode every corner lists the same sensors, which are kept once;
// in spot mode the lists follow one another in one array. The lists hold at
// most kMaxEntries sensors in all: corners past that colour with none.
struct CornerSensors {
    static constexpr std::size_t kMaxEntries = 16u << 20;
    std::size_t corners = 0;
    bool all = false;
    int allCount = 0;                  // all-sensors mode: sensors 0 .. allCount - 1
    std::vector<std::uint32_t> starts;  // spot mode: corner i lists entries[starts[i] .. starts[i + 1])
    std::vector<int> entries;
    void clear() { *this = CornerSensors{}; }
};

// Every corner lists every sensor (all-sensors mode), or those within
// diagonal × spotPercent / 100 of it. A stop request ends the assignment
// early (false, lists left empty).
bool AssignSensors(const std::vector<Vec3>& corners, const std::vector<Sensor>& sensors, bool allSensors,
                   int spotPercent, double diagonal, CornerSensors& lists, std::stop_token stop = {});

// A corner's colour (r, g, b from 0; above 1 draws as 1): the sum of the
// colours of its sensors whose value beats every value before it in its list
// (from 0); white when none does. Entries past the sensor list are passed over.
void ColourCorners(const CornerSensors& lists, const std::vector<Sensor>& sensors, std::vector<float>& colours);

}  // namespace orv::model3d
