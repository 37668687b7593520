#include "core/Quat.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

constexpr float kQuatTolerance = 1e-5f;

std::vector<float> parts(const Quat& q)
{
    return {q.w, q.x, q.y, q.z};
}

testing::Matcher<std::vector<float>> near(std::vector<float> expected, float tolerance = kQuatTolerance)
{
    std::vector<testing::Matcher<float>> each;
    for (float e : expected)
        each.push_back(testing::FloatNear(e, tolerance));
    return testing::ElementsAreArray(each);
}

// The unit quaternion turning `degrees` about a unit axis.
Quat aboutAxis(float degrees, float x, float y, float z)
{
    const double half = degrees * 3.14159265358979323846 / 360.0;
    const float s = static_cast<float>(std::sin(half));
    return Quat(static_cast<float>(std::cos(half)), x * s, y * s, z * s);
}

TEST(Quat, StoredScalarFirstAndStartsAsIdentity)
{
    static_assert(offsetof(Quat, w) == 0 && offsetof(Quat, x) == 4 && offsetof(Quat, z) == 12);
    EXPECT_EQ(parts(Quat()), (std::vector<float>{1, 0, 0, 0}));
}

struct NormalizeCase {
    Quat input;
    std::vector<float> expected;
};

class QuatNormalizeTest : public testing::TestWithParam<NormalizeCase> {};

TEST_P(QuatNormalizeTest, GivesUnitLengthOrTheIdentity)
{
    Quat q = GetParam().input;
    q.normalize();
    EXPECT_THAT(parts(q), near(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Lengths, QuatNormalizeTest,
                         testing::Values(NormalizeCase{Quat(2, 0, 0, 0), {1, 0, 0, 0}},
                                         NormalizeCase{Quat(0, 3, 4, 0), {0, 0.6f, 0.8f, 0}},
                                         NormalizeCase{Quat(0, 0, 0, 0.0005f), {1, 0, 0, 0}},
                                         NormalizeCase{Quat(0, 0, 0, 0), {1, 0, 0, 0}},
                                         NormalizeCase{Quat(0, 0, 0, 0.002f), {0, 0, 0, 1}}));

TEST(Quat, AsMatrixNormalisesItselfAndMatchesTheMatrixRotation)
{
    Quat q = aboutAxis(90, 0, 0, 1);
    q.w *= 3;
    q.z *= 3;
    const matrix M = q.asMatrix();
    EXPECT_NEAR(std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z), 1.0f, kQuatTolerance);

    matrix expected;
    expected.rotate(90, 2);
    EXPECT_THAT(std::vector<float>(M.m, M.m + 16), near(std::vector<float>(expected.m, expected.m + 16)));

    Quat general = aboutAxis(-70, 0.6f, 0, 0.8f);
    matrix byAxis;
    byAxis.rotate(-70, vec3(0.6f, 0, 0.8f));
    const matrix fromQuat = general.asMatrix();
    EXPECT_THAT(std::vector<float>(fromQuat.m, fromQuat.m + 16),
                near(std::vector<float>(byAxis.m, byAxis.m + 16)));
}

class QuatFromMatrixTest : public testing::TestWithParam<Quat> {};

// Cases cover each branch: positive trace, then the largest diagonal in X, Y, Z.
TEST_P(QuatFromMatrixTest, RecoversTheRotation)
{
    Quat q = GetParam();
    matrix M = q.asMatrix();
    M.translate(7, 8, 9); // the translation plays no part
    Quat back = Quat::fromMatrix(M);
    const float sign = (back.w * q.w + back.x * q.x + back.y * q.y + back.z * q.z) < 0 ? -1.0f : 1.0f;
    EXPECT_THAT(parts(Quat(back.w * sign, back.x * sign, back.y * sign, back.z * sign)), near(parts(q), 1e-5f));
}

INSTANTIATE_TEST_SUITE_P(Branches, QuatFromMatrixTest,
                         testing::Values(aboutAxis(30, 0, 1, 0), aboutAxis(-100, 0.48f, 0.6f, 0.64f),
                                         aboutAxis(180, 1, 0, 0), aboutAxis(170, 0.8f, 0.6f, 0),
                                         aboutAxis(180, 0, 1, 0), aboutAxis(175, 0, 0.6f, -0.8f),
                                         aboutAxis(180, 0, 0, 1), aboutAxis(200, 0.36f, 0.48f, 0.8f)));

TEST(Quat, PearlQuatFollowsTheShorterArc)
{
    const Quat a;
    const Quat b = aboutAxis(90, 0, 0, 1);
    EXPECT_THAT(parts(Quat::pearlQuat(a, b, 0)), near(parts(a)));
    EXPECT_THAT(parts(Quat::pearlQuat(a, b, 1)), near(parts(b)));
    EXPECT_THAT(parts(Quat::pearlQuat(a, b, 0.5f)), near(parts(aboutAxis(45, 0, 0, 1))));
    EXPECT_THAT(parts(Quat::pearlQuat(a, b, 0.25f)), near(parts(aboutAxis(22.5f, 0, 0, 1))));

    // t is clamped; b is taken normalised and, across the long way, negated.
    const Quat longWay(-0.5f, 0, 0, -0.5f);
    EXPECT_THAT(parts(Quat::pearlQuat(a, longWay, 2)), near({0.70710678f, 0, 0, 0.70710678f}));
    EXPECT_THAT(parts(Quat::pearlQuat(a, b, -1)), near(parts(a)));

    // Nearly equal rotations blend linearly instead of dividing by sin(0).
    const Quat close = aboutAxis(0.01f, 1, 0, 0);
    const Quat mid = Quat::pearlQuat(close, close, 0.5f);
    EXPECT_THAT(parts(mid), near(parts(close)));
}

} // namespace
} // namespace qorv
