/*
 * Checks the segment, ray, plane, triangle, clipping and circle helpers of GeomUtil with small
 * inputs, with weight on parallel lines, zero lengths, touching shapes and starts inside a volume.
 * Many results arrive through reference parameters, so some tests seed those variables with marker
 * values such as 7 or 9 to see what a call leaves alone.
 */
#include "geometry/GeomUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using namespace GeomUtil;

bool finite4(const vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }

TEST(GeomUtil, Segments)
{
    float t = -1;
    // The segment has no length, so no projection can give t; 0.5 comes back instead.
    EXPECT_FLOAT_EQ(pointSegmentDistance({0, 1, 0, 0}, {2, 1, 0, 0}, {2, 1, 0, 0}, t), 2.0f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_EQ(pointSegmentDistance({0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, t), 0.0f);
    EXPECT_EQ(t, 0.0f);
    EXPECT_FLOAT_EQ(pointSegmentDistance({0.25f, 1, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, t), 1.0f);
    EXPECT_FLOAT_EQ(t, 0.25f);

    vec4 a, b;
    // Parallel segments: finite distance.
    const float parallel = closestSegmentApproach({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, &a, &b);
    EXPECT_FLOAT_EQ(parallel, 1.0f);
    // Crossing segments: 0 and one point through both pointers.
    EXPECT_NEAR(closestSegmentApproach({-1, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 1, 0, 0}, &a, &b), 0.0f, 1e-6f);
    EXPECT_NEAR(length(a - b), 0.0f, 1e-6f);
    // Zero-length segments do not divide by zero.
    EXPECT_FLOAT_EQ(closestSegmentApproach({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 3, 0, 0}, {0, 3, 0, 0}, &a, &b), 3.0f);
    EXPECT_TRUE(finite4(a) && finite4(b));

    float x = 0, y = 0;
    // The overlap of 0..2 and 1..3 on one line counts as a hit, and the point given is where the
    // overlap begins, x = 1.
    EXPECT_TRUE(segmentIntersect2D(0, 0, 2, 0, 1, 0, 3, 0, x, y)); // collinear overlap
    EXPECT_EQ(x, 1.0f);
    EXPECT_TRUE(segmentIntersect2D(0, 0, 1, 1, 1, 1, 2, 0, x, y)); // touching ends
    EXPECT_FALSE(segmentIntersect2D(0, 0, 1, 0, 0, 1, 1, 1, x, y));

    EXPECT_TRUE(trianglesIntersect2D({0, 0}, {4, 0}, {0, 4}, {1, 1}, {2, 1}, {1, 2})); // inside
    // Unlike touching segments, triangles that meet only along an edge do not count as
    // intersecting.
    EXPECT_FALSE(trianglesIntersect2D({0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}, {1, 1})); // shared edge only
}

TEST(GeomUtil, RaysAndPlanes)
{
    vec4 hit;
    EXPECT_FALSE(rayPlaneIntersect(hit, {0, 1, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1})); // parallel
    EXPECT_FALSE(rayPlaneIntersect(hit, {0, 1, 0, 1}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1})); // behind
    // The origin's w of 7 must not leak into the hit, which is a point with w = 1. The box test
    // below differs: a ray from inside returns its origin unchanged, w included.
    ASSERT_TRUE(rayPlaneIntersect(hit, {0, 1, 0, 7}, {0, -1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 1}));
    EXPECT_EQ(hit.w, 1.0f);

    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    ASSERT_TRUE(rayAABBIntersect(lo, hi, {0.5f, 0.5f, 0.5f, 3}, {1, 0, 0, 0}, hit));
    EXPECT_EQ(hit, vec4(0.5f, 0.5f, 0.5f, 3));
    ASSERT_TRUE(rayAABBIntersect(lo, hi, {-1, 0.5f, 0.5f, 1}, {1, 0, 0, 0}, hit));
    EXPECT_EQ(hit.x, 0.0f);
    EXPECT_FALSE(rayAABBIntersect(lo, hi, {-1, 0.5f, 0.5f, 1}, {-1, 0, 0, 0}, hit));
    EXPECT_FALSE(rayAABBIntersect(lo, hi, {-1, 2, 0.5f, 1}, {1, 0, 0, 0}, hit)); // zero y component, outside on y

    EXPECT_TRUE(planeAABBIntersect(lo, hi, {1, 1, 1, 0}, {1, 1, 1, 0})); // through a corner
    EXPECT_FALSE(planeAABBIntersect(lo, hi, {2, 0, 0, 0}, {1, 0, 0, 0}));
    EXPECT_FALSE(planeAABBIntersect(nullptr, hi, {2, 0, 0, 0}, {1, 0, 0, 0}));

    vec4 p1, p2;
    rayRayNearestPoints({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, p1, p2); // parallel lines
    EXPECT_TRUE(finite4(p1) && finite4(p2));
    EXPECT_NEAR(length(p1 - p2), 1.0f, 1e-6f);
    // The nearest point on the second line lies at parameter -1, behind its origin, so the inputs
    // are full lines rather than rays.
    rayRayNearestPoints({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 0}, p1, p2);
    EXPECT_EQ(p1, vec4(0, 0, 0, 0));
    EXPECT_EQ(p2, vec4(0, 1, 0, 0));

    vec4 e0, e1;
    EXPECT_FALSE(trianglePlaneIntersection({0, 1, 0, 0}, {1, 1, 0, 0}, {0, 2, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, e0, e1));
    ASSERT_TRUE(trianglePlaneIntersection({0, 0, 0, 0}, {1, 1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, e0, e1));
    EXPECT_NEAR(length(e0 - e1), 0.0f, 1.5f);
}

TEST(GeomUtil, TrianglesAndBarycentrics)
{
    const vec4 a(0, 0, 0, 0), b(1, 0, 0, 0), c(0, 1, 0, 0);
    // Height above the triangle is ignored: z = 5 projects to (0.25, 0.25), whose weights are 0.5,
    // 0.25 and 0.25.
    vec4 k = posToBarycentric({0.25f, 0.25f, 5, 0}, a, b, c);
    EXPECT_FLOAT_EQ(k.x, 0.5f);
    EXPECT_FLOAT_EQ(k.y, 0.25f);
    // Degenerate triangles give finite coordinates.
    k = posToBarycentric({0.25f, 0.25f, 0, 0}, a, a, a);
    EXPECT_TRUE(finite4(k));
    EXPECT_TRUE(finite4(uvToBarycentric({0.3f, 0.3f, 0, 0}, a, b, {2, 0, 0, 0})));
    // The weights sum to 1, which is enough here even with a negative one.
    EXPECT_TRUE(checkBarycentric({-5, 3, 3, 0}, 0.0f));
    EXPECT_EQ(barycentricToPos({0, 1, 0, 0}, a, b, c), b);

    const vec4 up(0, 0, 1, 0);
    EXPECT_TRUE(pointInsideTri({0.2f, 0.2f, 9, 0}, a, b, c, up));
    EXPECT_TRUE(pointInsideTri({0.5f, 0, 0, 0}, a, b, c, up)); // on an edge
    EXPECT_FALSE(pointInsideTri({1, 1, 0, 0}, a, b, c, up));

    vec4 coordinates(7, 7, 7, 7);
    // The point is 3 away with a limit of 1, so the coordinates stay untouched and the result only
    // has to exceed the limit.
    EXPECT_GT(getPointTriDistance({0.2f, 0.2f, 3, 0}, a, b, c, coordinates, 1.0f), 1.0f);
    EXPECT_EQ(coordinates.x, 7.0f);
    EXPECT_FLOAT_EQ(getPointTriDistance({-1, -1, 0, 0}, a, b, c, coordinates, 5.0f), std::sqrt(2.0f));
    EXPECT_NEAR(coordinates.x, 1.0f, 1e-6f);
    EXPECT_EQ(coordinates.w, 7.0f);
}

TEST(GeomUtil, Clipping)
{
    const vec4 tri[3] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
    // The ends lie on opposite sides of the plane, yet each is simply projected onto it; the plane
    // crossing at (0.75, 0.75) plays no part.
    vec4 p0(0.5f, 0.5f, 1, 0), p1(1, 1, -1, 0);
    ASSERT_TRUE(clipToTri(p0, p1, tri));
    EXPECT_NEAR(p0.z, 0.0f, 1e-6f);
    EXPECT_NEAR(p1.x, 1.0f, 1e-6f); // projected, not shortened
    p0 = {5, 5, 0, 0};
    p1 = {6, 5, 0, 0};
    EXPECT_FALSE(clipToTri(p0, p1, tri));

    const vec4 rect(0, 0, 2, 2);
    p0 = {0.5f, 0.5f, 0, 0};
    p1 = {1.5f, 1.5f, 0, 0};
    EXPECT_TRUE(clipToRect2D(p0, p1, rect));
    EXPECT_EQ(p0, vec4(0.5f, 0.5f, 0, 0));
    // The line crosses x = 0 at a quarter of its length, so z is interpolated to 0.25 * 4 = 1.
    p0 = {-1, 1, 0, 0};
    p1 = {3, 1, 4, 0};
    ASSERT_TRUE(clipToRect2D(p0, p1, rect));
    EXPECT_NEAR(p0.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p1.x, 2.0f, 1e-6f);
    EXPECT_NEAR(p0.z, 1.0f, 1e-6f);
    // One end inside: the outside end moves to the crossing.
    p0 = {1, 1, 0, 0};
    p1 = {1, 5, 0, 0};
    ASSERT_TRUE(clipToRect2D(p0, p1, rect));
    EXPECT_EQ(p0, vec4(1, 1, 0, 0));
    EXPECT_NEAR(p1.y, 2.0f, 1e-6f);
    p0 = {NAN, 1, 0, 0};
    EXPECT_FALSE(clipToRect2D(p0, p1, rect));
}

TEST(GeomUtil, Circles)
{
    vec4 centre(9, 9, 9, 9);
    // Collinear points have no circle: the radius is -1 and the centre is not written.
    EXPECT_EQ(circleFrom3Points({0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, centre), -1.0f);
    EXPECT_EQ(centre, vec4(9, 9, 9, 9));
    // The expected w of 3 is the mean of the first and third point, (2 + 4) / 2; the mean of all
    // three would be 2.
    const float r = circleFrom3Points({1, 0, 0, 2}, {0, 1, 0, 0}, {-1, 0, 0, 4}, centre);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
    EXPECT_NEAR(length(vec3(centre.x, centre.y, centre.z)), 0.0f, 1e-5f);
    EXPECT_EQ(centre.w, 3.0f);
    // From a point on the circle's axis the whole rim is equally far: 1 up and 1 out give 1 + 1 =
    // 2.
    EXPECT_FLOAT_EQ(pointCircleDistanceSquared({0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, 1.0f), 2.0f);
}

} // namespace
} // namespace qorv
