/*
 * Checks Bezier construction, moulding, fitting and corner rounding on small planar shapes whose
 * answers can be worked out by hand. Curves are mostly judged by their distance to the points they
 * should pass through, measured with pointBezierDistance, rather than by their handles. Rejected
 * input is covered next to the good cases. The rounding test depends on its order:
 * generateRoundedCorner trims the segments in place, so the checks on the sharp corner come first
 * and the later ones see the shortened curves.
 */
#include "geometry/GeomUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using namespace GeomUtil;

float pointDistance(const vec4& a, const vec4& b) { return length(vec3(a.x - b.x, a.y - b.y, a.z - b.z)); }

TEST(BezierEdit, FromThreePoints)
{
    // The nines make a write by a rejected call visible.
    vec4 out[4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
    // b on a gives t = 0, under the 0.001 limit; in the next call a and c coincide.
    EXPECT_FALSE(bezierFrom3Points({0, 0, 0, 1}, {0, 0, 0, 1}, {2, 0, 0, 1}, out));
    EXPECT_FALSE(bezierFrom3Points({0, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 0, 1}, out));
    EXPECT_EQ(out[1], vec4(9, 9, 9, 9));

    ASSERT_TRUE(bezierFrom3Points({0, 0, 0, 1}, {1, 0, 0, 1}, {3, 0, 0, 1}, out)); // collinear: straight
    for (const vec4& p : out)
        EXPECT_NEAR(p.y, 0.0f, 1e-5f);
    EXPECT_LT(out[0].x, out[1].x);

    const vec4 a(-1, 0, 0, 1), b(0, 1, 0, 1), c(1, 0, 0, 1);
    ASSERT_TRUE(bezierFrom3Points(a, b, c, out));
    float t;
    EXPECT_LT(pointBezierDistance(b, out, t), 1e-3f); // passes through b
    EXPECT_EQ(out[0], a);
    EXPECT_EQ(out[3], c);
}

TEST(BezierEdit, MoldAndFit)
{
    vec4 seg[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    // The drag of 1 exceeds a quarter of the polygon length 3, so the blend weight is 1 and the
    // curve is rebuilt through the target.
    ASSERT_TRUE(moldBezier(seg, 0.5f, {1.5f, 1.0f, 0, 1}));
    float t;
    EXPECT_LT(pointBezierDistance({1.5f, 1.0f, 0, 1}, seg, t), 0.05f);
    EXPECT_EQ(seg[0], vec4(0, 0, 0, 1));
    EXPECT_EQ(seg[3], vec4(3, 0, 0, 1));

    // Four points of a known cubic at its chord-length parameters come back close to it.
    const vec4 points[4] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 0, 0, 1}};
    vec4 fitted[4];
    ASSERT_TRUE(fitBezierToPoints(fitted, points));
    EXPECT_NEAR(pointDistance(fitted[0], points[0]), 0.0f, 1e-4f);
    EXPECT_NEAR(pointDistance(fitted[3], points[3]), 0.0f, 1e-4f);
    for (const vec4& p : points)
        EXPECT_LT(pointBezierDistance(p, fitted, t), 1e-3f);
    // Coinciding points make the equations singular, which takes the chord fallback.
    const vec4 same[4] = {{1, 1, 0, 1}, {1, 1, 0, 1}, {1, 1, 0, 1}, {1, 1, 0, 1}};
    ASSERT_TRUE(fitBezierToPoints(fitted, same));
    for (const vec4& p : fitted)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(BezierEdit, RoundedCorners)
{
    // Two straight segments meeting at a right angle at (1, 0).
    vec4 a[4] = {{0, 0, 0, 1}, {1.0f / 3, 0, 0, 1}, {2.0f / 3, 0, 0, 1}, {1, 0, 0, 1}};
    vec4 b[4] = {{1, 0, 0, 1}, {1, 1.0f / 3, 0, 1}, {1, 2.0f / 3, 0, 1}, {1, 1, 0, 1}};
    const float radius = getMaxRoundingRadius(a, b);
    EXPECT_GT(radius, 0.1f);
    EXPECT_LE(radius, 0.71f); // the circle through the three ends
    vec4 centre;
    float uA, uB;
    // With B on x = 1 the centre lies on x = 0.75, and its distance to A is its y, so contact
    // comes at y = 0.25.
    ASSERT_TRUE(fitCircleToSplines(a, b, 0.25f, centre, uA, uB));
    EXPECT_NEAR(centre.x, 0.75f, 5e-3f);
    EXPECT_NEAR(centre.y, 0.25f, 5e-3f);
    vec4 arc[4];
    ASSERT_TRUE(generateRoundedCorner(a, b, arc, 0.25f));
    EXPECT_NEAR(pointDistance(a[3], arc[0]), 0.0f, 1e-5f);
    EXPECT_NEAR(pointDistance(b[0], arc[3]), 0.0f, 1e-5f);
    EXPECT_NEAR(a[3].x, 0.75f, 5e-3f);
    // After rounding, A no longer ends where B starts.
    EXPECT_EQ(getMaxRoundingRadius(a, b), 0.0f);

    vec4 c[4] = {{0, 0, 0, 1}, {1.0f / 3, 0, 0, 1}, {2.0f / 3, 0, 0, 1}, {1, 0, 0, 1}};
    vec4 d[4] = {{1.1f, 0, 0, 1}, {1.2f, 0.3f, 0, 1}, {1.1f, 0.6f, 0, 1}, {1, 1, 0, 1}};
    EXPECT_FALSE(fitCircleToSplines(c, d, 0.25f, centre, uA, uB)); // A does not end where B starts
    vec4 e[4] = {{1, 0, 0, 1}, {4.0f / 3, 0, 0, 1}, {5.0f / 3, 0, 0, 1}, {2, 0, 0, 1}};
    EXPECT_EQ(getMaxRoundingRadius(c, e), 0.0f); // collinear
}

} // namespace
} // namespace qorv
