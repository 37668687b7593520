// The stroke curve, sampled at once and prepared for many samples.
#include "image/texture/LayerPaintSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

using Curve = LayerPaintSupport::fastcat;

// The tolerance is absolute and covers w as well, so a check also pins down what a curve function
// does with the fourth component.
void expectNear(const vec4& got, const vec4& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
    EXPECT_NEAR(got.w, want.w, 1e-5f) << what;
}

TEST(LayerPaintCurves, TheCurvePassesItsMiddlePointsAndPreparedSamplesMatchIt)
{
    // In the hairpin each span is 1, while two equal neighbours give a span of 0 and so the
    // straight line.
    const struct {
        const char* what;
        vec4 p[4];
        bool validKnot;
    } cases[] = {
        {"uneven spacing", {{0, 0, 0, 1}, {1, 0.5f, 0, 1}, {3, 1, 0.5f, 1}, {3.5f, 3, 1, 1}}, true},
        {"a hairpin", {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}, true},
        {"first two equal", {{1, 1, 0, 1}, {1, 1, 0, 1}, {2, 1, 0, 1}, {3, 2, 0, 1}}, false},
        {"middle two equal", {{0, 0, 0, 1}, {1, 1, 0, 1}, {1, 1, 0, 1}, {3, 2, 0, 1}}, false},
    };
    for (const auto& c : cases) {
        const vec4* p = c.p;
        // The points carry w = 1 but the expected w is 0, since catmullRom clears it on both of
        // its paths.
        expectNear(LayerPaintSupport::catmullRom(p[0], p[1], p[2], p[3], 0.0f), vec4(p[1].x, p[1].y, p[1].z, 0), c.what);
        expectNear(LayerPaintSupport::catmullRom(p[0], p[1], p[2], p[3], 1.0f), vec4(p[2].x, p[2].y, p[2].z, 0), c.what);
        Curve::prep(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(Curve::validKnot, c.validKnot) << c.what;
        // 0.125 is exact in binary, so the steps add up without rounding and the ninth sample
        // falls exactly on s = 1.
        for (float s = 0.0f; s <= 1.0f; s += 0.125f) {
            const vec4 once = LayerPaintSupport::catmullRom(p[0], p[1], p[2], p[3], s);
            ASSERT_TRUE(std::isfinite(once.x) && std::isfinite(once.y) && std::isfinite(once.z)) << c.what;
            // Filled with a value no case produces, so an untouched w can be told from a written
            // one.
            vec4 prepared(7, 7, 7, 7);
            Curve::sample(s, prepared);
            // A curve sample leaves w; the straight line sets all four.
            const float w = c.validKnot ? 7.0f : 1.0f;
            expectNear(prepared, vec4(once.x, once.y, once.z, w), c.what);
        }
    }
}

TEST(LayerPaintCurves, TheCurveBendsWhereTheLineWouldNot)
{
    // Through a hairpin the middle of the curve bulges beyond the chord (x = 1).
    const vec4 mid = LayerPaintSupport::catmullRom(vec4(0, 0, 0, 1), vec4(1, 0, 0, 1), vec4(1, 1, 0, 1),
                                                   vec4(0, 1, 0, 1), 0.5f);
    // With spans of 1, t is 1.5 and b1 and b2 both come to x = 1.125, well clear of the bound.
    EXPECT_GT(mid.x, 1.05f);
    // b1 and b2 have y = 0.375 and 0.625, and the middle of the curve is their average.
    EXPECT_NEAR(mid.y, 0.5f, 1e-5f);
    EXPECT_EQ(mid.w, 0.0f);
}

}  // namespace
}  // namespace qorv
