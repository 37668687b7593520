#include "render/pt/RenderStateRT.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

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
        EXPECT_EQ(RenderStateRT::radianceChannelsFor(c.view), c.channel + 1);
        EXPECT_EQ(state.sortedPair, 0u);
    }
}

}  // namespace
}  // namespace qorv
