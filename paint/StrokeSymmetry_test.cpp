// Symmetric copies of surface dabs: where each copy lies and how its frame turns, for a
// mirror and a radial symmetry, none when off; the seeds a batch of dabs starts from.
#include "paint/StrokeSymmetry.h"

#include "paint/BrushSymmetrySettings.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

void expectSymmetryNear(const vec4& got, const vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST(StrokeSymmetry, CopiesFollowEachDabWithTheirFramesTurned)
{
    StrokePoint dab;
    dab.surfacePosition = vec4(1, 2, 3, 1);
    dab.normal = vec4(1, 0, 0, 0);
    dab.axisU = vec4(0, 0, -1, 0);
    dab.axisV = vec4(0, 1, 0, 0);
    dab.refNormal = vec4(1, 0, 0, 0);
    dab.triangle = 7;
    dab.radius = 0.3f;
    StrokePoint second = dab;
    second.surfacePosition = vec4(0.5f, 0, 0, 1);

    BrushSymmetrySettings off;
    EXPECT_EQ(symmetricStrokePoints({dab, second}, off).size(), 2u);

    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    const std::vector<StrokePoint> mirrored = symmetricStrokePoints({dab, second}, mirror);
    ASSERT_EQ(mirrored.size(), 4u);
    expectSymmetryNear(mirrored[0].surfacePosition, {1, 2, 3}, "the dab itself");
    EXPECT_EQ(mirrored[0].triangle, 7);
    expectSymmetryNear(mirrored[1].surfacePosition, {-1, 2, 3}, "its mirror copy");
    expectSymmetryNear(mirrored[1].normal, {-1, 0, 0}, "the copy's normal");
    expectSymmetryNear(mirrored[1].refNormal, {-1, 0, 0}, "the copy's reference normal");
    expectSymmetryNear(mirrored[1].axisU, {0, 0, -1}, "the copy's first axis");
    EXPECT_EQ(mirrored[1].triangle, -1);
    EXPECT_FLOAT_EQ(mirrored[1].radius, 0.3f);
    expectSymmetryNear(mirrored[3].surfacePosition, {-0.5f, 0, 0}, "the second dab's copy");

    // Four copies about Y: a quarter turn takes X to -Z.
    BrushSymmetrySettings radial;
    radial.enabled = true;
    radial.type = BrushSymmetrySettings::Radial;
    radial.radialCount = 4;
    const std::vector<StrokePoint> turned = symmetricStrokePoints({second}, radial);
    ASSERT_EQ(turned.size(), 4u);
    expectSymmetryNear(turned[1].surfacePosition, {0, 0, -0.5f}, "a quarter turn");
    expectSymmetryNear(turned[1].normal, {0, 0, -1}, "its normal");
    expectSymmetryNear(turned[2].surfacePosition, {-0.5f, 0, 0}, "a half turn");
    expectSymmetryNear(turned[3].surfacePosition, {0, 0, 0.5f}, "three quarters");
}

TEST(StrokeSymmetry, ABatchsSeedsStartFromTheStrokesBaseAndItsCommittedDabs)
{
    EXPECT_EQ(firstDabSeed(123456u, 5), 461u);
    EXPECT_EQ(firstDabSeed(999u, 0), 999u);
    // Unsigned arithmetic wraps instead of overflowing.
    EXPECT_EQ(firstDabSeed(1u, 0xFFFFFFFFull), 0u);
}

}  // namespace
}  // namespace qorv
