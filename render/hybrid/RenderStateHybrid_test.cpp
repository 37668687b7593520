/*
 * Checks RenderStateHybrid and a few static helpers of RadianceCache against hand-written tables:
 * quality, sample counts, clear mask, output channels, randomness, bounce limits and view modes.
 * Tests that need a built state construct it from fresh SceneRenderOptions per case and a default
 * FrameBackingHybrid, so no case inherits options from the one before; the others call static
 * functions directly. Expected values are literals or a second computation, so a rule changed in
 * the renderer has to be changed here too.
 */
#include "render/hybrid/RenderStateHybrid.h"

#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/RadianceCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qorv {
namespace {

// Each row goes through the static effectiveQuality() and through a constructed state, so the two
// can't drift apart. Rows 7 and -3 pin the clamp to 0..2. Mode 27 sits between forced modes yet
// must keep the setting, so it appears with hSQ 0 and 1.
TEST(RenderStateHybridTest, EffectiveQualityAndWhatFollowsFromIt)
{
    struct Case {
        int32_t hSQ;
        int32_t viewMode;
        bool finalRender;
        int32_t quality;
    };
    const Case cases[] = {
        {0, 0, false, 0}, {1, 0, false, 1}, {2, 0, false, 2}, {0, 0, true, 2},  {1, 22, false, 2},
        {0, 23, false, 2}, {1, 24, false, 2}, {0, 25, false, 2}, {1, 26, false, 2}, {0, 27, false, 0},
        {1, 27, false, 1}, {0, 28, false, 2}, {1, 29, false, 2}, {0, 30, false, 0}, {7, 0, false, 2},
        {-3, 0, false, 0},
    };
    FrameBackingHybrid backing;
    for (const Case& c : cases) {
        SCOPED_TRACE("hSQ " + std::to_string(c.hSQ) + " view " + std::to_string(c.viewMode));
        SceneRenderOptions o;
        o.hSQ = c.hSQ;
        o.componentViewMode = c.viewMode;
        o.finalRender = c.finalRender;
        EXPECT_EQ(RenderStateHybrid::effectiveQuality(o), c.quality);
        const RenderStateHybrid s(o, backing);
        EXPECT_EQ(s.quality, c.quality);
        EXPECT_EQ(s.checkerboard, c.quality != 2);
        EXPECT_EQ(s.fullResolution, c.quality == 2);
        EXPECT_EQ(s.radianceDivisor, c.quality == 2 ? 1 : 2);
        EXPECT_EQ(s.giDivisor, 2);
        EXPECT_EQ(s.decayValue, 30);
    }
}

// Subsurface has its own column because it takes one sample fewer than the others below quality 2
// and draws level there: 1, 2, 4 against 2, 3, 4.
TEST(RenderStateHybridTest, SpatialSampleCountsFollowTheQuality)
{
    struct Case {
        int32_t quality;
        int32_t direct, gi, specular, subsurface;
    };
    const Case cases[] = {{0, 2, 2, 2, 1}, {1, 3, 3, 3, 2}, {2, 4, 4, 4, 4}};
    FrameBackingHybrid backing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        SceneRenderOptions o;
        o.hSQ = c.quality;
        const RenderStateHybrid s(o, backing);
        EXPECT_EQ(s.directSpatialSamples, c.direct);
        EXPECT_EQ(s.giSpatialSamples, c.gi);
        EXPECT_EQ(s.specularSpatialSamples, c.specular);
        EXPECT_EQ(s.subsurfaceSpatialSamples, c.subsurface);
        EXPECT_EQ(s.spatialSamples(1), c.subsurface);
        EXPECT_EQ(s.spatialSamples(2), c.gi);
        EXPECT_EQ(s.spatialSamples(3), c.specular);
        EXPECT_EQ(s.spatialSamples(0), 1);
    }
    EXPECT_EQ(RenderStateHybrid::spatialIterations(1), 1u);
    EXPECT_EQ(RenderStateHybrid::spatialIterations(2), 2u);
    EXPECT_EQ(RenderStateHybrid::spatialIterations(3), 2u);
}

