/*
 * Checks the hull helpers, the line clipper and findHulls against one right triangle with corners
 * (0,0), (1,0) and (0,1), area 0.5. Results of findHulls are judged mainly by summed area instead
 * of by point order, so the tests hold whichever convex pieces come back. The summing helper also
 * asserts winding and convexity of each piece, so an area check covers those too.
 */
#include "geometry/Hull.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// The corners run counter-clockwise about kUp. Edge 0 is the bottom side, edge 1 the slanted side
// x + y = 1 and edge 2 the left side; the expected edge numbers below follow from this order.
const vec4 kT0(0, 0, 0, 1), kT1(1, 0, 0, 1), kT2(0, 1, 0, 1), kUp(0, 0, 1, 0);

// Shoelace area in x/y (positive for counter-clockwise).
float signedArea(const Hull& hull)
{
    float twice = 0.0f;
    const size_t k = hull.points.size();
    for (size_t i = 0; i < k; ++i) {
        // The modulo supplies the closing edge from the last point to the first. An empty hull
        // never enters the loop, so there is no modulo by zero.
        const vec4 &a = hull.points[i], &b = hull.points[(i + 1) % k];
        twice += a.x * b.y - b.x * a.y;
    }
    return twice / 2.0f;
}

// Uses EXPECT, so a bad piece is reported and the sum still completes, with a clockwise piece
// counting as negative area.
float totalArea(const std::vector<Hull>& hulls)
{
    float sum = 0.0f;
    for (const Hull& h : hulls) {
        EXPECT_GT(signedArea(h), 0.0f) << "every hull runs counter-clockwise";
        EXPECT_TRUE(h.isConvex(kUp));
        sum += signedArea(h);
    }
    return sum;
}

HullInputSegment segment(vec4 a, vec4 b, bool aIn, bool bIn, int8_t edge = -1)
{
    HullInputSegment s;
    s.start = a;
    s.end = b;
    s.startInside = aIn;
    s.endInside = bIn;
    s.edge = edge;
    return s;
}

