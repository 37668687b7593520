#pragma once

// The four numbers with which a shader turns a position (u, v) in [0, 1]² of a render
// target back into view-space x and y: x = u·R.x + R.z, y = v·R.y + R.w, both further
// multiplied by the pixel's view-space depth for a perspective projection. P is the
// projection in storage order (P0, P5 the scales, P8, P9 the off-centre terms, P12, P13
// the translation). When render targets are flipped (rows from the top, the device
// context's textureOriginTopLeft) the vertical terms change sign.

#include "core/Matrix.h"
#include "core/Vector.h"

namespace qorv {

class Unproject {
public:
    // For the device's own orientation.
    static vec4 getPerspectiveUnprojectVector(const matrix& projection);
    static vec4 getOrthoUnprojectVector(const matrix& projection);
    static vec4 getUnprojectVector(bool perspective, const matrix& projection);

    // For an explicit orientation.
    static vec4 getPerspectiveUnprojectVector(const matrix& projection, bool flipped);
    static vec4 getOrthoUnprojectVector(const matrix& projection, bool flipped);
    static vec4 getUnprojectVector(bool perspective, const matrix& projection, bool flipped);
};

}  // namespace qorv
