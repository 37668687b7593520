/*
 * Checks the rectangle's geometry, texture coordinate and colour operations against results worked
 * out by hand. Position changes and tiling run from tables, one row per case, and the remaining
 * tests build their rectangles inline. No state is shared between tests, and a table row starts
 * from a fresh rectangle, so rows can be added or reordered freely.
 */
#include "gui/GUIRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace qorv {
namespace {

// Same order as the four-edge constructor, so a row's start values can be passed straight on.
struct Edges {
    float x0, y0, x1, y1;
};

// The non-fatal checks report all four edges of a failing case, and what names the case in the
// message.
void expectEdges(const GUIRect& r, Edges e, const char* what)
{
    EXPECT_FLOAT_EQ(r.getX0(), e.x0) << what;
    EXPECT_FLOAT_EQ(r.getY0(), e.y0) << what;
    EXPECT_FLOAT_EQ(r.getX1(), e.x1) << what;
    EXPECT_FLOAT_EQ(r.getY1(), e.y1) << what;
}

TEST(GUIRectTest, DefaultIsTheUnitSquareWithMatchingTexCoords)
{
    const GUIRect r;
    // The default rectangle spans 0 to 1 on both axes, so position and texture coordinate can be
    // compared exactly at every corner.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.vertex(i).x, r.vertex(i).u) << i;
        EXPECT_EQ(r.vertex(i).y, r.vertex(i).v) << i;
        EXPECT_EQ(r.vertex(i).a, 1.0f);
    }
    expectEdges(r, {0, 0, 1, 1}, "unit");
    // The corner order the drawing layer relies on.
    EXPECT_EQ(r.vertex(GUIRect::TopLeft).y, 1.0f);
    EXPECT_EQ(r.vertex(GUIRect::BottomRight).x, 1.0f);
}

TEST(GUIRectTest, PositionOperations)
{
    struct Case {
        const char* name;
        std::function<void(GUIRect&)> op;
        Edges start, expected;
    };
    // Far edge: 115 exceeds 100 - 2, so the 20-wide rectangle moves to 98 - 20 = 78. The parent at
    // (50, 50) still yields 3 for a 4-wide rectangle, because only its size of 10 counts. The
    // aspectFit row with x from 1 to 1 has zero width and must come back untouched.
    const Case cases[] = {
        {"shift", [](GUIRect& r) { r.shift(2, -3); }, {0, 0, 4, 4}, {2, -3, 6, 1}},
        {"shiftTo", [](GUIRect& r) { r.shiftTo(10, 20); }, {1, 2, 4, 8}, {10, 20, 13, 26}},
        {"setWidth/Height", [](GUIRect& r) { r.setWidth(5), r.setHeight(7); }, {1, 1, 2, 2}, {1, 1, 6, 8}},
        {"scale keeps corner", [](GUIRect& r) { r.scale(2, 3); }, {1, 1, 3, 2}, {1, 1, 5, 4}},
        {"expand", [](GUIRect& r) { r.expand(2); }, {0, 0, 4, 4}, {-2, -2, 6, 6}},
        {"centerIn floors", [](GUIRect& r) { r.centerIn(GUIRect(0, 0, 10, 10)); }, {0, 0, 3, 3}, {3, 3, 6, 6}},
        {"centerInParent is local", [](GUIRect& r) { r.centerInParent(GUIRect(50, 50, 60, 60)); }, {0, 0, 4, 4},
         {3, 3, 7, 7}},
        {"aspectFit wide", [](GUIRect& r) { r.aspectFitInside(GUIRect(0, 0, 10, 10)); }, {0, 0, 2, 1},
         {0, 2.5f, 10, 7.5f}},
        {"aspectFit tall", [](GUIRect& r) { r.aspectFitInside(GUIRect(0, 0, 10, 10)); }, {0, 0, 1, 2},
         {2.5f, 0, 7.5f, 10}},
        {"aspectFit empty unchanged", [](GUIRect& r) { r.aspectFitInside(GUIRect(0, 0, 10, 10)); }, {1, 1, 1, 5},
         {1, 1, 1, 5}},
        {"moveWithin far edge", [](GUIRect& r) { r.moveWithinParent(GUIRect(0, 0, 100, 100), 2); },
         {95, 10, 115, 20}, {78, 10, 98, 20}},
        {"moveWithin too large", [](GUIRect& r) { r.moveWithinParent(GUIRect(0, 0, 100, 100), 2); },
         {95, 10, 215, 20}, {2, 10, 122, 20}},
        {"moveWithin near edge", [](GUIRect& r) { r.moveWithinParent(GUIRect(0, 0, 100, 100), 2); },
         {-5, -9, 5, 1}, {2, 2, 12, 12}},
    };
    for (const Case& c : cases) {
        // Built anew for each row, so that one operation cannot affect the next.
        GUIRect r(c.start.x0, c.start.y0, c.start.x1, c.start.y1);
        c.op(r);
        expectEdges(r, c.expected, c.name);
    }
}

TEST(GUIRectTest, ContainsIncludesEdgesAndRefusesNaN)
{
    const GUIRect r(0, 0, 10, 5);
    for (auto [x, y] : {std::pair{0.0f, 2.0f}, {10.0f, 2.0f}, {5.0f, 0.0f}, {5.0f, 5.0f}})
        EXPECT_TRUE(r.contains(x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{-0.01f, 2.0f}, {10.01f, 2.0f}, {5.0f, -0.01f}, {5.0f, 5.01f}})
        EXPECT_FALSE(r.contains(x, y)) << x << "," << y;
    // Comparisons with NaN are false, so the chain of tests in contains fails at the first one.
    EXPECT_FALSE(r.contains(std::numeric_limits<float>::quiet_NaN(), 1.0f));
    const GUIRect moved(100, 100, 110, 105);
    // (10, 5) is the far corner measured from the rectangle's own corner. (100, 100) is its corner
    // in outer coordinates and lies far outside in local ones.
    EXPECT_TRUE(moved.containsLocal(10, 5));
    EXPECT_FALSE(moved.containsLocal(100, 100));
}