TEST(Hull, PrimitiveOperations)
{
    Hull triangle;
    triangle.points = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 0, 0, 1}}; // clockwise
    // Three points pass whatever their winding; the clockwise square below has four, so its right
    // turns make it fail until it is reversed.
    EXPECT_TRUE(triangle.isConvex(kUp));
    Hull square;
    square.points = {{0, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}}; // clockwise
    EXPECT_FALSE(square.isConvex(kUp));
    square.reverse();
    EXPECT_TRUE(square.isConvex(kUp));
    // The flag starts true whatever the points are and reverse() flips it, so it reads false here
    // although the square now runs counter-clockwise. It is not a measured winding.
    EXPECT_FALSE(square.ccw);

    Hull closed;
    closed.points = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}};
    // The fifth point repeats the first, so the duplicate is found across the closing edge.
    closed.cullDuplicatePoints(0.01f);
    EXPECT_EQ(closed.points.size(), 4u);
    // A point within tol/2 of the line through its neighbours goes, unless it or the next-but-one is a border point.
    Hull bent;
    bent.points = {{0, 0, 0, 1}, {0.5f, 0.001f, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    // The second point lies 0.001 off the line y = 0, inside tol/2 = 0.005, so it goes.
    bent.cullDuplicatePoints(0.01f);
    EXPECT_EQ(bent.points.size(), 4u);
    Hull kept = Hull();
    kept.points = {{0, 0, 0, 1}, {0.5f, 0.001f, 0, -1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    kept.cullDuplicatePoints(0.01f);
    EXPECT_EQ(kept.points.size(), 5u);

    Hull bow;
    bow.points = {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {-1, 0.5f, 0, 1}};
    // The edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5, 0.5).
    EXPECT_TRUE(bow.checkSelfIntersect2D());
    EXPECT_FALSE(closed.checkSelfIntersect2D());

    float t = -1;
    // The segments share only the endpoint (1,0), which counts as crossing.
    EXPECT_TRUE(planarSegmentsIntersect({0, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, kUp, t));
    EXPECT_TRUE(planarSegmentsIntersect({0, 0.5f, 0, 1}, {1, 0.5f, 0, 1}, {0.25f, 0, 0, 1}, {0.25f, 1, 0, 1}, kUp, t));
    EXPECT_NEAR(t, 0.25f, 1e-6f);
    EXPECT_FALSE(planarSegmentsIntersect({0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, kUp, t));
}

TEST(Hull, ClipLineToTriangle)
{
    LineTriIntersect inside = clipLineToTri({0.1f, 0.1f, 1, 1}, {0.3f, 0.2f, -1, 1}, kT0, kT1, kT2, kUp);
    EXPECT_EQ(inside.count, 0);
    EXPECT_TRUE(inside.startInside && inside.endInside && inside.valid);
    EXPECT_EQ(inside.start.z, 0.0f); // projected into the plane

    LineTriIntersect through = clipLineToTri({0.25f, -1, 0, 1}, {0.25f, 2, 0, 1}, kT0, kT1, kT2, kUp);
    EXPECT_EQ(through.count, 2);
    EXPECT_TRUE(through.valid);
    EXPECT_NEAR(through.start.y, 0.0f, 1e-6f);
    EXPECT_NEAR(through.end.y, 0.75f, 1e-6f);
    EXPECT_EQ(through.edges[0], 0);
    EXPECT_EQ(through.edges[1], 1);
    // The parameter is the fraction along the triangle's edge: (0.25, 0) is a quarter of the way
    // along edge 0. Along the clipped line, which runs from y = -1 to 2, the same point would be
    // at 1/3.
    EXPECT_NEAR(through.params[0], 0.25f, 1e-6f);

    LineTriIntersect half = clipLineToTri({0.25f, 0.25f, 0, 1}, {0.25f, -1, 0, 1}, kT0, kT1, kT2, kUp);
    EXPECT_EQ(half.count, 1);
    EXPECT_TRUE(half.valid);
    EXPECT_NEAR(half.end.y, 0.0f, 1e-6f);
    LineTriIntersect first, second;
    half.splitAtPos({0.25f, 0.1f, 0, 1}, first, second);
    // The split point is inside the triangle, so the half from the inside start has no crossing
    // and the other half keeps the one through edge 0.
    EXPECT_EQ(first.count, 0);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(second.edges[0], half.edges[0]);

    // Both ends are inside, but a length of about 1e-7 is too short to be valid.
    EXPECT_FALSE(clipLineToTri({0.2f, 0.2f, 0, 1}, {0.2f, 0.2f + 1e-7f, 0, 1}, kT0, kT1, kT2, kUp).valid);
}

TEST(Hull, FindHullsInteriorLoops)
{
    EXPECT_TRUE(findHulls({}, true, 1e-4f, kT0, kT1, kT2).empty());
    // A closed square loop inside the triangle.
    const vec4 sq[4] = {{0.1f, 0.1f, 0, 1}, {0.3f, 0.1f, 0, 1}, {0.3f, 0.3f, 0, 1}, {0.1f, 0.3f, 0, 1}};
    std::vector<HullInputSegment> loop;
    for (int k = 0; k < 4; ++k)
        loop.push_back(segment(sq[k], sq[(k + 1) % 4], true, true));
    std::vector<Hull> hulls = findHulls(loop, true, 1e-4f, kT0, kT1, kT2);
    ASSERT_EQ(hulls.size(), 1u);
    EXPECT_EQ(hulls[0].points.size(), 4u);
    EXPECT_NEAR(totalArea(hulls), 0.04f, 1e-5f);

    // A non-convex L-shaped loop comes back as convex pieces of the same area.
    const vec4 ell[6] = {{0.1f, 0.1f, 0, 1}, {0.5f, 0.1f, 0, 1}, {0.5f, 0.2f, 0, 1},
                         {0.2f, 0.2f, 0, 1}, {0.2f, 0.5f, 0, 1}, {0.1f, 0.5f, 0, 1}};
    loop.clear();
    for (int k = 0; k < 6; ++k)
        loop.push_back(segment(ell[k], ell[(k + 1) % 6], true, true));
    hulls = findHulls(loop, true, 1e-4f, kT0, kT1, kT2);
    // Only a lower bound is asserted, because the number of pieces depends on how the shape is
    // cut.
    ASSERT_GE(hulls.size(), 2u);
    EXPECT_NEAR(totalArea(hulls), 0.4f * 0.1f + 0.1f * 0.3f, 1e-5f);
}

TEST(Hull, FindHullsStraightCut)
{
    // The line x = 0.5 enters through edge 0 and leaves through edge 1.
    const std::vector<HullInputSegment> cut = {segment({0.5f, -0.5f, 0, 1}, {0.5f, 0.2f, 0, 1}, false, true, 0),
                                               segment({0.5f, 0.2f, 0, 1}, {0.5f, 0.8f, 0, 1}, true, false, 1)};
    // With forward true the area left of the direction of travel is kept. The line runs upwards,
    // so that is x < 0.5: 0.5 - 0.125 = 0.375.
    std::vector<Hull> left = findHulls(cut, true, 1e-4f, kT0, kT1, kT2);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NEAR(totalArea(left), 0.375f, 1e-5f);
    int borderEdges = 0;
    for (const vec4& p : left[0].points)
        borderEdges += p.w == -1.0f;
    EXPECT_GE(borderEdges, 3); // along edges 1, 2 and 0 of the triangle
    // The input's w = 1 does not survive into the result; it is replaced by -1 for border points
    // and 0 for the others.
    for (const vec4& p : left[0].points)
        EXPECT_TRUE(p.w == -1.0f || p.w == 0.0f);

    // The same segments with forward false give the other side, a right triangle with legs of 0.5
    // and area 0.125.
    std::vector<Hull> right = findHulls(cut, false, 1e-4f, kT0, kT1, kT2);
    ASSERT_EQ(right.size(), 1u);
    EXPECT_NEAR(totalArea(right), 0.125f, 1e-5f);

    // Differing inside flags without a crossed edge: no result at all.
    EXPECT_TRUE(findHulls({segment({0.5f, -0.5f, 0, 1}, {0.5f, 0.2f, 0, 1}, false, true, -1)}, true, 1e-4f, kT0, kT1,
                          kT2)
                    .empty());
}

} // namespace
} // namespace qorv
