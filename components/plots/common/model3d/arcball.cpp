/*
 * Turns pointer positions into a rotation and writes it into the GL transform. SetBounds fixes the
 * pixel scale that Map uses; Press records the start point and the rotation at that moment, and
 * each Drag works from those two, so Press must come before a drag. Drag and SetRotation both
 * finish in applyToTransform.
 */
#include "components/plots/common/model3d/arcball.h"

#include <algorithm>
#include <cmath>

namespace orv::model3d {

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[std::size_t(3 * r + c)] = a[std::size_t(3 * r)] * b[std::size_t(c)] +
                                        a[std::size_t(3 * r + 1)] * b[std::size_t(3 + c)] +
                                        a[std::size_t(3 * r + 2)] * b[std::size_t(6 + c)];
    return m;
}

Matrix3 QuaternionRotation(float x, float y, float z, float w) {
    const float n = x * x + y * y + z * z + w * w;
    // Dividing by the squared length makes a unit quaternion unnecessary; a zero one gives s = 0,
    // which leaves the identity.
    const float s = n > 0.0f ? 2.0f / n : 0.0f;
    const float xs = x * s, ys = y * s, zs = z * s;
    const float wx = w * xs, wy = w * ys, wz = w * zs;
    const float xx = x * xs, xy = x * ys, xz = x * zs;
    const float yy = y * ys, yz = y * zs, zz = z * zs;
    return {1 - (yy + zz), xy - wz, xz + wy, xy + wz, 1 - (xx + zz), yz - wx, xz - wy, yz + wx, 1 - (xx + yy)};
}

// Scales pixels to -1 to 1: for a width of 400, sx_ is 1 / 199.5, so pixel 0 maps to -1 and pixel
// 399 to 1.
void Arcball::SetBounds(int w, int h) {
    // A window of one pixel has no span; it maps as one of two.
    sx_ = 1.0f / (std::max(w - 1, 1) * 0.5f);
    sy_ = 1.0f / (std::max(h - 1, 1) * 0.5f);
}

Vec3 Arcball::Map(int x, int y) const {
    Vec3 p{x * sx_ - 1.0f, 1.0f - y * sy_, 0.0f};
    const float length2 = p.x * p.x + p.y * p.y;
    // Outside the ball the point is pulled to its rim, where z is 0.
    if (length2 > 1.0f) {
        const float norm = 1.0f / std::sqrt(length2);
        p.x *= norm;
        p.y *= norm;
    } else {
        p.z = std::sqrt(1.0f - length2);
    }
    return p;
}

void Arcball::Press(int x, int y) {
    start_ = Map(x, y);
    atPress_ = rotation_;
}

void Arcball::Drag(int x, int y) {
    const Vec3 e = Map(x, y);
    const Vec3 s = start_;
    const Vec3 p{s.y * e.z - s.z * e.y, s.z * e.x - s.x * e.z, s.x * e.y - s.y * e.x};
    const bool turns = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) > 1e-5f;
    // Cross product and dot product form a quaternion that turns by twice the angle between the
    // points: from the centre to the right edge (90°) turns the model 180° about Y.
    const Matrix3 turn = turns ? QuaternionRotation(p.x, p.y, p.z, s.x * e.x + s.y * e.y + s.z * e.z)
                               : QuaternionRotation(0, 0, 0, 0);
    // Built on the rotation at the press, not the current one, so successive moves do not add up.
    rotation_ = Multiply(turn, atPress_);
    applyToTransform();
}

void Arcball::SetRotation(const Matrix3& r) {
    rotation_ = r;
    applyToTransform();
}

void Arcball::applyToTransform() {
    float sum = 0.0f;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) sum += transform_[std::size_t(4 * c + r)] * transform_[std::size_t(4 * c + r)];
    // The mean column length is the present scale: at scale 2 the sum is 12 and k is 2.
    float k = std::sqrt(sum / 3.0f);
    // A transform that a bad rotation flattened takes back its size: the
    // model would otherwise stay invisible whatever the mouse does.
    if (!(k > 0.0f) || !std::isfinite(k)) k = 1.0f;
    // The indices swap because rotation_ is stored by rows and transform_ by columns. Elements 12
    // to 15, the translation among them, are untouched.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) transform_[std::size_t(4 * c + r)] = rotation_[std::size_t(3 * r + c)] * k;
}

}  // namespace orv::model3d
