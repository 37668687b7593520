// A curve of the curve editor: its colour and label, the fitted value range, the
// selection of its knots and the edits on them (moves, values, styles, tangent handles).

#include "anim/GraphCurveData.h"

#include "anim/AnimTestSupport.h"
#include "anim/AnimatedProperty.h"
#include "anim/Timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

// A float property keyed at (frame, value) pairs in one style.
struct GraphCurveKeyed {
    // The body runs after both members are initialised, so the sequence is ready to take keys.
    // They go in one by one in the listed order, all with the same style.
    GraphCurveKeyed(const std::vector<std::pair<uint32_t, double>>& keys, KeyFrameInterpolationStyle style)
    {
        property.name = "Value";
        for (const auto& [frame, v] : keys)
            property.sequence.setValueAtFrameIndex(v, frame, style);
    }
    // Declared before the property that takes its address, so it is built first and destroyed
    // last.
    float value = 0.0f;
    AnimatedPropertyScalar<float> property{&value};
};

// A curve in a 600 x 100 track (the view the same), value range -50 .. 50.
void graphCurvePlace(GraphCurveData& curve)
{
    // The track is 100 pixels high for a range of 100 values, so one pixel stands for one value.
    // The value tests rely on that when they pass pixel distances.
    const GUIRect track(0.0f, 0.0f, 600.0f, 100.0f);
    curve.setRenderBounds(track, false, track, true, true, 1.0f);
}

TEST(GraphCurveData, ColourAndLabelFollowTheName)
{
    // The rows cover an axis name that is shortened, a colour name that keeps its whole text as
    // label, a name with no known word in it, and a single letter.
    const struct {
        const char* name;
        const char* label;
        float r, g, b;
    } cases[] = {
        {"Translation X", "Tx", 1.0f, 0.5f, 0.5f}, {"Scale Y", "Sy", 1.0f, 0.0f, 1.0f},
        {"Green", "Green", 0.1f, 1.0f, 0.1f},     {"abc", "abc", 0.8922f, 0.75f, 0.6078f},
        {"x", "x", 0.75f, 0.75f, 0.75f},  // nothing to derive: even grey
    };
    for (const auto& c : cases) {
        // Names the row in any failure message, since the checks below are the same for all rows.
        SCOPED_TRACE(c.name);
        float color[4];
        std::string label;
        GraphCurveData::colorAndLabelForName(c.name, color, label);
        EXPECT_EQ(label, c.label);
        // The expected colours are rounded to four decimals, hence the tolerance. Alpha is
        // compared exactly because it is 1 for every name here.
        EXPECT_NEAR(color[0], c.r, 1e-4f);
        EXPECT_NEAR(color[1], c.g, 1e-4f);
        EXPECT_NEAR(color[2], c.b, 1e-4f);
        EXPECT_EQ(color[3], 1.0f);
    }
}

// A constant 5 fits 4 .. 6 widened by a quarter to 3.5 .. 6.5; a zoom of 2 shows half of
// it around the centre; a boolean-like property fits -1 .. 2.
TEST(GraphCurveData, AutoFitAndZoomSetTheDisplayedRange)
{
    // Declared ahead of the curves that receive its address, so it outlives them.
    Timeline timeline;
    GraphCurveKeyed constant({{0, 5.0}}, KeyFrameInterpolationStyle::Linear);
    GraphCurveData curve(&constant.property, &timeline, 7, false);
    const GUIRect track(0.0f, 0.0f, 600.0f, 100.0f);
    curve.setRenderBounds(track, true, track, true, true, 1.0f);
    EXPECT_FLOAT_EQ(curve.fitMin, 3.5f);
    EXPECT_FLOAT_EQ(curve.fitMax, 6.5f);
    // The second argument is false, so the fit from the call before stays in place. Its span is 3
    // around a centre of 5; a zoom of 2 leaves 1.5, which is 0.75 on each side: 4.25 .. 5.75.
    curve.setRenderBounds(track, false, track, true, true, 2.0f);
    EXPECT_FLOAT_EQ(curve.valueMin, 4.25f);
    EXPECT_FLOAT_EQ(curve.valueMax, 5.75f);

    bool flag = false;
    AnimatedPropertyScalar<bool> toggle(&flag);
    // This property has no key, so the fitted range cannot come from key values. The result is the
    // 0 .. 1 limits with one whole unit added on each side, not the quarter used for the constant.
    toggle.minValue = 0.0f;
    toggle.maxValue = 1.0f;
    GraphCurveData boolean(&toggle, &timeline, 7, false);
    boolean.setRenderBounds(track, true, track, true, true, 1.0f);
    EXPECT_EQ(boolean.fitMin, -1.0f);
    EXPECT_EQ(boolean.fitMax, 2.0f);

    // Without a track below, the track stretches to the view's bottom.
    curve.setRenderBounds(GUIRect(0.0f, 50.0f, 600.0f, 100.0f), false, GUIRect(0.0f, 0.0f, 800.0f, 120.0f), true,
                          false, 1.0f);
    // The bottom is y0 here: it drops from the track's 50 to the view's 0, while the top stays at
    // the track's 100 and does not rise to the view's 120. The width is the view's 800 instead of
    // the track's 600.
    EXPECT_EQ(curve.trackBounds.getY0(), 0.0f);
    EXPECT_EQ(curve.trackBounds.getY1(), 100.0f);
    EXPECT_EQ(curve.trackBounds.getWidth(), 800.0f);
}

