#pragma once

// Double-precision affine transforms for composing and taking apart keyed transforms,
// where single precision loses too much over long chains of joints.
//
// AffineD holds 16 doubles in qorv::matrix's order (column-major: element k is row k % 4
// of column k / 4; the translation at 12, 13, 14). Points are column vectors, so A * B
// applies B first. A transform is T * R * S: translation, rotation from Euler angles in
// degrees applied X first (R = Rz * Ry * Rx), and scale along the local axes.
//
// Mirroring: a matrix whose 3x3 part has a negative determinant is read as a negative x
// scale, by GetS and GetR alike, so that composing what they give rebuilds the matrix.

#include "core/Matrix.h"

namespace qorv {

struct Vec4d {
    double v[4];

    constexpr Vec4d() : v{0, 0, 0, 1} {}
    constexpr Vec4d(double x, double y, double z, double w = 1.0) : v{x, y, z, w} {}
    double& operator[](int k) { return v[k]; }
    double operator[](int k) const { return v[k]; }
    bool operator==(const Vec4d&) const = default;
};

class AffineD {
public:
    double m[16];

    // The identity.
    constexpr AffineD() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // Widened from a float matrix, element by element.
    explicit AffineD(const matrix& source);
    // Narrowed to a float matrix, element by element.
    matrix toMatrix() const;

    double& operator()(int row, int column) { return m[column * 4 + row]; }
    double operator()(int row, int column) const { return m[column * 4 + row]; }
    bool operator==(const AffineD&) const = default;

    // Each setter replaces its component and keeps the other two.
    void SetT(const Vec4d& translation);
    void SetR(const Vec4d& degrees);
    void SetS(const Vec4d& scale);
    // Sets all three: SetT, SetR, SetS from the identity.
    void SetTRS(const Vec4d& translation, const Vec4d& degrees, const Vec4d& scale);

    Vec4d GetT() const;
    // Lengths of the axes; the x one negative for a mirroring matrix.
    Vec4d GetS() const;
    // Euler angles in degrees (X first). Where Y is at +-90 degrees only the sum or the
    // difference of X and Z is defined: Z is 0 then and X takes all of it. A zero scale
    // gives 0 for the angles of that axis.
    Vec4d GetR() const;

    // The inverse; the identity when the 3x3 part is singular (or not finite).
    AffineD Inverse() const;
    // The point (x, y, z) transformed; w is 1.
    Vec4d MultT(const Vec4d& point) const;
    AffineD operator*(const AffineD& other) const;

    // T * R * S, or the identity and false when a scale component is 0.
    static bool fromComponents(const Vec4d& translation, const Vec4d& degrees, const Vec4d& scale, AffineD& out);
};

}  // namespace qorv
