#pragma once
// ModelInfoFile: what the operator arranged around a model, kept beside it in
// a small XML file (root "Model", its first child "Info" with the model's
// offset, the viewing distance, two kept angles and the rotation as
// attributes, and one "Sensor" and one "Light" child per sensor and light).
// Numbers are written as the shortest text that reads back to the same float,
// with a point whatever the locale; read, a number is the longest prefix of
// the text that reads as one (0 when there is none, or when it is no finite
// float).

#include <array>
#include <string>
#include <vector>

#include "components/plots/common/model3d/reader3ds.h"

namespace orv::model3d {

// The view's arrangement as the info file holds it.
struct ModelInfo {
    bool operator==(const ModelInfo&) const = default;
    Vec3 offset;                // added to every model vertex
    float percentDepth = 50.0f;  // viewing distance in percent of the depth base
    float rotateX = 0.0f;        // two angles kept for the file's sake
    float rotateY = 0.0f;
    // The model's rotation, row by row: rotation[3 * row + column].
    std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<Vec3> sensors;
    std::vector<Vec3> lights;
};

class ModelInfoFile {
public:
    // The largest info file read.
    static constexpr std::uint64_t kMaxFileBytes = 16u << 20;
    // A test object with more sensors or lights than this is no model of
    // one: what a file holds past them is not read.
    static constexpr std::size_t kMaxSensors = 1000;
    static constexpr std::size_t kMaxLights = 1000;

    // Reads the file over info: attributes it has replace their values (a
    // viewing distance below 1 becomes 1), its sensors and lights (the first
    // kMaxSensors and kMaxLights) replace the lists. False, and info unchanged, when the file cannot be read or the
    // root's first child is not "Info".
    static bool Read(const std::string& path, ModelInfo& info);
    // Whether the file is an info file at all (its root's first child "Info").
    static bool IsInfoFile(const std::string& path);
    // Writes info to the file, replacing it only once the whole file is
    // written; false when it could not be written.
    static bool Write(const std::string& path, const ModelInfo& info);
};

// The number at the start of text ("12.5e1x" → 125), 0 without one.
float ParseInfoNumber(const std::string& text);

}  // namespace orv::model3d