TEST(RenderStateHybridTest, ClearMaskAndOutputChannels)
{
    // Bit n stands for attachment n: bit 12 is 0x1000, bits 17 to 21 are 0x3E0000 and bits 24 to
    // 42 are 0x7FFFF000000, together 0x7FFFF3E1000. The cache adds the gaps 13 to 16, 22 and 23,
    // but on frame 0 alone.
    EXPECT_EQ(RenderStateHybrid::clearMask(0, false), 0x7FFFF3E1000ull);
    EXPECT_EQ(RenderStateHybrid::clearMask(0, true), 0x7FFFFFFF000ull);
    EXPECT_EQ(RenderStateHybrid::clearMask(1, true), 0x7FFFF3E1000ull);

    struct Case {
        bool gi, reflections;
        int32_t quality;
        int32_t channels[3];
    };
    // Specular's channel depends on GI at quality 2: channel 2 beside GI, channel 1 without it.
    // Below quality 2 it shares channel 0 with direct light.
    const Case cases[] = {
        {false, false, 2, {0, -1, -1}}, {true, true, 2, {0, 1, 2}},  {false, true, 2, {0, -1, 1}},
        {true, true, 1, {0, 1, 0}},     {false, true, 0, {0, -1, 0}}, {true, false, 2, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.hRtGI = c.gi;
        o.hRtR = c.reflections;
        // 9 is no valid result, so an entry that outputChannels() left unwritten fails the
        // comparison.
        int32_t channels[3] = {9, 9, 9};
        RenderStateHybrid::outputChannels(o, c.quality, channels);
        EXPECT_EQ(channels[0], c.channels[0]);
        EXPECT_EQ(channels[1], c.channels[1]) << c.gi << c.reflections << c.quality;
        EXPECT_EQ(channels[2], c.channels[2]) << c.gi << c.reflections << c.quality;
    }
}

TEST(RenderStateHybridTest, FrameRandomnessAndNoiseFollowTheGenerator)
{
    // The generator written out: x = x * 214013 + 2531011 (mod 2^32).
    auto next = [](uint32_t x) { return x * 214013u + 2531011u; };
    // Seed 0 gives s1 = 0x00269EC3 and s2 >> 16 = 0x1E27, so the word is 0x00261E27. The largest
    // seed makes the unsigned product wrap, which the generator relies on.
    for (const uint32_t seed : {0u, 1u, 1337u, 0xFFFFFFFFu}) {
        const uint32_t s1 = next(seed), s2 = next(s1), s3 = next(s2);
        const RenderStateHybrid::FrameRandom r = RenderStateHybrid::frameRandomFrom(seed);
        EXPECT_EQ(r.word, (s1 & 0xFFFF0000u) | (s2 >> 16)) << seed;
        EXPECT_EQ(r.nextSeed, s3) << seed;
        EXPECT_FLOAT_EQ(r.value, float(s3 >> 16) / 65536.0f) << seed;
        EXPECT_LT(r.value, 1.0f);
    }

    uint8_t texels[RenderStateHybrid::kNoiseTexels * 4];
    RenderStateHybrid::fillNoiseTexels(texels);
    // The generator runs on across texels without a new seed, and alpha takes no step, so 100
    // texels use 300 states. One extra or missing step would shift the bytes after it.
    uint32_t x = 0;
    for (uint32_t i = 0; i < RenderStateHybrid::kNoiseTexels; ++i) {
        for (uint32_t c = 0; c < 3; ++c) {
            x = next(x);
            ASSERT_EQ(texels[i * 4 + c], x >> 24) << "texel " << i << " channel " << c;
        }
        ASSERT_EQ(texels[i * 4 + 3], 255) << "texel " << i;
    }
}

TEST(RenderStateHybridTest, RadianceCacheFeature)
{
    struct Case {
        float weight;
        bool finalRender;
        bool on;
    };
    // The cache needs a weight above zero and no final render; a negative weight counts as off.
    const Case cases[] = {{0.5f, false, true}, {0.0f, false, false}, {0.5f, true, false}, {-1.0f, false, false}};
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.hrcr = c.weight;
        o.finalRender = c.finalRender;
        EXPECT_EQ(RadianceCache::enabled(o), c.on) << c.weight << " " << c.finalRender;
    }
    EXPECT_EQ(RadianceCache::kFillsPerFrame, 2u);
    EXPECT_EQ(RadianceCache::entryCount(FrameBackingHybrid()), 0u);
    // Groups cover 64 entries and round up: 16384 / 64 is 256, and 65 entries need a second group.
    EXPECT_EQ(RadianceCache::dispatchGroups(128 * 128), 256u);
    EXPECT_EQ(RadianceCache::dispatchGroups(65), 2u);
}

