/*
 * Drives the editing calls of SplineBase as a tool would during a drag and compares points,
 * handles and shape lists with numbers worked out by hand. Small builders make parameter sets,
 * straight shapes, presets and pen strokes, and the tests feed them to splines of their own. Much
 * of it turns on the drag backup: the first edit of a drag saves the shapes, later edits start
 * again from that copy, and UIFinalizeMovePoints drops it. An edit meant to build on the present
 * state therefore has to come after a finalize call.
 */
#include "spline/SplineBase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Fields not set here, such as t and invertMirroring, keep their defaults; a test that needs them
// sets them on the result.
SplinePointParams splineEditParams(int32_t shape, int32_t point, SplinePointElement element, const vec4& value)
{
    SplinePointParams p;
    p.shape = shape;
    p.point = point;
    p.element = element;
    p.value = value;
    return p;
}

// One open shape through the given x positions on y = 0.
void addSplineEditLine(SplineBase& spline, std::initializer_list<float> xs)
{
    SplineShape& s = spline.addShape();
    for (float x : xs) {
        SplinePoint p;
        // Positions carry w = 1 and handles w = 0, because handles are stored as offsets from
        // their point. The handles stay zero here, so the segments start out straight.
        p.position = vec4(x, 0, 0, 1);
        s.points.push_back(p);
    }
}

TEST(SplineEdit, DragStepsRestartFromTheBackup)
{
    SplineBase spline;
    addSplineEditLine(spline, {0, 1, 2});
    // No UIBeginMovePoints comes first, so this call has to save the backup itself before it moves
    // the point to (1, 5).
    ASSERT_TRUE(spline.UISetPoint(splineEditParams(0, 1, SplinePointElement::Point, vec4(1, 5, 0, 1))));
    ASSERT_TRUE(spline.UISetPoint(splineEditParams(0, 1, SplinePointElement::OutHandle, vec4(2, 5, 0, 1))));
    // The second step starts from the backup: the point is back at (1, 0).
    EXPECT_EQ(spline.getShape(0).points[1].position, vec4(1, 0, 0, 1));
    // The drag value is a place, the stored handle an offset: (2, 5, 0, 1) minus the restored
    // point (1, 0, 0, 1) gives (1, 5, 0, 0). Had the first step been kept, the offset would be (1,
    // 0, 0, 0).
    EXPECT_EQ(spline.getShape(0).points[1].outHandle, vec4(1, 5, 0, 0));
    EXPECT_EQ(spline.getShape(0).points[1].inHandle, vec4(-1, -5, 0, 0)); // mirrored and linked
    // Restoring has to come before finalizing, since finalizing empties the backup that the
    // restore reads.
    spline.restoreBackupPoints();
    spline.UIFinalizeMovePoints();
    EXPECT_EQ(spline.getShape(0).points[1].outHandle, vec4());
    EXPECT_TRUE(spline.backupShapes.empty());
    spline.restoreBackupPoints(); // outside a drag: the shapes stay
    ASSERT_EQ(spline.getShapeCount(), 1);

    // A drag that began without shapes goes back to none.
    SplineBase empty;
    // The backup saved here holds no shapes, so an empty backup list alone cannot tell whether a
    // drag is running. The second begin must keep this first backup; a new one would include the
    // added shape, and the restore would then leave one shape instead of none.
    empty.UIBeginMovePoints();
    empty.addShape();
    empty.UIBeginMovePoints();
    empty.restoreBackupPoints();
    EXPECT_EQ(empty.getShapeCount(), 0);
    empty.UIFinalizeMovePoints();
    // The line has points 0 to 2, so index 3 is the first one out of range and the edit is
    // refused.
    EXPECT_FALSE(spline.UISetPoint(splineEditParams(0, 3, SplinePointElement::Point, vec4())));

    // An unmirrored point is mirrored only under the invert modifier.
    EXPECT_TRUE(spline.getPointMirroredHandles({0, 0}));
    spline.setPointMirroredHandles({0, 0}, false);
    EXPECT_FALSE(spline.getPointMirroredHandles({0, 0}));
    SplinePointParams p = splineEditParams(0, 0, SplinePointElement::OutHandle, vec4(0, 1, 0, 1));
    spline.UISetPoint(p);
    EXPECT_EQ(spline.getShape(0).points[0].inHandle, vec4());
    // The same drag is repeated with only the modifier changed: the out handle becomes (0, 1), and
    // the in handle now takes the opposite, (0, -1).
    p.invertMirroring = true;
    spline.UISetPoint(p);
    EXPECT_EQ(spline.getShape(0).points[0].inHandle, vec4(0, -1, 0, 0));
    // Ends the drag so that the direct changes to point 2 below are part of the next backup.
    // Without this, the next UISetPoint would go back to a copy that lacks them.
    spline.UIFinalizeMovePoints();

    // A mirrored point with unlinked lengths turns its other handle but keeps its length.
    spline.setPointLinkedLengths({0, 2}, false);
    EXPECT_FALSE(spline.getPointLinkedLengths({0, 2}));
    spline.getShape(0).points[2].inHandle = vec4(-2, 0, 0, 0);
    // Point 2 sits at (2, 0), so the out handle becomes (0, 3). The in handle turns to point the
    // opposite way but keeps its own length of 2, which gives (0, -2) and not (0, -3).
    spline.UISetPoint(splineEditParams(0, 2, SplinePointElement::OutHandle, vec4(2, 3, 0, 1)));
    EXPECT_EQ(spline.getShape(0).points[2].inHandle, vec4(0, -2, 0, 0));
    spline.UIFinalizeMovePoints();
    // No point there: false, and setting changes nothing.
    spline.setPointLinkedLengths({0, 3}, false);
    spline.setPointMirroredHandles({1, 0}, false);
    EXPECT_FALSE(spline.getPointLinkedLengths({0, 3}));
    EXPECT_FALSE(spline.getPointMirroredHandles({-1, 0}));
}

