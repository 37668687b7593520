// The "Keyframes" window: its timeline slider over the selected range, the vertical
// scale slider's mapping and the view reset.

#include "anim/AnimatedPropertyEditor.h"

#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "gui/Slider.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

Timeline* gKeyframesWindowTimeline = nullptr;

TEST(AnimatedPropertyEditor, VerticalScaleSliderReachesTheMaximumAtTwo)
{
    const struct {
        float slider, scale;
    } cases[] = {{2.0f, 5.0f}, {1.5f, 3.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AnimatedPropertyEditor::verticalScaleForSlider(c.slider, 5.0f), c.scale) << c.slider;

    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    EXPECT_TRUE(window->getVerticalScaleSlider()->vertical);
    window->getVerticalScaleSlider()->setValue(1.5f);
    EXPECT_FLOAT_EQ(window->getPropertyCurveEditor()->verticalScale, 3.0f);
    window->getPropertyCurveEditor()->zoom = 3.0f;
    AnimatedPropertyEditor::UIResetView(nullptr, window.get());
    EXPECT_FLOAT_EQ(window->getVerticalScaleSlider()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(window->getPropertyCurveEditor()->verticalScale, 1.0f);
    EXPECT_EQ(window->getPropertyCurveEditor()->zoom, 1.0f);
}

TEST(AnimatedPropertyEditor, TimelineSliderMovesTheFrameUnlessPlaying)
{
    Timeline timeline;
    gKeyframesWindowTimeline = &timeline;
    AnimatedPropertyEditor::TimelineHook = [] { return gKeyframesWindowTimeline; };
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    window->setBounds(GUIRect(0.0f, 0.0f, 1200.0f, 255.0f));
    EXPECT_TRUE(window->refreshTimeline());
    Slider* slider = window->getTimelineSlider();
    EXPECT_FLOAT_EQ(slider->getMin(), 0.0f);
    EXPECT_NEAR(slider->getMax(), 9.9667f, 1e-4f);

    slider->setValue(2.0f);
    EXPECT_EQ(timeline.currentFrame, 60u);
    timeline.playing = true;
    slider->setValue(3.0f);
    EXPECT_EQ(timeline.currentFrame, 60u);
    timeline.playing = false;

    // The curve editor sits right of the explorer, above the timeline slider.
    const GUIRect& curves = window->getPropertyCurveEditor()->getBounds();
    EXPECT_GE(curves.getX0(), 300.0f);
    EXPECT_GT(curves.getY0(), slider->getBounds().getY1() - 1.0f);
    AnimatedPropertyEditor::TimelineHook = nullptr;
}

}  // namespace
}  // namespace qorv
