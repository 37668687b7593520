/*
 * Builds a matrix from chosen components with compose(), splits it again with
 * extractTransformComponents and checks what comes back. One parameterized suite compares the
 * components themselves, with previous angles and scales that decide which of several equivalent
 * answers is expected. The other compares only the rebuilt matrix, for mirrors and for pitches of
 * 90 degrees, where the components are not unique. Single tests cover the scale threshold, shear
 * and non-finite elements. The call reads rotation and scale before it writes them, so whatever a
 * test leaves in them is part of its input.
 */
#include "core/TransformComponents.h"

#include "core/Log.h"
#include "core/Matrix.h"
#include "core/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qorv {
namespace {

// The cases fill this by position, so the order of the fields matters.
struct Components {
    vec3 translation;
    vec3 rotation;
    // vec3 defaults to zero, which would flatten the matrix of a case written as {}.
    vec3 scale{1, 1, 1};
    vec3 pivot;
};

// T(translation) * Ry * Rx * Rz * S * T(-pivot), built the way a transform
// builds its matrix from its components.
matrix compose(const Components& c)
{
    matrix m;
    m.rotate(c.rotation.y, 1);
    m.rotate(c.rotation.x, 0);
    m.rotate(c.rotation.z, 2);
    m.scale(c.scale);
    // Written straight into the elements, so the rotation and scale above do not affect it. This
    // has to come before translate(), which adds the turned and scaled -pivot to the same
    // elements: with no rotation, unit scale, translation 0 and pivot (1, 2, 3) they end as (-1,
    // -2, -3).
    m[12] = c.translation.x;
    m[13] = c.translation.y;
    m[14] = c.translation.z;
    m.translate(-c.pivot.x, -c.pivot.y, -c.pivot.z);
    return m;
}

void expectVec(const vec3& actual, const vec3& expected, float tolerance, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << "[" << k << "]";
}

void expectMatrix(const matrix& actual, const matrix& expected, float tolerance)
{
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << "element " << k;
}

struct KnownCase {
    const char* name;
    Components built;
    vec3 previousRotation;
    vec3 previousScale;
    vec3 rotation;  // expected; translation and scale must come back as built
};

class ExtractKnownAnswer : public testing::TestWithParam<KnownCase> {};

TEST_P(ExtractKnownAnswer, RecoversTheComponents)
{
    const KnownCase& c = GetParam();
    const matrix m = compose(c.built);
    // Translation is output only, so a 99 that survives shows it was not written. Rotation and
    // scale go in holding the previous values.
    vec3 translation(99, 99, 99);
    vec3 rotation = c.previousRotation;
    vec3 scale = c.previousScale;
    // The pivot must be the one the matrix was built with: the matrix first subtracts it, so the
    // pivot point itself lands exactly on the translation.
    ASSERT_TRUE(extractTransformComponents(m, translation, rotation, scale, c.built.pivot));
    expectVec(translation, c.built.translation, 1e-4f, "translation");
    // Angles are compared as plain numbers in degrees, so 90 does not pass for 450 although both
    // give the same matrix.
    expectVec(rotation, c.rotation, 1e-3f, "rotation");
    expectVec(scale, c.built.scale, 1e-5f, "scale");
}

const vec3 kZero(0, 0, 0);
const vec3 kOne(1, 1, 1);

// A row holds the name, the built components, the previous rotation, the previous scale and the
// expected rotation. YawNearPrevious: 90 lies 260 away from the previous 350 but 450 only 100, so
// 450 is expected. PitchPastNinety: X 170 is extracted as (10, 180, 180), in sum 370 away from
// zero, while the equivalent (170, 0, 0) is 170 away and wins.
INSTANTIATE_TEST_SUITE_P(
    Transforms, ExtractKnownAnswer,
    testing::Values(
        KnownCase{"Identity", {}, kZero, kOne, kZero},
        // A pivot alone moves the object; its translation is still 0.
        KnownCase{"PivotOnly", {kZero, kZero, kOne, vec3(1, 2, 3)}, kZero, kOne, kZero},
        KnownCase{"FullPlacement",
                  {vec3(1, -2, 3), vec3(10, 20, 30), vec3(2, 3, 0.5f), vec3(0.5f, -1, 2)},
                  kZero,
                  kOne,
                  vec3(10, 20, 30)},
        KnownCase{"NegativeAngles", {vec3(0, 5, 0), vec3(-30, -45, -60), kOne, kZero}, kZero, kOne,
                  vec3(-30, -45, -60)},
        // X beyond the +-90 the extraction covers comes back through the second angle set.
        KnownCase{"PitchPastNinety", {kZero, vec3(170, 0, 0), vec3(1, 2, 1), kZero}, kZero, kOne,
                  vec3(170, 0, 0)},
        KnownCase{"PitchPastNinetyWithYaw", {kZero, vec3(-120, 40, 10), kOne, kZero}, vec3(-100, 30, 0), kOne,
                  vec3(-120, 40, 10)},
        // Angles stay within half a turn of the previous ones.
        KnownCase{"YawNearPrevious", {kZero, vec3(0, 90, 0), kOne, kZero}, vec3(0, 350, 0), kOne,
                  vec3(0, 450, 0)},
        KnownCase{"RollNearPrevious", {kZero, vec3(0, 0, -170), kOne, kZero}, vec3(0, 0, 180), kOne,
                  vec3(0, 0, 190)},
        KnownCase{"SeveralTurnsAway", {kZero, vec3(15, 25, 35), kOne, kZero}, vec3(720, -360, 1080), kOne,
                  vec3(735, -335, 1115)},
        // A mirrored X axis gives a negative X scale and leaves the angles alone.
        KnownCase{"MirroredX",
                  {vec3(4, 0, 0), vec3(0, 30, 0), vec3(-2, 1, 1), kZero},
                  kZero,
                  kOne,
                  vec3(0, 30, 0)},
        KnownCase{"MirroredXAfterPrevious",
                  {kZero, vec3(5, 60, 10), vec3(-1, 2, 3), kZero},
                  vec3(0, 50, 0),
                  vec3(-1, 2, 3),
                  vec3(5, 60, 10)}),
    [](const testing::TestParamInfo<KnownCase>& info) { return std::string(info.param.name); });

struct RoundTripCase {
    const char* name;
    Components built;
};

class ExtractRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// Where several component sets describe the matrix, the one derived must
// still rebuild it.
TEST_P(ExtractRoundTrip, RebuildsTheMatrix)
{
    const RoundTripCase& c = GetParam();
    const matrix m = compose(c.built);
    // The defaults, zero angles and unit scale, serve as the previous values.
    Components derived;
    derived.pivot = c.built.pivot;
    ASSERT_TRUE(extractTransformComponents(m, derived.translation, derived.rotation, derived.scale, derived.pivot));
    expectMatrix(compose(derived), m, 2e-5f);
}

// MirroredZ is built with scale (1, 1, -3) and no rotation, and comes back as scale (-1, 1, 3)
// with a half turn around Y, which is the same matrix. At a pitch of 90 or -90 degrees yaw and
// roll turn around the same axis, so only their combination can be recovered.
INSTANTIATE_TEST_SUITE_P(
    Transforms, ExtractRoundTrip,
    testing::Values(RoundTripCase{"MirroredY", {vec3(1, 2, 3), vec3(20, 40, 60), vec3(1, -1, 1), kZero}},
                    RoundTripCase{"MirroredZ", {kZero, vec3(0, 0, 0), vec3(1, 1, -3), vec3(1, 1, 1)}},
                    RoundTripCase{"MirroredZTurned", {vec3(-1, 0, 2), vec3(-35, 80, 5), vec3(2, 0.5f, -1), kZero}},
                    RoundTripCase{"AllMirrored", {kZero, vec3(10, 10, 10), vec3(-1, -1, -1), kZero}},
                    RoundTripCase{"PitchUp", {vec3(0, 1, 0), vec3(90, 30, 20), vec3(1, 2, 3), kZero}},
                    RoundTripCase{"PitchDown", {kZero, vec3(-90, 10, 40), kOne, vec3(0, 0, 1)}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// A scale within 2e-7 of the previous one is kept, so that converting back and
// forth does not drift.
TEST(ExtractTransformComponents, KeepsAScaleThatBarelyMoved)
{
    const matrix m = compose({kZero, kZero, vec3(1, 3, 0.5f), kZero});
    struct Case {
        vec3 previous;
        vec3 expected;
    };
    const float aboveOne = std::nextafter(1.0f, 2.0f);       // 1.19e-7 away
    const float aboveHalf = std::nextafter(0.5f, 1.0f);      // 5.96e-8 away
    const float aboveThree = 3.0f + 4 * 2.384185791e-7f;     // 9.5e-7 away
    // The threshold applies to each axis separately. In the first row X and Z moved by less than
    // 2e-7 and keep the previous value; in the second Y moved by 9.5e-7 and is replaced by the 3
    // from the matrix.
    const Case cases[] = {
        {vec3(aboveOne, 3, aboveHalf), vec3(aboveOne, 3, aboveHalf)},
        {vec3(1, aboveThree, 0.5f), vec3(1, 3, 0.5f)},
        {vec3(1.001f, 3.5f, 0.4999f), vec3(1, 3, 0.5f)},
    };
    for (const Case& c : cases) {
        vec3 translation, rotation;
        vec3 scale = c.previous;
        ASSERT_TRUE(extractTransformComponents(m, translation, rotation, scale, kZero));
        // Compared exactly, since a tolerance would hide the one-step differences this test is
        // about.
        EXPECT_EQ(scale, c.expected) << c.previous.x << " " << c.previous.y << " " << c.previous.z;
    }
}

TEST(ExtractTransformComponents, DropsShear)
{
    matrix sheared;
    sheared[4] = 0.5f;  // the Y axis leans towards X
    sheared[12] = 7;
    vec3 translation, rotation, scale(1, 1, 1);
    ASSERT_TRUE(extractTransformComponents(sheared, translation, rotation, scale, kZero));
    EXPECT_EQ(translation, vec3(7, 0, 0));
    const matrix rebuilt = compose({translation, rotation, scale, kZero});
    const vec3 x(rebuilt[0], rebuilt[1], rebuilt[2]);
    const vec3 y(rebuilt[4], rebuilt[5], rebuilt[6]);
    const vec3 z(rebuilt[8], rebuilt[9], rebuilt[10]);
    // Perpendicular axes show that the lean is gone from the rebuilt matrix, not moved to another
    // pair of axes.
    EXPECT_NEAR(dot(x, y), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(y, z), 0.0f, 1e-6f);
    EXPECT_NEAR(dot(x, z), 0.0f, 1e-6f);
    // The Y axis keeps its direction and length.
    EXPECT_NEAR(y.x, 0.5f, 1e-6f);
    EXPECT_NEAR(y.y, 1.0f, 1e-6f);
}

// A damaged matrix must not turn the components into NaNs.
TEST(ExtractTransformComponents, LeavesTheComponentsAloneForANonFiniteMatrix)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The elements sampled are on the diagonal of the axes, in the translation and in the last
    // corner: all 16 must be finite, not just those that hold an axis.
    const struct {
        int element;
        float value;
    } cases[] = {{0, nan}, {5, inf}, {10, -inf}, {13, nan}, {15, nan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        matrix m = compose({vec3(1, 2, 3), vec3(10, 20, 30), vec3(2, 2, 2), kZero});
        m[c.element] = c.value;
        // These differ from the components in the matrix, so a partial write would be noticed.
        vec3 translation(1, 1, 1), rotation(4, 5, 6), scale(7, 8, 9);
        // Cleared on each pass so that the message of an earlier case cannot satisfy the check
        // below.
        Log::clearLastError();
        EXPECT_FALSE(extractTransformComponents(m, translation, rotation, scale, kZero));
        EXPECT_EQ(translation, vec3(1, 1, 1));
        EXPECT_EQ(rotation, vec3(4, 5, 6));
        EXPECT_EQ(scale, vec3(7, 8, 9));
        std::string error;
        Log::getLastError(error);
        EXPECT_NE(error.find("extractTransformComponents - "), std::string::npos) << error;
    }
}

} // namespace
} // namespace qorv
