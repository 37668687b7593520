/*
 * Checks the numeric helpers with tables of cases, each fed to one parameterised test body, plus
 * two plain tests for exact values and constants. The sequence results are compared with a slower
 * reference computed in double, while the angle and ray tables carry expected values worked out by
 * hand. The ray tables use infinity as the expected value of a miss, and their bodies branch on
 * it.
 */
#include "core/MathUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

struct NearestDegreeCase {
    double angle;
    double reference;
    double expected;
};

class NearestEulerDegreeTest : public testing::TestWithParam<NearestDegreeCase> {};

TEST_P(NearestEulerDegreeTest, PicksTheCongruentAngleNearestTheReference)
{
    const NearestDegreeCase& c = GetParam();
    EXPECT_NEAR(MathUtil::getNearestEulerDegree(c.angle, c.reference), c.expected, 1e-9);
}

// The pairs 180 and -180 against 0 pin the tie: both are half a turn away and both must give +180.
// 540 and -725 need more than one turn removed, and 10 against 720 shows that the result follows
// the reference instead of staying within one turn of zero.
INSTANTIATE_TEST_SUITE_P(Angles, NearestEulerDegreeTest,
                         testing::Values(NearestDegreeCase{350, 0, -10}, NearestDegreeCase{10, 720, 730},
                                         NearestDegreeCase{10, 360, 370}, NearestDegreeCase{190, 0, -170},
                                         NearestDegreeCase{180, 0, 180}, NearestDegreeCase{-180, 0, 180},
                                         NearestDegreeCase{540, 0, 180}, NearestDegreeCase{-725, 0, -5},
                                         NearestDegreeCase{45.5, 45.5, 45.5}));

struct RadicalInverseCase {
    uint16_t base;
    uint32_t index;
};

// Mirrored digits computed exactly.
double exactRadicalInverse(uint32_t base, uint32_t index)
{
    double result = 0.0;
    double scale = 1.0 / base;
    // The lowest digit gets the largest weight: for index 5 in base 3 the sum is 2 * 1/3 + 1 * 1/9
    // = 7/9. Index 0 skips the loop and gives 0.
    for (; index > 0; index /= base, scale /= base)
        result += (index % base) * scale;
    return result;
}

class RadicalInverseTest : public testing::TestWithParam<RadicalInverseCase> {};

TEST_P(RadicalInverseTest, MirrorsTheDigitsBehindThePoint)
{
    const RadicalInverseCase& c = GetParam();
    const float value = MathUtil::radicalInverse(c.base, c.index);
    EXPECT_NEAR(value, exactRadicalInverse(c.base, c.index), 1e-6);
    EXPECT_GE(value, 0.0f);
    // The upper bound is tested apart from the tolerance above, because a value of exactly 1 would
    // pass EXPECT_NEAR for an index whose digits are all the highest one.
    EXPECT_LT(value, 1.0f);
}

// The large indices stress the width and rounding of the mirrored digits. In base 2, 0xffffffff
// mirrors to 2^32 - 1, which rounds to 2^32 as a float and would scale to 1 without the clamp.
// 3486784400 is 3^20 - 1, twenty digits of 2. 4000000000 has 21 digits in base 3 and its mirrored
// value no longer fits 32 bits.
INSTANTIATE_TEST_SUITE_P(Digits, RadicalInverseTest,
                         testing::Values(RadicalInverseCase{2, 0}, RadicalInverseCase{2, 1}, RadicalInverseCase{2, 2},
                                         RadicalInverseCase{2, 3}, RadicalInverseCase{3, 1}, RadicalInverseCase{3, 5},
                                         RadicalInverseCase{7, 123456}, RadicalInverseCase{2, 0xffffffffu},
                                         RadicalInverseCase{3, 4000000000u}, RadicalInverseCase{3, 3486784400u},
                                         RadicalInverseCase{65521, 0xfffffffeu}));

TEST(MathUtil, RadicalInverseKnownValuesAndDegenerateBases)
{
    // Halves and quarters are exact in binary floating point, so equality is right here, while 1/3
    // needs a tolerance.
    EXPECT_EQ(MathUtil::radicalInverse(2, 1), 0.5f);
    EXPECT_EQ(MathUtil::radicalInverse(2, 2), 0.25f);
    EXPECT_EQ(MathUtil::radicalInverse(2, 3), 0.75f);
    EXPECT_NEAR(MathUtil::radicalInverse(3, 1), 1.0f / 3.0f, 1e-7);
    EXPECT_EQ(MathUtil::radicalInverse(0, 5), 0.0f);
    EXPECT_EQ(MathUtil::radicalInverse(1, 5), 0.0f);
}

