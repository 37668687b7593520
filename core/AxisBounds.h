#pragma once
// Axis-aligned box: a minimum and a maximum corner, stored as six floats
// (minimum x, y, z, then maximum x, y, z).
//
// A box is valid when its minimum is not above its maximum on any axis. The
// empty box INVALID (minimum +infinity, maximum -infinity) is what a new box
// holds, so growing it by points and boxes yields exactly their union. Queries
// on an invalid box answer as documented per function; transforming or scaling
// one leaves it empty.

#include "core/Vector.h"

#include <limits>

namespace qorv {

struct matrix;

struct AxisBounds {
    vec3 min;
    vec3 max;

    static const AxisBounds INVALID;
    // From -0.5 to 0.5 on every axis.
    static const AxisBounds UNIT;

    // The empty box.
    constexpr AxisBounds();
    constexpr AxisBounds(const vec3& minimum, const vec3& maximum) : min(minimum), max(maximum) {}

    // Compares all six values.
    constexpr bool operator==(const AxisBounds&) const = default;

    // False when a maximum is below its minimum (or a corner is not a number).
    bool isValid() const;

    // Grows the box to hold the point / the other box; growing by an invalid box changes nothing.
    void grow(const vec3& point);
    void grow(const AxisBounds& other);

    // (minimum + maximum) / 2; not a number for an invalid box.
    vec3 getCenter() const;
    // A quarter of the squared diagonal: the squared radius of the enclosing sphere. 0 when invalid.
    float radiusSquared() const;
    // 2 (dx dy + dy dz + dz dx); 0 when invalid.
    float surfaceArea() const;
    // The smallest and largest projection of the box onto `direction`
    // (sum over the axes of the lesser and the greater of d_k min_k and d_k max_k).
    void getExtents(const vec3& direction, float& nearest, float& farthest) const;

    // Inclusive tests widened by `margin` on every side.
    bool intersectsBounds(const AxisBounds& other, float margin) const;
    bool containsPoint(const vec3& point, float margin) const;

    // Scales the box about its centre by the given (positive) factors. An
    // invalid box stays as it is.
    void scale(float x, float y, float z);
};

inline constexpr AxisBounds AxisBounds::INVALID{
    vec3(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
         std::numeric_limits<float>::infinity()),
    vec3(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity())};
inline constexpr AxisBounds AxisBounds::UNIT{vec3(-0.5f, -0.5f, -0.5f), vec3(0.5f, 0.5f, 0.5f)};

constexpr AxisBounds::AxisBounds() : AxisBounds(INVALID) {}

// The smallest box holding the eight corners transformed by the affine matrix.
// An invalid box gives INVALID.
AxisBounds operator*(const matrix& transform, const AxisBounds& bounds);

static_assert(sizeof(AxisBounds) == 24, "stored as six raw floats");

} // namespace qorv
