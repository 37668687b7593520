#include "paint/StrokeWalk.h"

#include "image/ImageTestSupport.h"
#include "paint/StrokePaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace qorv {
namespace {

InputStrokePoint strokeWalkInput(float u, float v)
{
    SurfaceContact c;
    c.uv = vec4(u, v, 0, 0);
    c.hitPos = vec4(u, v, 0, 1);
    c.setFrameRow(3, c.hitPos);
    return InputStrokePoint(c, StrokeDynamicState{1.0f, 1.0f, 0.0f});
}

// A click at the first point and one drag event per further point, each walked at once,
// as the input handlers run the queue.
void strokeWalkDrag(PaintStroke& stroke, const StrokeWalkSettings& s, const std::vector<vec2>& points)
{
    for (const vec2& p : points) {
        ASSERT_TRUE(addInputPoint(stroke, strokeWalkInput(p.x, p.y), s));
        generateStrokeOutput(stroke, s, false);
    }
}

float strokeWalkGap(const StrokePoint& a, const StrokePoint& b, float aspect)
{
    const vec2 d((b.uvPosition.x - a.uvPosition.x) * aspect, b.uvPosition.y - a.uvPosition.y);
    return length(d);
}

TEST(StrokeWalkTest, SpacingPlacesOneDabPerSpacingStepAlongALine)
{
    // Expected counts from the walk's model: 1 + floor(length / (0.001 x size x spacing)),
    // with lengths chosen away from whole multiples.
    struct Case {
        const char* name;
        std::vector<vec2> points;
        float size, spacing, aspect;
        size_t dabs;
    };
    const Case cases[] = {
        {"horizontal", {{0.2f, 0.5f}, {0.8f, 0.5f}}, 25.0f, 0.28f, 1.0f, 86},
        {"diagonal", {{0.1f, 0.1f}, {0.6f, 0.45f}}, 40.0f, 0.3f, 1.0f, 51},
        {"wide texture doubles x", {{0.2f, 0.5f}, {0.5f, 0.5f}}, 25.0f, 0.28f, 2.0f, 86},
        {"spacing 2", {{0.2f, 0.3f}, {0.82f, 0.3f}}, 25.0f, 2.0f, 1.0f, 13},
        {"uneven events on one line", {{0.2f, 0.5f}, {0.23f, 0.5f}, {0.41f, 0.5f}, {0.5f, 0.5f}, {0.77f, 0.5f}},
         25.0f, 0.28f, 1.0f, 82},
        {"single click", {{0.5f, 0.5f}}, 25.0f, 0.2f, 1.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, c.size);
        stroke.brush.setValue(BrushSlot::Spacing, c.spacing);
        StrokeWalkSettings s;
        s.aspect = c.aspect;
        strokeWalkDrag(stroke, s, c.points);
        const std::vector<StrokePoint>& dabs = stroke.newPoints;
        ASSERT_EQ(dabs.size(), c.dabs);
        EXPECT_NEAR(dabs.front().uvPosition.x, c.points.front().x, 1e-6);
        EXPECT_NEAR(dabs.front().uvPosition.y, c.points.front().y, 1e-6);
        const float spacing = 0.001f * c.size * c.spacing;
        for (size_t i = 1; i < dabs.size(); ++i)
            ASSERT_NEAR(strokeWalkGap(dabs[i - 1], dabs[i], c.aspect), spacing, spacing * 1e-3) << "dab " << i;
        EXPECT_FLOAT_EQ(dabs.front().radius, 0.001f * c.size * 0.5f);
    }
}

// Along a path that turns, dabs lie at whole multiples of the spacing measured along the
// path (a numpy model of the straight walk: cumulative segment lengths, each dab where
// its arc length falls), corners included.
TEST(StrokeWalkTest, DabsLieAtTheSpacingAlongAPathThatTurns)
{
    if (!testing::toolExists("/usr/bin/python3"))
        GTEST_SKIP() << "no Python";
    struct Case {
        const char* name;
        std::vector<vec2> points;
        float size, spacing;
    } cases[] = {
        {"a right angle", {{0.2f, 0.2f}, {0.6f, 0.2f}, {0.6f, 0.7f}}, 25.0f, 0.28f},
        {"a zigzag of uneven events", {{0.1f, 0.1f}, {0.23f, 0.31f}, {0.3f, 0.12f}, {0.62f, 0.4f}, {0.5f, 0.8f}},
         40.0f, 0.3f},
        {"a hairpin", {{0.3f, 0.5f}, {0.7f, 0.5f}, {0.3f, 0.52f}}, 25.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, c.size);
        stroke.brush.setValue(BrushSlot::Spacing, c.spacing);
        strokeWalkDrag(stroke, StrokeWalkSettings(), c.points);
        std::ostringstream code;
        code.precision(9);
        code << "import numpy as np\np = np.array([";
        for (const vec2& q : c.points)
            code << "[" << q.x << "," << q.y << "],";
        code << "], dtype=np.float64)\nstep = 0.001 * " << c.size << " * " << c.spacing << "\n"
             << "seg = np.linalg.norm(np.diff(p, axis=0), axis=1)\n"
             << "arc = np.concatenate([[0.0], np.cumsum(seg)])\n"
             << "at = np.arange(0.0, arc[-1] + 1e-12, step)\n"
             << "x = np.interp(at, arc, p[:, 0]); y = np.interp(at, arc, p[:, 1])\n"
             << "print(len(at)); [print('%.7f %.7f' % (a, b)) for a, b in zip(x, y)]\n";
        int status = -1;
        std::istringstream model(testing::runPython(code.str(), &status));
        ASSERT_EQ(status, 0) << "numpy";
        size_t count = 0;
        model >> count;
        // The model's last dab may fall within rounding of the path's end, where the
        // walk may or may not reach it.
        ASSERT_NEAR(double(stroke.newPoints.size()), double(count), 1.0);
        const size_t n = std::min(count, stroke.newPoints.size());
        for (size_t i = 0; i < n; ++i) {
            float u = 0, v = 0;
            model >> u >> v;
            ASSERT_NEAR(stroke.newPoints[i].uvPosition.x, u, 2e-5f) << "dab " << i;
            ASSERT_NEAR(stroke.newPoints[i].uvPosition.y, v, 2e-5f) << "dab " << i;
        }
    }
}

TEST(StrokeWalkTest, ALongUVJumpPaintsNothingButKeepsTheSpacing)
{
    PaintStroke stroke;
    stroke.brush.setValue(BrushSlot::Spacing, 0.28f);  // 0.007 apart
    StrokeWalkSettings s;
    strokeWalkDrag(stroke, s, {{0.05f, 0.5f}, {0.95f, 0.5f}, {0.95f, 0.6f}});
    // The click's dab, none across the 0.9 jump, then 0.1 / 0.007 -> 14 from its end.
    ASSERT_EQ(stroke.newPoints.size(), 15u);
    EXPECT_NEAR(stroke.newPoints[1].uvPosition.x, 0.95f, 1e-6);
    EXPECT_NEAR(stroke.newPoints[1].uvPosition.y, 0.507f, 1e-5);
}

// A 0.1 UV segment on a scene of 4 world units per UV unit: it jumps (no dabs after the
// press's) only when its hits moved more than five times that scale, or less than a fifth.
TEST(StrokeWalkTest, ASegmentJumpsWhenItsWorldToUVRatioIsFiveTimesOffTheScenesScale)
{
    const struct {
        const char* what;
        float world;  // the distance the hits moved, in units of the scale (0.4 world)
        bool hits;    // the inputs carry surface hits
        bool seamTest;
        size_t dabs;
    } cases[] = {
        {"on scale", 1.0f, true, true, 15},
        {"4.9 times as far", 4.9f, true, true, 15},
        {"5.1 times as far", 5.1f, true, true, 1},
        {"a 4.9th as far", 1.0f / 4.9f, true, true, 15},
        {"a 5.1th as far", 1.0f / 5.1f, true, true, 1},
        {"without surface hits", 0.0f, false, true, 15},
        {"the test off (the canvas)", 1.0f / 5.1f, true, false, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Spacing, 0.28f);  // 0.007 apart
        StrokeWalkSettings s;
        s.scale3D = 4.0f;
        s.seamTest = c.seamTest;
        InputStrokePoint from = strokeWalkInput(0.2f, 0.5f);
        InputStrokePoint to = strokeWalkInput(0.3f, 0.5f);
        from.contact.hitPos = vec4(1.0f, 2.0f, 0.0f, c.hits ? 1.0f : 0.0f);
        to.contact.hitPos = from.contact.hitPos + vec4(0.0f, 0.4f * c.world, 0.0f, 0.0f);
        for (const InputStrokePoint& input : {from, to}) {
            ASSERT_TRUE(addInputPoint(stroke, input, s));
            generateStrokeOutput(stroke, s, false);
        }
        EXPECT_EQ(stroke.newPoints.size(), c.dabs);
    }
}

TEST(StrokeWalkTest, BadAndDegenerateInputEndsWithoutDabsOrHang)
{
    PaintStroke stroke;
    StrokeWalkSettings s;
    ASSERT_TRUE(addInputPoint(stroke, strokeWalkInput(0.5f, 0.5f), s));
    generateStrokeOutput(stroke, s, false);
    EXPECT_FALSE(addInputPoint(stroke, strokeWalkInput(NAN, 0.5f), s));
    EXPECT_FALSE(addInputPoint(stroke, strokeWalkInput(0.5f, INFINITY), s));
    // A drag that does not move adds no dab.
    strokeWalkDrag(stroke, s, {{0.5f, 0.5f}, {0.5f, 0.5f}});
    EXPECT_EQ(stroke.newPoints.size(), 1u);
    EXPECT_TRUE(std::isfinite(stroke.distance));

    // A world-space segment far longer than the walk's step cap still ends.
    PaintStroke world;
    world.brush.setValue(BrushSlot::Size, 0.125f);
    world.brush.setValue(BrushSlot::Spacing, 0.01f);
    StrokeWalkSettings ws;
    ws.worldSpace = true;
    strokeWalkDrag(world, ws, {{0.0f, 0.0f}, {1000.0f, 0.0f}});
    EXPECT_GT(world.newPoints.size(), 1u);
    EXPECT_LE(world.newPoints.size(), 10001u);

    // A zero scale gives dabs of no size: none is placed and the walk still ends.
    PaintStroke unscaled;
    StrokeWalkSettings zero;
    zero.totalScale = 0.0f;
    strokeWalkDrag(unscaled, zero, {{0.2f, 0.2f}, {0.6f, 0.2f}});
    EXPECT_TRUE(unscaled.newPoints.empty());
    EXPECT_TRUE(std::isfinite(unscaled.distance));
}

TEST(StrokeWalkTest, AStrokeTakesTheCursorsDirectionUntilItHasMovedATenthOfItsSpacing)
{
    // Size 25, spacing 0.28: a spacing of 0.007 UV, a tenth of it 0.0007.
    const vec4 cursor(0.0f, 0.6f, 0.0f, 0.0f);
    const vec4 own(0.0f, 0.0001f, 0.0f, 0.0f);  // a fresh stroke's direction
    const vec4 marked(0.3f, 0.3f, 0.0f, 0.0f);
    const struct {
        const char* what;
        vec4 cursor;
        bool committed;    // the press's dab laid before the drag
        float firstDrag;   // u moved by the first drag event
        bool secondDrag;   // a further event after the direction is marked
        vec4 want;
    } cases[] = {
        {"a short first drag", cursor, false, 0.0005f, false, cursor},
        {"no cursor motion known", vec4(0, 0, 0, 0), false, 0.0005f, false, own},
        {"a dab already laid", cursor, true, 0.0005f, false, own},
        {"past a tenth of the spacing", cursor, false, 0.002f, true, marked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PaintStroke stroke;
        stroke.brush.setValue(BrushSlot::Size, 25.0f);
        stroke.brush.setValue(BrushSlot::Spacing, 0.28f);
        StrokeWalkSettings s;
        s.cursorDirection = c.cursor;
        strokeWalkDrag(stroke, s, {{0.5f, 0.5f}});
        ASSERT_EQ(stroke.newPoints.size(), 1u);
        if (c.committed) {
            stroke.paintedPoints = stroke.newPoints;
            stroke.newPoints.clear();
        }
        strokeWalkDrag(stroke, s, {{0.5f + c.firstDrag, 0.5f}});
        if (c.secondDrag) {
            stroke.previewDirection = marked;
            strokeWalkDrag(stroke, s, {{0.5f + c.firstDrag + 0.0005f, 0.5f}});
        }
        EXPECT_FLOAT_EQ(stroke.previewDirection.x, c.want.x);
        EXPECT_FLOAT_EQ(stroke.previewDirection.y, c.want.y);
    }
}

TEST(StrokeWalkTest, RestartWalksTheSameDabsAgainAndFinishPaintsEachOnce)
{
    PaintStroke stroke;
    stroke.splotSeed = 7;
    stroke.clear();
    stroke.brush.setValue(BrushSlot::Spacing, 0.5f);
    StrokeWalkSettings s;
    strokeWalkDrag(stroke, s, {{0.2f, 0.2f}, {0.3f, 0.25f}, {0.45f, 0.25f}});
    const std::vector<StrokePoint> first = stroke.newPoints;
    ASSERT_GT(first.size(), 3u);
    const uint64_t inputHash = stroke.getHashForCache();

    generateStrokeOutput(stroke, s, true);
    EXPECT_EQ(stroke.getHashForCache(), inputHash);
    ASSERT_EQ(stroke.newPoints.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(stroke.newPoints[i].uvPosition.x, first[i].uvPosition.x, 1e-6) << i;
        EXPECT_NEAR(stroke.newPoints[i].uvPosition.y, first[i].uvPosition.y, 1e-6) << i;
    }

    StrokeBuffer buffer(64, 64);
    EXPECT_EQ(paintPendingDabs(stroke, buffer, 1), first.size());
    EXPECT_EQ(paintPendingDabs(stroke, buffer, 1), 0u);
    finishStroke(stroke, s, buffer, 1);
    EXPECT_EQ(stroke.paintedPoints.size(), first.size());
    EXPECT_TRUE(stroke.inputs.empty());
    EXPECT_FALSE(stroke.active);
}

}  // namespace
}  // namespace qorv
