/*
 * Tests the transform by composing builders and comparing the sixteen floats, or single columns,
 * with known values, with a rebuilt matrix or with the identity. Small helpers turn matrices and
 * vectors into std::vector<float>, so that gmock can compare them element by element with a
 * tolerance. Exact equality is kept for elements that an operation must not touch, and a tolerance
 * is used where trigonometry or division is involved. Tables drive the rotation, look-at, Euler
 * and axis-angle tests.
 */
#include "core/Matrix.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kMatrixTolerance = 1e-5f;

std::vector<float> elements(const matrix& M)
{
    return std::vector<float>(M.m, M.m + 16);
}

testing::Matcher<std::vector<float>> nearMatrix(const matrix& expected, float tolerance = kMatrixTolerance)
{
    // One matcher per element makes a failure name the element that is off. The tolerance is
    // absolute, so it is stricter in relative terms for large elements.
    std::vector<testing::Matcher<float>> each;
    for (float e : expected.m)
        each.push_back(testing::FloatNear(e, tolerance));
    return testing::ElementsAreArray(each);
}

testing::Matcher<std::vector<float>> nearVector(std::vector<float> expected, float tolerance = kMatrixTolerance)
{
    std::vector<testing::Matcher<float>> each;
    for (float e : expected)
        each.push_back(testing::FloatNear(e, tolerance));
    return testing::ElementsAreArray(each);
}

std::vector<float> columnOf(const matrix& M, int j)
{
    return {M.m[j * 4], M.m[j * 4 + 1], M.m[j * 4 + 2], M.m[j * 4 + 3]};
}

std::vector<float> xyz(const vec4& v)
{
    return {v.x, v.y, v.z};
}

// A general, comfortably invertible transform with a projective row.
matrix randomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    matrix M;
    for (float& e : M.m)
        e = value(random);
    // Every element starts between -1 and 1, so adding 4 puts the diagonal at 3 or more while the
    // other three elements of a column sum to at most 3 in magnitude. That keeps the matrix far
    // from singular.
    for (int i = 0; i < 4; ++i)
        M.m[i * 5] += 4.0f;
    return M;
}

// Shared fixture equal to T * Ry * R * S. Because the scale is applied last, columns 0 to 2 are
// orthogonal with lengths 2, 0.5 and 3, the determinant is about 3 and the w row stays 0, 0, 0, 1.
matrix rotateScaleTranslate()
{
    matrix M;
    M.translate(3, -2, 5);
    M.rotate(30, 1);
    M.rotate(-50, vec3(1, 2, 3));
    M.scale(vec3(2, 0.5f, 3));
    return M;
}

