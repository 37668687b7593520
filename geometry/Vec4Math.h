#pragma once
// 3D operations on vec4 points and directions shared by the geometry code:
// x, y and z take part, w is carried as each function says.

#include "core/Vector.h"

#include <cmath>

namespace qorv::geom {

inline float dot3(const vec4& a, const vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length3(const vec4& v) { return std::sqrt(dot3(v, v)); }
// w = 0.
inline vec4 cross3(const vec4& a, const vec4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Multiplies all four components by 1 / length; a zero-length vector stays as it is.
inline vec4 normalize3(const vec4& v)
{
    const float l = length3(v);
    const float s = l != 0.0f ? 1.0f / l : 1.0f;
    return {v.x * s, v.y * s, v.z * s, v.w * s};
}

} // namespace qorv::geom
