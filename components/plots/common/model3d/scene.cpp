#include "components/plots/common/model3d/scene.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::model3d {

namespace {

constexpr float kHalfFieldOfView = 22.5f * 3.14159265358979f / 180.0f;
// Lit as the view's lights shine: a little of the colour everywhere, and
// each light's warm white by the angle it meets the surface at.
constexpr float kAmbient = 0.2f;
constexpr float kLightRed = 1.0f, kLightGreen = 240.0f / 255.0f, kLightBlue = 206.0f / 255.0f;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 normalised(const Vec3& v) {
    const float length = std::sqrt(dot(v, v));
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : Vec3{0, 0, 1};
}
std::uint32_t argb(float r, float g, float b) {
    const auto byte = [](float v) { return std::uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}
std::uint32_t argbOf(std::uint32_t colourWord) {
    return 0xFF000000u | (colourWord & 0xFF) << 16 | (colourWord & 0xFF00) | (colourWord >> 16 & 0xFF);
}

// A pixel coordinate made an integer within [lo, hi]: a coordinate beyond
// the picture, an infinite one or NaN (lo) never reaches the cast out of range.
int pixelWithin(float v, int lo, int hi) {
    if (!(v > float(lo))) return lo;
    if (!(v < float(hi))) return hi;
    return int(v);
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A double held within the float's range.
float toFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return float(std::clamp(v, -kMax, kMax));
}

}  // namespace

double FlatMesh::meanExtent() const {
    return (std::fabs(double(highest.x) - lowest.x) + std::fabs(double(highest.y) - lowest.y) +
            std::fabs(double(highest.z) - lowest.z)) /
           3.0;
}

double FlatMesh::diagonal() const {
    const double dx = double(highest.x) - lowest.x, dy = double(highest.y) - lowest.y,
                 dz = double(highest.z) - lowest.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

FlatMesh FlattenModel(const model3dsS& model) {
    FlatMesh mesh;
    std::size_t faces = 0;
    for (const auto& o : model.objects) faces += o.faces.size();
    mesh.positions.reserve(3 * faces);
    mesh.normals.reserve(3 * faces);
    for (const auto& o : model.objects)
        for (const auto& f : o.faces)
            for (int i : f) {
                const Vec3& p = o.vertices[std::size_t(i)];
                mesh.positions.push_back(p);
                mesh.normals.push_back(o.normals[std::size_t(i)]);
                mesh.lowest = {std::min(mesh.lowest.x, p.x), std::min(mesh.lowest.y, p.y), std::min(mesh.lowest.z, p.z)};
                mesh.highest = {std::max(mesh.highest.x, p.x), std::max(mesh.highest.y, p.y),
                                std::max(mesh.highest.z, p.z)};
            }
    mesh.colours.assign(3 * mesh.positions.size(), 1.0f);
    return mesh;
}

Vec3 Camera::Ray(float x, float y) const {
    const float t = std::tan(kHalfFieldOfView);
    const float aspect = float(width) / float(std::max(height, 1));
    return {(2.0f * x / float(width) - 1.0f) * t * aspect, (1.0f - 2.0f * y / float(height)) * t, -1.0f};
}

Vec3 Camera::ToEye(const Vec3& p) const {
    const Matrix4& m = transform;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14] - eyeDistance};
}

// A corner on its way to the picture: eye position, and once lit its colour;
// on the screen its pixel position and 1 / distance.
struct SceneRenderer::Vertex {
    Vec3 eye;
    Vec3 normal;
    float colour[3];
    Vec3 lit;
    float sx = 0, sy = 0, q = 0;
};

void SceneRenderer::Begin(const Camera& camera, std::uint32_t clearColour, std::span<const Vec3> lights) {
    camera_ = camera;
    camera_.width = std::max(camera.width, 1);
    camera_.height = std::max(camera.height, 1);
    lights_.assign(lights.begin(), lights.end());
    pixels_.assign(std::size_t(camera_.width) * std::size_t(camera_.height), argbOf(clearColour));
    depth_.assign(pixels_.size(), 0.0f);
    focal_ = 1.0f / std::tan(kHalfFieldOfView);
}

Vec3 SceneRenderer::light(const Vec3& eyePosition, Vec3 normal, const float* colour) const {
    const float r = std::min(colour[0], 1.0f), g = std::min(colour[1], 1.0f), b = std::min(colour[2], 1.0f);
    Vec3 out{kAmbient * r, kAmbient * g, kAmbient * b};
    for (const Vec3& l : lights_) {
        const float d = dot(normal, normalised(sub(l, eyePosition)));
        if (d > 0) out = {out.x + kLightRed * r * d, out.y + kLightGreen * g * d, out.z + kLightBlue * b * d};
    }
    return out;
}

