/*
 * Checks the curve fitter from outside: the low-level segment fit, the entry point for open and
 * closed strokes, and the small numeric helpers. The fit tests check end points, tangents at
 * joints and how far the input strays from the chain, because exact control points are known only
 * for simple input. The distance helper supplies that last measure for the zig-zag and the circle.
 */
#include "geometry/BezierFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

// Takes the nearest segment for each point, then the worst of those distances. It measures from
// points to curve only, so a bulge between two points goes unnoticed. An empty chain yields 1e30
// for any point, which fails every upper bound used here.
float maxDistanceToChain(const std::vector<vec4>& points, const std::vector<GeomUtil::BezierCurve>& chain)
{
    float worst = 0.0f;
    for (const vec4& p : points) {
        float best = 1e30f, t;
        for (const GeomUtil::BezierCurve& c : chain)
            best = std::min(best, GeomUtil::pointBezierDistance(p, c.p, t));
        worst = std::max(worst, best);
    }
    return worst;
}

TEST(BezierFit, LinesTwoPointsAndSplits)
{
    const vec4 line[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}};
    const vec4 right(1, 0, 0, 0), left(-1, 0, 0, 0);
    std::vector<GeomUtil::BezierCurve> fit = BezierFit::FitCubic(line, 0, 3, right, left, 1e-4f);
    // ASSERT rather than EXPECT, because the next lines index fit[0] and must not run on an empty
    // vector.
    ASSERT_EQ(fit.size(), 1u);
    EXPECT_EQ(fit[0].p[0], line[0]);
    EXPECT_EQ(fit[0].p[3], line[3]);

    // Two points leave nothing to fit, so the inner control points are expected a third of the
    // chord length along each tangent: 1/3 and 2/3 for a chord of 1.
    fit = BezierFit::FitCubic(line, 0, 1, right, left, 1e-4f);
    ASSERT_EQ(fit.size(), 1u);
    EXPECT_NEAR(fit[0].p[1].x, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(fit[0].p[2].x, 2.0f / 3.0f, 1e-6f);

    // A sharp zig-zag cannot be one segment: split at the worst point, smooth there.
    std::vector<vec4> zig;
    for (int i = 0; i <= 20; ++i)
        zig.push_back({(float)i, i <= 10 ? (float)i : (float)(20 - i), 0, 1});
    fit = GeomUtil::fitBezierToCurve(zig.data(), (int)zig.size(), 0.05f, false);
    ASSERT_GE(fit.size(), 2u);
    for (size_t s = 1; s < fit.size(); ++s) {
        EXPECT_EQ(fit[s].p[0], fit[s - 1].p[3]);
        const vec4 inSide = fit[s - 1].p[3] - fit[s - 1].p[2], outSide = fit[s].p[1] - fit[s].p[0];
        const float cosine = (inSide.x * outSide.x + inSide.y * outSide.y) /
                             (std::sqrt(inSide.x * inSide.x + inSide.y * inSide.y) *
                              std::sqrt(outSide.x * outSide.x + outSide.y * outSide.y));
        EXPECT_NEAR(cosine, 1.0f, 1e-4f); // opposite tangents at the split: the chain is smooth
    }
    EXPECT_LT(maxDistanceToChain(zig, fit), 0.1f);
}

TEST(BezierFit, CurveEntryPoint)
{
    const vec4 three[3] = {{0, 0, 0, 1}, {1, 1, 0, 1}, {2, 0, 0, 1}};
    EXPECT_TRUE(GeomUtil::fitBezierToCurve(three, 3, 0.1f, false).empty());

    std::vector<vec4> circle;
    for (int i = 0; i <= 32; ++i) {
        const float a = 6.2831853f * (float)i / 32.0f;
        circle.push_back({std::cos(a), std::sin(a), 0, 1});
    }
    // The sine of the rounded full turn is not exactly 0, so the last point is overwritten to
    // match the first exactly.
    circle.back() = circle.front();
    std::vector<GeomUtil::BezierCurve> fit = GeomUtil::fitBezierToCurve(circle.data(), (int)circle.size(), 0.01f, true);
    ASSERT_FALSE(fit.empty());
    const vec4 startTangent = fit.front().p[1] - fit.front().p[0];
    const vec4 endTangent = fit.back().p[2] - fit.back().p[3];
    const float cosine = (startTangent.x * endTangent.x + startTangent.y * endTangent.y) /
                         (std::hypot(startTangent.x, startTangent.y) * std::hypot(endTangent.x, endTangent.y));
    // Both vectors point into the curve from the shared joint, so a smooth closure makes them
    // opposite and the cosine -1.
    EXPECT_NEAR(cosine, -1.0f, 1e-4f);
    EXPECT_LT(maxDistanceToChain(circle, fit), 0.02f);

    // Coincident points never produce NaN control points.
    std::vector<vec4> still(6, vec4(1, 1, 0, 1));
    for (const GeomUtil::BezierCurve& c : BezierFit::FitCubic(still.data(), 0, 5, {1, 0, 0, 0}, {-1, 0, 0, 0}, 0.01f))
        for (const vec4& p : c.p)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));

    // A long scribble is fitted without deep recursion.
    std::vector<vec4> scribble;
    for (int i = 0; i < 100000; ++i)
        scribble.push_back({(float)i * 0.01f, (i / 3) % 2 ? 0.5f : -0.5f, 0, 1});
    EXPECT_FALSE(GeomUtil::fitBezierToCurve(scribble.data(), (int)scribble.size(), 0.001f, false).empty());
}

TEST(BezierFit, Helpers)
{
    const vec4 points[3] = {{0, 0, 0, 1}, {3, 0, 0, 1}, {3, 4, 0, 1}};
    float* u = BezierFit::ChordLengthParameterize(points, 0, 2);
    // The chords are 3 and 4 long, 7 in total, so the middle point sits at 3/7.
    EXPECT_FLOAT_EQ(u[1], 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(u[2], 1.0f);
    delete[] u;
    const vec4 quadratic[3] = {{0, 0, 0, 1}, {1, 2, 0, 1}, {2, 0, 0, 1}};
    // At 0.5 the weights are 1/4, 1/2 and 1/4, so y is 2 * 1/2 = 1.
    EXPECT_FLOAT_EQ(BezierFit::BezierII(2, quadratic, 0.5f).y, 1.0f);
    const vec4 t = BezierFit::ComputeCenterTangent(points, 1);
    EXPECT_NEAR(t.x * t.x + t.y * t.y, 1.0f, 1e-6f);
}

} // namespace
} // namespace qorv