TEST(RenderStateHybridTest, BounceIterationsTakeTheLargestLimitOfTheEffectsOn)
{
    struct Case {
        bool gi, reflections, refraction;
        int32_t diffuse, specular, refractionBounces;
        uint32_t iterations;
    };
    // In the fourth row the refraction limit 4 + 1 = 5 beats 2 and 1. In the last, 40 and 100 are
    // both cut to 16 and the extra refraction bounce makes 17. A limit whose effect is off doesn't
    // count, as the 0 in the first row shows.
    const Case cases[] = {
        {false, false, false, 5, 5, 5, 0},
        {false, false, true, 1, 1, 0, 1},  // the refraction limit is bounces + 1
        {false, true, false, 5, 3, 4, 3},
        {true, true, true, 2, 1, 4, 5},
        {true, false, false, 6, 9, 9, 6},
        // Counts a script stored as given: the panel's bound, none below zero.
        {true, true, false, 1 << 30, -3, -7, 16},
        {false, true, true, 2, 40, 100, 17},
    };
    FrameBackingHybrid backing;
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.hRtGI = c.gi;
        o.hRtR = c.reflections;
        o.hRtRfr = c.refraction;
        o.hDBC = c.diffuse;
        o.hSBC = c.specular;
        o.hRBC = c.refractionBounces;
        const RenderStateHybrid s(o, backing);
        EXPECT_EQ(s.bounceIterations(), c.iterations) << c.gi << c.reflections << c.refraction;
        const auto bounded = [](int32_t n) { return std::clamp(n, 0, 16); };
        EXPECT_EQ(s.diffuseBounceLimit, c.gi ? bounded(c.diffuse) : 0);
        EXPECT_EQ(s.specularBounceLimit, c.reflections ? bounded(c.specular) : 0);
        // This limit is kept even with refraction off, unlike the other two, which fall to 0 with
        // their effect.
        EXPECT_EQ(s.refractionBounceLimit, bounded(c.refractionBounces) + 1);
        EXPECT_EQ(s.traversalMask, c.refraction ? 0 : RenderStateHybrid::kRefractionTraversal);
    }
}

// The refraction limit 5 is the 4 default bounces plus 1. Limit and traversal mask are separate
// results: modes 24 and 26 keep the limit at 5 while the mask is set to the refraction flag.
TEST(RenderStateHybridTest, ComponentViewModesSetLimitsAndSwitches)
{
    struct Case {
        int32_t mode;
        int32_t diffuse, specular, refraction;
        bool primary, secondary;
        int32_t traversal;
    };
    // Defaults: GI and reflections on, 1 diffuse and 1 specular bounce, 4 refraction
    // bounces; the component options with every flag below set.
    const Case cases[] = {
        {22, 1, 1, 1, true, false, 0},  {23, 1, 1, 5, false, true, 0}, {24, 1, 1, 5, false, false, 4},
        {25, 1, 0, 1, false, false, 4}, {26, 1, 0, 5, false, false, 4}, {27, 1, 1, 5, true, true, 0},
        {28, 0, 1, 0, true, false, 0},  {29, 0, 1, 5, false, true, 0}, {0, 1, 1, 5, true, true, 0},
    };
    FrameBackingHybrid backing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SceneRenderOptions o;
        o.componentViewMode = c.mode;
        o.componentOptions.lpDS = o.componentOptions.lpdTs = o.componentOptions.lpDdS = true;
        o.componentOptions.lpDdTs = o.componentOptions.lpIdTs = true;
        const RenderStateHybrid s(o, backing);
        EXPECT_EQ(s.diffuseBounceLimit, c.diffuse);
        EXPECT_EQ(s.specularBounceLimit, c.specular);
        EXPECT_EQ(s.refractionBounceLimit, c.refraction);
        EXPECT_EQ(s.primaryComponentSpecular, c.primary);
        EXPECT_EQ(s.secondaryComponentSpecular, c.secondary);
        EXPECT_EQ(s.traversalMask, c.traversal);
    }
    // Lighting (Direct) without the scattering flag: no refraction bounce.
    SceneRenderOptions o;
    o.componentViewMode = 22;
    o.componentOptions.lpDS = false;
    EXPECT_EQ(RenderStateHybrid(o, backing).refractionBounceLimit, 0);
}

}  // namespace
}  // namespace qorv
