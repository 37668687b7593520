/*
 * Builds double-precision affine transforms from translation, Euler angles and scale, takes them
 * apart again, and inverts, multiplies and applies them. Scale and rotation are not stored: GetS
 * measures the columns of the 3x3 block and GetR divides that scale out before reading angles.
 * SetR and SetS therefore read what they must keep before they overwrite the block. The
 * translation has its own elements, so those two leave it alone.
 */
#include "core/AffineD.h"

#include <cmath>
#include <numbers>

namespace qorv {

namespace {

// Degrees per radian, about 57.3: divide by it to get radians, multiply to get degrees.
constexpr double kAffineDegrees = 180.0 / std::numbers::pi;

// Expanded along the first row. The sign tells GetS about mirroring and zero tells Inverse the
// block is singular; scale (-2, 1, 1) gives -2 under any rotation.
double affineDeterminant3(const AffineD& a)
{
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

// A length is never negative, so a mirrored axis cannot be seen here; GetS takes the sign from the
// determinant.
double affineColumnLength(const AffineD& a, int column)
{
    return std::sqrt(a(0, column) * a(0, column) + a(1, column) * a(1, column) + a(2, column) * a(2, column));
}

// The rotation Rz * Ry * Rx in the upper 3x3 block of out, the rest untouched.
void affineRotationXYZ(const Vec4d& degrees, AffineD& out)
{
    const double x = degrees[0] / kAffineDegrees, y = degrees[1] / kAffineDegrees, z = degrees[2] / kAffineDegrees;
    const double cx = std::cos(x), sx = std::sin(x), cy = std::cos(y), sy = std::sin(y), cz = std::cos(z),
                 sz = std::sin(z);
    out(0, 0) = cz * cy;
    out(0, 1) = cz * sy * sx - sz * cx;
    out(0, 2) = cz * sy * cx + sz * sx;
    out(1, 0) = sz * cy;
    out(1, 1) = sz * sy * sx + cz * cx;
    out(1, 2) = sz * sy * cx - cz * sx;
    out(2, 0) = -sy;
    out(2, 1) = cy * sx;
    out(2, 2) = cy * cx;
}

}  // namespace

AffineD::AffineD(const matrix& source)
{
    for (int k = 0; k < 16; ++k)
        m[k] = source.m[k];
}

matrix AffineD::toMatrix() const
{
    matrix out;
    for (int k = 0; k < 16; ++k)
        out.m[k] = float(m[k]);
    return out;
}

void AffineD::SetT(const Vec4d& translation)
{
    m[12] = translation[0];
    m[13] = translation[1];
    m[14] = translation[2];
}

void AffineD::SetR(const Vec4d& degrees)
{
    // Read before the block is overwritten. A mirroring matrix stays mirrored, since the negative
    // x scale is multiplied back in.
    const Vec4d scale = GetS();
    affineRotationXYZ(degrees, *this);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            (*this)(row, column) *= scale[column];
}

void AffineD::SetS(const Vec4d& scale)
{
    // Signed as GetS reads it: going from x scale -2 to 3 multiplies the column by -1.5, which
    // also turns the mirrored axis back.
    const Vec4d current = GetS();
    if (current[0] != 0.0 && current[1] != 0.0 && current[2] != 0.0) {
        // The axes rescaled in place keep the rotation exactly.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                (*this)(row, column) *= scale[column] / current[column];
        return;
    }
    // An axis of length zero has no direction to rescale, so the rotation is rebuilt from the
    // angles. GetR returns by value, complete before the block is written.
    affineRotationXYZ(GetR(), *this);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            (*this)(row, column) *= scale[column];
}

void AffineD::SetTRS(const Vec4d& translation, const Vec4d& degrees, const Vec4d& scale)
{
    *this = AffineD();
    SetT(translation);
    // Rotation goes before scale: on the identity SetR finds scale 1, and SetS then stretches the
    // finished axes, even down to zero.
    SetR(degrees);
    SetS(scale);
}

Vec4d AffineD::GetT() const { return Vec4d(m[12], m[13], m[14]); }

Vec4d AffineD::GetS() const
{
    Vec4d scale(affineColumnLength(*this, 0), affineColumnLength(*this, 1), affineColumnLength(*this, 2));
    // Only an odd number of mirrored axes shows. Scale (-1, -1, 1) has a positive determinant and
    // reads as (1, 1, 1) with a half turn about Z.
    if (affineDeterminant3(*this) < 0.0)
        scale[0] = -scale[0];
    return scale;
}

Vec4d AffineD::GetR() const
{
    // The rotation's columns: the axes divided by the scale GetS gives (so a mirror's
    // negative x scale turns the x axis back), a zero axis left zero.
    const Vec4d scale = GetS();
    double r[3][3];
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            r[row][column] = scale[column] != 0.0 ? (*this)(row, column) / scale[column] : 0.0;
    // This element is -sin(y). Rounding can push it just past 1, where asin would give NaN, hence
    // the clamp.
    const double sy = std::fmax(-1.0, std::fmin(1.0, -r[2][0]));
    const double y = std::asin(sy);
    double x, z;
    // cos(y) below this is the gimbal lock of the X-first order.
    if (std::sqrt(r[0][0] * r[0][0] + r[1][0] * r[1][0]) > 1e-12) {
        // Both arguments of each atan2 carry the same factor cos(y), positive here, so it cancels.
        x = std::atan2(r[2][1], r[2][2]);
        z = std::atan2(r[1][0], r[0][0]);
    } else {
        // At Y = 90 these two elements are -sin(x - z) and cos(x - z), so angles (30, 90, 20) come
        // back as (10, 90, 0). At -90 they hold x + z, giving 50.
        x = std::atan2(-r[1][2], r[1][1]);
        z = 0.0;
    }
    return Vec4d(x * kAffineDegrees, y * kAffineDegrees, z * kAffineDegrees, 0.0);
}

AffineD AffineD::Inverse() const
{
    const double det = affineDeterminant3(*this);
    // NaN does not compare equal to zero, so the finite test is needed besides the first.
    if (det == 0.0 || !std::isfinite(det))
        return AffineD();
    const AffineD& a = *this;
    AffineD out;
    // The transposed cofactors over the determinant.
    out(0, 0) = (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) / det;
    out(0, 1) = (a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2)) / det;
    out(0, 2) = (a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1)) / det;
    out(1, 0) = (a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2)) / det;
    out(1, 1) = (a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0)) / det;
    out(1, 2) = (a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2)) / det;
    out(2, 0) = (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0)) / det;
    out(2, 1) = (a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1)) / det;
    out(2, 2) = (a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0)) / det;
    // The inverse translation is minus the inverted block times the old translation, so the block
    // must be finished first. A pure move by (1, 2, 3) gives (-1, -2, -3).
    for (int row = 0; row < 3; ++row)
        out(row, 3) = -(out(row, 0) * a(0, 3) + out(row, 1) * a(1, 3) + out(row, 2) * a(2, 3));
    return out;
}

Vec4d AffineD::MultT(const Vec4d& point) const
{
    Vec4d out;
    for (int row = 0; row < 3; ++row)
        out[row] = (*this)(row, 0) * point[0] + (*this)(row, 1) * point[1] + (*this)(row, 2) * point[2] +
                   (*this)(row, 3);
    out[3] = 1.0;
    return out;
}

AffineD AffineD::operator*(const AffineD& other) const
{
    // Collected in a separate result, so an operand may also be the assignment's target.
    AffineD out;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += (*this)(row, k) * other(k, column);
            out(row, column) = sum;
        }
    return out;
}

bool AffineD::fromComponents(const Vec4d& translation, const Vec4d& degrees, const Vec4d& scale, AffineD& out)
{
    out = AffineD();
    // An exact test: a tiny nonzero scale is still composed.
    if (scale[0] == 0.0 || scale[1] == 0.0 || scale[2] == 0.0)
        return false;
    out.SetTRS(translation, degrees, scale);
    return true;
}

}  // namespace qorv
