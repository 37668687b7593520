// Laying the unit segment onto any two points, without a device.
#include "viewport/LineRender.h"

#include <gtest/gtest.h>

#include <limits>

namespace qorv {
namespace {

// Runs LineRender::unitSegmentTransform over a table of point pairs and scales, checking that a
// drawable segment's matrix takes the unit mesh's two ends onto the given points and that a
// degenerate one is refused, its matrix then left unread.
TEST(LineRenderSegment, TheUnitSegmentLandsOnItsEndWhateverTheDirectionAndScale)
{
    struct Case {
        const char* what;
        vec3 a, b;
        float scale;
        bool drawn;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"along a diagonal", {1, 2, 3}, {4, 6, 8}, 0.5f, true},
        {"along one axis only", {0, 0, 0}, {0, 0, -3}, 2.0f, true},
        {"unequal components", {-1, 5, 2}, {7, 5.5f, -9}, 0.01f, true},
        {"scale 0", {0, 0, 0}, {1, 1, 1}, 0.0f, false},
        {"negative scale", {0, 0, 0}, {1, 1, 1}, -1.0f, false},
        {"no length", {2, 2, 2}, {2, 2, 2}, 1.0f, false},
        {"an infinite end", {0, 0, 0}, {inf, 0, 0}, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        matrix m;
        ASSERT_EQ(LineRender::unitSegmentTransform(c.a, c.b, c.scale, m), c.drawn);
        if (!c.drawn)
            continue;
        // The shader scales the mesh's (1, 1, 1) end by the scale before the model matrix.
        const float s = c.scale;
        // The translation sits in elements 12 to 14, so along each axis the three other terms must
        // add up to (b - a) / scale: for the diagonal's x, (4 - 1) / 0.5 = 6, and 6 * 0.5 + 1 = 4.
        const float end[3] = {m.m[0] * s + m.m[4] * s + m.m[8] * s + m.m[12],
                              m.m[1] * s + m.m[5] * s + m.m[9] * s + m.m[13],
                              m.m[2] * s + m.m[6] * s + m.m[10] * s + m.m[14]};
        EXPECT_NEAR(end[0], c.b.x, 1e-4f);
        EXPECT_NEAR(end[1], c.b.y, 1e-4f);
        EXPECT_NEAR(end[2], c.b.z, 1e-4f);
        // Compared exactly, since the mesh's origin picks up the translation alone.
        EXPECT_EQ(m.m[12], c.a.x);
        EXPECT_EQ(m.m[13], c.a.y);
        EXPECT_EQ(m.m[14], c.a.z);
    }
}

}  // namespace
}  // namespace qorv
