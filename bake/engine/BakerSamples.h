#pragma once

// The bake's fixed sample tables: sub-pixel offsets of the sample iterations and
// the hemisphere ray directions shared by the hemisphere passes. Both come from
// scripts/gen_baker_samples.py.

#include "core/Vector.h"

#include <cstdint>

namespace qorv {

struct BakerSamples {
    static constexpr uint32_t kSampleCount = 128;
    static constexpr uint32_t kRayCount = 4096;

    // Sub-pixel offsets in pixels; entry 0 is (0, 0), all lie within -0.71..0.69.
    static const float (&Samples)[kSampleCount][2];
    // Unit directions about +z (x, y, z, 0) with z in 0.05..1, uniform in solid angle;
    // any contiguous range of the table is itself well spread.
    static const float (&HemisphereRays)[kRayCount][4];

    // The layout (clip = uv * (x, y) + (z, w)) with z and w moved by the sub-pixel
    // offset of table entry index % 128, in clip units for a width x height target.
    static vec4 shiftLayoutForSampling(const vec4& layout, uint32_t index, uint32_t width, uint32_t height);
};

}  // namespace qorv
