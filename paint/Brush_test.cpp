#include "paint/Brush.h"

#include "core/Hash.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(BrushStandInTest, DefaultsAndRangesFollowThePreset)
{
    const Brush brush;
    struct Case {
        BrushSlot slot;
        float value, below, clampedLow, above, clampedHigh;
    };
    const Case cases[] = {
        {BrushSlot::Hardness, 0.5f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Tightness, 0.5f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Spacing, 0.2f, 0.0f, 0.01f, 5.0f, 2.0f},
        {BrushSlot::Size, 25.0f, 0.0f, 0.125f, 5000.0f, 1000.0f},
        {BrushSlot::Scatter, 0.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Opacity, 1.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Flow, 1.0f, -1.0f, 0.0f, 2.0f, 1.0f},
        {BrushSlot::Angle, 0.0f, -10.0f, 0.0f, 400.0f, 360.0f},
        {BrushSlot::Squish, 1.0f, 0.0f, 0.02f, 2.0f, 1.0f},
        {BrushSlot::Warp, 0.0f, -1.0f, 0.0f, 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const int i = static_cast<int>(c.slot);
        EXPECT_FLOAT_EQ(brush.value(c.slot), c.value) << "slot " << i;
        Brush b;
        b.setValue(c.slot, c.below);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedLow) << "slot " << i;
        b.setValue(c.slot, c.above);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedHigh) << "slot " << i;
        b.setValue(c.slot, NAN);
        EXPECT_FLOAT_EQ(b.value(c.slot), c.clampedHigh) << "a NaN keeps the value, slot " << i;
    }
    EXPECT_TRUE(brush.adaptiveFlow);
    EXPECT_FALSE(brush.directional);
    EXPECT_EQ(brush.projection.mode(), BrushProjectionMode::Tangent);
}

TEST(BrushStandInTest, HashFoldsValuesLowestByteFirstAndIgnoresPixelMode)
{
    const Brush brush;
    Brush pixel;
    pixel.pixel = true;
    EXPECT_EQ(pixel.getHash(Hash::Basis), brush.getHash(Hash::Basis));
    Brush bigger;
    bigger.setValue(BrushSlot::Size, 26.0f);
    EXPECT_NE(bigger.getHash(Hash::Basis), brush.getHash(Hash::Basis));
    EXPECT_NE(brush.getHash(1), brush.getHash(Hash::Basis));
}

}  // namespace
}  // namespace qorv