TEST(Matrix, DefaultIsIdentityStoredColumnMajor)
{
    // Translation landing in elements 12 to 14 is what proves the column-major layout, since the
    // identity looks the same either way.
    EXPECT_EQ(elements(matrix()), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    matrix M;
    M.translate(1, 2, 3);
    EXPECT_EQ(columnOf(M, 3), (std::vector<float>{1, 2, 3, 1}));
}

// One turn in degrees about a coordinate axis, with the expected images of the X, Y and Z axes as
// four-element columns.
struct AxisRotationCase {
    int axis;
    float degrees;
    std::vector<float> column0;
    std::vector<float> column1;
    std::vector<float> column2;
};

class MatrixAxisRotationTest : public testing::TestWithParam<AxisRotationCase> {};

TEST_P(MatrixAxisRotationTest, TurnsTheAxesRightHanded)
{
    const AxisRotationCase& c = GetParam();
    matrix M;
    M.rotate(c.degrees, c.axis);
    EXPECT_THAT(columnOf(M, 0), nearVector(c.column0));
    EXPECT_THAT(columnOf(M, 1), nearVector(c.column1));
    EXPECT_THAT(columnOf(M, 2), nearVector(c.column2));
    // Exact comparison, because a rotation must not write column 3 at all.
    EXPECT_EQ(columnOf(M, 3), (std::vector<float>{0, 0, 0, 1}));

    // The same turn about the axis as a vector (any length).
    matrix byVector;
    vec3 axis;
    // A length of 2.5 shows that the vector form normalises its axis: without that, the result
    // would not match the indexed form.
    axis[c.axis] = 2.5f;
    byVector.rotate(c.degrees, axis);
    EXPECT_THAT(elements(byVector), nearMatrix(M));
}

INSTANTIATE_TEST_SUITE_P(
    Axes, MatrixAxisRotationTest,
    testing::Values(AxisRotationCase{2, 90, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}},
                    AxisRotationCase{0, 90, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}},
                    AxisRotationCase{1, 90, {0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
                    AxisRotationCase{2, -90, {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
                    AxisRotationCase{0, 180, {1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}}));

TEST(Matrix, RotateAboutAnUnknownAxisOrANullAxisChangesNothing)
{
    const matrix original = rotateScaleTranslate();
    // One index just below the valid range 0 to 2, one just above and one further out.
    for (int axis : {-1, 3, 7}) {
        matrix M = original;
        M.rotate(45, axis);
        EXPECT_EQ(M, original) << "axis " << axis;
    }
    matrix M = original;
    M.rotate(90, vec3(0, 0, 0));
    // Equality can be exact: combining the columns with weights of 1 and 0 reproduces them without
    // rounding.
    EXPECT_EQ(M, original);
    M.setRotation(90, 0, 0, 0);
    // Unlike rotate, setRotation replaces the block, so a zero axis resets it to the identity
    // while translation and the w row survive.
    EXPECT_THAT(columnOf(M, 0), nearVector({1, 0, 0, original.m[3]}));
    EXPECT_THAT(columnOf(M, 3), nearVector(columnOf(original, 3)));
}

TEST(Matrix, BuildersApplyInTheLocalFrame)
{
    matrix M;
    M.rotate(90, 2);
    M.translate(1, 0, 0);
    // After the quarter turn the local X axis is the parent's Y, so moving 1 along local X ends at
    // (0, 1, 0). A builder that multiplied from the left would give (1, 0, 0).
    EXPECT_THAT(columnOf(M, 3), nearVector({0, 1, 0, 1}));

    // Translating then scaling: the scale does not touch the translation.
    matrix N;
    N.translate(1, 2, 3);
    N.scale(vec3(2, 3, 4));
    EXPECT_EQ(columnOf(N, 3), (std::vector<float>{1, 2, 3, 1}));
    // The scale acts on the point before the translation: (2, 3, 4) + (1, 2, 3) = (3, 5, 7).
    EXPECT_THAT(xyz(N.mulPoint(vec4(1, 1, 1, 1))), nearVector({3, 5, 7}));
}

TEST(Matrix, Mul44AppliesTheOtherMatrixFirst)
{
    // A fixed seed makes the random matrices repeat from run to run, so a failure can be
    // reproduced.
    std::mt19937 random(7);
    for (int i = 0; i < 20; ++i) {
        const matrix A = randomMatrix(random);
        const matrix B = randomMatrix(random);
        // A w other than 1 makes the translation column count with its own weight in both forms of
        // the product.
        const vec4 p(0.5f, -2.0f, 3.0f, 1.5f);
        const vec4 expected = A * (B * p);
        EXPECT_THAT(xyz(A.mul44(B) * p), nearVector(xyz(expected), 1e-4f));
        EXPECT_NEAR((A.mul44(B) * p).w, expected.w, 1e-4f);
    }
    matrix T;
    T.translate(5, 0, 0);
    matrix R;
    R.rotate(90, 2);
    // Rotate first, then move: the point on the X axis lands on (5, 1, 0).
    EXPECT_THAT(xyz(T.mul44(R).mulPoint(vec4(1, 0, 0, 1))), nearVector({5, 1, 0}));
}

TEST(Matrix, SetRotationReplacesOnlyTheRotationBlock)
{
    matrix M;
    M.translate(4, 5, 6);
    // The scale of 3 must vanish, because the expected block below is a plain rotation with unit
    // columns.
    M.scale(vec3(3, 3, 3));
    M.m[3] = 0.25f; // a w row that must survive
    M.setRotation(90, vec3(0, 0, 1));

    matrix expected;
    expected.rotate(90, 2);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(M.m[j * 4 + i], expected.m[j * 4 + i], kMatrixTolerance);
    EXPECT_EQ(M.m[3], 0.25f);
    EXPECT_EQ(columnOf(M, 3), (std::vector<float>{4, 5, 6, 1}));

    matrix byFloats;
    byFloats.setRotation(-33, 1, 1, 0);
    matrix byVector;
    byVector.setRotation(-33, vec3(1, 1, 0));
    // The float overload forwards to the vector one, so both must agree to the last bit.
    EXPECT_EQ(byFloats, byVector);
}

TEST(Matrix, SetScaleKeepsTheRotationAndReplacesTheScale)
{
    matrix M;
    M.rotate(40, vec3(1, 1, 0));
    const matrix rotation = M;
    M.scale(vec3(5, 6, 7));
    M.m[3] = 9.0f;
    M.setScale(2, 3, 4);

    for (int j = 0; j < 3; ++j) {
        // Matches the factors 2, 3 and 4 passed to setScale for columns 0, 1 and 2. The earlier 5,
        // 6 and 7 must leave no trace.
        const float factor = static_cast<float>(j + 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(M.m[j * 4 + i], rotation.m[j * 4 + i] * factor, kMatrixTolerance);
        // Covers the 9 planted in m[3]: setScale clears the w row of the three axes, whereas
        // setRotation keeps it.
        EXPECT_EQ(M.m[j * 4 + 3], 0.0f);
    }

    matrix flat;
    flat.scale(vec3(0, 1, 1));
    flat.setScale(2, 2, 2);
    EXPECT_EQ(columnOf(flat, 0), (std::vector<float>{0, 0, 0, 0})) << "a zero axis stays zero, not NaN";
}

TEST(Matrix, OrthoNormalizeAnchorsOnTheYAxis)
{
    // The arguments run down the columns, so the Y axis is (0.3, 3, 0.1) with a squared length of
    // 0.09 + 9 + 0.01 = 9.1. The axes are deliberately not orthogonal, so every projection has
    // something to remove.
    matrix M(2, 0.5f, 0, 0, 0.3f, 3, 0.1f, 0, 0.2f, 0.4f, 5, 0, 1, 2, 3, 1);
    M.orthoNormalize();
    const vec3 x(M.m[0], M.m[1], M.m[2]);
    const vec3 y(M.m[4], M.m[5], M.m[6]);
    const vec3 z(M.m[8], M.m[9], M.m[10]);
    EXPECT_NEAR(length(x), 1.0f, kMatrixTolerance);
    EXPECT_NEAR(length(y), 1.0f, kMatrixTolerance);
    EXPECT_NEAR(length(z), 1.0f, kMatrixTolerance);
    EXPECT_NEAR(dot(x, y), 0.0f, kMatrixTolerance);
    EXPECT_NEAR(dot(x, z), 0.0f, kMatrixTolerance);
    EXPECT_NEAR(dot(y, z), 0.0f, kMatrixTolerance);
    // The Y axis may change only in length. Anchoring on X or Z instead would tilt it and fail
    // here while all the orthogonality checks above still passed.
    EXPECT_THAT(std::vector<float>({y.x, y.y, y.z}), nearVector({0.3f / std::sqrt(9.1f), 3 / std::sqrt(9.1f),
                                                                 0.1f / std::sqrt(9.1f)}));
    EXPECT_EQ(columnOf(M, 3), (std::vector<float>{1, 2, 3, 1}));

    // With every axis zero, an unguarded division by length would produce NaN.
    matrix degenerate(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    degenerate.orthoNormalize();
    for (float e : degenerate.m)
        EXPECT_FALSE(std::isnan(e));
}

TEST(Matrix, NormalizeRemovesTheScale)
{
    // The fixture's columns have lengths 2, 0.5 and 3, so both shrinking and stretching to unit
    // length are exercised.
    matrix M = rotateScaleTranslate();
    M.normalize();
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(length(vec3(M.m[j * 4], M.m[j * 4 + 1], M.m[j * 4 + 2])), 1.0f, kMatrixTolerance);
}

TEST(Matrix, InvertUndoesAGeneralMatrix)
{
    std::mt19937 random(11);
    for (int i = 0; i < 20; ++i) {
        const matrix M = randomMatrix(random);
        matrix inverse = M;
        ASSERT_TRUE(inverse.invert());
        // Both orders are multiplied out, so the result is checked as a left and as a right
        // inverse.
        EXPECT_THAT(elements(M.mul44(inverse)), nearMatrix(matrix(), 1e-5f));
        EXPECT_THAT(elements(inverse.mul44(M)), nearMatrix(matrix(), 1e-5f));
    }
}

TEST(Matrix, SingularMatricesAreLeftUnchanged)
{
    matrix zeroColumn = rotateScaleTranslate();
    // Clears column 1, a factor of which appears in each determinant term, so the determinant is
    // exactly 0 and not merely small.
    for (int i = 4; i < 8; ++i)
        zeroColumn.m[i] = 0.0f;
    const matrix before = zeroColumn;
    EXPECT_FALSE(zeroColumn.invert());
    EXPECT_EQ(zeroColumn, before);
    EXPECT_FALSE(zeroColumn.invertAffine());
    EXPECT_EQ(zeroColumn, before);

    // Tiny but not zero: still invertible.
    matrix tiny;
    // The determinant is about 1e-12, which a threshold test could reject. The inverse scale must
    // come out as 1e4.
    tiny.scale(vec3(1e-4f, 1e-4f, 1e-4f));
    matrix tinyAffine = tiny;
    ASSERT_TRUE(tiny.invert());
    EXPECT_FLOAT_EQ(tiny.m[0], 1e4f);
    ASSERT_TRUE(tinyAffine.invertAffine());
    EXPECT_FLOAT_EQ(tinyAffine.m[10], 1e4f);
}

TEST(Matrix, InvertAffineMatchesTheGeneralInverse)
{
    const matrix M = rotateScaleTranslate();
    matrix general = M;
    ASSERT_TRUE(general.invert());
    matrix affine = M;
    ASSERT_TRUE(affine.invertAffine());
    EXPECT_THAT(elements(affine), nearMatrix(general));

    // Only the 3x3 block and translation are read; the w row is rebuilt.
    matrix stray = M;
    // These two values would change the general inverse, so matching the inverse of the unmodified
    // matrix shows that they are ignored.
    stray.m[3] = 0.5f;
    stray.m[15] = 2.0f;
    ASSERT_TRUE(stray.invertAffine());
    EXPECT_EQ(stray.m[3], 0.0f);
    EXPECT_EQ(stray.m[15], 1.0f);
    EXPECT_THAT(elements(stray), nearMatrix(general));
}

struct LookAtCase {
    const char* name;
    vec3 eye;
    vec3 target;
};

class MatrixLookAtTest : public testing::TestWithParam<LookAtCase> {};

TEST_P(MatrixLookAtTest, PointsTheNegativeZAxisAtTheTarget)
{
    const LookAtCase& c = GetParam();
    matrix M;
    // The translation has to be written after this turn and before lookAt, which reads the eye
    // from m[12] to m[14].
    M.rotate(33, vec3(1, 2, 3)); // any previous orientation is discarded
    M.m[12] = c.eye.x;
    M.m[13] = c.eye.y;
    M.m[14] = c.eye.z;
    M.lookAt(c.target);

    const vec3 d = c.target - c.eye;
    const vec3 towards = d / length(d);
    // Column 2 is the image of +Z, so its negation is the viewing direction, compared with the
    // unit vector from eye to target.
    EXPECT_THAT(std::vector<float>({-M.m[8], -M.m[9], -M.m[10]}), nearVector({towards.x, towards.y, towards.z}));
    EXPECT_NEAR(M.m[1], 0.0f, kMatrixTolerance) << "the X axis stays level";
    EXPECT_GE(M.m[5], -kMatrixTolerance) << "the Y axis stays up";
    EXPECT_EQ(columnOf(M, 3), (std::vector<float>{c.eye.x, c.eye.y, c.eye.z, 1}));
}

// The targets cover both horizontal half planes plus pitches up and down. UpAndAside looks along
// (3, 4, -4) from an eye away from the origin, which fails if the eye is left out of the
// direction.
INSTANTIATE_TEST_SUITE_P(Targets, MatrixLookAtTest,
                         testing::Values(LookAtCase{"Forward", {0, 0, 0}, {0, 0, -1}},
                                         LookAtCase{"Right", {0, 0, 0}, {1, 0, 0}},
                                         LookAtCase{"Behind", {0, 0, 0}, {0, 0, 4}},
                                         LookAtCase{"UpAndAside", {1, 2, 3}, {4, 6, -1}},
                                         LookAtCase{"Down", {0, 5, 0}, {1, 0, 1}}),
                         [](const testing::TestParamInfo<LookAtCase>& info) { return std::string(info.param.name); });

TEST(Matrix, LookAtKnownOrientations)
{
    matrix forward;
    forward.lookAt(vec3(0, 0, -1));
    EXPECT_THAT(elements(forward), nearMatrix(matrix()));

    matrix right;
    right.lookAt(vec3(1, 0, 0));
    // Looking along +X needs a yaw of 270 degrees, which sends Z to (-1, 0, 0) and X to (0, 0, 1).
    EXPECT_THAT(columnOf(right, 2), nearVector({-1, 0, 0, 0}));
    EXPECT_THAT(columnOf(right, 0), nearVector({0, 0, 1, 0}));
}

// Angles in degrees. The same table serves both extraction orders, each test composing its own
// matrix from them.
struct EulerCase {
    float x;
    float y;
    float z;
};

class MatrixEulerTest : public testing::TestWithParam<EulerCase> {};

TEST_P(MatrixEulerTest, ZYXAnglesRebuildTheMatrix)
{
    const EulerCase& c = GetParam();
    // Since each rotate multiplies on the right, the calls run in the written order of the
    // product, Z first. The rebuild below has to use the same sequence.
    matrix M; // Rz * Ry * Rx
    M.rotate(c.z, 2);
    M.rotate(c.y, 1);
    M.rotate(c.x, 0);

    float x, y, z;
    M.getEulerAngles(x, y, z);
    const float toDegrees = 180.0f / kPi;
    matrix rebuilt;
    rebuilt.rotate(z * toDegrees, 2);
    rebuilt.rotate(y * toDegrees, 1);
    rebuilt.rotate(x * toDegrees, 0);
    // The rebuilt matrix is compared first because it holds even at the lock, where different
    // angle triples describe the same rotation.
    EXPECT_THAT(elements(rebuilt), nearMatrix(M, 1e-4f));
    EXPECT_LE(std::fabs(y), kPi / 2 + kMatrixTolerance);
    // Away from the lock, with y between -90 and 90, the triple is unique, so the input angles
    // themselves must come back. The two cases at y = +-90 are left out.
    if (std::fabs(c.y) < 89.0f) {
        EXPECT_NEAR(x * toDegrees, c.x, 1e-3f);
        EXPECT_NEAR(y * toDegrees, c.y, 1e-3f);
        EXPECT_NEAR(z * toDegrees, c.z, 1e-3f);
    }
}

TEST_P(MatrixEulerTest, YXZAnglesRebuildTheMatrix)
{
    const EulerCase& c = GetParam();
    matrix M; // Ry * Rx * Rz
    M.rotate(c.y, 1);
    M.rotate(c.x, 0);
    M.rotate(c.z, 2);

    float x, y, z;
    M.getEulerAnglesYXZ(x, y, z);
    const float toDegrees = 180.0f / kPi;
    matrix rebuilt;
    rebuilt.rotate(y * toDegrees, 1);
    rebuilt.rotate(x * toDegrees, 0);
    rebuilt.rotate(z * toDegrees, 2);
    // Only the matrix is compared: with x = -120 the extraction returns an x within -90 to 90 and
    // shifts y and z by half a turn, which is the same rotation under other angles.
    EXPECT_THAT(elements(rebuilt), nearMatrix(M, 1e-4f));
}

// 45, 90, 0 and 45, -90, 0 lock the ZYX order, while the cases with x = 90 and x = -90 lock the
// YXZ order.
INSTANTIATE_TEST_SUITE_P(Angles, MatrixEulerTest,
                         testing::Values(EulerCase{0, 0, 0}, EulerCase{30, 0, 0}, EulerCase{0, 40, 0},
                                         EulerCase{0, 0, -50}, EulerCase{10, 20, 30}, EulerCase{-120, 60, 170},
                                         EulerCase{45, 90, 0}, EulerCase{45, -90, 0}, EulerCase{90, 45, 30},
                                         EulerCase{-90, 10, 20}));

TEST(Matrix, GimbalLockPutsTheWholeTurnInX)
{
    matrix M;
    M.rotate(90, 1);
    M.rotate(30, 0);
    // Rounding may leave this element slightly inside -1, which would take the ordinary branch.
    // Setting it forces the locked one.
    M.m[2] = -1.0f; // exactly locked
    float x, y, z;
    M.getEulerAngles(x, y, z);
    EXPECT_EQ(z, 0.0f);
    EXPECT_NEAR(y, kPi / 2, kMatrixTolerance);
    // With z fixed at 0, the 30 degrees applied about X must come back in x alone.
    EXPECT_NEAR(x, 30 * kPi / 180, 1e-4f);
}

// A turn in degrees about a coordinate axis and the angle expected back in radians.
struct AxisAngleCase {
    int axis;
    float degrees;
    float radians;
};

class MatrixRotationAboutAxisTest : public testing::TestWithParam<AxisAngleCase> {};

TEST_P(MatrixRotationAboutAxisTest, MeasuresTheTurnInZeroToTwoPi)
{
    const AxisAngleCase& c = GetParam();
    matrix M;
    M.rotate(c.degrees, c.axis);
    // The scale comes after the rotation, so it only stretches the columns and leaves their
    // directions alone.
    M.scale(vec3(2, 3, 4)); // lengths do not matter
    EXPECT_NEAR(M.getRotationAboutAxis(c.axis), c.radians, 1e-4f);
}

// No turn reads as 2*pi rather than 0, and -90 degrees reads as 270. The half turn is the case
// where the cross product vanishes but the angle must stay pi.
INSTANTIATE_TEST_SUITE_P(Turns, MatrixRotationAboutAxisTest,
                         testing::Values(AxisAngleCase{0, 0, 2 * kPi}, AxisAngleCase{1, 0, 2 * kPi},
                                         AxisAngleCase{2, 0, 2 * kPi}, AxisAngleCase{2, 90, kPi / 2},
                                         AxisAngleCase{2, -90, 1.5f * kPi}, AxisAngleCase{1, 90, kPi / 2},
                                         AxisAngleCase{1, 270, 1.5f * kPi}, AxisAngleCase{0, 90, kPi / 2},
                                         AxisAngleCase{0, 180, kPi}, AxisAngleCase{2, 30, kPi / 6},
                                         AxisAngleCase{0, 359, 359 * kPi / 180}));

TEST(Matrix, RotationAboutAxisIgnoresTheOtherAxes)
{
    matrix M;
    M.rotate(90, 2);
    M.rotate(40, 0); // tilts column 1 out of the XY plane
    // Column 1 has become (-cos 40, 0, sin 40). Dropping its Z part and normalising gives (-1, 0,
    // 0), which is again a quarter turn.
    EXPECT_NEAR(M.getRotationAboutAxis(2), kPi / 2, 1e-4f);

    matrix nearlyIdentity;
    nearlyIdentity.rotate(360, 2);
    const float angle = nearlyIdentity.getRotationAboutAxis(2);
    EXPECT_FALSE(std::isnan(angle));
    // Rounding decides whether a full turn reads just above 0 or close to 2*pi, so the distance to
    // the nearer end is measured.
    EXPECT_LT(std::fmin(angle, 2 * kPi - angle), 1e-3f) << "a full turn measures as no turn";
}

TEST(Matrix, TransformsPointsAndVectors)
{
    matrix M;
    M.translate(10, 20, 30);
    M.rotate(90, 2);
    M.m[3] = 0.5f; // a projective row shows which products include it

    const vec4 point = M.mulPoint(vec4(1, 0, 0, 7));
    // The w of 7 must be ignored: the result is column 0 plus column 3, with w = 0.5 + 1 = 1.5.
    EXPECT_THAT(std::vector<float>({point.x, point.y, point.z, point.w}), nearVector({10, 21, 30, 1.5f}));
    const vec4 vector = M.mulVector(vec4(1, 0, 0, 7));
    // Neither the translation nor the 0.5 in the w row may reach the result of mulVector.
    EXPECT_THAT(std::vector<float>({vector.x, vector.y, vector.z, vector.w}), nearVector({0, 1, 0, 0}));
    const vec4 full = M * vec4(1, 0, 0, 2);
    // Here w = 2 weights the translation: (0, 1, 0) + 2 * (10, 20, 30) = (20, 41, 60), and w is
    // 0.5 + 2 = 2.5.
    EXPECT_THAT(std::vector<float>({full.x, full.y, full.z, full.w}), nearVector({20, 41, 60, 2.5f}));

    float p[3] = {1, 0, 0};
    // Source and destination are the same array, so writing x before y and z were computed would
    // spoil the result.
    M.mulPoint3fv(p, p);
    EXPECT_THAT(std::vector<float>(p, p + 3), nearVector({10, 21, 30}));

    matrix S;
    S.scale(vec3(3, 3, 3));
    float v[3] = {0, 2, 0};
    S.mulVector3fv(v, v, false);
    EXPECT_THAT(std::vector<float>(v, v + 3), nearVector({0, 6, 0}));
    // The input is now (0, 6, 0). It scales to (0, 18, 0) and must be brought back to unit length.
    S.mulVector3fv(v, v, true);
    EXPECT_THAT(std::vector<float>(v, v + 3), nearVector({0, 1, 0}));
}

} // namespace
} // namespace qorv