TEST(SplineEdit, ConstrainAndMove)
{
    SplineBase spline;
    // Each drag is an offset from the anchor, and expected is that offset after snapping to the
    // nearest axis or diagonal. The result is a projection, not a rotation: (3, 1) becomes (3, 0),
    // although its length is about 3.16. The zero drag has no direction and must come back as
    // zero, not as NaN, which EXPECT_NEAR would reject.
    struct Case {
        vec4 drag;
        vec4 expected;
    };
    const Case cases[] = {
        {{3, 1, 0, 0}, {3, 0, 0, 0}},
        {{2, 2, 0, 0}, {2, 2, 0, 0}},
        {{-1, -4, 0, 0}, {0, -4, 0, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SplinePointParams anchor, p;
        anchor.value = vec4(1, 1, 0, 0);
        p.value = anchor.value + c.drag;
        // The constrained value is written back into p, while the anchor only serves as the
        // origin.
        EXPECT_TRUE(spline.UIConstrainPoint(anchor, p));
        const vec4 got = p.value - anchor.value;
        EXPECT_NEAR(got.x, c.expected.x, 1e-4f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-4f);
    }
    addSplineEditLine(spline, {0, 1});
    SplinePointParams from, to;
    to.value = vec4(1, 2, 3, 0);
    // Point 1 moves from (1, 0) by (1, 2) to (2, 2). The list also names point 7, which does not
    // exist; it has to be skipped without stopping the move of the valid one.
    spline.UIMovePoints({{0, 1}, {0, 7}}, from, to);
    EXPECT_EQ(spline.getShape(0).points[1].position, vec4(2, 2, 0, 1)); // z unchanged
}

TEST(SplineEdit, AddSubdivideAndAutoHandles)
{
    SplineBase spline;
    // Shape -1 and point -1 name nothing to extend, so a new shape is made and the address of its
    // first point comes back.
    const SplineSubPoint first = spline.UIAddPoint(splineEditParams(-1, -1, SplinePointElement::Point, vec4(0, 0, 0, 1)));
    EXPECT_EQ(first.shape, 0);
    EXPECT_EQ(first.point, 0);
    EXPECT_EQ(spline.getShape(0).points[0].normal, vec4(0, 0, 1, 0));
    spline.UIAddPoint(splineEditParams(0, 0, SplinePointElement::Point, vec4(2, 0, 0, 1)));
    EXPECT_EQ(spline.getShape(0).points[1].position.x, 2.0f); // after the only point: appended
    spline.UIAddPoint(splineEditParams(0, 1, SplinePointElement::Point, vec4(4, 0, 0, 1)));

    // In this address the point index comes first and t fourth, unlike the pairs used for
    // mirroring and moving, which put the shape first.
    SplineSubPoint mid{0, 0, 0, 0.5f, SplinePointElement::Point};
    // Halfway along the straight segment from x = 0 to x = 2 the new point lands at x = 1. The
    // return value is its index, and the points behind it shift up by one, leaving x = 0, 1, 2, 4.
    EXPECT_EQ(spline.subdivide(mid), 1);
    EXPECT_EQ(spline.getShape(0).points[1].position, vec4(1, 0, 0, 1));
    EXPECT_EQ(spline.getShape(0).size(), 4);
    // This close to the start of the segment the new point would all but coincide with point 0, so
    // the split is refused with -1.
    mid.t = 0.0005f;
    EXPECT_EQ(spline.subdivide(mid), -1);
    // t goes back to a valid value so that only the point index can cause the next refusal.
    mid.t = 0.5f;
    mid.kind = 2;
    mid.point = 9; // beyond the rounded copy
    EXPECT_EQ(spline.subdivide(mid), -1);

    spline.autoPlaceHandles({2, 0, 0, 0, SplinePointElement::Point}, 1.0f); // between x = 1 and x = 4
    // The neighbours are 3 apart, and at strength 1 each handle gets half of that, 1.5, although
    // the point at x = 2 is not midway between them.
    EXPECT_EQ(spline.getShape(0).points[2].outHandle, vec4(1.5f, 0, 0, 0));
    EXPECT_EQ(spline.getShape(0).points[2].inHandle, vec4(-1.5f, 0, 0, 0));
    // Only the named handle is cleared. The in handle stays, even though the point still has
    // mirrored handles.
    spline.retractHandles({2, 0, 0, 0, SplinePointElement::OutHandle});
    EXPECT_EQ(spline.getShape(0).points[2].outHandle, vec4());
    EXPECT_EQ(spline.getShape(0).points[2].inHandle, vec4(-1.5f, 0, 0, 0));
}

TEST(SplineEdit, MoldDeleteAndNeighbours)
{
    SplineBase spline;
    addSplineEditLine(spline, {0, 3, 6});
    // Pulls the middle of the first segment, which runs from x = 0 to x = 3, up to y = 1.
    SplinePointParams mold = splineEditParams(0, 0, SplinePointElement::Point, vec4(1.5f, 1, 0, 1));
    mold.t = 0.5f;
    ASSERT_TRUE(spline.UIMoldSpline(mold));
    const SplineShape& s = spline.getShape(0);
    // Rebuilds the four Bezier control points: the two ends, and each end plus its stored handle
    // offset.
    const vec4 c[4] = {s.points[0].position, s.points[0].position + s.points[0].outHandle,
                       s.points[1].position + s.points[1].inHandle, s.points[1].position};
    const float u = 0.5f;
    // At u = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125. With both ends at y = 0 and equal
    // handles, each handle must rise by 4/3 for the curve to pass through y = 1.
    const float y = (1 - u) * (1 - u) * (1 - u) * c[0].y + 3 * (1 - u) * (1 - u) * u * c[1].y +
                    3 * (1 - u) * u * u * c[2].y + u * u * u * c[3].y;
    EXPECT_NEAR(y, 1.0f, 1e-3f);
    spline.UIFinalizeMovePoints();
    mold.point = 2;
    EXPECT_FALSE(spline.UIMoldSpline(mold)); // no segment after the last point of an open shape

    // With t = 0.3 the address lies inside the segment that starts at its point. Segment 0 ends at
    // point 1, so they are neighbours; a place past point 2 does not touch point 1. With t = 0 the
    // address is point 2 itself, which is next to point 1.
    EXPECT_TRUE(spline.pointNeighborsPoint({0, 1}, {0, 0, 0, 0.3f, SplinePointElement::Point}));
    EXPECT_FALSE(spline.pointNeighborsPoint({0, 1}, {2, 0, 0, 0.3f, SplinePointElement::Point}));
    EXPECT_TRUE(spline.pointNeighborsPoint({0, 1}, {2, 0, 0, 0.0f, SplinePointElement::Point}));

    // Deleting a handle leaves the point in place, so the count is still 3 afterwards. Deleting
    // the last point then returns 1, the index of the point that is now last.
    EXPECT_EQ(spline.deletePoint({1, 0, 0, 0, SplinePointElement::InHandle}), 1);
    EXPECT_EQ(spline.getShape(0).size(), 3);
    EXPECT_EQ(spline.deletePoint({2, 0, 0, 0, SplinePointElement::Point}), 1);
    spline.deletePoint({0, 0, 0, 0, SplinePointElement::Point});
    EXPECT_EQ(spline.deletePoint({0, 0, 0, 0, SplinePointElement::Point}), -1);
    EXPECT_EQ(spline.getShapeCount(), 0); // the emptied shape is gone
    EXPECT_TRUE(spline.rootKids.empty());
}

TEST(SplineEdit, DeletingAShapeTakesItsSubtree)
{
    SplineBase spline;
    for (int i = 0; i < 4; ++i)
        addSplineEditLine(spline, {float(i)});
    // Builds the chain 0, 1, 2 with shape 3 outside it, so the deletion has to reach a grandchild
    // as well as a child.
    spline.addShapeChild(0, 1, 0);
    spline.addShapeChild(1, 2, 0);
    // The id is taken before the deletion because indices shift: shape 3 becomes shape 0, and only
    // its id shows that the right one survived.
    const uint64_t kept = spline.getShapeUID(3);
    spline.deleteShape(0, true);
    ASSERT_EQ(spline.getShapeCount(), 1);
    EXPECT_EQ(spline.getShapeUID(0), kept);
    EXPECT_EQ(spline.rootKids, (std::vector<uint64_t>{kept}));
}

PackedShape splinePresetOf(std::initializer_list<vec4> positions, bool looped)
{
    PackedShape preset;
    for (const vec4& v : positions) {
        SplinePoint p;
        p.position = v;
        preset.points.push_back(p);
    }
    preset.looped = looped;
    return preset;
}

TEST(SplineEdit, PresetsStampedIntoADrag)
{
    using Method = PackedShape::UnpackMethod;
    const PackedShape square = splinePresetOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}, true);
    const PackedShape line = splinePresetOf({{0, 0, 0, 1}, {0, 2, 0, 1}}, false);
    // Flag 1 makes the drag start the centre: the drag spans 4 by 2, so the first corner lies at
    // (1 - 4, 1 - 2) = (-3, -1). With Method::None the unit square is placed around the drag's end
    // at a width of 0.05, hence 5 ± 0.025 and 3 ± 0.025.
    struct Case {
        const char* name;
        const PackedShape* preset;
        Method method;
        int32_t flags;
        vec4 firstPoint;
        vec4 thirdOrLastPoint;
    };
    // Drag from (1, 1) to (5, 3); right (1, 0), up (0, 1).
    const Case cases[] = {
        {"fit", &square, Method::Fit, 0, {1, 1, 0, 1}, {5, 3, 0, 1}},
        {"fit from centre", &square, Method::Fit, 1, {-3, -1, 0, 1}, {5, 3, 0, 1}},
        {"fit keeping proportions", &square, Method::Fit, 2, {1.0f, 1.0f, 0, 1}, {1 + std::sqrt(8.0f) / 2, 1 + std::sqrt(8.0f) / 2, 0, 1}}, // side sqrt(|w h|) x preset size / 2
        {"along the drag", &line, Method::AlongDrag, 0, {1, 1, 0, 1}, {5, 3, 0, 1}},
        {"as it is, at the end", &square, Method::None, 0, {4.975f, 2.975f, 0, 1}, {5.025f, 3.025f, 0, 1}},
    };
    for (const Case& c : cases) {
        // A new spline for each case keeps the index of the made shape at 0 and leaves no backup
        // from the case before.
        SplineBase spline;
        SplinePointParams start, end;
        start.value = vec4(1, 1, 0, 1);
        end.value = vec4(5, 3, 0, 1);
        // Up is passed before right. The normal expected below, (0, 0, 1), is right cross up.
        const int32_t made = spline.UIUnpackShape(*c.preset, start, end, c.method, c.flags, vec4(0, 1, 0, 0), vec4(1, 0, 0, 0));
        ASSERT_EQ(made, 0) << c.name;
        const SplineShape& s = spline.getShape(made);
        EXPECT_EQ(s.looped, c.preset->looped) << c.name;
        const vec4 first = s.points.front().position;
        // The square is compared at its third point, the corner opposite the first, and the line
        // at its other end; two such points fix both place and size.
        const vec4 other = s.size() > 2 ? s.points[2].position : s.points.back().position;
        EXPECT_NEAR(first.x, c.firstPoint.x, 1e-4f) << c.name;
        EXPECT_NEAR(first.y, c.firstPoint.y, 1e-4f) << c.name;
        EXPECT_NEAR(other.x, c.thirdOrLastPoint.x, 1e-4f) << c.name;
        EXPECT_NEAR(other.y, c.thirdOrLastPoint.y, 1e-4f) << c.name;
        EXPECT_EQ(s.points.front().normal, vec4(0, 0, 1, 0));
    }
    SplineBase spline;
    EXPECT_EQ(spline.UIUnpackShape(PackedShape(), {}, {}, Method::Fit, 0, vec4(0, 1, 0, 0), vec4(1, 0, 0, 0)), -1);
    // Within a drag each call replaces the previous preview.
    SplinePointParams start, end;
    end.value = vec4(1, 1, 0, 1);
    spline.UIBeginMovePoints();
    spline.UIUnpackShape(square, start, end, Method::Fit, 0, vec4(0, 1, 0, 0), vec4(1, 0, 0, 0));
    spline.UIUnpackShape(square, start, end, Method::Fit, 0, vec4(0, 1, 0, 0), vec4(1, 0, 0, 0));
    spline.UIFinalizeMovePoints();
    EXPECT_EQ(spline.getShapeCount(), 1);
}

