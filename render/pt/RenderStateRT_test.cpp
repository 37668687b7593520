/*
 * Checks the path tracer's CPU decisions without a device: the primary source, the limits and
 * channels of a component view, the backing options, and the flags and sampler dimensions from
 * pass to pass. Each test walks a table of cases and starts every case from fresh options, so
 * nothing carries over between rows. Expected values are written out in the tables, so a changed
 * rule has to be changed there too.
 */
#include "render/pt/RenderStateRT.h"

#include "render/pt/FrameBackingRT.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

// Sources are given as numbers: 0 is PRIMARY_PREPASS and 1 is PRIMARY_CAMERA_RAYS. Depth of field
// mode 1 stays with the prepass; only mode 2 or fog changes the source.
TEST(RenderStateRT, PrimaryHitsComeFromCameraRaysWithFogOrTracedDepthOfField)
{
    struct Case {
        int32_t dofMode;
        bool fog;
        uint32_t source;
    };
    const Case cases[] = {{0, false, 0}, {0, true, 1}, {1, false, 0}, {2, false, 1}, {2, true, 1}};
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.dofMode = c.dofMode;
        const RenderStateRT state(o, c.fog);
        EXPECT_EQ(state.primarySource, c.source) << c.dofMode << " " << c.fog;
    }
}

// In the row for view 25 with the switch on, reflection drops to 0, transmission to 1, and the
// excluded flags become 4, which is kRefractionTraversal. View 27 has no case of its own in initRT
// and keeps the limits 3 and 5.
TEST(RenderStateRT, ComponentViewsSetBouncesTraversalAndChannels)
{
    struct Case {
        int32_t view;
        bool switchOn;  // the view's scattering or refraction switch
        uint32_t bounces;
        int32_t transmission;
        uint32_t excluded;
        uint32_t channel;
    };
    // Options: 3 reflection bounces, 5 transmission bounces.
    const Case cases[] = {
        {0, false, 3, 5, 0, 0},  {22, false, 0, 0, 0, 0}, {22, true, 0, 1, 0, 0},  {23, false, 3, 5, 0, 1},
        {24, true, 3, 5, 4, 0},  {24, false, 3, 5, 0, 0}, {25, true, 0, 1, 4, 0},  {25, false, 0, 0, 0, 0},
        {26, true, 3, 5, 4, 1},  {27, true, 3, 5, 0, 0},  {28, true, 0, 0, 0, 0},  {29, false, 3, 5, 0, 1},
    };
    for (const Case& c : cases) {
        SceneRenderOptions o;
        o.raytraceReflectionBounceCount = 3;
        o.raytraceTransmissionBounceCount = 5;
        o.componentViewMode = c.view;
        ComponentModeOptions& s = o.componentOptions;
        // One value goes to five switches, so a row needs a single flag whichever switch its view
        // reads. Views 27 and 28 run with it on and show no effect from it.
        s.lpDS = s.lpdTs = s.lpDdS = s.lpDdTs = s.lpIdTs = c.switchOn;
        const RenderStateRT state(o, false);
        SCOPED_TRACE(std::to_string(c.view) + (c.switchOn ? " on" : " off"));
        EXPECT_EQ(state.maxBounces, c.bounces);
        EXPECT_EQ(state.maxTransmissionBounces, c.transmission);
        EXPECT_EQ(state.excludedTraversalFlags, c.excluded);
        EXPECT_EQ(state.primaryOutputChannel, 0u);
        EXPECT_EQ(state.secondaryOutputChannels[0], c.channel);
        EXPECT_EQ(state.secondaryOutputChannels[1], c.channel);
        EXPECT_EQ(state.compositeChannel, c.channel);
        // The backing needs one channel more than the highest index written, so channel 1 calls
        // for two.
        EXPECT_EQ(RenderStateRT::radianceChannelsFor(c.view), c.channel + 1);
        EXPECT_EQ(state.sortedPair, 0u);
    }
}

