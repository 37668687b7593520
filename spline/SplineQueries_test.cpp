#include "spline/SplineBase.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

SplineShape& addQuerySquare(SplineBase& spline, float x0, float y0, float size)
{
    SplineShape& s = spline.addShape();
    for (const vec4& v : {vec4(x0, y0, 0, 1), vec4(x0 + size, y0, 0, 1), vec4(x0 + size, y0 + size, 0, 1),
                          vec4(x0, y0 + size, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        s.points.push_back(p);
    }
    s.looped = true;
    return s;
}

TEST(SplineQueries, InsideTestsTable)
{
    SplineBase spline;
    spline.setRenderMode(SplineRenderMode::Solid);
    addQuerySquare(spline, 0, 0, 1);
    SplineShape& bulge = addQuerySquare(spline, 3, 0, 1); // right side bulging out to x = 4.75
    bulge.points[1].outHandle = vec4(1, 0, 0, 0);
    bulge.points[2].inHandle = vec4(1, 0, 0, 0);
    struct Case {
        vec4 point;
        int32_t shape;
        bool inside;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0, 1}, 0, true},  {{1.5f, 0.5f, 0, 1}, 0, false}, {{0.5f, 0, 0, 1}, 0, false},
        {{4.5f, 0.5f, 0, 1}, 1, true},  {{4.9f, 0.5f, 0, 1}, 1, false}, {{0.5f, 0.5f, 0, 1}, 2, true}, // index wraps
        {{0.5f, 0.5f, 0, 1}, -1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spline.pointInsideShape(c.point, 0, c.shape), c.inside) << c.point.x << " " << c.shape;
    EXPECT_EQ(spline.getShapeContainingPoint(vec4(4.5f, 0.5f, 0, 1), 0), 1);
    EXPECT_EQ(spline.getShapeContainingPoint(vec4(9, 9, 0, 1), 0), -1);

    spline.getShape(0).looped = false; // Solid closes an open shape
    EXPECT_TRUE(spline.pointInsideShape(vec4(0.5f, 0.5f, 0, 1), 0, 0));
    spline.setRenderMode(SplineRenderMode::Tube); // not filled
    EXPECT_FALSE(spline.pointInsideShape(vec4(0.5f, 0.5f, 0, 1), 0, 0));
}

TEST(SplineQueries, NearestPositions)
{
    SplineBase spline;
    spline.width = 0.01f;
    SplineShape& square = addQuerySquare(spline, 0, 0, 1);
    square.points[1].radius = 0.3f;
    SplineSubPoint out{5, -1, 9, 5.0f, SplinePointElement::Point};
    // Near the rounded corner at (1, 0): on its arc.
    const vec4 onArc = spline.getNearestPoint(vec4(0.95f, 0.05f, 0, 1), out, false, false, nullptr, false);
    EXPECT_EQ(out.shape, 0);
    EXPECT_EQ(out.kind, 1);
    EXPECT_GT(onArc.x, 0.7f);
    // The stored corner is far nearer to a point just outside it and wins the second pass.
    out.shape = -1;
    spline.getNearestPoint(vec4(1.0f, -0.02f, 0, 1), out, false, false, nullptr, true);
    EXPECT_EQ(out.kind, 0);
    // The end of the last segment of a looped shape is point 0 at t 0.
    square.points[1].radius = 0.0f;
    out.shape = -1;
    vec4 uv;
    spline.getNearestPoint(vec4(-0.01f, -0.001f, 0, 1), out, false, false, &uv, false);
    EXPECT_EQ(out.point, 0);
    EXPECT_EQ(out.t, 0.0f);
    EXPECT_NEAR(uv.x, 0.0f, 1e-3f);
    // Only the named shape is tried.
    addQuerySquare(spline, 5, 5, 1);
    out.shape = 1;
    spline.getNearestPoint(vec4(0, 0, 0, 1), out, true, false, nullptr, false);
    EXPECT_EQ(out.shape, 1);
}

TEST(SplineQueries, CentroidsBoundsAndTiles)
{
    SplineBase spline;
    addQuerySquare(spline, 0, 0, 1);    // 0
    addQuerySquare(spline, 2, 0, 1);    // 1
    spline.addShape();                  // 2: a group of 0 and 1
    spline.addShape();                  // 3: a group of an empty group
    spline.addShape();                  // 4: empty
    spline.addShapeChild(2, 0, 0);
    spline.addShapeChild(2, 1, 1);
    spline.addShapeChild(3, 4, 0);
    vec4 c;
    uint32_t triangle = 0;
    ASSERT_TRUE(spline.getShapeCentroid(SplineSpace::UV, 2, c, triangle));
    EXPECT_NEAR(c.x, 1.5f, 1e-6f);
    EXPECT_NEAR(c.y, 0.5f, 1e-6f);
    EXPECT_EQ(triangle, 0xFFFFFFFFu);
    EXPECT_FALSE(spline.getShapeCentroid(SplineSpace::UV, 3, c, triangle));
    EXPECT_FALSE(spline.getShapeCentroid(SplineSpace::UV, 9, c, triangle));

    SplineBase tiles;
    SplineShape& wide = addQuerySquare(tiles, 0.2f, 0.2f, 0.8f); // u from 0.2 to 1.0
    (void)wide;
    addQuerySquare(tiles, -0.5f, 0.1f, 1.0f); // u from -0.5 to 0.5
    struct Case {
        int32_t shape;
        int32_t u;
        bool touches;
    };
    const Case cases[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 0, true}, {1, -1, false}, {1, 1, false}, {7, 0, false}};
    for (const Case& k : cases)
        EXPECT_EQ(tiles.shapeIntersectsUDIM(k.shape, k.u, 0), k.touches) << k.shape << " " << k.u;
    tiles.addShape(); // a group reaching tile 1 through its child
    tiles.addShapeChild(2, 0, 0);
    EXPECT_TRUE(tiles.shapeOrChildIntersectsUDIM(2, 1, 0));
    EXPECT_FALSE(tiles.shapeOrChildIntersectsUDIM(2, 3, 0));
    EXPECT_EQ(tiles.getFilledShapeWSBounds(9).first.x, -1e9f);
}