TEST(SplineEdit, TransformsAboutAPivotOfTheBounds)
{
    // The pivot runs from -1 to 1 across the bounds, so (0, 0) is the centre and (1, 1) the top
    // right. An axis holds either scale factors with w = 0, as (2, 1, 0, 0), or a direction with
    // its factor in w, as (1, 0, 0, 3). In the third case (1, 0) lies (0, -1) from the pivot (1,
    // 1); doubled in height it lands at (1, -1).
    struct Case {
        const char* name;
        float angle;
        vec4 axisU;
        vec4 axisV;
        vec2 pivot;
        vec4 corner10; // where the point (1, 0) goes
        vec4 child;    // where the child's point (0.5, 0.5) goes
    };
    const Case cases[] = {
        {"quarter turn about the centre", 90, {}, {}, {0, 0}, {1, 1, 0, 1}, {0.5f, 0.5f, 0, 1}},
        {"double width from the left", 0, {2, 1, 0, 0}, {}, {-1, -1}, {2, 0, 0, 1}, {1, 0.5f, 0, 1}},
        {"scale 3 by 2 along the axes from the top right", 0, {1, 0, 0, 3}, {0, 1, 0, 2}, {1, 1}, {1, -1, 0, 1},
         {-0.5f, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SplineBase spline;
        SplineShape& square = spline.addShape();
        for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1), vec4(0, 1, 0, 1)}) {
            SplinePoint p;
            p.position = v;
            square.points.push_back(p);
        }
        SplineShape& child = spline.addShape();
        SplinePoint centre;
        centre.position = vec4(0.5f, 0.5f, 0, 1);
        child.points.push_back(centre);
        // The child has to follow its parent about the parent's pivot, not about a pivot of its
        // own bounds.
        spline.addShapeChild(0, 1, 0);
        // Twice within one drag: the second call starts again from the backup.
        spline.UITransformShape(0, c.angle, c.axisU, c.axisV, c.pivot);
        // Built on the first result instead, the double width would send (1, 0) to (4, 0) rather
        // than (2, 0).
        spline.UITransformShape(0, c.angle, c.axisU, c.axisV, c.pivot);
        spline.UIFinalizeMovePoints();
        const vec4 got = spline.getShape(0).points[1].position;
        EXPECT_NEAR(got.x, c.corner10.x, 1e-5f) << c.name;
        EXPECT_NEAR(got.y, c.corner10.y, 1e-5f) << c.name;
        EXPECT_NEAR(got.w, 1.0f, 1e-6f) << c.name;
        const vec4 kid = spline.getShape(1).points[0].position;
        EXPECT_NEAR(kid.x, c.child.x, 1e-5f) << c.name;
        EXPECT_NEAR(kid.y, c.child.y, 1e-5f) << c.name;
    }
    SplineBase empty;
    empty.UITransformShape(3, 45, {}, {}, {0, 0}); // refused without harm
    const auto [lo, hi] = empty.getShapeBounds(3, SplineSpace::UV, true, vec4(1, 0, 0, 0), vec4(0, 1, 0, 0));
    EXPECT_EQ(lo, vec4());
    EXPECT_EQ(hi, vec4());
}

