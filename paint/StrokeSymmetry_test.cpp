// Symmetric copies of surface dabs: where each copy lies and how its frame turns, for a
// mirror and a radial symmetry, none when off; the seeds a batch of dabs starts from.
#include "paint/StrokeSymmetry.h"

#include "paint/BrushSymmetrySettings.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Compares x, y and z only, so a wrong w goes unnoticed here; the label names the failing value in
// the output.
void expectSymmetryNear(const vec4& got, const vec3& want, const char* what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// Checks the order of the list as well as the geometry: with two dabs and one copy each, indices 0
// and 2 are the dabs, 1 and 3 their copies.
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
    // Differs from the first dab only in its surface position, which is enough to show whose copy
    // sits at index 3.
    StrokePoint second = dab;
    second.surfacePosition = vec4(0.5f, 0, 0, 1);

    BrushSymmetrySettings off;
    EXPECT_EQ(symmetricStrokePoints({dab, second}, off).size(), 2u);

    // Only enabled is set, so the default settings are under test: one copy, with x negated.
    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    const std::vector<StrokePoint> mirrored = symmetricStrokePoints({dab, second}, mirror);
    ASSERT_EQ(mirrored.size(), 4u);
    expectSymmetryNear(mirrored[0].surfacePosition, {1, 2, 3}, "the dab itself");
    EXPECT_EQ(mirrored[0].triangle, 7);
    expectSymmetryNear(mirrored[1].surfacePosition, {-1, 2, 3}, "its mirror copy");
    expectSymmetryNear(mirrored[1].normal, {-1, 0, 0}, "the copy's normal");
    expectSymmetryNear(mirrored[1].refNormal, {-1, 0, 0}, "the copy's reference normal");
    // This axis has no x part, so the mirror leaves it as it was, whereas the normal along x
    // flips.
    expectSymmetryNear(mirrored[1].axisU, {0, 0, -1}, "the copy's first axis");
    EXPECT_EQ(mirrored[1].triangle, -1);
    EXPECT_FLOAT_EQ(mirrored[1].radius, 0.3f);
    expectSymmetryNear(mirrored[3].surfacePosition, {-0.5f, 0, 0}, "the second dab's copy");

    // Four copies about Y: a quarter turn takes X to -Z.
    BrushSymmetrySettings radial;
    radial.enabled = true;
    radial.type = BrushSymmetrySettings::Radial;
    radial.radialCount = 4;
    // One dab gives four points, itself and three copies; copy i is turned by i quarter turns from
    // the dab's place at x = 0.5.
    const std::vector<StrokePoint> turned = symmetricStrokePoints({second}, radial);
    ASSERT_EQ(turned.size(), 4u);
    expectSymmetryNear(turned[1].surfacePosition, {0, 0, -0.5f}, "a quarter turn");
    expectSymmetryNear(turned[1].normal, {0, 0, -1}, "its normal");
    expectSymmetryNear(turned[2].surfacePosition, {-0.5f, 0, 0}, "a half turn");
    expectSymmetryNear(turned[3].surfacePosition, {0, 0, 0.5f}, "three quarters");
}