void SceneRenderer::plot(int x, int y, float q, std::uint32_t colour) {
    if (x < 0 || y < 0 || x >= camera_.width || y >= camera_.height) return;
    const std::size_t at = std::size_t(y) * std::size_t(camera_.width) + std::size_t(x);
    if (q <= depth_[at]) return;
    depth_[at] = q;
    pixels_[at] = colour;
}

void SceneRenderer::DrawMesh(const FlatMesh& mesh) {
    const Matrix4& m = camera_.transform;
    const std::size_t triangles = mesh.positions.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        Vertex v[3];
        for (int k = 0; k < 3; ++k) {
            const std::size_t i = 3 * t + std::size_t(k);
            v[k].eye = camera_.ToEye(mesh.positions[i]);
            const Vec3& n = mesh.normals[i];
            v[k].normal = normalised({m[0] * n.x + m[4] * n.y + m[8] * n.z, m[1] * n.x + m[5] * n.y + m[9] * n.z,
                                      m[2] * n.x + m[6] * n.y + m[10] * n.z});
            std::copy_n(&mesh.colours[3 * i], 3, v[k].colour);
        }
        triangle(v[0], v[1], v[2]);
    }
}

void SceneRenderer::triangle(Vertex a, Vertex b, Vertex c) {
    const float nearZ = -camera_.nearPlane;
    Vertex in[3] = {a, b, c};
    int inside = 0;
    for (const Vertex& v : in) inside += v.eye.z < nearZ;
    if (inside == 0) return;
    // Cut at the near plane: what lies behind it becomes one or two triangles.
    Vertex poly[4];
    int count = 0;
    for (int k = 0; k < 3; ++k) {
        const Vertex& p = in[k];
        const Vertex& q = in[(k + 1) % 3];
        const bool pIn = p.eye.z < nearZ, qIn = q.eye.z < nearZ;
        if (pIn) poly[count++] = p;
        if (pIn != qIn) {
            const float s = (nearZ - p.eye.z) / (q.eye.z - p.eye.z);
            Vertex x = p;
            x.eye = {p.eye.x + s * (q.eye.x - p.eye.x), p.eye.y + s * (q.eye.y - p.eye.y), nearZ};
            x.normal = normalised({p.normal.x + s * (q.normal.x - p.normal.x), p.normal.y + s * (q.normal.y - p.normal.y),
                                   p.normal.z + s * (q.normal.z - p.normal.z)});
            for (int ch = 0; ch < 3; ++ch) x.colour[ch] = p.colour[ch] + s * (q.colour[ch] - p.colour[ch]);
            poly[count++] = x;
        }
    }
    const float aspect = float(camera_.width) / float(camera_.height);
    for (int k = 0; k < count; ++k) {
        Vertex& v = poly[k];
        const float w = -v.eye.z;
        v.q = 1.0f / w;
        v.sx = (focal_ / aspect * v.eye.x * v.q + 1.0f) * 0.5f * float(camera_.width);
        v.sy = (1.0f - focal_ * v.eye.y * v.q) * 0.5f * float(camera_.height);
    }
    // Lit on the side that faces the eye (both sides are lit).
    const float area = (poly[1].sx - poly[0].sx) * (poly[2].sy - poly[0].sy) -
                       (poly[2].sx - poly[0].sx) * (poly[1].sy - poly[0].sy);
    const bool back = area > 0;  // screen rows grow downwards: front faces wind negative here
    for (int k = 0; k < count; ++k) {
        Vertex& v = poly[k];
        const Vec3 n = back ? Vec3{-v.normal.x, -v.normal.y, -v.normal.z} : v.normal;
        v.lit = light(v.eye, n, v.colour);
    }
    fill(poly[0], poly[1], poly[2]);
    if (count == 4) fill(poly[0], poly[2], poly[3]);
}