TEST(GraphCurveData, SelectionTogglesAndFollowsTheKeys)
{
    Timeline timeline;
    GraphCurveKeyed keyed({{0, 0.0}, {10, 1.0}, {20, 2.0}}, KeyFrameInterpolationStyle::Linear);
    GraphCurveData curve(&keyed.property, &timeline, 7, false);
    // Picked in the order 20, 10 to show that the selection is kept sorted by frame. selectedKeys
    // runs parallel to it and holds the key indices: frame 10 is key 1, frame 20 is key 2.
    curve.toggleSelectionState(20);
    curve.toggleSelectionState(10);
    EXPECT_EQ(curve.selectedFrames, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(curve.selectedKeys, (std::vector<uint32_t>{1, 2}));
    curve.toggleSelectionState(10);
    EXPECT_EQ(curve.selectedFrames, (std::vector<uint32_t>{20}));
    // Selecting a frame that is already selected must not list it twice.
    curve.selectKeyFrame(20, true);
    EXPECT_EQ(curve.numSelectedKnots(), 1u);
    // Neither knot inside 0 .. 15 is selected at this point, so both are added. Frame 20 lies
    // outside the range and keeps its state.
    curve.toggleSelectAllKnotsWithinRange(0, 15, false);
    EXPECT_EQ(curve.selectedFrames, (std::vector<uint32_t>{0, 10, 20}));
    // A frame without a key empties the selection.
    AnimLogWatch log;
    // The selection of three knots is dropped as a whole, not just the bad frame, and a warning is
    // logged. The log watch is created first so that it catches the text.
    curve.toggleSelectionState(5);
    EXPECT_EQ(curve.numSelectedKnots(), 0u);
    EXPECT_NE(log.text().find("GraphCurveData::refreshKeyFrameIndices() - invalid selection"), std::string::npos);

    // Hits: the knot at frame 10 within 8 pixels, the curve within 4.
    graphCurvePlace(curve);
    float u = 0, w = 0;
    // Gives the knot's position as fractions of the track. Pixel offsets are therefore divided by
    // 600 across and by 100 up before they are added.
    curve.graphPosXYFromValueAndFrame(1.0f, 10, u, w);
    uint32_t frame = 0;
    EXPECT_TRUE(curve.hitKeyFrameKnot(u + 7.0f / 600.0f, w, frame, 8.0f));
    EXPECT_EQ(frame, 10u);
    EXPECT_FALSE(curve.hitKeyFrameKnot(u, w + 9.0f / 100.0f, frame, 8.0f));
    // The curve is hit within half of the distance passed in: with 8, an offset of 3.9 pixels
    // counts and 4.1 does not.
    EXPECT_TRUE(curve.clickedCurveSample(u, w + 3.9f / 100.0f, 8.0f));
    EXPECT_FALSE(curve.clickedCurveSample(u, w + 4.1f / 100.0f, 8.0f));
    float value = 0, seconds = 0;
    // The way back from a position to value and time. Frame 10 at 30 frames a second is a third of
    // a second.
    EXPECT_TRUE(curve.calcGraphedValueAndTimeAtXY(u, w, value, seconds));
    EXPECT_NEAR(value, 1.0f, 1e-5f);
    EXPECT_NEAR(seconds, 10.0f / 30.0f, 1e-5f);
}

TEST(GraphCurveData, MovesStopAtUnselectedNeighboursAndTheSequenceEnds)
{
    Timeline timeline;
    // Keys sit at 0, 10, 20 and 30. Moving 10 by 9 lands on 19, but by 10 it would hit the key at
    // 20. With 10 and 20 both selected it is 20 that meets the unselected 30. Frame 30 may go as
    // far as 299, so 270 is one too many. With every key selected there is no neighbour to stop
    // at.
    const struct {
        std::vector<uint32_t> selected;
        int32_t delta;
        bool refused;
    } cases[] = {
        {{10}, 9, false},      {{10}, 10, true},      {{10}, -10, true},  {{10, 20}, 9, false},
        {{10, 20}, 10, true},  {{0}, -1, true},        {{30}, 269, false}, {{30}, 270, true},
        {{0, 10, 20, 30}, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first " << c.selected.front() << " delta " << c.delta);
        // Keys and curve are built anew for each row, so a move that succeeded does not shift the
        // next row's start.
        GraphCurveKeyed keyed({{0, 0.0}, {10, 1.0}, {20, 2.0}, {30, 3.0}}, KeyFrameInterpolationStyle::Linear);
        GraphCurveData curve(&keyed.property, &timeline, 7, false);
        for (const uint32_t f : c.selected)
            curve.selectKeyFrame(f, true);
        // The query and the move itself have to agree on each row. The query comes first because
        // the move changes the frames it is asked about.
        EXPECT_EQ(curve.dragSelectionWouldOverlap(c.delta), c.refused);
        EXPECT_EQ(curve.shiftSelectionFrames(c.delta), !c.refused);
        if (!c.refused) {
            EXPECT_EQ(curve.selectedFrames.front(), c.selected.front() + c.delta);
        }
        // Checked after refused moves as well: frames must stay strictly ascending, so no two keys
        // may share a frame.
        for (uint32_t k = 1; k < keyed.property.sequence.numKeyFrames(); ++k)
            EXPECT_LT(keyed.property.sequence.keys()[k - 1].frame, keyed.property.sequence.keys()[k].frame);
    }

    // A locked object's curve refuses every edit.
    GraphCurveData::ObjectLockedHook = [](uint64_t id) { return id == 7; };
    GraphCurveKeyed keyed({{0, 0.0}, {10, 1.0}}, KeyFrameInterpolationStyle::Linear);
    GraphCurveData locked(&keyed.property, &timeline, 7, false);
    // Same object id as the locked curve, but made as a material's curve, which the object's lock
    // does not cover.
    GraphCurveData material(&keyed.property, &timeline, 7, true, "Gold");
    locked.selectKeyFrame(10, true);
    EXPECT_TRUE(locked.dragSelectionWouldOverlap(1));
    EXPECT_FALSE(locked.shiftSelectionFrames(1));
    // Deleting returns nothing, so the refusal is read from the key count.
    locked.deleteSelectedKeyFrames();
    EXPECT_EQ(keyed.property.sequence.numKeyFrames(), 2u);
    EXPECT_TRUE(material.allowEdits());
    // The hook is static and shared by all curves, so it must be cleared before other tests run.
    // With no hook the object no longer counts as locked, and the selection kept through the
    // refusals can now be deleted.
    GraphCurveData::ObjectLockedHook = nullptr;
    locked.deleteSelectedKeyFrames();
    EXPECT_EQ(keyed.property.sequence.numKeyFrames(), 1u);
    EXPECT_EQ(locked.numSelectedKnots(), 0u);
}

// Value moves: whole steps toward zero for integers, 1 or 0 for booleans.
TEST(GraphCurveData, ValueMovesKeepTheKindOfValue)
{
    Timeline timeline;
    const struct {
        // Starting from 10, a move of -2.7 gives 8: the fraction is cut toward zero, where
        // rounding down would give 7. A move of 0.4 changes nothing.
        float pixels;
        double expected;
    } integers[] = {{2.7f, 12.0}, {-2.7f, 8.0}, {0.4f, 10.0}};
    for (const auto& c : integers) {
        SCOPED_TRACE(c.pixels);
        int count = 0;
        AnimatedPropertyScalar<int> steps(&count);
        steps.sequence.setValueAtFrameIndex(10.0, 5, KeyFrameInterpolationStyle::Step);
        GraphCurveData curve(&steps, &timeline, 7, false);
        graphCurvePlace(curve);  // one value per pixel
        curve.selectKeyFrame(5, true);
        curve.shiftSelectionValues(c.pixels);
        EXPECT_EQ(steps.sequence.keys()[0].value, c.expected);
    }
    bool flag = false;
    AnimatedPropertyScalar<bool> toggle(&flag);
    toggle.minValue = 0.0f;
    toggle.maxValue = 1.0f;
    toggle.sequence.setValueAtFrameIndex(0.0, 5, KeyFrameInterpolationStyle::Step);
    GraphCurveData curve(&toggle, &timeline, 7, false);
    graphCurvePlace(curve);
    curve.selectKeyFrame(5, true);
    // A fifth of a pixel, too little to move an integer, is enough to turn the boolean on. The
    // move by -30 stops at 0 instead of going below it.
    EXPECT_TRUE(curve.shiftSelectionValues(0.2f));
    EXPECT_EQ(toggle.sequence.keys()[0].value, 1.0);
    EXPECT_TRUE(curve.shiftSelectionValues(-30.0f));
    EXPECT_EQ(toggle.sequence.keys()[0].value, 0.0);
}

// SplineBreak starts on the curve's slope: 0.5 a frame with neighbours 10 before and 20
// after gives weights 5 and 10; handles exist only for a single inner spline knot.
TEST(GraphCurveData, StylesAndTangentHandles)
{
    Timeline timeline;
    GraphCurveKeyed keyed({{0, 0.0}, {10, 5.0}, {30, 15.0}}, KeyFrameInterpolationStyle::Linear);
    GraphCurveData curve(&keyed.property, &timeline, 7, false);
    graphCurvePlace(curve);
    curve.selectKeyFrame(10, true);
    SplineHandles handles;
    EXPECT_FALSE(curve.getSplineHandles(&handles, true));  // Linear
    ASSERT_TRUE(curve.setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle::SplineBreak));
    EXPECT_NEAR(keyed.property.sequence.keys()[1].weighIn, 5.0, 1e-3);
    EXPECT_NEAR(keyed.property.sequence.keys()[1].weighOut, 10.0, 1e-3);
    // SplineBreak keys have handles too, not just Spline ones.
    EXPECT_TRUE(curve.getSplineHandles(&handles, true));
    ASSERT_TRUE(curve.setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle::Spline));
    // The weight of 5 from SplineBreak is not carried over; switching to Spline sets it to 1.
    EXPECT_EQ(keyed.property.sequence.keys()[1].weighIn, 1.0);
    ASSERT_TRUE(curve.getSplineHandles(&handles, true));
    EXPECT_EQ(handles.keyIndex, 1u);
    EXPECT_LT(handles.inHandle[0], handles.keyPoint[0]);
    EXPECT_GT(handles.outHandle[0], handles.keyPoint[0]);
    // Handle points are fractions of the track, so each axis is scaled back to pixels before
    // measuring. The handle is 40 pixels long on screen.
    const float length = std::hypot((handles.outHandle[0] - handles.keyPoint[0]) * 600.0f,
                                    (handles.outHandle[1] - handles.keyPoint[1]) * 100.0f);
    EXPECT_NEAR(length, 40.0f, 1e-3f);

    // Grabbing the in handle and dragging it right of the key is refused.
    ASSERT_TRUE(curve.clickSplineHandles(handles.inHandle[0], handles.inHandle[1], 8.0f));
    // The click records which handle is held, and the drags below act on that handle, so the click
    // has to come first.
    EXPECT_TRUE(curve.handles.inGrabbed);
    EXPECT_FALSE(curve.dragSplineHandles(handles.keyPoint[0] + 0.01f, handles.keyPoint[1]));
    // Six pixels left of the key and 20 pixels down: still on the in side, but at another slope,
    // so the weight changes.
    EXPECT_TRUE(curve.dragSplineHandles(handles.keyPoint[0] - 0.01f, handles.keyPoint[1] - 0.2f));
    EXPECT_NE(keyed.property.sequence.keys()[1].weighIn, 1.0);

    // No handles for the first or last key, a Step key, or two selected knots.
    for (const uint32_t frame : {0u, 30u}) {
        // selectKeyFrame adds to the selection. Without clearing, two knots would be selected and
        // the handles would be missing for that reason, not for the key's position.
        curve.clearSelection();
        curve.selectKeyFrame(frame, true);
        curve.setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle::Spline);
        EXPECT_FALSE(curve.getSplineHandles(&handles, true)) << frame;
    }
    curve.clearSelection();
    curve.selectKeyFrame(10, true);
    // The same key had handles as a Spline key, so the style alone takes them away.
    curve.setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle::Step);
    EXPECT_FALSE(curve.getSplineHandles(&handles, true));
    curve.setSelectedKeyFramesInterpolationStyle(KeyFrameInterpolationStyle::Spline);
    // Both selected keys are now Spline keys; what rules out the handles is that there are two of
    // them.
    curve.selectKeyFrame(0, true);
    EXPECT_FALSE(curve.getSplineHandles(&handles, true));
}

}  // namespace
}  // namespace qorv