TEST(GUIRectTest, ClipToParentInterpolatesTexCoords)
{
    // Half of the 20-point width lies left of the parent, so u has to start at 0.5 while the right
    // end keeps 1.
    GUIRect r(-10, 0, 10, 10);
    r.clipToParent(GUIRect(0, 0, 100, 100));
    expectEdges(r, {0, 0, 10, 10}, "clipped");
    float uL, vB, uR, vT;
    r.getTexCoord(uL, vB, uR, vT);
    EXPECT_FLOAT_EQ(uL, 0.5f);
    EXPECT_FLOAT_EQ(uR, 1.0f);

    // The parent's top edge at 100 cuts y from 50 to 150 in the middle: v stops at 0.5 and the
    // bottom stays 0.
    GUIRect top(0, 50, 10, 150);
    top.clipToParent(GUIRect(0, 0, 100, 100));
    top.getTexCoord(uL, vB, uR, vT);
    EXPECT_FLOAT_EQ(vT, 0.5f);
    EXPECT_FLOAT_EQ(vB, 0.0f);

    GUIRect outside(200, 200, 210, 210);
    // The red colour makes the comparison below prove that the reset covers colours as well as
    // edges.
    outside.setColor(1, 0, 0, 1);
    outside.clipToParent(GUIRect(0, 0, 100, 100));
    EXPECT_EQ(outside, GUIRect());

    // Zero width inside the parent: this reaches the reset through the empty test, not the overlap
    // test.
    GUIRect empty(5, 5, 5, 9);
    empty.clipToParent(GUIRect(0, 0, 100, 100));
    EXPECT_EQ(empty, GUIRect());

    GUIRect touching(100, 0, 110, 10);  // a shared edge counts as overlap
    touching.clipToParent(GUIRect(0, 0, 100, 100));
    expectEdges(touching, {100, 0, 100, 10}, "touching");
}

TEST(GUIRectTest, TexCoordsAndTiling)
{
    struct Case {
        int anchor;
        float uL, vB, uR, vT;
    };
    // 32 / 16 gives 2 tiles across and 48 / 16 gives 3 up. The signs show which corner holds (0,
    // 0).
    const Case cases[] = {{0, 0, -3, 2, 0}, {1, 0, 0, 2, 3}, {2, -2, 0, 0, 3}, {3, -2, -3, 0, 0}};
    for (const Case& c : cases) {
        GUIRect r(0, 0, 32, 48);
        r.tileTexCoord(16, 16, c.anchor);
        float uL, vB, uR, vT;
        r.getTexCoord(uL, vB, uR, vT);
        EXPECT_FLOAT_EQ(uL, c.uL) << c.anchor;
        EXPECT_FLOAT_EQ(vB, c.vB) << c.anchor;
        EXPECT_FLOAT_EQ(uR, c.uR) << c.anchor;
        EXPECT_FLOAT_EQ(vT, c.vT) << c.anchor;
    }
    GUIRect r(0, 0, 32, 48);
    const GUIRect before = r;
    // 4 is the first anchor past the valid range, and equality covers every vertex value.
    r.tileTexCoord(16, 16, 4);
    EXPECT_EQ(r, before);

    GUIRect uv = GUIRect::fromWidthHeightUV(1, 2, 3, 4, 0.25f, 0.5f, 0.5f, 0.25f);
    expectEdges(uv, {1, 2, 4, 6}, "fromWidthHeightUV");
    float uL, vB, uR, vT;
    uv.getTexCoord(uL, vB, uR, vT);
    EXPECT_FLOAT_EQ(uR, 0.75f);
    EXPECT_FLOAT_EQ(vT, 0.75f);
    // v from 0.5 to 0.75 becomes 0.5 to 0.25, so the top now has the smaller value.
    uv.flipTexCoordsVertically();
    uv.getTexCoord(uL, vB, uR, vT);
    EXPECT_FLOAT_EQ(vB, 0.5f);
    EXPECT_FLOAT_EQ(vT, 0.25f);
}

TEST(GUIRectTest, CornerColoursIgnoreCornersOutOfRange)
{
    GUIRect r;
    r.setColorCorner(2, 0.1f, 0.2f, 0.3f, 0.4f);
    // The 9s would show up in the checks below if a corner outside 0 to 3 were written.
    r.setColorCorner(4, 9, 9, 9, 9);
    r.setColorCorner(-1, 9, 9, 9, 9);
    // Filled with 7 so that a read which writes nothing is noticed.
    float c[4] = {7, 7, 7, 7};
    r.getColorCorner(2, c[0], c[1], c[2], c[3]);
    EXPECT_FLOAT_EQ(c[2], 0.3f);
    r.getColorCorner(5, c[0], c[1], c[2], c[3]);
    EXPECT_FLOAT_EQ(c[2], 0.3f);  // untouched
    for (int i : {0, 1, 3})
        EXPECT_EQ(r.vertex(i).r, 1.0f);

    GUIRect other;
    // Alpha is copied with the colour: corner 2 brings its 0.4 along, until setAlpha overwrites
    // the alpha of all corners.
    other.setColors(r);
    EXPECT_FLOAT_EQ(other.vertex(2).a, 0.4f);
    other.setAlpha(0.5f);
    EXPECT_FLOAT_EQ(other.vertex(0).a, 0.5f);
}

}  // namespace
}  // namespace qorv
