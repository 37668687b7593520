/*
 * Checks the point, shape and preset records and the segment helpers of SplineMath against small
 * shapes whose results can be worked out by hand. Two helpers build flat shapes with zero handles,
 * and the tests then set just the handles or flags they are about. Branching rules are tested with
 * tables of cases, and the hash is tested from both sides: edits that must keep it and edits that
 * must change it. Each test builds its own data, so they can run in any order.
 */
#include "spline/SplineMath.h"
#include "spline/SplineRecords.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

SplinePoint recordPointAt(float x, float y)
{
    SplinePoint p;
    p.position = vec4(x, y, 0, 1);
    return p;
}

// Takes x and y from each entry; z and w in the lists are dropped and become 0 and 1 in
// recordPointAt.
SplineShape recordShapeOf(std::initializer_list<vec4> positions, bool looped)
{
    SplineShape s;
    for (const vec4& v : positions)
        s.points.push_back(recordPointAt(v.x, v.y));
    s.looped = looped;
    return s;
}

// Pins the hash to a constant. A change to the order or width of the mixed fields, or to a default
// value, shows up here even if hashes still agree with each other within one run.
TEST(SplineRecords, DefaultPointHashMatchesTheByteOrder)
{
    // Computed independently with a byte-by-byte FNV-1 of the stored field order.
    EXPECT_EQ(SplinePoint().getHash(), 0x9646ed58f7bd270full);
    const SplinePoint p;
    EXPECT_EQ(p.uv, vec4(1, -1, -1, -1));
    EXPECT_EQ(p.triangle, -1);
    EXPECT_TRUE(p.mirroredHandles && p.linkedLengths);
}

TEST(SplineRecords, WrapIndexAndLoopedPoint)
{
    SplineShape s = recordShapeOf({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}, false);
    EXPECT_EQ(s.wrapIndex(-1), 4);
    // With five points 7 wraps to 2, and -1 above wraps to the last point, 4.
    EXPECT_EQ(s.wrapIndex(7), 2);
    EXPECT_EQ(s.getLoopedPoint(-1).position.x, 4.0f);
    SplineShape empty;
    EXPECT_EQ(empty.wrapIndex(0), -1);
    empty.getLoopedPoint(3).triangle = 7;  // a write to the shared default must not stick
    const SplinePoint& d = empty.getLoopedPoint(0);
    EXPECT_EQ(d.uv, vec4(1, -1, -1, -1));
    EXPECT_EQ(d.triangle, -1);
    EXPECT_TRUE(d.mirroredHandles && d.linkedLengths);
    // std::as_const selects the const overload, which has a default point of its own.
    EXPECT_EQ(std::as_const(empty).getLoopedPoint(2).triangle, -1);
}

