#pragma once
// Rotation quaternion: four floats, scalar first (w, x, y, z). The identity
// is (1, 0, 0, 0).

#include "core/Matrix.h"

namespace qorv {

struct Quat {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Quat() = default;
    constexpr Quat(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
    constexpr bool operator==(const Quat&) const = default;

    // Unit length; a length of 0.001 or less gives the identity.
    void normalize();
    // Normalises this quaternion, then returns its rotation matrix.
    matrix asMatrix();
    // The rotation part of m (not normalised).
    static Quat fromMatrix(matrix m);
    // Spherical interpolation along the shorter arc; t is clamped to [0, 1].
    static Quat pearlQuat(const Quat& a, const Quat& b, float t);
};

static_assert(sizeof(Quat) == 16, "Quat is stored as four raw floats");

} // namespace qorv
