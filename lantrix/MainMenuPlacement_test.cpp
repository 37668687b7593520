// The extent rules of the Add Object commands.
#include "lantrix/MainMenuPlacement.h"

#include "core/AxisBounds.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

AxisBounds placementBox(float dx, float dy, float dz) { return AxisBounds(vec3(0, 0, 0), vec3(dx, dy, dz)); }

TEST(MainMenuPlacementTest, FogDensityFollowsTheMeanExtent)
{
    EXPECT_FLOAT_EQ(MainMenuPlacement::fogDensity(placementBox(3, 3, 3), 0.002f), 2.0f / 750.0f);
    EXPECT_FLOAT_EQ(MainMenuPlacement::fogDensity(placementBox(1, 2, 6), 0.002f), 2.0f / 750.0f);
    // An empty scene (the empty box) and a flat point keep the default.
    EXPECT_FLOAT_EQ(MainMenuPlacement::fogDensity(AxisBounds(), 0.002f), 0.002f);
    EXPECT_FLOAT_EQ(MainMenuPlacement::fogDensity(placementBox(0, 0, 0), 0.002f), 0.002f);
}

TEST(MainMenuPlacementTest, ShadowCatcherCoversTheLargerHorizontalExtent)
{
    EXPECT_FLOAT_EQ(MainMenuPlacement::shadowCatcherScale(placementBox(1, 5, 0.5f)), 1.5f);
    EXPECT_FLOAT_EQ(MainMenuPlacement::shadowCatcherScale(placementBox(4, 1, 10)), 15.0f);
    EXPECT_FLOAT_EQ(MainMenuPlacement::shadowCatcherScale(AxisBounds()), 1.5f);
}

TEST(MainMenuPlacementTest, LightBrightnessFromCameraDistanceAndExtent)
{
    const struct {
        uint32_t type;
        bool camera;
        float distance, extent, metres, expected;
    } cases[] = {
        {1, true, 10, 2, 1, 57.8f},   // spot: 0.2 x 17²
        {2, true, 10, 2, 1, 57.8f},   // omni
        {0, true, 10, 2, 1, 2.0f},    // directional
        {2, true, 10, 2, 0.01f, 0.2f * 0.17f * 0.17f},  // a scene in centimetres
        {2, false, 0, 2, 1, 7.2f},    // no camera: w = 3 e
        {2, false, 0, 0, 1, 5.0f},    // no camera, no extent: the light's own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " camera " << c.camera << " extent " << c.extent);
        EXPECT_NEAR(MainMenuPlacement::lightBrightness(c.type, c.camera, c.distance, c.extent, c.metres, 5.0f),
                    c.expected, 1e-4f * c.expected);
    }
}

}  // namespace
}  // namespace qorv
