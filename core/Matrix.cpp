/*
 * Implements the 4x4 transform by working on whole columns: the file-local helpers read and write
 * a column, and the builders combine columns instead of forming a second matrix and multiplying.
 * Helpers ending in XYZ leave the w element alone, while the four-element ones carry it along, and
 * this decides which operations preserve the w row. Both axis-vector rotations share
 * axisAngleColumns. The two inverses compute in double and write back only after the determinant
 * test, so a failed call leaves the matrix intact.
 */
#include "core/Matrix.h"

#include <cmath>

namespace qorv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kMatrixRadiansToDegrees = 180.0f / kPi;

vec4 column(const matrix& M, int j)
{
    return {M.m[j * 4], M.m[j * 4 + 1], M.m[j * 4 + 2], M.m[j * 4 + 3]};
}

void setColumn(matrix& M, int j, const vec4& c)
{
    M.m[j * 4] = c.x;
    M.m[j * 4 + 1] = c.y;
    M.m[j * 4 + 2] = c.z;
    M.m[j * 4 + 3] = c.w;
}

vec3 columnXYZ(const matrix& M, int j)
{
    return {M.m[j * 4], M.m[j * 4 + 1], M.m[j * 4 + 2]};
}

void setColumnXYZ(matrix& M, int j, const vec3& c)
{
    M.m[j * 4] = c.x;
    M.m[j * 4 + 1] = c.y;
    M.m[j * 4 + 2] = c.z;
}

// v divided by its length; a zero length counts as 1 and leaves v as it is.
vec3 normalizedOrZero(const vec3& v)
{
    float len = length(v);
    if (len == 0.0f)
        len = 1.0f;
    return v / len;
}

// Rotation by `degrees` about `axis` as R(i, j) = r[j][i] (columns).
// A zero axis names no rotation and gives the identity: scaling by the
// cosine, as the bare formula would, corrupts the transform.
void axisAngleColumns(float degrees, const vec3& axis, vec3 r[3])
{
    const float len = length(axis);
    if (len == 0.0f) {
        r[0] = {1, 0, 0};
        r[1] = {0, 1, 0};
        r[2] = {0, 0, 1};
        return;
    }
    // The formula below holds only for a unit axis, so an axis of another length is divided down
    // first.
    const vec3 a = axis / len;
    const float radians = degrees * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const float t = 1.0f - c;
    r[0] = {t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y};
    r[1] = {t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x};
    r[2] = {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c};
}

} // namespace

// Column j of the product is this matrix applied to column j of other, built as a weighted sum of
// this matrix's columns. The sum goes into a separate result, so other may be the same object.
matrix matrix::mul44(const matrix& other) const
{
    matrix result;
    for (int j = 0; j < 4; ++j) {
        vec4 sum = column(*this, 0) * other.m[j * 4];
        for (int k = 1; k < 4; ++k)
            sum += column(*this, k) * other.m[j * 4 + k];
        setColumn(result, j, sum);
    }
    return result;
}

void matrix::translate(float x, float y, float z)
{
    // Only column 3 changes. The offset is weighted by the current axes, so after a 90 degree turn
    // about Z a step of 1 in x moves the origin along the parent's Y.
    setColumn(*this, 3, column(*this, 3) + column(*this, 0) * x + column(*this, 1) * y + column(*this, 2) * z);
}

void matrix::rotate(float degrees, int axis)
{
    if (axis < 0 || axis > 2)
        return;
    const float radians = degrees * kDegreesToRadians;
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // The old columns are copied first because each new column mixes two old ones. Writing column
    // 1 before reading it for column 2 would feed a rotated value back in.
    const vec4 c0 = column(*this, 0);
    const vec4 c1 = column(*this, 1);
    const vec4 c2 = column(*this, 2);
    // The column of the turning axis is left alone, and the signs follow the right-handed rule:
    // +90 degrees about Z sends column 0 to the old column 1 and column 1 to minus the old column
    // 0.
    switch (axis) {
    case 0:
        setColumn(*this, 1, c1 * c + c2 * s);
        setColumn(*this, 2, c2 * c - c1 * s);
        break;
    case 1:
        setColumn(*this, 0, c0 * c - c2 * s);
        setColumn(*this, 2, c0 * s + c2 * c);
        break;
    default:
        setColumn(*this, 0, c0 * c + c1 * s);
        setColumn(*this, 1, c1 * c - c0 * s);
        break;
    }
}

