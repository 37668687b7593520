// The key frame scaler's box around a curve's selected keys: its edges hovered, grabbed
// and dragged, keys mapped from the box before the drag to the dragged one, and the curve
// writing the scaled keys back.

#include "anim/KeyFrameScaler.h"

#include "anim/AnimatedProperty.h"
#include "anim/GraphCurveData.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Keys at (frame, value); a curve showing values 0 .. 1 over 50 pixels; frames 0 .. 30
// over 300 pixels, so frames 10 and 20 lie 100 pixels apart.
struct ScalerTestCurve {
    explicit ScalerTestCurve(const std::vector<std::pair<uint32_t, double>>& keys)
    {
        property.name = "Value";
        for (const auto& [frame, v] : keys)
            property.sequence.setValueAtFrameIndex(v, frame, KeyFrameInterpolationStyle::Linear);
        curve.renderBounds = GUIRect(0.0f, 0.0f, 300.0f, 50.0f);
        curve.valueMin = 0.0f;
        curve.valueMax = 1.0f;
        for (const auto& key : keys)
            curve.selectKeyFrame(key.first, true);
    }
    bool refresh(KeyFrameScaler& scaler) const
    {
        return scaler.refresh(curve, timeline, GUIRect(0.0f, 0.0f, 300.0f, 50.0f), 0, 30);
    }
    Timeline timeline;
    float value = 0.0f;
    AnimatedPropertyScalar<float> property{&value};
    GraphCurveData curve{&property, &timeline, 1, true, "Gold"};
};

TEST(KeyFrameScaler, ABoxNeedsTwoSelectedKeys)
{
    ScalerTestCurve one({{10, 0.0}});
    KeyFrameScaler scaler;
    EXPECT_FALSE(one.refresh(scaler));
    EXPECT_FALSE(scaler.isActive());

    ScalerTestCurve two({{10, 0.0}, {20, 1.0}});
    ASSERT_TRUE(two.refresh(scaler));
    EXPECT_TRUE(scaler.isActive());
    EXPECT_FLOAT_EQ(scaler.baseRect.getX0(), 88.0f);
    EXPECT_FLOAT_EQ(scaler.baseRect.getX1(), 212.0f);
    EXPECT_FLOAT_EQ(scaler.baseRect.getY0(), -12.0f);
    EXPECT_FLOAT_EQ(scaler.baseRect.getY1(), 62.0f);
    // A click on no edge grabs nothing.
    EXPECT_FALSE(scaler.checkMouseOver(150.0f, 25.0f));
    EXPECT_FALSE(scaler.checkMouseClick(150.0f, 25.0f));
    EXPECT_FALSE(scaler.drag(-10.0f, 0.0f, false));
    EXPECT_FALSE(scaler.isScaling());
}

// The right edge dragged 50 pixels right: frame 20 goes to 25, 15 to 17.5, values stay.
TEST(KeyFrameScaler, DraggingAnEdgeMapsTheKeys)
{
    ScalerTestCurve test({{10, 0.0}, {15, 0.5}, {20, 1.0}});
    KeyFrameScaler scaler;
    ASSERT_TRUE(test.refresh(scaler));
    ASSERT_TRUE(scaler.checkMouseOver(212.0f, 25.0f));
    EXPECT_TRUE(scaler.hover[KeyFrameScaler::Right]);
    EXPECT_FALSE(scaler.hover[KeyFrameScaler::Top]);
    ASSERT_TRUE(scaler.checkMouseClick(212.0f, 25.0f));
    ASSERT_TRUE(scaler.drag(-50.0f, 0.0f, false));
    EXPECT_TRUE(scaler.isScaling());
    const struct {
        uint32_t frame;
        double value;
        float scaled;
    } cases[] = {{10, 0.0, 10.0f}, {15, 0.5, 17.5f}, {20, 1.0, 25.0f}};
    for (const auto& c : cases) {
        KeyFrame key;
        key.frame = c.frame;
        key.value = c.value;
        float frame = 0.0f;
        scaler.scaleKeyFrame(key, frame);
        EXPECT_FLOAT_EQ(frame, c.scaled) << c.frame;
        EXPECT_NEAR(key.value, c.value, 1e-6) << c.frame;
    }

    // Symmetric: the right edge 10 pixels right widens the box by 20 about its centre.
    ASSERT_TRUE(scaler.drag(-10.0f, 0.0f, true));
    EXPECT_FLOAT_EQ(scaler.scaledRect.getX0(), 78.0f);
    EXPECT_FLOAT_EQ(scaler.scaledRect.getX1(), 222.0f);
}

// Keys of one value dragged by the top edge keep their record; only the frame is given.
TEST(KeyFrameScaler, KeysOfOneValueKeepTheirRecord)
{
    ScalerTestCurve test({{10, 0.5}, {20, 0.5}});
    KeyFrameScaler scaler;
    ASSERT_TRUE(test.refresh(scaler));
    ASSERT_TRUE(scaler.checkMouseOver(150.0f, scaler.baseRect.getY0()));
    ASSERT_TRUE(scaler.checkMouseClick(150.0f, scaler.baseRect.getY0()));
    EXPECT_TRUE(scaler.grabbed[KeyFrameScaler::Top]);
    ASSERT_TRUE(scaler.drag(0.0f, 20.0f, false));
    KeyFrame key;
    key.frame = 20;
    key.value = 0.5;
    float frame = -1.0f;
    scaler.scaleKeyFrame(key, frame);
    EXPECT_EQ(key.frame, 20u);
    EXPECT_EQ(key.value, 0.5);
    EXPECT_FLOAT_EQ(frame, 20.0f);
}

// Three keys scaled onto one frame land on g, g + 1 and g + 2 with their weights, still
// selected, under the undo step "Scale Keyframes".
TEST(KeyFrameScaler, TheCurveWritesScaledKeysInOrder)
{
    ScalerTestCurve test({{10, 0.0}, {15, 0.5}, {20, 1.0}});
    for (uint32_t k = 0; k < 3; ++k) {
        KeyFrame key = test.property.sequence.getKeyFrame(k);
        key.lerptype = KeyFrameInterpolationStyle::SplineBreak;
        key.weighIn = 2.0 + k;
        key.weighOut = 3.0 + k;
        test.property.sequence.overwriteKeyFrame(k, key);
    }
    static std::string hint;
    GraphCurveData::SetUndoHintHook = [](const char* label) { hint = label; };
    KeyFrameScaler& scaler = test.curve.keyFrameScaler;
    ASSERT_TRUE(test.refresh(scaler));
    ASSERT_TRUE(scaler.checkMouseOver(212.0f, 25.0f));
    ASSERT_TRUE(scaler.checkMouseClick(212.0f, 25.0f));
    ASSERT_TRUE(scaler.drag(100.0f, 0.0f, false));  // the right edge onto the left one
    test.curve.applyKeyFrameScaler(&scaler);
    GraphCurveData::SetUndoHintHook = nullptr;
    EXPECT_EQ(hint, "Scale Keyframes");
    const std::vector<KeyFrame>& keys = test.property.sequence.keys();
    ASSERT_EQ(keys.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(keys[k].frame, 10u + k);
        EXPECT_EQ(keys[k].weighIn, 2.0 + k);
        EXPECT_EQ(keys[k].weighOut, 3.0 + k);
        EXPECT_EQ(keys[k].lerptype, KeyFrameInterpolationStyle::SplineBreak);
    }
    EXPECT_EQ(test.curve.selectedFrames, (std::vector<uint32_t>{10, 11, 12}));
}

}  // namespace
}  // namespace qorv
