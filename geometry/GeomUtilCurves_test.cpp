/*
 * Checks the Bezier, signed distance, ray hit and point culling functions of GeomUtil on shapes
 * simple enough to work out by hand. The tests share no state and can run in any order. Within a
 * test the same curve or shape is put through several functions, so their results can be compared
 * with each other as well as with the expected numbers.
 */
#include "geometry/GeomUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using namespace GeomUtil;

TEST(Bezier, EvaluateSplitClipAndBound)
{
    // Evenly spaced control points make x(t) = 3t, so t = 0.5 gives 1.5 and the derivative is 3
    // everywhere.
    const vec4 line[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    EXPECT_EQ(bezier(0.0f, line), line[0]);
    EXPECT_EQ(bezier(1.0f, line), line[3]);
    vec4 halves[8];
    subdivideBezier(0.5f, line, halves);
    EXPECT_EQ(halves[3], halves[4]);
    EXPECT_FLOAT_EQ(halves[3].x, 1.5f);
    EXPECT_FLOAT_EQ(halves[1].x, 0.5f);
    EXPECT_FLOAT_EQ(bezierDerivative(0.3f, line).x, 3.0f);

    // A range reaching beyond 0..1 is clamped, so the control points come back unchanged.
    const BezierCurve same = clipCurveToTValues(-1.0f, 2.0f, line);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(same.p[i], line[i]);
    const BezierCurve middle = clipCurveToTValues(0.25f, 0.75f, line);
    EXPECT_NEAR(middle.p[0].x, 0.75f, 1e-6f);
    EXPECT_NEAR(middle.p[3].x, 2.25f, 1e-6f);

    // Here y(t) = 3t(1 - t), which peaks at 0.75 for t = 0.5, below the control points' height of
    // 1: the box has to fit the curve, not its control points.
    const vec4 arch[4] = {{0, 0, 0, 1}, {1.0f / 3, 1, 0, 1}, {2.0f / 3, 1, 0, 1}, {1, 0, 0, 1}};
    vec4 lo, hi;
    getBezierBoundingBox(arch, lo, hi);
    EXPECT_NEAR(hi.y, 0.75f, 1e-6f);
    EXPECT_EQ(lo.y, 0.0f);
    // w of the bounds is 0 although the control points carry w = 1.
    EXPECT_EQ(hi.w, 0.0f);

    float t = 0;
    EXPECT_NEAR(pointBezierDistance({1.5f, 1, 0, 1}, line, t), 1.0f, 1e-4f);
    EXPECT_NEAR(t, 0.5f, 1e-3f);
    EXPECT_NEAR(pointBezierDistance({1.5f, 1, 0, 1}, line, t, 1.01f), 1.0f, 0.05f);
    // A point farther off than sqrt(1e9), about 31623, gets that bound back as its distance, with
    // t = -1 for no nearest point.
    EXPECT_FLOAT_EQ(pointBezierDistance({1e6f, 0, 0, 1}, line, t), std::sqrt(1e9f));
    EXPECT_EQ(t, -1.0f);
}

TEST(Bezier, Crossings)
{
    // Two arches crossing each other twice.
    const BezierCurve up{{{0, 0, 0, 1}, {0.33f, 1, 0, 1}, {0.66f, 1, 0, 1}, {1, 0, 0, 1}}};
    // Both curves have the same x(t), so they meet where 3t(1 - t) = 0.5 - 3t(1 - t), at t near
    // 0.092 and 0.908, both with y = 0.25.
    const BezierCurve down{{{0, 0.5f, 0, 1}, {0.33f, -0.5f, 0, 1}, {0.66f, -0.5f, 0, 1}, {1, 0.5f, 0, 1}}};
    std::vector<BezierIntersect> hits = find2DBezierIntersections(up, down, 0.001f);
    ASSERT_EQ(hits.size(), 2u);
    for (const BezierIntersect& h : hits) {
        const vec4 a = bezier(h.uA, up.p), b = bezier(h.uB, down.p);
        EXPECT_NEAR(a.x, h.point.x, 0.01f);
        EXPECT_NEAR(b.y, h.point.y, 0.01f);
        EXPECT_EQ(h.point.w, 1.0f);
    }
    float uA, uB;
    EXPECT_TRUE(check2DBezierIntersection(up, down, uA, uB, 0.001f, 0.5f));
    EXPECT_NEAR(bezier(uA, up.p).y, bezier(uB, down.p).y, 0.01f);

    // A segment with itself: nothing unless it loops. Segments joined end to start: nothing at the joint.
    EXPECT_TRUE(find2DBezierIntersections(up, up, 0.001f).empty());
    const BezierCurve next{{{1, 0, 0, 1}, {1.3f, -1, 0, 1}, {1.6f, -1, 0, 1}, {2, 0, 0, 1}}};
    EXPECT_TRUE(find2DBezierIntersections(up, next, 0.001f).empty());

    const BezierCurve flat{{{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 1, 0, 1}, {3, 1, 0, 1}}};
    EXPECT_EQ(flat.canonicalRepresentation(), vec2(0, 1));
    EXPECT_FALSE(flat.hasSelfIntersect());
    // This curve is symmetric about x = 0.5 and crosses itself there, at u near 0.113 and 0.887.
    const BezierCurve loop{{{0, 0, 0, 1}, {2, 1, 0, 1}, {-1, 1, 0, 1}, {1, 0, 0, 1}}};
    EXPECT_TRUE(loop.hasSelfIntersect());
    std::vector<BezierIntersect> self = find2DBezierIntersections(loop, loop, 0.001f);
    EXPECT_FALSE(self.empty());
    // A parameter trivially matches itself, so hits of a curve with itself must lie apart in u.
    for (const BezierIntersect& h : self)
        EXPECT_GE(std::fabs(h.uA - h.uB), 0.01f);
    const BezierCurve collinear{{{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}, {5, 1, 0, 1}}};
    EXPECT_TRUE(std::isfinite(collinear.canonicalRepresentation().x));
}

TEST(Shapes, DistancesAndRays)
{
    EXPECT_EQ(sdf::sphere({0, 0, 0, 0}, 2.0f), -2.0f);
    EXPECT_EQ(sdf::box({1, 0, 0, 0}, {1, 1, 1}), 0.0f);
    EXPECT_EQ(sdf::box({0.5f, 0, 0, 0}, {1, 1, 1}), -0.5f);
    EXPECT_FLOAT_EQ(sdf::capsule({3, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(sdf::torus({2, 0, 0, 0}, 2.0f, 0.5f), -0.5f);
    EXPECT_FLOAT_EQ(sdf::cylinder({0, 3, 0, 0}, 1.0f, 1.0f), 2.0f);

    // A ray that starts inside the sphere hits at t = 0.
    RayHit h = raySphereIntersection({0, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 1.0f);
    EXPECT_TRUE(h.hit);
    EXPECT_EQ(h.t, 0.0f);
    EXPECT_FALSE(raySphereIntersection({3, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 1.0f).hit);
    h = raySphereIntersection({-3, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 1.0f);
    EXPECT_FLOAT_EQ(h.t, 2.0f);

    EXPECT_EQ(rayCubeIntersection({0, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 1}, 2.0f).t, 0.0f);
    // The size is the full edge length: the near face is at x = -1, 4 away from the start.
    h = rayCubeIntersection({-5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2.0f);
    EXPECT_TRUE(h.hit);
    EXPECT_FLOAT_EQ(h.t, 4.0f);
    EXPECT_FALSE(rayCubeIntersection({-5, 3, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 2.0f).hit);

    h = rayCylinderIntersect({0, 0.5f, 0, 1}, {0, 1, 0, 0}, {-1, 0, 0, 1}, {1, 0, 0, 1}, 0.6f);
    EXPECT_TRUE(h.hit); // pointing away: closest approach at the origin itself
    EXPECT_EQ(h.t, 0.0f);
    h = rayCylinderIntersect({0, 5, 0, 1}, {0, -1, 0, 0}, {-1, 0, 0, 1}, {1, 0, 0, 1}, 0.5f);
    EXPECT_TRUE(h.hit);
    // t belongs to the closest approach to the axis, not to the entry at the surface, which would
    // be 4.5.
    EXPECT_FLOAT_EQ(h.t, 5.0f);

    EXPECT_FALSE(rayTorusIntersection({-5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 0.0f, 2, 0.5f, 1e-4f).hit);
    h = rayTorusIntersection({-5, 0, 0, 1}, {1, 0, 0, 0}, {0, 0, 0, 1}, 100.0f, 2, 0.5f, 1e-4f);
    EXPECT_TRUE(h.hit);
    // Ring radius 2 plus tube radius 0.5 puts the outer surface at x = -2.5.
    EXPECT_NEAR(h.t, 2.5f, 1e-3f);
    EXPECT_FALSE(rayTorusIntersection({-5, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 1}, 100.0f, 2, 0.5f, 1e-4f).hit);
}

TEST(Shapes, CullPoints)
{
    const vec4 straight[3] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}};
    EXPECT_EQ(cullPoints(straight, 3, 0.1f).size(), 2u);
    const vec4 bent[4] = {{0, 0, 0, 0}, {1, 0.001f, 0, 0}, {2, 1, 0, 0}, {3, 0, 0, 0}};
    std::vector<vec4> kept = cullPoints(bent, 4, 0.0f);
    EXPECT_EQ(kept.size(), 4u);
    // The point (2, 1) is farthest from the chord and is kept. Against the new chord from the
    // start to it, (1, 0.001) is only about 0.45 off, so it goes.
    kept = cullPoints(bent, 4, 0.5f);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1], bent[2]);
    const vec4 loop[5] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 3, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}};
    kept = cullPoints(loop, 5, 0.1f);
    EXPECT_EQ(kept.front(), loop[0]);
    EXPECT_EQ(kept.back(), loop[4]);
    EXPECT_EQ(kept[1], loop[1]); // split first at the farthest point from the start, (1, 3)
    // A long scribble does not recurse: 10,000 points of a zig-zag (each split
    // peels off one point, the deepest case).
    std::vector<vec4> scribble;
    for (int i = 0; i < 10000; ++i)
        scribble.push_back({(float)i, (float)(i % 2), 0, 0});
    EXPECT_EQ(cullPoints(scribble.data(), (uint32_t)scribble.size(), 0.1f).size(), scribble.size());
}

} // namespace
} // namespace qorv
