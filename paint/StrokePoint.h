#pragma once

// The points a paint stroke is made of: where the stylus touched the surface
// (SurfaceContact), one stylus sample on it (InputStrokePoint) and one dab with its
// brush values drawn (StrokePoint).

#include "core/Vector.h"

#include <cstdint>

namespace qorv {

struct SurfaceContact {
    vec4 uv{0, 0, 0, 0};        // texture coordinates; tile u, v in the integer part
    vec4 position{0, 0, 0, 0};  // world position
    vec4 normal{0, 0, 1, 0};
    int32_t subMesh = -1;
    int32_t triangle = -1;
};

struct InputStrokePoint {
    SurfaceContact contact;
    float pressure = 1.0f;
    float tilt = 1.0f;
    float t = 0.0f;  // normalised arc-length position in the input queue

    InputStrokePoint() = default;
    InputStrokePoint(const SurfaceContact& c, float pressure_, float tilt_, float t_)
        : contact(c), pressure(pressure_), tilt(tilt_), t(t_)
    {
    }
    // The point `factor` of the way from a to b (factors outside 0..1 extrapolate).
    InputStrokePoint(const InputStrokePoint& a, const InputStrokePoint& b, float factor);
};

struct StrokePoint {
    SurfaceContact contact;
    vec4 canvasPosition{0, 0, 0, 0};  // the dab centre in the stroke's measuring space
    vec4 movement{0, 0, 0, 0};        // from the previous dab to this one
    float radius = 0.0f;              // in the stroke's measuring space (UV or world)
    float hardness = 1.0f;
    float tightness = 1.0f;
    float flow = 1.0f;
    float opacity = 1.0f;
    float angle = 0.0f;
    float squish = 1.0f;
    float warp = 0.0f;
    int32_t frame = 0;
};

}  // namespace qorv
