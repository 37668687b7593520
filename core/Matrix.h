#pragma once
// 4x4 float transform, column-major: element k is row k % 4 of column k / 4.
// Columns 0, 1, 2 are the images of the X, Y and Z axes, column 3 the
// translation (w = 1). Points are column vectors mapped as M * p. The in-place
// builders (translate, rotate, scale) post-multiply, so each new step applies
// in the matrix's own local frame. Rotation builders take degrees; angle
// extractors return radians. Stored and serialized as the 16 floats in order.

#include "core/Vector.h"

namespace qorv {

struct matrix {
    float m[16];

    // The identity.
    constexpr matrix() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Sixteen elements in storage (column-major) order.
    constexpr matrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
                     float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }

    float& operator[](int k) { return m[k]; }
    float operator[](int k) const { return m[k]; }
    bool operator==(const matrix&) const = default;

    // this * other: `other` is applied first.
    matrix mul44(const matrix& other) const;

    // this = this * T(x, y, z).
    void translate(float x, float y, float z);
    // this = this * R, R the right-handed rotation about X (0), Y (1) or Z (2).
    // Any other axis index leaves the matrix unchanged.
    void rotate(float degrees, int axis);
    // this = this * R about the normalised axis (a zero axis is used as is).
    void rotate(float degrees, const vec3& axis);
    // Replaces the upper-left 3x3 block with the rotation; translation and
    // the w row of columns 0..2 are kept.
    void setRotation(float degrees, float axisX, float axisY, float axisZ);
    void setRotation(float degrees, const vec3& axis);
    // this = this * diag(s.x, s.y, s.z, 1).
    void scale(const vec3& s);
    // Keeps the rotation and replaces the scale (zero-length axes count as 1).
    void setScale(float x, float y, float z);
    // Normalises the xyz of columns 0..2 (no guard against zero length).
    void normalize();
    // Gram-Schmidt anchored on the Y axis; handedness of Z is not forced.
    void orthoNormalize();
    // General inverse. False (matrix unchanged) when the determinant is 0.
    bool invert();
    // Inverse of a rotation-scale-translation. False (unchanged) when the 3x3
    // determinant is 0.
    bool invertAffine();
    // Keeps the translation as the eye and turns the -Z axis to the target.
    void lookAt(const vec3& target);

    // Radians, for R = Rz * Ry * Rx.
    void getEulerAngles(float& x, float& y, float& z) const;
    // Radians, for R = Ry * Rx * Rz.
    void getEulerAnglesYXZ(float& x, float& y, float& z) const;
    // Right-handed angle about the coordinate axis (0, 1, 2), in (0, 2*pi];
    // an unrotated matrix gives 2*pi.
    float getRotationAboutAxis(int axis) const;

    // M * (x, y, z, 1).
    vec4 mulPoint(const vec4& p) const;
    // M * (x, y, z, 0); w of the result is 0.
    vec4 mulVector(const vec4& v) const;
    // M * v including v.w.
    vec4 operator*(const vec4& v) const;
    // Three-float forms; dest may equal src.
    void mulPoint3fv(float* dest, const float* src) const;
    void mulVector3fv(float* dest, const float* src, bool normalise) const;
};

static_assert(sizeof(matrix) == 64, "matrix is stored as 16 raw floats");

} // namespace qorv