void matrix::rotate(float degrees, const vec3& axis)
{
    vec3 r[3];
    axisAngleColumns(degrees, axis, r);
    const vec4 c[3] = {column(*this, 0), column(*this, 1), column(*this, 2)};
    for (int j = 0; j < 3; ++j)
        setColumn(*this, j, c[0] * r[j].x + c[1] * r[j].y + c[2] * r[j].z);
}

void matrix::setRotation(float degrees, float axisX, float axisY, float axisZ)
{
    setRotation(degrees, vec3(axisX, axisY, axisZ));
}

void matrix::setRotation(float degrees, const vec3& axis)
{
    vec3 r[3];
    axisAngleColumns(degrees, axis, r);
    // This overwrites instead of combining, so an earlier scale in the 3x3 block is lost along
    // with the earlier rotation.
    for (int j = 0; j < 3; ++j)
        setColumnXYZ(*this, j, r[j]);
}

void matrix::scale(const vec3& s)
{
    // All four elements of a column are multiplied, so a nonzero w row is scaled too. Column 3 is
    // not touched.
    for (int j = 0; j < 3; ++j)
        setColumn(*this, j, column(*this, j) * s[j]);
}

void matrix::setScale(float x, float y, float z)
{
    const float factors[3] = {x, y, z};
    for (int j = 0; j < 3; ++j) {
        // Dividing out the old length first makes the result independent of the previous scale: a
        // column of length 5 with factor 2 ends at length 2. A negative old scale stays behind as
        // a flipped axis, since a length has no sign.
        setColumnXYZ(*this, j, normalizedOrZero(columnXYZ(*this, j)) * factors[j]);
        m[j * 4 + 3] = 0.0f;
    }
}

void matrix::normalize()
{
    for (int j = 0; j < 3; ++j) {
        const vec3 c = columnXYZ(*this, j);
        // Columns 0 to 2 must have nonzero length here, unlike in setScale and orthoNormalize.
        setColumnXYZ(*this, j, c / length(c));
    }
}

void matrix::orthoNormalize()
{
    const vec3 y = normalizedOrZero(columnXYZ(*this, 1));
    vec3 x = columnXYZ(*this, 0);
    // The order matters: Y is fixed first, X loses its part along Y, and Z then loses its parts
    // along both. Each projection relies on the vectors before it already being unit length. A
    // zero column stays zero and takes nothing from the others.
    x = normalizedOrZero(x - y * dot(x, y));
    vec3 z = columnXYZ(*this, 2);
    z = normalizedOrZero(z - x * dot(z, x) - y * dot(z, y));
    setColumnXYZ(*this, 0, x);
    setColumnXYZ(*this, 1, y);
    setColumnXYZ(*this, 2, z);
}

bool matrix::invert()
{
    // A double copy keeps the products of three elements and their cancelling sums accurate, and
    // leaves m untouched until the determinant is known.
    double a[16];
    for (int k = 0; k < 16; ++k)
        a[k] = m[k];

    // Cofactors of the transpose (the adjugate), in storage order.
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Row 0 of the adjugate times column 0 of the matrix is the determinant, so the cofactors are
    // reused and no separate expansion is needed.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // The test is against exact zero and not a small threshold, so a uniform scale of 1e-4, with a
    // determinant near 1e-12, is still inverted.
    if (det == 0.0)
        return false;
    const double invDet = 1.0 / det;
    for (int k = 0; k < 16; ++k)
        m[k] = static_cast<float>(inv[k] * invDet);
    return true;
}