void SceneRenderer::fill(const Vertex& a, const Vertex& b, const Vertex& c) {
    const float area = (b.sx - a.sx) * (c.sy - a.sy) - (c.sx - a.sx) * (b.sy - a.sy);
    if (area == 0 || !std::isfinite(area)) return;
    const float minQ = 1.0f / camera_.farPlane;
    const int x0 = pixelWithin(std::floor(std::min({a.sx, b.sx, c.sx})), 0, camera_.width);
    const int x1 = pixelWithin(std::ceil(std::max({a.sx, b.sx, c.sx})), -1, camera_.width - 1);
    const int y0 = pixelWithin(std::floor(std::min({a.sy, b.sy, c.sy})), 0, camera_.height);
    const int y1 = pixelWithin(std::ceil(std::max({a.sy, b.sy, c.sy})), -1, camera_.height - 1);
    if (x0 > x1 || y0 > y1) return;
    const float inv = 1.0f / area;
    for (int y = y0; y <= y1; ++y) {
        const float py = float(y) + 0.5f;
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f;
            // Barycentric weights of the pixel centre; all of one sign inside.
            const float wa = ((b.sx - px) * (c.sy - py) - (c.sx - px) * (b.sy - py)) * inv;
            const float wb = ((c.sx - px) * (a.sy - py) - (a.sx - px) * (c.sy - py)) * inv;
            const float wc = 1.0f - wa - wb;
            if (wa < 0 || wb < 0 || wc < 0) continue;
            const float q = wa * a.q + wb * b.q + wc * c.q;
            if (q < minQ) continue;
            const std::size_t at = std::size_t(y) * std::size_t(camera_.width) + std::size_t(x);
            if (q <= depth_[at]) continue;
            depth_[at] = q;
            pixels_[at] = argb(wa * a.lit.x + wb * b.lit.x + wc * c.lit.x, wa * a.lit.y + wb * b.lit.y + wc * c.lit.y,
                               wa * a.lit.z + wb * b.lit.z + wc * c.lit.z);
        }
    }
}

namespace {

// The nearest distance along the ray (z = -1 per unit) at which it meets the
// sphere in front of the near plane; 0 when it misses.
float hit(const Vec3& ray, const Vec3& centre, float radius, float nearPlane) {
    const float a = dot(ray, ray), b = dot(ray, centre), c = dot(centre, centre) - radius * radius;
    const float disc = b * b - a * c;
    if (disc < 0) return 0;
    const float root = std::sqrt(disc);
    float t = (b - root) / a;
    if (t <= nearPlane) t = (b + root) / a;  // the eye inside the sphere sees its far side
    return t > nearPlane ? t : 0;
}

}  // namespace

void SceneRenderer::DrawSpheres(std::span<const Sphere> spheres) {
    const float minQ = 1.0f / camera_.farPlane;
    const float aspect = float(camera_.width) / float(camera_.height);
    for (const Sphere& s : spheres) {
        const Vec3 c = camera_.ToEye(s.centre);
        const float r = std::fabs(s.radius);
        // The pixels the sphere can cover: the projection of its box, or all
        // of them when the box reaches the near plane.
        int x0 = 0, x1 = camera_.width - 1, y0 = 0, y1 = camera_.height - 1;
        if (c.z + r < -camera_.nearPlane) {
            float lx = 1e30f, hx = -1e30f, ly = 1e30f, hy = -1e30f;
            for (int k = 0; k < 8; ++k) {
                const float ex = c.x + (k & 1 ? r : -r), ey = c.y + (k & 2 ? r : -r), ez = c.z + (k & 4 ? r : -r);
                const float sx = (focal_ / aspect * ex / -ez + 1.0f) * 0.5f * float(camera_.width);
                const float sy = (1.0f - focal_ * ey / -ez) * 0.5f * float(camera_.height);
                lx = std::min(lx, sx), hx = std::max(hx, sx), ly = std::min(ly, sy), hy = std::max(hy, sy);
            }
            x0 = pixelWithin(std::floor(lx), x0, x1 + 1), x1 = pixelWithin(std::ceil(hx), x0 - 1, x1);
            y0 = pixelWithin(std::floor(ly), y0, y1 + 1), y1 = pixelWithin(std::ceil(hy), y0 - 1, y1);
        } else if (c.z - r >= -camera_.nearPlane) {
            continue;  // wholly behind the eye
        }
        const float colour[3] = {float(s.colour & 0xFF) / 255.0f, float(s.colour >> 8 & 0xFF) / 255.0f,
                                 float(s.colour >> 16 & 0xFF) / 255.0f};
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const Vec3 ray = camera_.Ray(float(x) + 0.5f, float(y) + 0.5f);
                const float t = hit(ray, c, r, camera_.nearPlane);
                if (t == 0 || 1.0f / t < minQ) continue;
                const Vec3 p{ray.x * t, ray.y * t, -t};
                const Vec3 lit = light(p, normalised(sub(p, c)), colour);
                plot(x, y, 1.0f / t, argb(lit.x, lit.y, lit.z));
            }
    }
}

