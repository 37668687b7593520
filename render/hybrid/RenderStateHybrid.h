#pragma once

// The hybrid renderer's per-frame CPU state: the effective quality and what follows
// from it (checkerboarding, resolution divisors, spatial sample counts), the bounce
// limits and component switches of the component view modes, and the rules the frame
// order takes from them (the clear mask, the output channels, the bounce iterations
// and the spatial passes of the indirect resampling).

#include "render/RenderState.h"

#include <cstdint>

namespace qorv {

class FrameBacking;

class RenderStateHybrid : public RenderState {
public:
    // The traversal flag the prepass leaves out when refraction is not traced.
    static constexpr int32_t kRefractionTraversal = 4;
    // The most bounces of each kind a frame traces (the lighting panel's bound).
    static constexpr int32_t kMaxBounces = 16;

    // A state without a scene, for the frame backing's size (the GI and specular sizes).
    RenderStateHybrid(const SceneRenderOptions& o, const FrameBacking& backing) : RenderState(o)
    {
        initHybrid(o, backing);
    }

    // `hSQ` (clamped to 0..2), forced to 2 by a final render and by the component view
    // modes 22 to 26, 28 and 29 (27 keeps it).
    static int32_t effectiveQuality(const SceneRenderOptions& o);
    // The attachments "Hybrid Clear" clears: 12, 17 to 21 and 24 to 42; on frame 0 with
    // the radiance cache on, every attachment from 12 to 42.
    static uint64_t clearMask(uint32_t frameCounter, bool radianceCache);
    // The radiance channel of direct light (always 0), diffuse GI (1, or -1 when off)
    // and specular (-1 when off, 0 below quality 2, else 1 without GI and 2 with it).
    static void outputChannels(const SceneRenderOptions& o, int32_t quality, int32_t channels[3]);

    // A frame's randomness from the renderer's seed: three generator steps s1, s2, s3
    // give the frame word (s1 & 0xFFFF0000) | (s2 >> 16), the next seed s3 and the frame
    // float (s3 >> 16) / 65536.
    struct FrameRandom {
        uint32_t word = 0;
        uint32_t nextSeed = 0;
        float value = 0.0f;
    };
    static FrameRandom frameRandomFrom(uint32_t seed);
    // The renderer's 100 x 1 RGBA8 noise texture: from generator state 0, each texel
    // takes the top bytes of three successive states as red, green and blue, alpha 255.
    static constexpr uint32_t kNoiseTexels = 100;
    static void fillNoiseTexels(uint8_t rgba[kNoiseTexels * 4]);

    // Iterations of the bounce loop: the largest limit of the effects that are on.
    uint32_t bounceIterations() const;
    // Samples of a spatial resampling pass: subsurface (1), GI (2), specular (3), else 1.
    int32_t spatialSamples(uint32_t pass) const;
    // Subsurface resampling runs one spatial iteration, the others two.
    static uint32_t spatialIterations(uint32_t pass) { return pass == 1 ? 1u : 2u; }

    bool tracedDepthOfField = false;
    int32_t traversalMask = 0;
    float randomFloat = 0.0f;
    float previousRandomFloat = 0.0f;
    int32_t diffuseBounceLimit = 0;
    int32_t specularBounceLimit = 0;
    int32_t refractionBounceLimit = 1;
    int32_t giWidth = 1, giHeight = 1;
    int32_t specularWidth = 1, specularHeight = 1;
    bool primaryComponentSpecular = true;
    bool secondaryComponentSpecular = true;
    int32_t decayValue = 30;
    float radianceCacheWeight = 0.0f;  // 0 in a frame whose scene changed
    float sceneRadius = 1.0f;          // the scene bounds' radius: the cache's cells scale with it
    int32_t giDivisor = 2;
    int32_t radianceDivisor = 2;
    int32_t directSpatialSamples = 0;
    int32_t giSpatialSamples = 0;
    int32_t specularSpatialSamples = 0;
    int32_t subsurfaceSpatialSamples = 0;
    bool fullResolution = false;
    bool checkerboard = true;
    int32_t quality = 1;

private:
    void initHybrid(const SceneRenderOptions& o, const FrameBacking& backing);
    bool mGI = false, mReflections = false, mRefraction = false;
};

}  // namespace qorv