TEST(SplineRecords, ReverseLoopedKeepsFirstAndSwapsHandles)
{
    SplineShape s = recordShapeOf({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}, true);
    // The x of each handle names its point and the y tells in (10) from out (20), so a handle that
    // was not swapped, or went to the wrong point, is noticed.
    for (int i = 0; i < 4; ++i) {
        s.points[size_t(i)].inHandle = vec4(float(i), 10, 0, 0);
        s.points[size_t(i)].outHandle = vec4(float(i), 20, 0, 0);
    }
    s.reverse();
    const float expectedOrder[4] = {0, 3, 2, 1};
    for (int i = 0; i < 4; ++i) {
        const SplinePoint& p = s.points[size_t(i)];
        EXPECT_EQ(p.position.x, expectedOrder[i]);
        EXPECT_EQ(p.inHandle, vec4(expectedOrder[i], 20, 0, 0));
        EXPECT_EQ(p.outHandle, vec4(expectedOrder[i], 10, 0, 0));
    }
    // An open shape: rotating first makes reverse exact.
    SplineShape open = recordShapeOf({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, false);
    // The order runs 0 1 2, then 2 0 1 after this rotation. reverse turns that into 1 0 2 and its
    // own final rotation into 2 1 0.
    open.rotatePointOrder();
    open.reverse();
    EXPECT_EQ(open.points[0].position.x, 2.0f);
    EXPECT_EQ(open.points[2].position.x, 0.0f);
}

// Each row gives the shape, the arguments and both results. The rows cover the open and looped
// start, the middle, the end, an index out of range, one point, no points and prepending.
TEST(SplineRecords, CreatePointNextIndexTable)
{
    struct Case {
        bool looped;
        int points;
        int after;
        bool prepend;
        int previous;
        int result;
    };
    const Case cases[] = {
        {false, 3, 0, false, 0, 0}, // after the first point of an open shape: new first point
        {true, 3, 0, false, 0, 1},  // looped: inserted after it
        {false, 3, 1, false, 1, 2},
        {false, 3, 2, false, 2, 3}, // after the last point: append
        {false, 3, 9, false, 2, 3}, // out of range: append
        {false, 1, 0, false, 0, 1},
        {false, 0, 0, false, -1, 0},
        {false, 3, 2, true, 0, 0},  // prepend ignores the index
    };
    for (const Case& c : cases) {
        SplineShape s;
        s.points.resize(size_t(c.points));
        s.looped = c.looped;
        // 99 is not an expected value in the table, so a path that forgets to write previous
        // fails.
        int previous = 99;
        EXPECT_EQ(s.getCreatePointNextIndex(c.after, previous, c.prepend), c.result) << c.points << " " << c.after;
        EXPECT_EQ(previous, c.previous) << c.points << " " << c.after;
    }
}

TEST(SplineRecords, DeletePointAndHardCorners)
{
    SplineShape one;
    one.points.resize(1);
    EXPECT_EQ(one.deletePoint(0), -1);
    EXPECT_TRUE(one.points.empty());
    SplineShape five;
    five.points.resize(5);
    // Deleting point 3 selects its predecessor; deleting point 0 has none and selects the new
    // point 0. The failed delete of 9 must leave the count alone, so three points remain for the
    // corner checks.
    EXPECT_EQ(five.deletePoint(3), 2);
    EXPECT_EQ(five.deletePoint(0), 0);
    EXPECT_EQ(five.deletePoint(9), -1);
    EXPECT_EQ(five.size(), 3);

    // The handles are zero here, so the answer for index 0 depends on includeEnds alone.
    EXPECT_FALSE(five.pointIsHardCorner(0, false));
    EXPECT_TRUE(five.pointIsHardCorner(0, true));
    EXPECT_TRUE(five.pointIsHardCorner(1, false));
    // The squared length is 0.0001, well above the limit of 0.000001.
    five.points[1].outHandle = vec4(0.01f, 0, 0, 0);
    EXPECT_FALSE(five.pointIsHardCorner(1, false));
    EXPECT_FALSE(five.pointIsHardCorner(-1, true));
}

TEST(SplineRecords, CornerRoundingNeedsABendOrAHandle)
{
    // The directions from point 1 to its neighbours are exactly opposite, with a dot product of
    // -1. Index 0 fails as an open end and index 3 as out of range.
    SplineShape straight = recordShapeOf({{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}}, false);
    EXPECT_FALSE(straight.pointCanBeRounded(1));
    EXPECT_FALSE(straight.pointCanBeRounded(0));
    EXPECT_FALSE(straight.pointCanBeRounded(3));
    SplineShape bent = straight;
    // Lifts the last point so that the line bends by 10 degrees at point 1. The dot product is
    // then about -0.985, just on the side of the -0.99 limit where rounding is allowed.
    bent.points[2].position.y = std::tan(10.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(bent.pointCanBeRounded(1));
    SplineShape handled = straight;
    // The points still lie on one line; the neighbour's handle towards the corner is enough to
    // allow rounding.
    handled.points[0].outHandle = vec4(0.2f, 0, 0, 0);
    EXPECT_TRUE(handled.pointCanBeRounded(1));
    // Point 0 of a looped shape has a neighbour on each side, so it does not count as an end.
    SplineShape loop = recordShapeOf({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}}, true);
    EXPECT_TRUE(loop.pointCanBeRounded(0));
}

// The rows combine mirroring, linked lengths and the invert modifier. In the last row 3 / 5 * 10
// gives 6 and 4 / 5 * 10 gives 8, while w is multiplied by 10 alone and gives 20. The source
// handle must stay unchanged in each row.
TEST(SplineRecords, HandleMirroringTable)
{
    struct Case {
        bool mirrored;
        bool linked;
        bool invert;
        vec4 expectedIn;
    };
    // Source out handle (3, 4, 0, 2) of length 5; in handle (0, 0, 10, 0) of length 10.
    const Case cases[] = {
        {true, true, false, {-3, -4, 0, -2}},
        {false, true, false, {0, 0, 10, 0}}, // not mirrored: untouched
        {false, true, true, {-3, -4, 0, -2}}, // inverted modifier mirrors it
        {true, true, true, {0, 0, 10, 0}},
        {true, false, false, {-6, -8, 0, -20}}, // keeps its length 10
    };
    for (const Case& c : cases) {
        SplinePoint p;
        p.mirroredHandles = c.mirrored;
        p.linkedLengths = c.linked;
        p.outHandle = vec4(3, 4, 0, 2);
        p.inHandle = vec4(0, 0, 10, 0);
        p.applyHandleMirroring(true, c.invert);
        EXPECT_EQ(p.inHandle, c.expectedIn) << c.mirrored << c.linked << c.invert;
        EXPECT_EQ(p.outHandle, vec4(3, 4, 0, 2));
    }
    // The source handle is zero and the lengths are not linked, so this takes the path that would
    // divide by zero without its guard.
    SplinePoint zero;
    zero.linkedLengths = false;
    zero.inHandle = vec4(0, 2, 0, 0);
    zero.applyHandleMirroring(true, false);
    EXPECT_EQ(zero.inHandle, vec4(0, 0, 0, 0));
    EXPECT_FALSE(std::isnan(zero.inHandle.x));
}

TEST(SplineRecords, ShapeHashCoversStoredFieldsOnly)
{
    SplineShape base = recordShapeOf({{0, 0, 0, 0}, {1, 1, 0, 0}}, false);
    base.tiles.push_back({{1, 2, 0}, 0.0f});
    base.kidsByID = {10100};
    const uint64_t h = base.getHash();
    // These fields are display state, caches, working tags or instance data; changing them
    // together must not move the hash.
    SplineShape same = base;
    same.name = "renamed";
    same.tiles[0].id.flags = 1;
    same.collapsed = true;
    same.parentCache = 4;
    same.points[0].roundingTag = 3;
    same.points[1].sourceIndex = 0;
    same.instanceIndex = 2;
    EXPECT_EQ(same.getHash(), h);

    using Edit = void (*)(SplineShape&);
    // Lambdas without captures convert to the plain function pointer type. Each edit runs on a
    // fresh copy of base, so one cannot hide the effect of another, and the message gives the
    // index of the edit that failed.
    const Edit edits[] = {
        [](SplineShape& s) { s.looped = true; },       [](SplineShape& s) { s.filled = true; },
        [](SplineShape& s) { s.mode = SplineBooleanMode::Subtract; },
        [](SplineShape& s) { s.visible = false; },     [](SplineShape& s) { s.meshID = 5; },
        [](SplineShape& s) { s.symmetry = false; },    [](SplineShape& s) { s.flipU = true; },
        [](SplineShape& s) { s.kidsByID.push_back(1); }, [](SplineShape& s) { s.tiles[0].id.row = 3; },
        [](SplineShape& s) { s.tiles[0].t = 0.5f; },   [](SplineShape& s) { s.uid = 7; },
        [](SplineShape& s) { s.points[0].radius = 0.1f; }, [](SplineShape& s) { s.points[1].triangle = 2; },
        [](SplineShape& s) { s.points[1].normal.z = 1; },
        [](SplineShape& s) { s.points[0].linkedLengths = false; },
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        SplineShape changed = base;
        edits[i](changed);
        EXPECT_NE(changed.getHash(), h) << "edit " << i;
    }
}

TEST(SplineRecords, EstimateDimensions)
{
    SplineShape two = recordShapeOf({{0, 0, 0, 0}, {3, 4, 0, 0}}, false);
    const vec3 d2 = two.estimateDimensions();
    EXPECT_FLOAT_EQ(d2.x, 5.0f);
    EXPECT_EQ(d2.y, 0.0f);
    EXPECT_EQ(d2.z, 0.0f);
    // The handles of point 0 now span 8, more than the distance of 5 between the points, so the
    // two values change places in the result.
    two.points[0].outHandle = vec4(4, 0, 0, 0);
    two.points[0].inHandle = vec4(-4, 0, 0, 0);
    const vec3 handled = two.estimateDimensions();
    EXPECT_FLOAT_EQ(handled.x, 8.0f);
    EXPECT_FLOAT_EQ(handled.y, 5.0f);

    SplineShape rect = recordShapeOf({{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 2, 0, 0}, {0, 2, 0, 0}}, false);
    const vec3 r = rect.estimateDimensions();
    // The longest span is the diagonal, the root of 4 * 4 + 2 * 2. The second is about 3.58, from
    // the other diagonal with its part along the first removed; the test asks just that it is
    // positive. A flat shape leaves nothing for the third.
    EXPECT_NEAR(r.x, std::sqrt(20.0f), 1e-5f);
    EXPECT_GT(r.y, 0.0f);
    EXPECT_NEAR(r.z, 0.0f, 1e-5f);
    EXPECT_EQ(SplineShape().estimateDimensions().x, 0.0f);
}

TEST(SplineRecords, BoundsFollowTheCurve)
{
    SplineShape arc = recordShapeOf({{0, 0, 0, 0}, {2, 0, 0, 0}}, false);
    arc.points[0].outHandle = vec4(0, 1, 0, 0);
    arc.points[1].inHandle = vec4(0, 1, 0, 0);
    const auto [lo, hi] = arc.getBounds(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0));
    // With both handles 1 high the curve's height is 3t(1 - t), which peaks at t = 0.5 with 0.75.
    EXPECT_NEAR(hi.y, 0.75f, 1e-5f); // the cubic's peak, not the handle's tip
    EXPECT_NEAR(lo.x, 0.0f, 1e-6f);
    EXPECT_NEAR(hi.x, 2.0f, 1e-6f);
    const auto [tinyLo, tinyHi] = SplineShape().getBounds(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0));
    EXPECT_EQ(tinyLo.x, -1e-9f);
    EXPECT_EQ(tinyHi.z, 1e-9f);

    PackedShape preset;
    // The same curve goes through the preset's own bounds code, which takes no axes and must find
    // the same peak.
    preset.points = arc.points;
    const auto [pLo, pHi] = preset.getBounds();
    EXPECT_NEAR(pHi.y, 0.75f, 1e-5f);
    EXPECT_EQ(pHi.w, 0.0f);
    EXPECT_EQ(PackedShape().getBounds().second, vec4(1e-9f, 1e-9f, 0, 0));
    matrix m;
    m.translate(5, 0, 0);
    m.scale(vec3(2, 2, 2));
    preset.transform(m);
    // The scale acts before the translation: 2 * 2 + 5 = 9.
    EXPECT_EQ(preset.points[1].position.x, 9.0f);
    EXPECT_EQ(preset.points[1].inHandle, vec4(0, 2, 0, 0)); // handles skip the translation
}

