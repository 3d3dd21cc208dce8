#pragma once
// The model view's scene drawn without a graphics card: the flattened mesh
// (three corners per face, each with its position, normal and colour), lit
// by lights fixed to the eye and drawn in perspective into a picture with a
// depth buffer of its own; spheres for the sensors and lights, ray-cast to
// the pixel; the axes as lines. Also the picking of a sphere under a point.

#include <cstdint>
#include <span>
#include <vector>

#include "components/plots/common/model3d/arcball.h"
#include "components/plots/common/model3d/reader3ds.h"

namespace orv::model3d {

// The corners of every face of every object, in object and face order.
struct FlatMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<float> colours;  // r, g, b per corner, 1, 1, 1 at first
    // The box of every corner and the origin.
    Vec3 lowest, highest;
    std::size_t corners() const { return positions.size(); }
    // (|Δx| + |Δy| + |Δz|) / 3 and √(Δx² + Δy² + Δz²) of the box.
    double meanExtent() const;
    double diagonal() const;
};
FlatMesh FlattenModel(const model3dsS& model);

// How the scene is looked at.
struct Camera {
    int width = 1, height = 1;                  // the picture, in pixels
    Matrix4 transform = kIdentity4;             // the model's rotation (and scale, and shift)
    float eyeDistance = 50000.0f;               // the eye on +z, looking at the origin
    float nearPlane = 0.1f, farPlane = 300000.0f;
    // A ray from the eye through the picture point (x, y) in eye coordinates (z = -1).
    Vec3 Ray(float x, float y) const;
    // A model point in eye coordinates.
    Vec3 ToEye(const Vec3& p) const;
};

struct Sphere {
    Vec3 centre;  // model coordinates
    float radius = 1.0f;
    std::uint32_t colour = 0;  // low byte red, then green, then blue
};

struct Line {
    Vec3 from, to;  // model coordinates
    std::uint32_t colour = 0;
};

class SceneRenderer {
public:
    // Starts a picture: every pixel the clear colour, the depth buffer empty.
    // Lights are points in eye coordinates.
    void Begin(const Camera& camera, std::uint32_t clearColour, std::span<const Vec3> lights);
    void DrawMesh(const FlatMesh& mesh);
    void DrawSpheres(std::span<const Sphere> spheres);
    // Lines `pixels` wide, unlit.
    void DrawLines(std::span<const Line> lines, int pixels);

    // The picture, rows from the top, 0xFFRRGGBB per pixel.
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    int width() const { return camera_.width; }
    int height() const { return camera_.height; }

private:
    struct Vertex;
    void triangle(Vertex a, Vertex b, Vertex c);
    void fill(const Vertex& a, const Vertex& b, const Vertex& c);
    Vec3 light(const Vec3& eyePosition, Vec3 normal, const float* colour) const;
    void plot(int x, int y, float depth, std::uint32_t argb);

    Camera camera_;
    std::vector<Vec3> lights_;
    std::vector<std::uint32_t> pixels_;
    std::vector<float> depth_;  // 1 / distance along the view: larger is nearer; 0 empty
    float focal_ = 1.0f;        // 1 / tan of half the field of view
};

// The first of the nearest spheres under the picture point, or -1.
int PickSphere(const Camera& camera, std::span<const Sphere> spheres, int x, int y);

// The three axes through the box of the corners (widened to hold the
// origin), each a little longer than the box, with an arrowhead: x red, y
// green, z blue.
std::vector<Line> AxisLines(const FlatMesh& mesh);

}  // namespace orv::model3d
