#include "components/plots/common/model3d/colouring.h"

#include <cmath>

namespace orv::model3d {

namespace {
int ramp(double x) { return int(255.9 * std::sqrt(x)); }
}  // namespace

std::uint32_t SensorColourScale(double v) {
    const double t = 5.0 * v;
    if (!(t >= 0.0) || t >= 5.0) return kPureRed;
    switch (int(t)) {
    case 0: return Rgb(0, 0, ramp(t));
    case 1: return Rgb(0, ramp(t - 1), 255);
    case 2: return Rgb(0, 255, ramp(3 - t));
    case 3: return Rgb(ramp(t - 3), 255, 0);
    default: return Rgb(255, ramp(5 - t), 0);
    }
}

float SensorScale::Clamp(float x) const {
    x = std::fmin(x, maxValue);  // a NaN value takes the bound
    return std::fmax(x, minValue);
}

std::uint32_t SensorScale::Colour(float clamped) const {
    const double span = double(maxValue) - double(minValue);
    const std::uint32_t c = span > 0 ? SensorColourScale((double(clamped) - minValue) / span) : kPureRed;
    return c == 0 ? kWhite : c;
}

void AssignSensors(const std::vector<Vec3>& corners, const std::vector<Sensor>& sensors, bool allSensors,
                   int spotPercent, double diagonal, CornerSensors& lists) {
    lists.resize(corners.size());
    const double radius = diagonal * spotPercent / 100.0;
    const double radius2 = radius * radius;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        auto& list = lists[i];
        list.clear();
        const Vec3& p = corners[i];
        for (std::size_t s = 0; s < sensors.size(); ++s) {
            if (!allSensors) {
                const double dx = double(p.x) - sensors[s].position.x, dy = double(p.y) - sensors[s].position.y,
                             dz = double(p.z) - sensors[s].position.z;
                if (dx * dx + dy * dy + dz * dz > radius2) continue;
            }
            list.push_back(int(s));
        }
    }
}

void ColourCorners(const CornerSensors& lists, const std::vector<Sensor>& sensors, std::vector<float>& colours) {
    colours.resize(3 * lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        float r = 0, g = 0, b = 0, m = 0;
        for (int s : lists[i]) {
            if (s < 0 || std::size_t(s) >= sensors.size()) continue;
            const Sensor& sensor = sensors[std::size_t(s)];
            if (sensor.value > m) {
                m = sensor.value;
                r += Red(sensor.colour) / 255.0f;
                g += Green(sensor.colour) / 255.0f;
                b += Blue(sensor.colour) / 255.0f;
            }
        }
        if (r == 0 && g == 0 && b == 0) r = g = b = 1.0f;
        colours[3 * i] = r;
        colours[3 * i + 1] = g;
        colours[3 * i + 2] = b;
    }
}

}  // namespace orv::model3d