// Object counts sit on both sides of the width limits: 255 takes 8 bits, 256 and 65535 take 16,
// and 65536 takes 32. The other rows vary the view, depth of field, alpha, packing and denoise
// settings around one base case.
TEST(FrameBackingRTOptions, FromTheRenderOptionsAndTheTraceableCount)
{
    struct Case {
        const char* name;
        uint64_t traceable;
        int32_t view, dofMode, denoiseMode, quality;
        bool temporal, alpha, backendPacked;
        // Filled by braces in member order, so a field inserted into Options shifts the values in
        // the rows below.
        FrameBackingRT::Options expected;
    };
    // packed, prepass, depth, object index, motion, features, flag, channels, bits
    const Case cases[] = {
        {"255 objects", 255, 0, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 1, 8}},
        {"256 objects", 256, 0, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 1, 16}},
        {"65535 objects", 65535, 0, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 1, 16}},
        {"65536 objects", 65536, 0, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 1, 32}},
        {"view 26", 1, 26, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 2, 8}},
        {"view 22", 1, 22, 0, 1, 2, false, false, true, {true, true, true, true, false, true, false, 1, 8}},
        {"traced depth of field", 1, 0, 2, 1, 2, false, false, true, {true, true, true, false, false, true, false, 1, 8}},
        {"alpha", 1, 0, 0, 1, 2, false, true, true, {false, true, true, true, false, true, false, 1, 8}},
        {"back end unpacked", 1, 0, 0, 1, 2, false, false, false, {false, true, true, true, false, true, false, 1, 8}},
        {"temporal gpu", 1, 0, 0, 2, 2, true, false, true, {true, true, true, true, true, true, false, 1, 8}},
        // Denoise mode 2 reads as 1: the temporal option alone asks for the filter's motion.
        {"temporal cpu", 1, 0, 0, 1, 2, true, false, true, {true, true, true, true, true, true, false, 1, 8}},
        {"temporal off", 1, 0, 0, 0, 2, true, false, true, {true, true, true, true, false, false, false, 1, 8}},
        {"quality 0", 1, 0, 0, 1, 0, false, false, true, {true, true, true, true, false, false, false, 1, 8}},
        {"denoise off", 1, 0, 0, 0, 2, false, false, true, {true, true, true, true, false, false, false, 1, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        o.componentViewMode = c.view;
        o.dofMode = c.dofMode;
        o.denoise.rayTraceDenoiseMode = c.denoiseMode;
        o.denoise.rayTraceDenoiseQuality = c.quality;
        o.denoise.rayTraceDenoiseTemporal = c.temporal;
        o.outputAlpha = c.alpha;
        // The back end flag is passed as false and not compared in the loop; the last line of the
        // test covers it with true.
        const FrameBackingRT::Options b = FrameBackingRT::optionsFor(o, c.traceable, c.backendPacked, false);
        const FrameBackingRT::Options& e = c.expected;
        EXPECT_EQ(b.packedRadiance, e.packedRadiance);
        EXPECT_EQ(b.prepass, e.prepass);
        EXPECT_EQ(b.prepassDepth, e.prepassDepth);
        EXPECT_EQ(b.prepassObjectIndex, e.prepassObjectIndex);
        EXPECT_EQ(b.motionVectors, e.motionVectors);
        EXPECT_EQ(b.features, e.features);
        EXPECT_EQ(b.radianceChannels, e.radianceChannels);
        EXPECT_EQ(b.objectIndexBits, e.objectIndexBits);
    }
    EXPECT_TRUE(FrameBackingRT::optionsFor(SceneRenderOptions(), 1, true, true).backendFlag);
}

// The flags and sampler dimensions of each shading pass: what follows a pass is decided
// by the bounce limits (transmission -1: no material transmits), the depth bits by the
// bounce just traced, and the indirect-only views mark their first bounce.
TEST(RenderStateRT, ShadingPassesGetTheirTraceFlagsAndSamplerDimensions)
{
    using S = RenderStateRT;
    struct Case {
        const char* name;
        int32_t view;
        uint32_t bounces;
        int32_t transmission;
        uint32_t primary;
        // Entry 0 is checked after bounce 0 was traced and belongs to the shading of bounce 1. The
        // length sets how many bounces the loop steps through.
        std::vector<uint32_t> secondary;  // before the shading of bounces 1, 2, ...
    };
    // In the last row the reflection limit is 9. Entry 0 is 1, as reflection follows; from traced
    // bounce 1 on, 4 is added, making 5. Bounce 7 is the first above 6, which adds 8 and gives 13.
    // After bounce 8 no reflection follows, since 9 is not below 9, so 12 remains.
    const Case cases[] = {
        {"no bounce", 0, 0, 0, 0u, {0u}},
        {"three, no transmission", 0, 3, -1, S::TRACE_REFLECTION_FOLLOWS,
         {S::TRACE_REFLECTION_FOLLOWS, S::TRACE_REFLECTION_FOLLOWS | S::TRACE_AFTER_SECOND_HIT,
          S::TRACE_AFTER_SECOND_HIT}},
        {"transmission outlasts reflection", 0, 1, 2, S::TRACE_REFLECTION_FOLLOWS | S::TRACE_TRANSMISSION_FOLLOWS,
         {S::TRACE_TRANSMISSION_FOLLOWS, S::TRACE_AFTER_SECOND_HIT}},
        {"indirect-only view", 23, 2, 0, S::TRACE_REFLECTION_FOLLOWS,
         {S::TRACE_REFLECTION_FOLLOWS | S::TRACE_FIRST_INDIRECT_CHANNEL, S::TRACE_AFTER_SECOND_HIT}},
        {"deep", 0, 9, 0, S::TRACE_REFLECTION_FOLLOWS,
         {1u, 5u, 5u, 5u, 5u, 5u, 5u, 13u, 12u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRenderOptions o;
        o.componentViewMode = c.view;
        RenderStateRT state(o, false);
        // The limits are written over after construction, so a row can pair them freely with a
        // view; they must be in place before startPrimaryShading, which reads them for its flags.
        state.maxBounces = c.bounces;
        state.maxTransmissionBounces = c.transmission;
        state.startPrimaryShading();
        EXPECT_EQ(state.traceFlags, c.primary);
        EXPECT_EQ(state.bounce, 0u);
        // Has to follow startPrimaryShading, which sets the dimension back to 0; the lens then
        // takes 0 to 3 and shading starts at 4.
        state.afterCameraRays(true);
        EXPECT_EQ(state.samplerDimension, 4u);
        // Bounces go up one at a time because the dimension accumulates: 20 after the first call,
        // 36 after the second.
        for (uint32_t b = 0; b < c.secondary.size(); ++b) {
            // Two light candidates and transmission traversal: 16 dimensions a bounce.
            state.startSecondaryShading(b, 2, true);
            EXPECT_EQ(state.bounce, b + 1);
            EXPECT_EQ(state.traceFlags, c.secondary[b]) << "bounce " << b;
            EXPECT_EQ(state.samplerDimension, 4u + 16u * (b + 1));
        }
    }
}

}  // namespace
}  // namespace qorv