TEST(SplineQueries, SelfCrossingOutlinesSplitIntoSections)
{
    SplineBase spline;
    spline.setRenderMode(SplineRenderMode::Solid);
    // A figure eight of straight segments crossing at (1, 0.5): a bow tie.
    SplineShape eight;
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(2, 1, 0, 1), vec4(2, 0, 0, 1), vec4(0, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        eight.points.push_back(p);
    }
    eight.looped = true;
    const std::vector<SplineBase::Split> sections = spline.splitShapeIntoSections(eight);
    ASSERT_EQ(sections.size(), 2u);
    for (const SplineBase::Split& split : sections) {
        const SplineShape& s = split.section;
        ASSERT_GE(s.size(), 3);
        // Each lobe runs from the crossing back to it, within the crossing search's tolerance.
        EXPECT_NEAR(s.points.front().position.x, 1.0f, 5e-3f);
        EXPECT_NEAR(s.points.back().position.x, 1.0f, 5e-3f);
        EXPECT_FALSE(s.looped);
    }
    // The lobes turn opposite ways, so their insides lie on opposite sides.
    EXPECT_NE(sections[0].rightHanded, sections[1].rightHanded);

    SplineShape square;
    for (const vec4& v : {vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1), vec4(0, 1, 0, 1)}) {
        SplinePoint p;
        p.position = v;
        square.points.push_back(p);
    }
    EXPECT_TRUE(spline.splitShapeIntoSections(square).empty());
    EXPECT_TRUE(spline.splitShapeIntoSections(SplineShape()).empty());
}

} // namespace
} // namespace qorv