bool matrix::invertAffine()
{
    // A(i, j) = row i of column j of the 3x3 block.
    double A[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = m[j * 4 + i];

    // Cofactors of row 0 of A. They give the determinant here and, divided by it, become column 0
    // of the inverse below.
    const double c00 = A[1][1] * A[2][2] - A[1][2] * A[2][1];
    const double c01 = A[1][2] * A[2][0] - A[1][0] * A[2][2];
    const double c02 = A[1][0] * A[2][1] - A[1][1] * A[2][0];
    const double det = A[0][0] * c00 + A[0][1] * c01 + A[0][2] * c02;
    if (det == 0.0)
        return false;
    const double invDet = 1.0 / det;

    double I[3][3];
    I[0][0] = c00 * invDet;
    I[1][0] = c01 * invDet;
    I[2][0] = c02 * invDet;
    I[0][1] = (A[0][2] * A[2][1] - A[0][1] * A[2][2]) * invDet;
    I[1][1] = (A[0][0] * A[2][2] - A[0][2] * A[2][0]) * invDet;
    I[2][1] = (A[0][1] * A[2][0] - A[0][0] * A[2][1]) * invDet;
    I[0][2] = (A[0][1] * A[1][2] - A[0][2] * A[1][1]) * invDet;
    I[1][2] = (A[0][2] * A[1][0] - A[0][0] * A[1][2]) * invDet;
    I[2][2] = (A[0][0] * A[1][1] - A[0][1] * A[1][0]) * invDet;

    // The translation is copied first because the loop overwrites m[12] to m[14] while the later
    // rows still need the old values.
    const double t[3] = {m[12], m[13], m[14]};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[j * 4 + i] = static_cast<float>(I[i][j]);
        // Undoing q = A * p + t gives p = I * q - I * t, so the new translation is -I * t. With a
        // scale of 2 and a translation of 4 along X, the inverse scales by 0.5 and translates by
        // -2.
        m[12 + i] = static_cast<float>(-(I[i][0] * t[0] + I[i][1] * t[1] + I[i][2] * t[2]));
    }
    // The w row is rebuilt as 0, 0, 0, 1 whatever it held before, since this inverse takes no
    // account of a projective part.
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 0.0f;
    m[15] = 1.0f;
    return true;
}

void matrix::lookAt(const vec3& target)
{
    const vec3 eye(m[12], m[13], m[14]);
    setColumnXYZ(*this, 0, {1, 0, 0});
    setColumnXYZ(*this, 1, {0, 1, 0});
    setColumnXYZ(*this, 2, {0, 0, 1});
    const vec3 d = target - eye;
    // Degrees in double and rounded before the half turn is added: a target straight
    // ahead then turns by exactly 360 and keeps the identity orientation.
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    // Yaw about Y comes first and pitch about the already turned X axis second, which keeps the X
    // axis level. The half turn is there because atan2(d.x, d.z) aims +Z at the target while -Z
    // has to face it: a target along +X gives 90 + 180 = 270.
    rotate(float(std::atan2(d.x, d.z) * kDegrees) + 180.0f, 1);
    // Pitch is the height over the horizontal distance and stays within -90 to 90, so the Y axis
    // never points downwards. With the target straight above, the yaw is 180 and the pitch 90.
    rotate(float(std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDegrees), 0);
}

void matrix::getEulerAngles(float& x, float& y, float& z) const
{
    // For unit columns m[2] is -sin(y), while m[6], m[10] and m[1], m[0] are the sines and cosines
    // of x and z, both multiplied by cos(y). That factor cancels inside atan2. A scaled matrix
    // should be normalised before the call.
    const float e2 = m[2];
    if (std::fabs(e2) < 1.0f) {
        y = -std::asin(e2);
        x = std::atan2(m[6], m[10]);
        z = std::atan2(m[1], m[0]);
        // The triple (x - pi, pi - y, z - pi) describes the same rotation, so when both outer
        // angles are exactly pi the simpler form is returned: 180, 60, 180 degrees becomes 0, 120,
        // 0.
        if (x >= kPi && z >= kPi) {
            y = kPi + std::asin(e2);
            x -= kPi;
            z -= kPi;
        }
    } else {
        // At y = +-90 degrees the X and Z turns act about the same line and only their combination
        // can be recovered. z is set to 0 and x takes the whole turn, read from m[4] and m[8]
        // because the usual elements vanish.
        z = 0.0f;
        if (e2 < 0.0f) {
            y = kPi / 2.0f;
            x = std::atan2(m[4], m[8]);
        } else {
            y = -kPi / 2.0f;
            x = std::atan2(-m[4], -m[8]);
        }
    }
}