// Samples are evenly spaced and include both ends. The count must be at least 2: a single sample
// would divide zero by zero and give NaN positions.
std::vector<SplinePointParams> splineScribbleLine(vec4 from, vec4 to, int count)
{
    std::vector<SplinePointParams> samples;
    for (int i = 0; i < count; ++i) {
        SplinePointParams p;
        p.value = from + (to - from) * (float(i) / float(count - 1));
        samples.push_back(p);
    }
    return samples;
}

TEST(SplineEdit, ScribblesMakeAndContinueShapes)
{
    SplineBase spline;
    // Three samples are too few for a stroke: the result is -1 and no shape is left behind, so the
    // next stroke gets index 0.
    EXPECT_EQ(spline.UIAddShapeFromScribble(splineScribbleLine({0, 0, 0, 1}, {1, 0, 0, 1}, 3), 0.01f, {-1, -1}, false), -1);
    const int32_t made = spline.UIAddShapeFromScribble(splineScribbleLine({0, 0, 0, 1}, {1, 0, 0, 1}, 10), 0.01f, {-1, -1}, false);
    ASSERT_EQ(made, 0);
    // The ten samples lie on one straight line, so fitting keeps only its two ends.
    ASSERT_EQ(spline.getShape(0).size(), 2);
    EXPECT_NEAR(spline.getShape(0).points[1].position.x, 1.0f, 1e-5f);

    // Continued at its end, then at its start.
    EXPECT_EQ(spline.UIAddShapeFromScribble(splineScribbleLine({1, 0, 0, 1}, {1, 1, 0, 1}, 10), 0.01f, {0, 1}, false), 0);
    // The stroke begins on the existing end point, which is shared, so only one point is added.
    ASSERT_EQ(spline.getShape(0).size(), 3);
    EXPECT_NEAR(spline.getShape(0).points[2].position.y, 1.0f, 1e-5f);
    EXPECT_EQ(spline.UIAddShapeFromScribble(splineScribbleLine({0, 0, 0, 1}, {0, -1, 0, 1}, 10), 0.01f, {0, 0}, false), 0);
    ASSERT_EQ(spline.getShape(0).size(), 4);
    // The stroke was drawn away from the shape's start, so it is put in front in reverse order:
    // its end (0, -1) becomes point 0 and the old start moves to index 1.
    EXPECT_NEAR(spline.getShape(0).points[0].position.y, -1.0f, 1e-5f);
    EXPECT_NEAR(spline.getShape(0).points[1].position.x, 0.0f, 1e-5f);
    EXPECT_EQ(spline.getShapeCount(), 1);

    // Closing joins the stroke's end to the shape's start and loops it.
    EXPECT_EQ(spline.UIAddShapeFromScribble(splineScribbleLine({1, 1, 0, 1}, {0, -1, 0, 1}, 10), 0.01f, {0, 3}, true), 0);
    EXPECT_TRUE(spline.getShape(0).looped);
    // Both ends of the closing stroke fall on existing points, so the loop adds a segment but no
    // point.
    EXPECT_EQ(spline.getShape(0).size(), 4);
    // A closed shape cannot be continued: the stroke starts a new one.
    EXPECT_EQ(spline.UIAddShapeFromScribble(splineScribbleLine({5, 5, 0, 1}, {6, 5, 0, 1}, 10), 0.01f, {0, 1}, false), 1);
}

} // namespace
} // namespace qorv