struct SphereCase {
    const char* name;
    float radius;
    float origin[3];
    float direction[3];
    float expected;
};

class SphereRayTest : public testing::TestWithParam<SphereCase> {};

TEST_P(SphereRayTest, ReturnsTheFirstHitAhead)
{
    const SphereCase& c = GetParam();
    const float t = MathUtil::sphereRayIntersection(c.radius, c.origin[0], c.origin[1], c.origin[2], c.direction[0],
                                                    c.direction[1], c.direction[2]);
    // The difference of two infinities is NaN, which no tolerance accepts, so a miss has to be
    // compared for equality.
    if (std::isinf(c.expected))
        EXPECT_EQ(t, MathUtil::Infinityf);
    else
        EXPECT_NEAR(t, c.expected, 1e-5f);
}

constexpr float kMiss = MathUtil::sInfinityf;

// OffCentre works out as b = -10, squared origin distance 109 and discriminant 100 - 109 + 25 =
// 16, so the near hit is 10 - 4 = 6. Inside has roots -1 and 3 and must return the far one. Names
// become test name suffixes, so they have to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Rays, SphereRayTest,
    testing::Values(SphereCase{"OutsideThroughCentre", 2, {0, 0, 10}, {0, 0, -1}, 8},
                    SphereCase{"Inside", 2, {0, 0, 1}, {0, 0, -1}, 3}, SphereCase{"PointingAway", 2, {0, 0, 10}, {0, 0, 1}, kMiss},
                    SphereCase{"Passing", 2, {3, 0, 10}, {0, 0, -1}, kMiss},
                    SphereCase{"OffCentre", 5, {3, 0, 10}, {0, 0, -1}, 6},
                    SphereCase{"ZeroRadius", 0, {0, 0, 10}, {0, 0, -1}, kMiss},
                    SphereCase{"NegativeRadius", -2, {0, 0, 10}, {0, 0, -1}, kMiss}),
    [](const testing::TestParamInfo<SphereCase>& info) { return std::string(info.param.name); });

struct RectangleCase {
    const char* name;
    float origin[3];
    float direction[3];
    float expected;
};

class RectangleRayTest : public testing::TestWithParam<RectangleCase> {};

TEST_P(RectangleRayTest, HitsOnlyInsideTheRectangle)
{
    const RectangleCase& c = GetParam();
    // The rectangle is 4 wide and 2 high, so hits need |x| < 2 and |y| < 1.
    const float t = MathUtil::rectangleRayIntersection(4, 2, c.origin[0], c.origin[1], c.origin[2], c.direction[0],
                                                       c.direction[1], c.direction[2]);
    if (std::isinf(c.expected))
        EXPECT_EQ(t, MathUtil::Infinityf);
    else
        EXPECT_NEAR(t, c.expected, 1e-5f);
}

// Slanted travels 2 / 0.8 = 2.5 and lands at x = 1.5, still inside. OnTheEdge lands at exactly x =
// 2 and must miss. Parallel starts in the plane itself and must miss as well.
INSTANTIATE_TEST_SUITE_P(
    Rays, RectangleRayTest,
    testing::Values(RectangleCase{"Straight", {1, 0.5f, 3}, {0, 0, -1}, 3},
                    RectangleCase{"FromBelow", {0, 0, -2}, {0, 0, 1}, 2},
                    RectangleCase{"Slanted", {0, 0, 2}, {0.6f, 0, -0.8f}, 2.5f},
                    RectangleCase{"Parallel", {0, 0, 0}, {1, 0, 0}, kMiss},
                    RectangleCase{"Behind", {0, 0, 3}, {0, 0, 1}, kMiss},
                    RectangleCase{"BesideTheWidth", {2.5f, 0, 3}, {0, 0, -1}, kMiss},
                    RectangleCase{"OnTheEdge", {2, 0, 3}, {0, 0, -1}, kMiss},
                    RectangleCase{"AboveTheHeight", {0, 1.5f, 3}, {0, 0, -1}, kMiss}),
    [](const testing::TestParamInfo<RectangleCase>& info) { return std::string(info.param.name); });

TEST(MathUtil, Constants)
{
    EXPECT_TRUE(std::isinf(MathUtil::Infinityf) && MathUtil::Infinityf > 0);
    EXPECT_TRUE(std::isinf(MathUtil::Infinity) && MathUtil::Infinity > 0);
    // Comparing addresses shows that Infinityf is a reference to sInfinityf and not a second
    // constant.
    EXPECT_EQ(&MathUtil::Infinityf, &MathUtil::sInfinityf);
    EXPECT_EQ(MathUtil::Hash64Base, 14695981039346656037ull);
}

} // namespace
} // namespace qorv
