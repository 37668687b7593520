#include "paint/SphereCast.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(SphereCastSums, TheAverageNormalTurnsTheFrameAndNothingElse)
{
    // Sums of n * 0.5 + 0.5 in 16 bits weighted by alpha: a texel (r, g, b, a) adds
    // r * a / 65535 in colour; here the sums are given directly.
    const uint64_t full = 65535;
    struct Case {
        const char* what;
        uint64_t r, g, b, a;
        bool turns;
        vec3 normal;
    };
    const Case cases[] = {
        {"straight up over 10 texels", 5 * full, 5 * full, 10 * full, 10 * full, true, {0, 0, 1}},
        {"along +x", 2 * full, full, full, 2 * full, true, {1, 0, 0}},
        {"no weight", 100, 100, 100, 0, false, {}},
        {"opposite normals cancel", full, full, full, 2 * full, false, {}},
    };
    for (const Case& c : cases) {
        matrix frame;
        frame.m[12] = 3.0f, frame.m[13] = 4.0f, frame.m[14] = 5.0f;
        frame.m[0] = 0.0f, frame.m[1] = 0.0f, frame.m[2] = 2.0f;  // not unit, recognisable
        const matrix before = frame;
        EXPECT_EQ(sphereCastFrameFromSums(frame, c.r, c.g, c.b, c.a, vec4(0, 1, 0, 0)), c.turns) << c.what;
        if (!c.turns) {
            EXPECT_EQ(frame, before) << c.what;
            continue;
        }
        const vec3 n(frame.m[8], frame.m[9], frame.m[10]);
        EXPECT_NEAR(length(n - c.normal), 0.0f, 1e-4f) << c.what;
        const vec3 u(frame.m[0], frame.m[1], frame.m[2]);
        const vec3 expected = cross(vec3(0, 1, 0), c.normal);
        EXPECT_NEAR(length(u - expected / length(expected)), 0.0f, 1e-4f) << c.what;
        EXPECT_EQ(frame.m[12], 3.0f) << c.what;
        EXPECT_EQ(frame.m[13], 4.0f) << c.what;
        EXPECT_EQ(frame.m[14], 5.0f) << c.what;
    }

    // A reference along the normal gives no first axis: the frame still gets its normal.
    matrix frame;
    ASSERT_TRUE(sphereCastFrameFromSums(frame, full, 2 * full, full, 2 * full, vec4(0, 1, 0, 0)));
    EXPECT_NEAR(frame.m[9], 1.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(frame.m[0]) && std::isfinite(frame.m[4]));
}

}  // namespace
}  // namespace qorv
