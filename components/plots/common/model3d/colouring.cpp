/*
 * Colours a mesh from the sensors around it in two passes. AssignSensors does the costly distance
 * search and stores which sensors belong to each corner; ColourCorners then reads those lists with
 * the sensors' present values and colours, so it can run again without a new search while
 * positions and settings stay the same. SensorScale supplies a colour for a value, which
 * ColourCorners expects to find already in the sensor.
 */
#include "components/plots/common/model3d/colouring.h"

#include <algorithm>
#include <cmath>

namespace orv::model3d {

namespace {
// 255.9 lets an x of 1 truncate to 255; the root lifts the low end, so 0.25 gives 127 rather than
// 63.
int ramp(double x) { return int(255.9 * std::sqrt(x)); }
}  // namespace

std::uint32_t SensorColourScale(double v) {
    const double t = 5.0 * v;
    // Written as a negation so that NaN also ends up red. A v of exactly 1 gives t = 5 and returns
    // here too.
    if (!(t >= 0.0) || t >= 5.0) return kPureRed;
    switch (int(t)) {
    case 0: return Rgb(0, 0, ramp(t));
    case 1: return Rgb(0, ramp(t - 1), 255);
    // For example v = 0.5 gives t = 2.5 and ramp(0.5) = 180: the colour (0, 255, 180).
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

bool AssignSensors(const std::vector<Vec3>& corners, const std::vector<Sensor>& sensors, bool allSensors,
                   int spotPercent, double diagonal, CornerSensors& lists, std::stop_token stop) {
    lists.clear();
    if (allSensors) {
        lists.corners = corners.size();
        lists.all = true;
        lists.allCount = int(sensors.size());
        return true;
    }
    // Diagonal 200 at 5 percent gives radius 10; squared distances are compared with 100, which
    // saves a root per pair.
    const double radius = diagonal * spotPercent / 100.0;
    const double radius2 = radius * radius;
    CornerSensors out;
    out.corners = corners.size();
    out.starts.reserve(corners.size() + 1);
    // The leading 0 gives starts one element more than there are corners, so a list ends where the
    // next begins: two sensors for corner 0 and none for corner 1 make 0, 2, 2.
    out.starts.push_back(0);
    for (std::size_t i = 0; i < corners.size(); ++i) {
        // Checked once every 4096 corners. The work so far is in a local, so the caller's lists
        // stay cleared.
        if ((i & 4095) == 0 && stop.stop_requested()) return false;
        const Vec3& p = corners[i];
        for (std::size_t s = 0; s < sensors.size() && out.entries.size() < CornerSensors::kMaxEntries; ++s) {
            const double dx = double(p.x) - sensors[s].position.x, dy = double(p.y) - sensors[s].position.y,
                         dz = double(p.z) - sensors[s].position.z;
            if (dx * dx + dy * dy + dz * dz > radius2) continue;
            out.entries.push_back(int(s));
        }
        // Pushed even when nothing was added; past the entry limit this repeats the same end,
        // making those lists empty.
        out.starts.push_back(std::uint32_t(out.entries.size()));
    }
    lists = std::move(out);
    return true;
}

namespace {

// The colour a list of sensors gives a corner (see ColourCorners).
template <class List>
void colourOf(const List& list, const std::vector<Sensor>& sensors, float* rgb) {
    // Only a new highest value adds its colour, so order matters: values 2, 5, 3 add the first
    // two, while 5, 2, 3 add only the first. Values of 0 or less add nothing.
    float r = 0, g = 0, b = 0, m = 0;
    for (int s : list) {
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
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
}

// Lets colourOf loop over 0 to n - 1 as if over a stored list. The loop ends on inequality, so n
// must not be negative.
struct Counting {
    int n;
    struct It {
        int i;
        int operator*() const { return i; }
        It& operator++() { return ++i, *this; }
        bool operator!=(const It& o) const { return i != o.i; }
    };
    It begin() const { return {0}; }
    It end() const { return {n}; }
};

struct Slice {
    const int* from;
    const int* to;
    const int* begin() const { return from; }
    const int* end() const { return to; }
};

}  // namespace

void ColourCorners(const CornerSensors& lists, const std::vector<Sensor>& sensors, std::vector<float>& colours) {
    colours.resize(3 * lists.corners);
    if (lists.all) {
        // One list for every corner: one colour.
        float rgb[3];
        colourOf(Counting{lists.allCount}, sensors, rgb);
        for (std::size_t i = 0; i < lists.corners; ++i) std::copy_n(rgb, 3, &colours[3 * i]);
        return;
    }
    for (std::size_t i = 0; i < lists.corners; ++i) {
        // A corner with no pair of bounds in starts gets an empty slice and therefore white.
        const bool listed = i + 1 < lists.starts.size();
        const int* base = lists.entries.data();
        const Slice list = listed ? Slice{base + lists.starts[i], base + lists.starts[i + 1]} : Slice{base, base};
        colourOf(list, sensors, &colours[3 * i]);
    }
}

}  // namespace orv::model3d
