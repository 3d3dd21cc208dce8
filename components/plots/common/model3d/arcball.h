#pragma once
// Turning the model with the mouse: a ball under the view that the pointer
// drags round. Each view keeps its own ball and rotation.

#include <array>

#include "components/plots/common/model3d/reader3ds.h"

namespace orv::model3d {

using Matrix3 = std::array<float, 9>;   // row by row: m[3 * row + column]
using Matrix4 = std::array<float, 16>;  // column by column, as a GL matrix

inline constexpr Matrix3 kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};
inline constexpr Matrix4 kIdentity4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix3 Multiply(const Matrix3& a, const Matrix3& b);

// The rotation of the quaternion (x, y, z, w); the identity for a zero one.
Matrix3 QuaternionRotation(float x, float y, float z, float w);

class Arcball {
public:
    // A window of w × h pixels.
    void SetBounds(int w, int h);
    // The point on the ball under a window point.
    Vec3 Map(int x, int y) const;
    // A button press at the point: the drag starts from the rotation now.
    void Press(int x, int y);
    // The pointer dragged to the point: the rotation is the drag's turn after
    // the rotation at the press, and the transform takes it keeping its scale.
    void Drag(int x, int y);
    // A rotation read from a file (rows by columns).
    void SetRotation(const Matrix3& r);

    const Matrix3& rotation() const { return rotation_; }
    const Matrix4& transform() const { return transform_; }
    float scaleX() const { return sx_; }
    float scaleY() const { return sy_; }

private:
    void applyToTransform();
    Matrix3 rotation_ = kIdentity3;
    Matrix3 atPress_ = kIdentity3;
    Matrix4 transform_ = kIdentity4;
    Vec3 start_{};
    float sx_ = 1.0f / 199.5f;
    float sy_ = 1.0f / 199.5f;
};

}  // namespace orv::model3d
