#pragma once

// The hemisphere maps of the tracing family (both occlusion maps, thickness, both bent
// normal maps): rays from the hit on the high surface about its interpolated normal,
// taken from a fixed table of directions. A bake runs at least 16 sample iterations and
// each traces its share of the rays; the engine keeps the map the mean of its
// iterations. The scratch reaches the map through a texel-for-texel blit.

#include "bake/engine/BakerPassMultiIntersect.h"

#include <cstdint>

namespace qorv {

class BakerPassHemisphere : public BakerPassMultiIntersect {
public:
    BakerPassHemisphere();
    ~BakerPassHemisphere() override;
    // The blit, once, then the family's trace program.
    void loadResources(BakerState& state) override;
    uint32_t minSamples() const override { return 16; }
    // costPerMap x sampleStep x rays / (8 x iterations), at least 1.
    int64_t costEstimate(const BakerState& state) const override;

    // (first ray, ray count) of the state's current iteration, over max(16, samples)
    // iterations of max(1, min(rayCount, 4096)) rays.
    static void rayRange(int32_t rayCount, uint32_t samples, uint32_t sampleIndex, uint32_t sampleStep,
                         int32_t range[2]);
    // (-w, clamp(w + 1, 0, 1)): 0 weighs rays equally, -1 by their cosine.
    static void cosineScaleBias(float cosineWeight, float out[2]);
    // What the shader takes for the floor: the strength (within 0 to 1) when the floor
    // occludes, else 0.
    float floorParameter() const;
    // The family's two ray rows, "Ray Count" and "Search Distance", each a slider and a
    // number box; the derived passes place them first in their panels.
    static void raySettings(BakerPassHemisphere& pass, AutoWindow& panel);

    int32_t rayCount = 256;
    float searchDistance = 0.0f;  // 0: unlimited
    float cosineWeight = 0.0f;
    float floorStrength = 0.8f;   // how much a ray that reaches the floor counts as blocked
    bool floorOcclusion = false;  // a floor below the model (the bounds' bottom) occludes
    SmartReference<ShaderResource> blitShader;

protected:
    // The program that brings an iteration's scratch into the map (made once).
    virtual SmartReference<ShaderResource> createBlit() const;
    // The ray offsets and distance, the cosine weight, the iteration's ray range, the
    // direction table and the floor.
    void bind(BakerState& state) override;
    bool blitReady() override;
    // Texel for texel into the current map through the engine's running mean.
    void blitScratchToMain(BakerState& state, rux::Output* target) override;
};

}  // namespace qorv
