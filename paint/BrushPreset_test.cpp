/*
 * Checks the defaults of BrushPreset, its bounds, the Fade search, the tip aspect and the hash.
 * Each test builds presets in code without a texture or a device, so aspect ratios go through the
 * static frameAspectRatio.
 */
#include "paint/BrushPreset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(BrushPresetTest, DefaultsPerParameterKind)
{
    const BrushPreset preset;
    EXPECT_EQ(preset.spacing.type, BrushParamSpacing);
    EXPECT_EQ(preset.spacing.invertLink, 1);
    EXPECT_FLOAT_EQ(preset.spacing.maxOutput, 99.0f);
    EXPECT_TRUE(preset.size.averagedJitter);
    EXPECT_FLOAT_EQ(preset.size.value, 25.0f);
    EXPECT_TRUE(preset.positionJitter.additiveJitter);
    EXPECT_FLOAT_EQ(preset.positionJitter.minOutput, -1.0f);
    EXPECT_FLOAT_EQ(preset.angle.maxJitter, 180.0f);
    EXPECT_FLOAT_EQ(preset.angle.minOutput, -180.0f);
    EXPECT_FLOAT_EQ(preset.squish.minValue, 0.02f);
    EXPECT_EQ(preset.tightness.type, BrushParamTightness);
    // Comparing addresses proves that the slot leads to the member itself and not to a copy, and
    // that the table order fits the enum.
    EXPECT_EQ(&preset.parameter(BrushSlot::Scatter), &preset.positionJitter);
    EXPECT_EQ(&preset.parameter(BrushSlot::Tightness), &preset.tightness);
    EXPECT_TRUE(preset.unscatteredStart);
    EXPECT_FALSE(preset.hasDynamicParameters());
}

TEST(BrushPresetTest, CheckBoundsCases)
{
    struct Case {
        const char* what;
        float size, angle;
        int32_t frames;
        float expectedSize, expectedAngle;
        int32_t expectedFrames;
    };
    const Case cases[] = {
        {"size 25.7 rounds down", 25.7f, 0.0f, 1, 25.0f, 0.0f, 1},
        {"size 0.5 stays", 0.5f, 0.0f, 1, 0.5f, 0.0f, 1},
        {"angle 725", 25.0f, 725.0f, 1, 25.0f, 5.0f, 1},
        {"angle -30", 25.0f, -30.0f, 1, 25.0f, 330.0f, 1},
        {"angle 360 stays", 25.0f, 360.0f, 1, 25.0f, 360.0f, 1},
        {"frames 0", 25.0f, 0.0f, 0, 25.0f, 0.0f, 1},
        {"frames 12000", 25.0f, 0.0f, 12000, 25.0f, 0.0f, 9999},
        {"NaN size and angle", NAN, INFINITY, 5, 0.125f, 0.0f, 5},
    };
    for (const Case& c : cases) {
        // Starts from defaults, so the fields a case does not set are already in range.
        BrushPreset p;
        p.size.value = c.size;
        p.angle.value = c.angle;
        p.texFrames = c.frames;
        p.checkBounds();
        EXPECT_FLOAT_EQ(p.size.value, c.expectedSize) << c.what;
        EXPECT_FLOAT_EQ(p.angle.value, c.expectedAngle) << c.what;
        EXPECT_EQ(p.texFrames, c.expectedFrames) << c.what;
    }
    // shape and texContrast lie outside the parameter table and are clamped separately: 7 to 2,
    // -40 to -10.
    BrushPreset p;
    p.shape = 7;
    p.texContrast = -40.0f;
    p.checkBounds();
    EXPECT_EQ(p.shape, 2);
    EXPECT_FLOAT_EQ(p.texContrast, -10.0f);
}

TEST(BrushPresetTest, FadeInAJitterSlotMakesTheBrushDynamic)
{
    BrushPreset p;
    // Warp is the last slot and only its jitter link is set, so the search has to reach the end of
    // the table and look at both links.
    p.warp.jitterPressureMode = BrushLinkFade;
    EXPECT_TRUE(p.hasDynamicParameters());
    BrushPreset q;
    q.opacity.pressureMode = BrushLinkPressure;
    EXPECT_FALSE(q.hasDynamicParameters());
}

TEST(BrushPresetTest, TipAspectIsOneFrame)
{
    EXPECT_FLOAT_EQ(BrushPreset::frameAspectRatio(1024, 256, 4), 1.0f);
    EXPECT_FLOAT_EQ(BrushPreset::frameAspectRatio(1024, 256, 1), 4.0f);
    EXPECT_FLOAT_EQ(BrushPreset::frameAspectRatio(1, 256, 1), 1.0f);
    // 2 / 2 / 9999 is about 0.0001, which the lower clamp raises to 0.001.
    EXPECT_FLOAT_EQ(BrushPreset::frameAspectRatio(2, 2, 9999), 0.001f);
    EXPECT_FLOAT_EQ(BrushPreset().getTextureAspectRatio(), 1.0f);
}

TEST(BrushPresetTest, HashMatchesAnFnv1AndIgnoresNameAndPixel)
{
    // Expected values from a Python FNV-1 over the declared fields of a default preset.
    const BrushPreset preset;
    EXPECT_EQ(preset.getHash(0), 0xd1d2ad6ae623fa7bull);
    // A second seed shows that the hash continues from the one passed in.
    EXPECT_EQ(preset.getHash(0xcbf29ce484222325ull), 0x9b58381bf60f5254ull);
    BrushPreset named;
    // Both excluded fields are changed at once; equality shows that neither reaches the hash.
    named.name = "Chalk";
    named.pixel = true;
    EXPECT_EQ(named.getHash(0), preset.getHash(0));
    BrushPreset scattered;
    scattered.unscatteredStart = false;
    EXPECT_NE(scattered.getHash(0), preset.getHash(0));
}

}  // namespace
}  // namespace qorv
