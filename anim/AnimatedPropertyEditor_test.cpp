// The "Keyframes" window: its timeline slider over the selected range, the vertical
// scale slider's mapping and the view reset.

#include "anim/AnimatedPropertyEditor.h"

#include "anim/AnimatedProperty.h"
#include "anim/GraphCurveData.h"
#include "anim/PropertyCurveEditor.h"
#include "anim/Timeline.h"
#include "gui/Buttons.h"
#include "gui/ScrollBox.h"
#include "gui/Slider.h"
#include "gui/docking/WindowStack.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// The hook lambdas below capture nothing, so the timeline they return has to be reachable at
// namespace scope. Each test that installs the hook first points this at its own local Timeline.
Timeline* gKeyframesWindowTimeline = nullptr;

TEST(AnimatedPropertyEditor, VerticalScaleSliderReachesTheMaximumAtTwo)
{
    // The expected values bend at 1. Up to 1 the scale equals the slider value; above it the scale
    // climbs to the given maximum, so with 5 a slider at 1.5 gives 1 + 0.5 × (5 − 1) = 3.
    const struct {
        float slider, scale;
    } cases[] = {{2.0f, 5.0f}, {1.5f, 3.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AnimatedPropertyEditor::verticalScaleForSlider(c.slider, 5.0f), c.scale) << c.slider;

    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    EXPECT_TRUE(window->getVerticalScaleSlider()->vertical);
    // Moving the slider must reach the curve editor without a further call.
    window->getVerticalScaleSlider()->setValue(1.5f);
    EXPECT_FLOAT_EQ(window->getPropertyCurveEditor()->verticalScale, 3.0f);
    // A zoom other than 1 is set first, so the check after the reset can fail if the reset leaves
    // zoom alone.
    window->getPropertyCurveEditor()->zoom = 3.0f;
    // The first argument is null, so the handler has to reach the slider and the curve editor
    // through the window pointer alone.
    AnimatedPropertyEditor::UIResetView(nullptr, window.get());
    EXPECT_FLOAT_EQ(window->getVerticalScaleSlider()->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(window->getPropertyCurveEditor()->verticalScale, 1.0f);
    EXPECT_EQ(window->getPropertyCurveEditor()->zoom, 1.0f);
}

// Opened floating, the window gets its stack's default size: the tree, the curves and
// both button groups must show whole at that size, without one group over the other.
TEST(AnimatedPropertyEditor, OpensAtASizeThatShowsEveryPart)
{
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    SmartReference<WindowStack> stack(new WindowStack());
    // A second reference is made from the raw pointer, which needs the reference count to live in
    // the window itself. The assertion stops the test here because the stack's default size says
    // nothing about this window if it was not added.
    ASSERT_TRUE(stack->addWindow(SmartReference<Window>(window.get())));
    const float w = stack->getDefaultWidth(), h = stack->getDefaultHeight();
    EXPECT_GE(w, 600.0f);
    EXPECT_GE(h, 300.0f);
    EXPECT_LE(w, 1000.0f);
    EXPECT_LE(h, 600.0f);

    window->setBounds(GUIRect(0.0f, 0.0f, window->getDefaultWidth(), window->getDefaultHeight()));
    const GUIRect all = window->getBounds();
    // Child rectangles are compared with 0 and with the window's width and height, so they are
    // taken as relative to the window's own corner. The name is printed with a failure because all
    // five controls share these checks.
    const auto inside = [&](const Control* c, const char* name) {
        const GUIRect r = c->getBounds();
        EXPECT_GE(r.getX0(), 0.0f) << name;
        EXPECT_GE(r.getY0(), 0.0f) << name;
        EXPECT_LE(r.getX1(), all.getWidth()) << name;
        EXPECT_LE(r.getY1(), all.getHeight()) << name;
        // A control squeezed to no width could still pass the four edge checks.
        EXPECT_GT(r.getWidth(), 0.0f) << name;
    };
    inside(window->getExplorerScrollBox(), "tree");
    inside(window->getPropertyCurveEditor(), "curves");
    inside(window->getTimelineSlider(), "timeline");
    inside(window->getDeleteAllKeysButton(), "delete all keys");
    inside(window->getShowOverlappedButton(), "show overlapped");
    EXPECT_GE(window->getPropertyCurveEditor()->getBounds().getWidth(), 300.0f);
    EXPECT_GE(window->getPropertyCurveEditor()->getBounds().getHeight(), 200.0f);
    // The key buttons end before the toggles begin.
    EXPECT_LT(window->getDeleteAllKeysButton()->getBounds().getX1(), window->getShowOverlappedButton()->getBounds().getX0());
}

TEST(AnimatedPropertyEditor, TimelineSliderMovesTheFrameUnlessPlaying)
{
    // Declared before the window, so it is destroyed after it.
    Timeline timeline;
    gKeyframesWindowTimeline = &timeline;
    // The hook has to be in place before refreshTimeline, whose result depends on finding a
    // timeline.
    AnimatedPropertyEditor::TimelineHook = [] { return gKeyframesWindowTimeline; };
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    window->setBounds(GUIRect(0.0f, 0.0f, 1200.0f, 255.0f));
    EXPECT_TRUE(window->refreshTimeline());
    Slider* slider = window->getTimelineSlider();
    EXPECT_FLOAT_EQ(slider->getMin(), 0.0f);
    // The slider runs in seconds while the timeline counts frames. At 30 frames per second 299 /
    // 30 = 9.9667, so the end is the last frame of a 300-frame range; the same rate puts 2.0 on
    // frame 60 below.
    EXPECT_NEAR(slider->getMax(), 9.9667f, 1e-4f);

    slider->setValue(2.0f);
    EXPECT_EQ(timeline.currentFrame, 60u);
    // During playback the slider must not steer the timeline: 3.0 would be frame 90, yet the frame
    // stays at 60.
    timeline.playing = true;
    slider->setValue(3.0f);
    EXPECT_EQ(timeline.currentFrame, 60u);
    timeline.playing = false;

    // The curve editor sits right of the explorer, above the timeline slider.
    const GUIRect& curves = window->getPropertyCurveEditor()->getBounds();
    EXPECT_GE(curves.getX0(), 300.0f);
    // Y grows upwards here, so the lower edge of the curves is compared with the top of the
    // slider; an overlap of less than one point is accepted.
    EXPECT_GT(curves.getY0(), slider->getBounds().getY1() - 1.0f);
    // The explorer scrolls in its 300-point column on the left.
    ScrollBox* scroll = window->getExplorerScrollBox();
    EXPECT_EQ(scroll->getContainedControl(), window->getPropertyExplorerControl());
    EXPECT_EQ(scroll->getBounds().getX0(), 3.0f);
    EXPECT_EQ(scroll->getBounds().getWidth(), 300.0f);
    // The hook is static and would outlive this test, handing later windows a pointer to a
    // destroyed local.
    AnimatedPropertyEditor::TimelineHook = nullptr;
}

// Keys of styles linear and step selected light exactly those two buttons; a style button
// restyles every selected key; the toggles flip the curve editor's displays and autofit.
TEST(AnimatedPropertyEditor, StyleButtonsFollowTheSelectedKeys)
{
    Timeline timeline;
    gKeyframesWindowTimeline = &timeline;
    AnimatedPropertyEditor::TimelineHook = [] { return gKeyframesWindowTimeline; };
    SmartReference<AnimatedPropertyEditor> window(new AnimatedPropertyEditor());
    float value = 0.0f;
    AnimatedPropertyScalar<float> property(&value);
    property.name = "Value";
    // The keys get indices 0, 1 and 2 in frame order. The Spline key at frame 30 stays unselected,
    // which shows that the buttons follow the selection and not all keys of the curve.
    property.sequence.setValueAtFrameIndex(1.0, 10, KeyFrameInterpolationStyle::Linear);
    property.sequence.setValueAtFrameIndex(2.0, 20, KeyFrameInterpolationStyle::Step);
    property.sequence.setValueAtFrameIndex(3.0, 30, KeyFrameInterpolationStyle::Spline);
    PropertyCurveEditor* curves = window->getPropertyCurveEditor();
    curves->registerCurveDataForResource(&property, "Steel");
    curves->getCurve(0)->selectKeyFrame(10, true);
    curves->getCurve(0)->selectKeyFrame(20, true);
    // The keys were selected directly on the curve, so the test asks for the button update itself.
    // No such call follows UIStyleSpline below, so that handler must update the buttons on its
    // own.
    window->updateLerpButtonStates();
    using S = KeyFrameInterpolationStyle;
    const auto lit = [&](S style) { return window->getStyleButton(style)->getLit(); };
    EXPECT_TRUE(lit(S::Linear));
    EXPECT_TRUE(lit(S::Step));
    EXPECT_FALSE(lit(S::Spline));
    EXPECT_FALSE(lit(S::SplineBreak));

    AnimatedPropertyEditor::UIStyleSpline(nullptr, window.get());
    EXPECT_EQ(property.sequence.getKeyFrame(0).lerptype, S::Spline);
    EXPECT_EQ(property.sequence.getKeyFrame(1).lerptype, S::Spline);
    EXPECT_TRUE(lit(S::Spline));
    EXPECT_FALSE(lit(S::Linear));
    EXPECT_FALSE(lit(S::Step));

    // Kept to show that two toggles bring back the very same texture, compared by pointer.
    const GUITexture* overlappedIcon = window->getShowOverlappedButton()->getIcon();
    AnimatedPropertyEditor::UIToggleOverlapped(nullptr, window.get());
    EXPECT_TRUE(curves->overlapped);
    AnimatedPropertyEditor::UIToggleOverlapped(nullptr, window.get());
    EXPECT_FALSE(curves->overlapped);
    EXPECT_EQ(window->getShowOverlappedButton()->getIcon(), overlappedIcon);
    // One toggle each: the expectations mean that values start hidden and autofit starts switched
    // on.
    AnimatedPropertyEditor::UIToggleValues(nullptr, window.get());
    EXPECT_TRUE(curves->showValues);
    AnimatedPropertyEditor::UIToggleAutofit(nullptr, window.get());
    EXPECT_FALSE(window->autoFitCurveData());
    AnimatedPropertyEditor::TimelineHook = nullptr;
}

}  // namespace
}  // namespace qorv
