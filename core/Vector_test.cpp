/*
 * Checks the memory layout of the vectors, their component-wise operators, and dot, cross and
 * length. The inputs are small whole numbers that float holds exactly, so most results are
 * compared with exact equality.
 */
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qorv {
namespace {

TEST(Vector, ComponentsAreConsecutiveFloatsInOrder)
{
    // Checked at compile time, as operator[] and the raw byte storage rely on these offsets.
    static_assert(offsetof(vec4, x) == 0 && offsetof(vec4, y) == 4 && offsetof(vec4, z) == 8 &&
                  offsetof(vec4, w) == 12);
    static_assert(offsetof(vec3, z) == 8 && offsetof(vec2, y) == 4);
    vec4 v(1, 2, 3, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v[i], static_cast<float>(i + 1));
    EXPECT_EQ(vec4(vec3(1, 2, 3), 4), v);
}

TEST(Vector, ArithmeticIsComponentWise)
{
    EXPECT_EQ(vec3(1, 2, 3) + vec3(10, 20, 30), vec3(11, 22, 33));
    EXPECT_EQ(vec3(1, 2, 3) - vec3(10, 20, 30), vec3(-9, -18, -27));
    EXPECT_EQ(vec4(1, 2, 3, 4) * vec4(2, 3, 4, 5), vec4(2, 6, 12, 20));
    EXPECT_EQ(vec2(8, 6) / vec2(2, 3), vec2(4, 2));
    EXPECT_EQ(2.0f * vec2(1, -1), vec2(2, -2));
    EXPECT_EQ(-vec4(1, 0, -2, 3), vec4(-1, 0, 2, -3));

    // Each step works on the last result: (2, 3, 4), then (4, 6, 8), (4, 6, 0) and finally (4, 3,
    // 0).
    vec3 accumulated(1, 1, 1);
    accumulated += vec3(1, 2, 3);
    accumulated *= 2.0f;
    accumulated -= vec3(0, 0, 8);
    accumulated /= vec3(1, 2, 1);
    EXPECT_EQ(accumulated, vec3(4, 3, 0));
}

TEST(Vector, DotCrossAndLength)
{
    // 4 - 10 + 18 = 12; the negative component shows that signs are kept.
    EXPECT_EQ(dot(vec3(1, 2, 3), vec3(4, -5, 6)), 12.0f);
    EXPECT_EQ(dot(vec4(1, 2, 3, 4), vec4(1, 1, 1, 1)), 10.0f);
    EXPECT_EQ(dot(vec2(3, 4), vec2(-4, 3)), 0.0f);

    // Right-handed: x cross y is z, and the order matters.
    EXPECT_EQ(cross(vec3(1, 0, 0), vec3(0, 1, 0)), vec3(0, 0, 1));
    EXPECT_EQ(cross(vec3(0, 1, 0), vec3(1, 0, 0)), vec3(0, 0, -1));
    EXPECT_EQ(cross(vec3(1, 2, 3), vec3(4, 5, 6)), vec3(-3, 6, -3));

    // 4 + 9 + 36 = 49, whose root is 7.
    EXPECT_FLOAT_EQ(length(vec3(2, 3, 6)), 7.0f);
    EXPECT_FLOAT_EQ(length(vec2(3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(length(vec4(1, 1, 1, 1)), 2.0f);
}

} // namespace
} // namespace qorv
