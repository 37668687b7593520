/*
 * Derives the hybrid renderer's per-frame settings from the scene options and the size of the
 * frame backing. initHybrid settles the quality first, since resolution and sample counts follow
 * from it, then sets the bounce limits and lets the component view modes override them.
 * bounceIterations and spatialSamples read the stored results, so they have meaning only after
 * initHybrid. The remaining functions compute from their arguments alone, among them the random
 * words and noise texels, which repeat for the same seed.
 */
#include "render/hybrid/RenderStateHybrid.h"

#include "core/Random.h"
#include "render/FrameBacking.h"

#include <algorithm>

namespace qorv {

// Final renders and component views 22 to 29, except 27, take the full quality of 2 whatever the
// option says. Otherwise the option is clamped, so 7 becomes 2 and -1 becomes 0; initHybrid relies
// on this range to index its sample tables.
int32_t RenderStateHybrid::effectiveQuality(const SceneRenderOptions& o)
{
    const int32_t m = o.componentViewMode;
    if (o.finalRender || (m >= 22 && m <= 29 && m != 27))
        return 2;
    return std::clamp(o.hSQ, 0, 2);
}

// The two masks differ in six bits, 13 to 16, 22 and 23, which are set only in the first.
uint64_t RenderStateHybrid::clearMask(uint32_t frameCounter, bool radianceCache)
{
    // The radiance cache starts from zero once; afterwards it keeps its entries.
    return frameCounter == 0 && radianceCache ? 0x7FFFFFFF000ull : 0x7FFFF3E1000ull;
}

// An entry of -1 means the effect is off. With GI and reflections on, quality 2 gives {0, 1, 2}
// and lower qualities {0, 1, 0}; reflections without GI at quality 2 move down to {0, -1, 1}.
void RenderStateHybrid::outputChannels(const SceneRenderOptions& o, int32_t q, int32_t channels[3])
{
    channels[0] = 0;
    channels[1] = o.hRtGI ? 1 : -1;
    channels[2] = !o.hRtR ? -1 : q < 2 ? 0 : !o.hRtGI ? 1 : 2;
}

namespace {

int32_t boundedBounces(int32_t count) { return std::clamp(count, 0, RenderStateHybrid::kMaxBounces); }

}  // namespace

void RenderStateHybrid::initHybrid(const SceneRenderOptions& o, const FrameBacking& backing)
{
    mGI = o.hRtGI;
    mReflections = o.hRtR;
    mRefraction = o.hRtRfr;
    quality = effectiveQuality(o);
    fullResolution = quality == 2;
    checkerboard = quality != 2;
    radianceDivisor = quality == 2 ? 1 : 2;
    giDivisor = 2;
    decayValue = 30;
    radianceCacheWeight = o.hrcr;
    tracedDepthOfField = o.dofMode == 2;
    // The counts are stored as a script gave them: the panel's bound of 16 holds here, so a
    // huge count cannot keep paths bouncing in a closed room for ever.
    diffuseBounceLimit = o.hRtGI ? boundedBounces(o.hDBC) : 0;
    specularBounceLimit = o.hRtR ? boundedBounces(o.hSBC) : 0;
    // The extra one is added after the clamp, so an option of 0 still gives 1 and the largest
    // result is kMaxBounces + 1. It is set even with refraction off, where bounceIterations leaves
    // it out.
    refractionBounceLimit = boundedBounces(o.hRBC) + 1;
    giWidth = int32_t(backing.getWidth(2));
    giHeight = int32_t(backing.getHeight(2));
    specularWidth = int32_t(backing.getWidth(unsigned(giDivisor)));
    specularHeight = int32_t(backing.getHeight(unsigned(giDivisor)));
    const HybridSpatialSamples& s = o.hybridSpatialSamples;
    directSpatialSamples = s.direct[quality];
    giSpatialSamples = s.gi[quality];
    specularSpatialSamples = s.specular[quality];
    subsurfaceSpatialSamples = s.subsurface[quality];

    traversalMask = o.hRtRfr ? 0 : kRefractionTraversal;
    primaryComponentSpecular = true;
    secondaryComponentSpecular = true;
    const ComponentModeOptions& c = o.componentOptions;
    // These cases replace the limits set above without looking at the effect switches: mode 22
    // sets a diffuse limit of 1 even with GI off, and bounceIterations then drops it. Modes not
    // listed keep the limits as they are.
    switch (o.componentViewMode) {
    case 22:  // Lighting (Direct)
        diffuseBounceLimit = 1;
        specularBounceLimit = 1;
        refractionBounceLimit = c.lpDS ? 1 : 0;
        secondaryComponentSpecular = false;
        break;
    case 23:
        primaryComponentSpecular = false;
        break;
    case 24:  // Diffuse (Complete)
        primaryComponentSpecular = secondaryComponentSpecular = false;
        // Added with OR to keep a refraction bit set above; an option of 1 contributes 4.
        traversalMask |= int32_t(c.lpdTs) << 2;
        break;
    case 25:  // Diffuse (Direct)
        diffuseBounceLimit = 1;
        specularBounceLimit = 0;
        refractionBounceLimit = c.lpDdS ? 1 : 0;
        primaryComponentSpecular = secondaryComponentSpecular = false;
        traversalMask |= int32_t(c.lpDdTs) << 2;
        break;
    case 26:  // Diffuse (Indirect)
        specularBounceLimit = 0;
        primaryComponentSpecular = secondaryComponentSpecular = false;
        traversalMask |= int32_t(c.lpIdTs) << 2;
        break;
    case 28:  // Specular (Direct)
        diffuseBounceLimit = 0;
        specularBounceLimit = 1;
        refractionBounceLimit = 0;
        secondaryComponentSpecular = false;
        break;
    case 29:
        diffuseBounceLimit = 0;
        primaryComponentSpecular = false;
        break;
    default:
        break;
    }
}

RenderStateHybrid::FrameRandom RenderStateHybrid::frameRandomFrom(uint32_t seed)
{
    RandGenerator g(seed);
    const uint32_t s1 = g.step();
    const uint32_t s2 = g.step();
    const uint32_t s3 = g.step();
    FrameRandom r;
    // Joins the upper halves of two steps: 0x12345678 and 0x9ABCDEF0 give 0x12349ABC.
    r.word = (s1 & 0xFFFF0000u) | (s2 >> 16);
    r.nextSeed = s3;
    // Sixteen bits fit a float exactly, so the value stays below 1: 0x80000000 gives 0.5 and the
    // largest is 65535 / 65536.
    r.value = float(s3 >> 16) / 65536.0f;
    return r;
}

// The fixed seed gives the same texels on each call. Three steps are drawn per texel, in red,
// green, blue order, so changing the loops changes the whole pattern. The caller's array must hold
// kNoiseTexels * 4 bytes.
void RenderStateHybrid::fillNoiseTexels(uint8_t rgba[kNoiseTexels * 4])
{
    RandGenerator g(0);
    for (uint32_t i = 0; i < kNoiseTexels; ++i) {
        for (uint32_t c = 0; c < 3; ++c)
            rgba[i * 4 + c] = uint8_t(g.step() >> 24);
        rgba[i * 4 + 3] = 255;
    }
}

// The longest path among the enabled effects decides: limits of 2 for GI, 1 for reflections and 3
// for refraction give 3, or 2 once refraction is off.
uint32_t RenderStateHybrid::bounceIterations() const
{
    if (!mGI && !mReflections && !mRefraction)
        return 0;
    const int32_t n = std::max({mGI ? diffuseBounceLimit : 0, mReflections ? specularBounceLimit : 0,
                                mRefraction ? refractionBounceLimit : 0});
    return uint32_t(std::max(n, 0));
}

// Passes 1, 2 and 3 have their own counts; any other number gets a single sample.
int32_t RenderStateHybrid::spatialSamples(uint32_t pass) const
{
    return pass == 1 ? subsurfaceSpatialSamples : pass == 2 ? giSpatialSamples : pass == 3 ? specularSpatialSamples : 1;
}

}  // namespace qorv
