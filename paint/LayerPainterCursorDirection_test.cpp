/*
 * Checks how cursor motion becomes a direction and where that direction is used. Hover positions
 * feed a running average in the painter, the overlay dab takes its angle from that average, and a
 * stroke's first stretch takes a cursor direction through its walk settings. The first two tests
 * drive a LayerPainter, while the last calls the stroke walk functions directly with a direction
 * of its own.
 */
#include "paint/LayerPainter.h"

#include "paint/StrokeWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qorv {
namespace {

struct CursorMove {
    int viewport;  // 0 and 1: two viewports
    vec4 uv;
    vec4 hitPos;
};

// Fills both positions, since the brush's projection mode decides which one the average follows.
// The UV rows keep the world position fixed and the Tangent row moves the two along different
// axes, so reading the wrong one fails.
SurfaceContact cursorContact(const CursorMove& m)
{
    SurfaceContact c;
    c.uv = m.uv;
    c.hitPos = m.hitPos;
    return c;
}

TEST(LayerPainterCursorDirectionTest, TheCursorsMotionIsAveragedASixteenthAMoveInOneViewport)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const vec4 world(1, 2, 3, 1);
    // Each move takes the average a sixteenth of the way to the move's unit direction: 0.0625
    // after one, 0.0625 + 0.9375 * 0.0625 = 0.12109375 after two. Length does not count, as the -v
    // row moves by 0.1 and then 0.3. Standing still pulls towards zero, 0.0625 * 0.9375 =
    // 0.05859375, whereas a NaN position leaves the average unfaded.
    const float once = 0.0625f;
    const float twice = once + (1.0f - once) * once;
    struct Case {
        const char* name;
        BrushProjectionMode mode;
        std::vector<CursorMove> moves;
        vec4 expected;
    } cases[] = {
        {"the first move", BrushProjectionMode::UV, {{0, {0.5f, 0.5f, 0, 0}, world}}, {0, 0, 0, 0}},
        {"one move along u",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.6f, 0.5f, 0, 0}, world}},
         {once, 0, 0, 0}},
        {"two moves along -v",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.5f, 0.4f, 0, 0}, world}, {0, {0.5f, 0.1f, 0, 0}, world}},
         {0, -twice, 0, 0}},
        {"standing still fades it",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.6f, 0.5f, 0, 0}, world}, {0, {0.6f, 0.5f, 0, 0}, world}},
         {once * (1.0f - once), 0, 0, 0}},
        {"another viewport starts again",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.6f, 0.5f, 0, 0}, world}, {1, {0.7f, 0.5f, 0, 0}, world}},
         {0, 0, 0, 0}},
        {"and follows there",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {1, {0.7f, 0.5f, 0, 0}, world}, {1, {0.7f, 0.6f, 0, 0}, world}},
         {0, once, 0, 0}},
        {"a position that is not finite is left out",
         BrushProjectionMode::UV,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.6f, 0.5f, 0, 0}, world}, {0, {nan, 0.5f, 0, 0}, world}},
         {once, 0, 0, 0}},
        {"a surface brush follows the hit in the world",
         BrushProjectionMode::Tangent,
         {{0, {0.5f, 0.5f, 0, 0}, world}, {0, {0.9f, 0.5f, 0, 0}, world + vec4(0, 0, 2, 0)}},
         {0, 0, once, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerPainter painter;
        painter.getActiveBrush().projection.projectionMode = uint8_t(c.mode);
        // Only the addresses matter: they tell the painter which viewport a move came from, and a
        // change of address restarts the average at zero.
        const int viewports[2] = {};
        for (const CursorMove& m : c.moves)
            painter.updateSmoothedPreviewDirection(cursorContact(m), &viewports[m.viewport]);
        const vec4 d = painter.getSmoothedPreviewDirection();
        EXPECT_NEAR(d.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(d.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(d.z, c.expected.z, 1e-6f);
        EXPECT_NEAR(d.w, c.expected.w, 1e-6f);
    }
}

TEST(LayerPainterCursorDirectionTest, ADirectionalBrushsOverlayDabTurnsTheWayTheCursorMoved)
{
    // UV brush on a square tile: the dab's angle is atan2(direction . u, direction . v).
    struct Case {
        const char* name;
        bool directional;
        vec2 towards;  // the second hover position (the first is 0.5, 0.5); equal: no motion
        // In degrees. One move leaves an average only 0.0625 long, but atan2 depends on the ratio
        // alone: +u gives atan2(0.0625, 0) = 90. Zero is also the answer for +v and for no motion,
        // so the two u rows are the ones that prove the dab turns.
        float angle;
    } cases[] = {
        {"along +u", true, {0.8f, 0.5f}, 90.0f},
        {"along -u", true, {0.2f, 0.5f}, -90.0f},
        {"along +v", true, {0.5f, 0.8f}, 0.0f},
        {"no motion yet", true, {0.5f, 0.5f}, 0.0f},
        {"a brush that is not directional", false, {0.8f, 0.5f}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerPainter painter;
        painter.setTarget(64, 64, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
        Brush& brush = painter.getActiveBrush();
        brush.projection.projectionMode = uint8_t(BrushProjectionMode::UV);
        brush.directional = c.directional;
        brush.setValue(BrushSlot::Size, 100.0f);
        // Both updates must pass this same address; a second one would discard the motion between
        // them.
        const int viewport = 0;
        SurfaceContact at;
        at.uv = vec4(0.5f, 0.5f, 0, 0);
        painter.updateSmoothedPreviewDirection(at, &viewport);
        at.uv = vec4(c.towards.x, c.towards.y, 0, 0);
        painter.updateSmoothedPreviewDirection(at, &viewport);
        const PaintStroke overlay = painter.overlayStroke(at);
        ASSERT_EQ(overlay.newPoints.size(), 1u);
        EXPECT_NEAR(overlay.newPoints[0].angle, c.angle, 0.01f);
    }
}

TEST(LayerPainterCursorDirectionTest, AStrokesFirstStretchTakesTheCursorsDirection)
{
    // Spacing 0.028 UV: the first tenth of it is the stretch the cursor's direction holds.
    struct Case {
        const char* name;
        vec4 cursor;
        bool committed;  // a dab was already laid
        // The inputs run along u and the cursor along v, so the axis shows which direction won.
        // The cursor's 0.3 comes through at its own length, not normalised. In the last row 0.0001
        // along v is what the stroke already carries, as the test never assigns previewDirection.
        vec4 expected;
    } cases[] = {
        {"no cursor motion: the first segment's own", {0, 0, 0, 0}, false, {0.001f, 0, 0, 0}},
        {"the cursor's", {0, 0.3f, 0, 0}, false, {0, 0.3f, 0, 0}},
        {"after a laid dab the stroke keeps the one it had", {0, 0.3f, 0, 0}, true, {0, 0.0001f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, 100.0f);
        stroke.brush.setValue(BrushSlot::Spacing, 0.28f);
        StrokeWalkSettings s;
        s.cursorDirection = c.cursor;
        // A default point is enough, as it is the presence of a painted point that marks the
        // stroke as begun.
        if (c.committed)
            stroke.paintedPoints.emplace_back();
        // The inputs lie 0.1 apart, more than three spacings of 0.028, so the segment is long
        // enough to yield dabs.
        for (float u : {0.5f, 0.6f}) {
            SurfaceContact at;
            at.uv = vec4(u, 0.5f, 0, 0);
            ASSERT_TRUE(addInputPoint(stroke, InputStrokePoint(at, StrokeDynamicState{1.0f, 1.0f, 0.0f}), s));
        }
        generateStrokeOutput(stroke, s, false);
        ASSERT_FALSE(stroke.newPoints.empty());
        // The tolerance has to stay well below 0.0001, or the kept direction could not be told
        // from zero.
        EXPECT_NEAR(stroke.previewDirection.x, c.expected.x, 1e-6f);
        EXPECT_NEAR(stroke.previewDirection.y, c.expected.y, 1e-6f);
        EXPECT_NEAR(stroke.previewDirection.z, c.expected.z, 1e-6f);
    }
}

}  // namespace
}  // namespace qorv