void SceneRenderer::DrawLines(std::span<const Line> lines, int pixels) {
    const float aspect = float(camera_.width) / float(camera_.height);
    const float nearZ = -camera_.nearPlane;
    for (const Line& line : lines) {
        Vec3 a = camera_.ToEye(line.from), b = camera_.ToEye(line.to);
        if (!finite(a) || !finite(b)) continue;  // beyond what the picture can place
        if (a.z >= nearZ && b.z >= nearZ) continue;
        if (a.z >= nearZ || b.z >= nearZ) {
            Vec3& out = a.z >= nearZ ? a : b;
            const Vec3& in = a.z >= nearZ ? b : a;
            const float s = (nearZ - in.z) / (out.z - in.z);
            out = {in.x + s * (out.x - in.x), in.y + s * (out.y - in.y), nearZ};
        }
        const auto screen = [&](const Vec3& e, float& sx, float& sy, float& q) {
            q = 1.0f / -e.z;
            sx = (focal_ / aspect * e.x * q + 1.0f) * 0.5f * float(camera_.width);
            sy = (1.0f - focal_ * e.y * q) * 0.5f * float(camera_.height);
        };
        float ax, ay, aq, bx, by, bq;
        screen(a, ax, ay, aq);
        screen(b, bx, by, bq);
        // Only the part over the picture is walked.
        float s0 = 0.0f, s1 = 1.0f;
        const auto clip = [&](float p, float q) {
            if (p == 0) return q >= 0;
            const float r = q / p;
            if (p < 0) s0 = std::max(s0, r);
            else s1 = std::min(s1, r);
            return s0 <= s1;
        };
        const float dx = bx - ax, dy = by - ay, w = float(camera_.width + 1), h = float(camera_.height + 1);
        if (!(clip(-dx, ax + 1) && clip(dx, w - ax) && clip(-dy, ay + 1) && clip(dy, h - ay))) continue;
        // Clipped to the picture, a line takes at most about its width plus
        // its height in steps; rounding that says otherwise is not followed.
        const float span = (s1 - s0) * std::max(std::fabs(dx), std::fabs(dy));
        if (!std::isfinite(span)) continue;
        const int steps = pixelWithin(span, 0, 2 * (camera_.width + camera_.height)) + 1;
        const std::uint32_t colour = argbOf(line.colour);
        const bool steep = std::fabs(dy) > std::fabs(dx);
        for (int i = 0; i <= steps; ++i) {
            const float s = s0 + (s1 - s0) * float(i) / float(steps);
            const int x = pixelWithin(std::floor(ax + s * dx), -1, camera_.width),
                      y = pixelWithin(std::floor(ay + s * dy), -1, camera_.height);
            const float q = aq + s * (bq - aq) + 1e-6f;  // over the surface it lies on
            for (int k = 0; k < pixels; ++k) plot(steep ? x + k : x, steep ? y : y + k, q, colour);
        }
    }
}

int PickSphere(const Camera& camera, std::span<const Sphere> spheres, int x, int y) {
    const Vec3 ray = camera.Ray(float(x) + 0.5f, float(y) + 0.5f);
    int best = -1;
    float nearest = 0;
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const float t = hit(ray, camera.ToEye(spheres[i].centre), std::fabs(spheres[i].radius), camera.nearPlane);
        if (t == 0 || t > camera.farPlane) continue;
        if (best < 0 || t < nearest) best = int(i), nearest = t;
    }
    return best;
}

std::vector<Line> AxisLines(const FlatMesh& mesh) {
    // Found and laid out in double precision, and held within the float's
    // range: a model near the float's limits still has finite axes.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const Vec3& p : mesh.positions) {
        if (!finite(p)) continue;
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    std::vector<Line> lines;
    const auto axis = [&](double min, double max, auto at, auto side, std::uint32_t colour) {
        const double a0 = min - (max - min) * 0.05;
        const double a1 = max + (max - a0) * 0.05;
        const double d = a1 - a0;
        const double base = a1 - 0.01 * d;
        const float f0 = toFloat(a0), f1 = toFloat(a1), fb = toFloat(base), s = toFloat(0.005 * d);
        lines.push_back({at(f0), at(f1), colour});
        lines.push_back({at(f1), side(at(fb), -s), colour});
        lines.push_back({at(f1), side(at(fb), s), colour});
    };
    axis(lo[0], hi[0], [](float v) { return Vec3{v, 0, 0}; }, [](Vec3 p, float s) { return Vec3{p.x, s, p.z}; },
         0x0000FFu);
    axis(lo[1], hi[1], [](float v) { return Vec3{0, v, 0}; }, [](Vec3 p, float s) { return Vec3{p.x, p.y, s}; },
         0x00FF00u);
    axis(lo[2], hi[2], [](float v) { return Vec3{0, 0, v}; }, [](Vec3 p, float s) { return Vec3{s, p.y, p.z}; },
         0xFF0000u);
    return lines;
}

}  // namespace orv::model3d