TEST(SplineRecords, SegmentEvaluationAndPointElements)
{
    SplinePoint a = recordPointAt(0, 0), b = recordPointAt(3, 0);
    a.outHandle = vec4(1, 1, 0, 0);
    b.inHandle = vec4(-1, 1, 0, 0);
    EXPECT_EQ(SplineMath::bezier(0, a, b), vec4(0, 0, 0, 1));
    EXPECT_EQ(SplineMath::bezier(1, a, b), vec4(3, 0, 0, 1));
    EXPECT_NEAR(SplineMath::bezier(0.5f, a, b).y, 0.75f, 1e-6f);
    // The derivative at an end is three times the handle's offset at the start, 3 * (1, 1), and
    // three times the negated in handle at the end, 3 * (1, -1).
    EXPECT_EQ(SplineMath::bezierDerivative(0, a, b), vec4(3, 3, 0, 0));
    EXPECT_EQ(SplineMath::bezierDerivative(1, a, b), vec4(3, -3, 0, 0));

    SplinePoint p = recordPointAt(1, 1);
    // The argument is an absolute position, while a handle is stored as an offset: (2, 1) minus
    // the point (1, 1) gives (1, 0), and the w values cancel to 0.
    SplineMath::setPointElement(SplinePointElement::OutHandle, p, vec4(2, 1, 0, 1));
    EXPECT_EQ(p.outHandle, vec4(1, 0, 0, 0));
    SplineMath::setPointElement(SplinePointElement::InHandle, p, vec4(1, 3, 0, 1));
    EXPECT_EQ(p.inHandle, vec4(0, 2, 0, 0));
    // Neither Radius nor a value outside the enumeration may move the point.
    SplineMath::setPointElement(SplinePointElement::Radius, p, vec4(9, 9, 9, 9));
    SplineMath::setPointElement(SplinePointElement(17), p, vec4(9, 9, 9, 9));
    EXPECT_EQ(p.position, vec4(1, 1, 0, 1));
    SplineMath::setPointElement(SplinePointElement::Point, p, vec4(5, 6, 7, 8));
    EXPECT_EQ(p.position, vec4(5, 6, 7, 8));
    EXPECT_EQ(p.outHandle, vec4(1, 0, 0, 0)); // handles stay relative

    EXPECT_STREQ(nameForSplineBoolMode(SplineBooleanMode::Subtract), "Subtract");
    // Casts make values that no case handles, one above the range and one below.
    EXPECT_STREQ(nameForSplineBoolMode(SplineBooleanMode(3)), "");
    EXPECT_STREQ(nameForSplineBoolMode(SplineBooleanMode(-1)), "");
}

} // namespace
} // namespace qorv
