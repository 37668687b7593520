/*
 * Binds the public sample tables to the included arrays and turns a table entry into a shift of
 * the UV layout.
 */
#include "bake/engine/BakerSamples.h"

namespace qorv {

#include "bake/engine/BakerSamplesTables.inc"

const float (&BakerSamples::Samples)[BakerSamples::kSampleCount][2] = kBakerSubpixelSamples;
const float (&BakerSamples::HemisphereRays)[BakerSamples::kRayCount][4] = kBakerHemisphereRays;

vec4 BakerSamples::shiftLayoutForSampling(const vec4& layout, uint32_t index, uint32_t width, uint32_t height) {
    // The index wraps, so 129 reads entry 1; with layout.x = 2 and width 64, an x offset of 0.37
    // moves z by 0.37 * 2 / 64.
    const float* offset = Samples[index % kSampleCount];
    vec4 shifted = layout;
    // A zero-sized target has no pixels to jitter within.
    if (width > 0)
        shifted.z += offset[0] * layout.x / (float)width;
    if (height > 0)
        shifted.w += offset[1] * layout.y / (float)height;
    return shifted;
}

}  // namespace qorv