void matrix::getEulerAnglesYXZ(float& x, float& y, float& z) const
{
    // In this order m[9] is -sin(x), so X is the middle angle and the one that can lock. At x =
    // +-90 degrees z is set to 0 and y takes the remaining turn.
    const float e9 = m[9];
    if (std::fabs(e9) < 1.0f) {
        x = std::asin(-e9);
        y = std::atan2(m[8], m[10]);
        z = std::atan2(m[1], m[5]);
    } else {
        if (e9 < 0.0f) {
            x = kPi / 2.0f;
            y = std::atan2(m[4], m[0]);
        } else {
            x = -kPi / 2.0f;
            y = std::atan2(-m[4], m[0]);
        }
        z = 0.0f;
    }
}

float matrix::getRotationAboutAxis(int axis) const
{
    if (axis < 0 || axis > 2)
        return 0.0f;
    vec3 axisVector;
    axisVector[axis] = 1.0f;
    // About Y the X axis is followed; about X and Z the Y axis.
    const int followed = axis == 1 ? 0 : 1;
    vec3 reference;
    reference[followed] = 1.0f;

    vec3 measured = columnXYZ(*this, followed);
    // Removing the part along the axis leaves only the turn in the plane around it, and
    // normalising makes the dot product below a plain cosine that scale cannot affect.
    measured = normalizedOrZero(measured - axisVector * dot(measured, axisVector));
    // Rounding can push the cosine just past 1, where acos has no value.
    const float cosine = std::fmin(1.0f, std::fmax(-1.0f, dot(measured, reference)));
    float angle = std::acos(cosine);
    // acos covers only 0 to pi, so the side of the reference decides the other half. After +90
    // degrees about Z the cross product is -1 and pi/2 stands; after -90 it is +1 and the result
    // is 3*pi/2. A zero cross product turns 0 into 2*pi and leaves pi unchanged.
    if (cross(measured, reference)[axis] >= 0.0f)
        angle = 2.0f * kPi - angle;
    return angle;
}

vec4 matrix::mulPoint(const vec4& p) const
{
    // p.w is ignored and column 3 is added once. The result is not divided by its w, so a
    // projective row shows up in that w.
    return column(*this, 0) * p.x + column(*this, 1) * p.y + column(*this, 2) * p.z + column(*this, 3);
}

vec4 matrix::mulVector(const vec4& v) const
{
    vec4 result = column(*this, 0) * v.x + column(*this, 1) * v.y + column(*this, 2) * v.z;
    result.w = 0.0f;
    return result;
}

vec4 matrix::operator*(const vec4& v) const
{
    return column(*this, 0) * v.x + column(*this, 1) * v.y + column(*this, 2) * v.z + column(*this, 3) * v.w;
}

void matrix::mulPoint3fv(float* dest, const float* src) const
{
    // The full result is held in a local before dest is written, which is what lets dest and src
    // be the same array.
    const vec4 p = mulPoint(vec4(src[0], src[1], src[2], 1.0f));
    dest[0] = p.x;
    dest[1] = p.y;
    dest[2] = p.z;
}

void matrix::mulVector3fv(float* dest, const float* src, bool normalise) const
{
    vec4 v = mulVector(vec4(src[0], src[1], src[2], 0.0f));
    if (normalise)
        v /= length(vec3(v.x, v.y, v.z));
    dest[0] = v.x;
    dest[1] = v.y;
    dest[2] = v.z;
}

} // namespace qorv