// Runs both steps in sequence, world copies first and then the cast, and checks which copies
// survive and what they take from the hit.
TEST(StrokeSymmetry, CanvasCopiesAreCastBackOntoTheMeshesForTheirUVs)
{
    using testing::GBufferTestFace;
    // z = 0 over x, y in -1..1, u along +x and v along +y; and the same plane's left half.
    const GBufferTestFace whole = {{0.0f, 0.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {2.0f, 0.0f, 0.0f},
                                   {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Covers x from -1 to 0 only, with u ending at 0.5, so a cast at x = 0.5 finds nothing.
    const GBufferTestFace left = {{0.0f, 0.0f}, {0.5f, 1.0f}, {-1.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f},
                                  {0.0f, 2.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    StrokePoint dab;
    dab.uvPosition = vec4(0.25f, 0.625f, 0, 0);
    dab.position = vec4(0.25f, 0.625f, 0, 1);
    // The world point matches the UV above: u = (-0.5 + 1) / 2 = 0.25 and v = (0.25 + 1) / 2 =
    // 0.625. Its mirror image at x = 0.5 therefore has u = 0.75 and the same v.
    dab.surfacePosition = vec4(-0.5f, 0.25f, 0.0f, 1.0f);
    dab.normal = vec4(0, 0, 1, 0);
    dab.axisU = vec4(1, 0, 0, 0);
    dab.axisV = vec4(0, 1, 0, 0);
    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    struct Case {
        const char* what;
        GBufferTestFace face;
        vec4 normal;
        // Points expected after the cast, the dab included: 2 when the copy hits, 1 when it is
        // dropped.
        size_t laid;
    };
    const Case cases[] = {
        {"the mirror image lands on the plane's right half", whole, vec4(0, 0, 1, 0), 2},
        {"no surface there: the copy is dropped", left, vec4(0, 0, 1, 0), 1},
        {"no normal to cast along: dropped", whole, vec4(0, 0, 0, 0), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::GBufferTestScene scene({c.face}, 32, 32);
        StrokePoint p = dab;
        p.normal = c.normal;
        const std::vector<StrokePoint> copies = symmetricStrokePoints({p}, mirror);
        // Both points exist at this stage in each case, even without a surface or a normal, so a
        // shorter list below comes from the cast.
        ASSERT_EQ(copies.size(), 2u);
        // The count must come from the settings that made the copies, or the dabs and copies would
        // be told apart wrongly.
        const std::vector<StrokePoint> laid = recastCanvasCopies(copies, mirror.getCount(), {scene.sub.get()});
        ASSERT_EQ(laid.size(), c.laid);
        expectSymmetryNear(laid[0].uvPosition, {0.25f, 0.625f, 0.0f}, "the dab itself");
        if (c.laid < 2)
            continue;
        expectSymmetryNear(laid[1].uvPosition, {0.75f, 0.625f, 0.0f}, "the copy's UV");
        expectSymmetryNear(laid[1].position, {0.75f, 0.625f, 0.0f}, "its canvas position");
        expectSymmetryNear(laid[1].surfacePosition, {0.5f, 0.25f, 0.0f}, "where it lies");
        // The mirror alone would have left (-1, 0, 0) here.
        expectSymmetryNear(laid[1].axisU, {1, 0, 0}, "the dab's canvas axis, not the mirrored one");
        EXPECT_EQ(laid[1].subMesh, scene.sub.get());
        // The copy came in with -1, so a value of 0 or more shows that the hit's triangle was
        // taken.
        EXPECT_GE(laid[1].triangle, 0);
    }
}

// Covers the copy numbers that select a stencil view, then the view itself and the cases where it
// stays the stroke's own.
TEST(StrokeSymmetry, EachCopyReadsTheStencilWhereTheBrushItselfIs)
{
    StrokePoint dab;
    dab.surfacePosition = vec4(-0.5f, 0.2f, 0.0f, 1.0f);
    BrushSymmetrySettings mirror;
    mirror.enabled = true;
    // The same dab twice shows that copy numbers start again at 0 for each dab instead of running
    // on through the list.
    const std::vector<StrokePoint> copies = symmetricStrokePoints({dab, dab}, mirror);
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[0].symmetryCopy, 0);
    EXPECT_EQ(copies[1].symmetryCopy, 1);
    EXPECT_EQ(copies[2].symmetryCopy, 0);
    EXPECT_EQ(copies[3].symmetryCopy, 1);

    matrix view;
    view.m[13] = 0.25f;  // the view moves everything up a quarter
    const vec4 copy = copies[1].surfacePosition;
    // The copy lies at (0.5, 0.2, 0). Undoing the mirror gives (-0.5, 0.2, 0), and the view then
    // lifts y to 0.45; without the undo, x would stay 0.5.
    const vec4 seen = symmetryStencilView(view, mirror, 1).mulPoint(vec4(copy.x, copy.y, copy.z, 1.0f));
    expectSymmetryNear(seen, {-0.5f, 0.45f, 0.0f}, "the copy's point is seen where the dab itself is");
    // The dab itself, the first number past a mirror's single copy, and a negative one.
    for (const int32_t same : {0, 2, -1}) {
        const matrix kept = symmetryStencilView(view, mirror, same);
        EXPECT_EQ(kept, view) << same;
    }
    // Copy 1 got a changed view under the enabled mirror, but with symmetry off it must get the
    // plain one.
    BrushSymmetrySettings off;
    EXPECT_EQ(symmetryStencilView(view, off, 1), view);
}

TEST(StrokeSymmetry, ABatchsSeedsStartFromTheStrokesBaseAndItsCommittedDabs)
{
    EXPECT_EQ(firstDabSeed(123456u, 5), 461u);
    // 999 is the largest remainder the base can leave, so it passes through unchanged when no dabs
    // are committed.
    EXPECT_EQ(firstDabSeed(999u, 0), 999u);
    // Unsigned arithmetic wraps instead of overflowing.
    EXPECT_EQ(firstDabSeed(1u, 0xFFFFFFFFull), 0u);
}

}  // namespace
}  // namespace qorv
