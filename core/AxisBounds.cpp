#include "core/AxisBounds.h"

#include "core/Matrix.h"

#include <algorithm>

namespace qorv {

bool AxisBounds::isValid() const
{
    // Written so that a NaN corner counts as invalid.
    return min.x <= max.x && min.y <= max.y && min.z <= max.z;
}

void AxisBounds::grow(const vec3& point)
{
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], point[k]);
        max[k] = std::max(max[k], point[k]);
    }
}

void AxisBounds::grow(const AxisBounds& other)
{
    // An empty box has +inf minima and -inf maxima, which leave this box as it is.
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], other.min[k]);
        max[k] = std::max(max[k], other.max[k]);
    }
}

vec3 AxisBounds::getCenter() const
{
    return (min + max) * 0.5f;
}

float AxisBounds::radiusSquared() const
{
    if (!isValid())
        return 0.0f;
    const vec3 diagonal = max - min;
    return dot(diagonal, diagonal) * 0.25f;
}

float AxisBounds::surfaceArea() const
{
    if (!isValid())
        return 0.0f;
    const vec3 d = max - min;
    return 2.0f * (d.x * d.y + d.y * d.z + d.z * d.x);
}

void AxisBounds::getExtents(const vec3& direction, float& nearest, float& farthest) const
{
    nearest = 0.0f;
    farthest = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const float a = direction[k] * min[k];
        const float b = direction[k] * max[k];
        nearest += std::min(a, b);
        farthest += std::max(a, b);
    }
}

bool AxisBounds::intersectsBounds(const AxisBounds& other, float margin) const
{
    for (int k = 0; k < 3; ++k) {
        if (!(min[k] <= other.max[k] + margin && other.min[k] <= max[k] + margin))
            return false;
    }
    return true;
}

bool AxisBounds::containsPoint(const vec3& point, float margin) const
{
    for (int k = 0; k < 3; ++k) {
        if (!(min[k] <= point[k] + margin && point[k] <= max[k] + margin))
            return false;
    }
    return true;
}

void AxisBounds::scale(float x, float y, float z)
{
    // The centre of an empty box is inf - inf; scaling it would turn it into NaNs.
    if (!isValid())
        return;
    const vec3 center = getCenter();
    const vec3 half = (max - min) * 0.5f * vec3(x, y, z);
    min = center - half;
    max = center + half;
}

AxisBounds operator*(const matrix& transform, const AxisBounds& bounds)
{
    // The corners of an empty box are infinite; 0 * inf in the product would
    // give NaNs that poison every union the result later takes part in.
    if (!bounds.isValid())
        return AxisBounds::INVALID;
    AxisBounds result = AxisBounds::INVALID;
    for (int corner = 0; corner < 8; ++corner) {
        const vec4 p((corner & 1) ? bounds.max.x : bounds.min.x, (corner & 2) ? bounds.max.y : bounds.min.y,
                     (corner & 4) ? bounds.max.z : bounds.min.z, 1.0f);
        const vec4 q = transform.mulPoint(p);
        result.grow(vec3(q.x, q.y, q.z));
    }
    return result;
}

} // namespace qorv
