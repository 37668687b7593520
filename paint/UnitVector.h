#pragma once

#include "core/Vector.h"

#include <cmath>

namespace qorv {

// `v` scaled to length 1; a zero (or not finite) vector gives the zero vector, so
// frames built from degenerate input collapse instead of filling with NaN.
inline vec3 paintUnitOrZero(const vec3& v)
{
    const float l = length(v);
    return l > 0.0f && std::isfinite(l) ? v / l : vec3(0, 0, 0);
}

}  // namespace qorv
