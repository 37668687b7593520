/*
 * Checks how animation transforms are composed into matrices, taken apart again, sampled at frame
 * positions and keyed from matrices or baked frames. The tests build a matrix from translation,
 * angles in degrees and scale, then compare single elements: 0 to 2 hold where the x axis goes, 12
 * to 14 the translation. Two conventions are covered, picked by a trailing flag or by
 * ownMatrixConvention; they differ in turning order, in the range of the angles read back and in
 * how a zero scale is treated.
 */
#include "anim/ImportedAnimationSet.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// Composing refuses a zero scale component (-0 too): a vanished node has no transform.
TEST(AnimatedTransformMatrix, ComposingNeedsEveryScaleComponent)
{
    struct Case {
        const char* name;
        double s[3];
        bool made;
    };
    const Case cases[] = {
        {"unit", {1, 1, 1}, true},         {"mirrored", {-1, 2, 3}, true}, {"flat x", {0, 1, 1}, false},
        {"flat z", {1, 1, 0}, false},      {"negative zero", {1, -0.0, 1}, false},
    };
    const double t[3] = {1, 2, 3}, r[3] = {30, 45, 60};
    for (const Case& c : cases) {
        double m[16];
        EXPECT_EQ(AnimatedTransform::getDoubleMatrixFromComponents(m, t, r, c.s), c.made) << c.name;
        if (!c.made) {
            // Indices 0, 5, 10 and 15 are the diagonal, so a refused compose must leave the
            // identity in the output, not the caller's old content.
            for (int k = 0; k < 16; ++k)
                EXPECT_EQ(m[k], k % 5 == 0 ? 1.0 : 0.0) << c.name << " " << k;
            continue;
        }
        EXPECT_EQ(m[12], 1.0) << "translation in AffineD's place";
        EXPECT_EQ(m[14], 3.0);
        double tb[3], rb[3], sb[3];
        AnimatedTransform::getComponentsFromDoubleMatrix(m, tb, rb, sb);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(tb[k], t[k], 1e-12) << c.name;
            EXPECT_NEAR(sb[k], c.s[k], 1e-12) << c.name;
        }
        // The angles are not compared with r directly, since different angle triples can describe
        // one rotation. Composing the parts again and comparing the matrices accepts whichever
        // equivalent triple came back.
        double again[16];
        ASSERT_TRUE(AnimatedTransform::getDoubleMatrixFromComponents(again, tb, rb, sb));
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(again[k], m[k], 1e-9) << c.name << " " << k;
    }
}

TEST(AnimatedTransformMatrix, ProductAppliesTheRightHandFirst)
{
    const double move[3] = {1, 0, 0}, none[3] = {0, 0, 0}, twice[3] = {2, 2, 2}, unit[3] = {1, 1, 1};
    double a[16], b[16], ab[16];
    AnimatedTransform::getDoubleMatrixFromComponents(a, move, none, unit);
    AnimatedTransform::getDoubleMatrixFromComponents(b, none, none, twice);
    AnimatedTransform::multDoubleMatrices(ab, a, b);
    EXPECT_EQ(ab[0], 2.0);
    EXPECT_EQ(ab[12], 1.0) << "scaled first, then moved: the move stays 1";
    // The output is also both inputs, so the product has to be finished before its elements are
    // overwritten. Two moves of 1 add up to 2.
    AnimatedTransform::multDoubleMatrices(a, a, a);  // in place
    EXPECT_EQ(a[12], 2.0);
}

// Keys with a translation of x = frame (linear) and a scale of 2 from frame 0 to 30.
AnimatedTransform matrixTestRamp()
{
    AnimatedTransform t;
    // Keys land on frames 0, 10, 20 and 30; the linear steps between them make x equal to the
    // position sampled.
    for (uint32_t f = 0; f <= 30; f += 10) {
        t.setTranslationAtFrameIndex(f, double(f), 0, 0, KeyFrameSequence::Linear);
        t.setScaleAtFrameIndex(f, 2, 2, 2, KeyFrameSequence::Linear);
    }
    return t;
}

TEST(AnimatedTransformMatrix, MatricesAtAPositionByMode)
{
    const AnimatedTransform t = matrixTestRamp();
    struct Case {
        const char* name;
        float position;
        int mode;
        bool noScale;
        double x, scale;
    };
    // Because x equals the frame sampled, 12.5 against 12.0 tells mode 0 from mode -1, and element
    // 0 shows whether the scale of 2 was left out.
    const Case cases[] = {
        {"keys at the position", 12.5f, 0, false, 12.5, 2},
        {"keys at its floor", 12.5f, -1, false, 12.0, 2},
        {"without scale", 12.5f, 0, true, 12.5, 1},
        {"curve on a key", 20.0f, 1, false, 20.0, 2},
    };
    for (const Case& c : cases) {
        double m[16];
        EXPECT_TRUE(t.getDoubleMatrixAtFramePercent(c.position, m, c.mode, c.noScale)) << c.name;
        EXPECT_NEAR(m[12], c.x, 1e-6) << c.name;
        EXPECT_NEAR(m[0], c.scale, 1e-6) << c.name;
    }
    double between[16];
    // Position 15 lies midway between the keys at 10 and 20. Mode 1 is held only to those bounds,
    // as its curve need not pass through the linear value.
    t.getDoubleMatrixAtFramePercent(15.0f, between, 1, false);
    EXPECT_GT(between[12], 10.0);
    EXPECT_LT(between[12], 20.0);

    double untouched[16] = {7};
    // The call still answers true, so its result does not tell a caller that the matrix was left
    // alone.
    EXPECT_TRUE(t.getDoubleMatrixAtFramePercent(3.0f, untouched, 2, false));
    EXPECT_EQ(untouched[0], 7.0) << "an unknown mode writes nothing";

    matrix narrow;
    t.getMatrixAtFramePercent(5.0f, narrow, 0);
    EXPECT_FLOAT_EQ(narrow.m[12], 5.0f);

    // Keyed from a float matrix: the same keys come back.
    AnimatedTransform fromFloat;
    // The pose sampled at position 5 is keyed at frame 3. The frame only says where the keys go,
    // so TX at 3 reads 5, not 3.
    fromFloat.setMatrixAtFrameIndex(3, narrow, KeyFrameSequence::Linear);
    EXPECT_NEAR(fromFloat.channels[AnimatedTransform::TX].valueAtFrame(3, 0), 5.0, 1e-6);
    EXPECT_NEAR(fromFloat.channels[AnimatedTransform::SY].valueAtFrame(3, 0), 2.0, 1e-6);
}

// Analytic joints: the post-rotation enters inverted, the pivots move the origin only.
TEST(AnimatedTransformMatrix, JointSolverUndoesThePostRotation)
{
    JointPose j;
    j.postRotation[2] = 90;
    j.translation[0] = 5;
    AffineD placed = solveJointGlobalTransform(j);
    // Rz(-90) maps x to -y.
    EXPECT_NEAR(placed(1, 0), -1.0, 1e-12);
    EXPECT_NEAR(placed(0, 1), 1.0, 1e-12);
    // The post-rotation turns the axes but not the joint's own translation, which stays 5 along x.
    EXPECT_NEAR(placed.m[12], 5.0, 1e-12);

    JointPose child;
    child.parentGlobal.SetT(Vec4d(0, 10, 0));
    child.parentGlobal.SetS(Vec4d(2, 2, 2));
    child.translation[0] = 1;
    child.rotation[2] = 90;
    child.rotationPivot[0] = 1;  // turning about x = 1 moves the origin to (2, -1) locally
    const AffineD g = solveJointGlobalTransform(child);
    // The parent doubles the local origin (2, -1) to (4, -2) and then adds its own 10 in y, which
    // gives (4, 8).
    EXPECT_NEAR(g.m[12], 4.0, 1e-12);
    EXPECT_NEAR(g.m[13], 8.0, 1e-12);
    EXPECT_NEAR(g.GetS()[0], 2.0, 1e-12) << "inherit type 0 keeps the parent's scale";
}

// The program's own convention turns Y, then X, then Z about the local axes and keeps
// zero scales; taken apart, its angles come back in [0, 360).
TEST(AnimatedTransformMatrix, OwnConventionComposesYXZAndReadsPositiveAngles)
{
    const double t[3] = {1, 2, 3}, quarterYZ[3] = {0, 90, 90}, unit[3] = {1, 1, 1};
    double own[16], sdk[16];
    ASSERT_TRUE(AnimatedTransform::getDoubleMatrixFromComponents(own, t, quarterYZ, unit, true));
    ASSERT_TRUE(AnimatedTransform::getDoubleMatrixFromComponents(sdk, t, quarterYZ, unit, false));
    // Own: Ry * Rz takes x to y. The default: Rz * Ry takes x to -z.
    EXPECT_NEAR(own[1], 1.0, 1e-6);
    EXPECT_NEAR(sdk[2], -1.0, 1e-12);
    EXPECT_EQ(own[12], 1.0);

    struct Case {
        const char* name;
        double r[3], s[3], expected[3];
    };
    // In the second case -30 and 330 are the same turn, 360 apart; only the positive form may come
    // back.
    const Case cases[] = {
        {"unturned", {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
        {"negative turn", {-30, 0, 0}, {1, 1, 1}, {330, 0, 0}},
        {"all three", {10, 20, 30}, {1, 2, 3}, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        double m[16], tb[3], rb[3], sb[3];
        AnimatedTransform::getDoubleMatrixFromComponents(m, t, c.r, c.s, true);
        AnimatedTransform::getComponentsFromDoubleMatrix(m, tb, rb, sb, true);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(rb[k], c.expected[k], 1e-3) << c.name << " angle " << k;
            EXPECT_NEAR(sb[k], c.s[k], 1e-5) << c.name << " scale " << k;
            EXPECT_NEAR(tb[k], t[k], 1e-6) << c.name;
        }
    }
    const double flat[3] = {1, 0, 1}, none[3] = {0, 0, 0};
    matrix kept;
    // With the flag set these components must be accepted, while the default convention refuses a
    // zero scale. Element 5 is the y axis's own scale when nothing is turned.
    EXPECT_TRUE(AnimatedTransform::getMatrixFromComponents(kept, t, none, flat, true));
    EXPECT_EQ(kept.m[5], 0.0f) << "a zero scale is composed as it is";

    // A transform keyed in its own convention composes with it.
    AnimatedTransform keyed;
    keyed.ownMatrixConvention = true;
    keyed.setMatrixAtFrameIndex(0, kept, KeyFrameSequence::Linear);
    // Frame 0 is keyed a second time, with the angles of quarterYZ and a unit scale, so element 1
    // must come out as in own above: x taken to y.
    keyed.setRotationAtFrameIndex(0, 0, 90, 90, KeyFrameSequence::Linear, false);
    keyed.setScaleAtFrameIndex(0, 1, 1, 1, KeyFrameSequence::Linear);
    double back[16];
    keyed.getDoubleMatrixAtFrame(0, back);
    EXPECT_NEAR(back[1], 1.0, 1e-6);
}

TEST(AnimatedTransformMatrix, GroupsResetRescaleAndBakedFramesBecomeKeys)
{
    AnimatedTransform t;
    t.setTranslationAtFrameIndex(0, 4, 5, 6, KeyFrameSequence::Linear);
    double kept[3] = {9, 9, 9}, scale[3] = {7, 7, 7};
    // A single key holds beyond its frame: position 2 still reads the values keyed at 0.
    EXPECT_TRUE(t.getTranslationAtFramePercent(2.0f, kept, false));
    EXPECT_EQ(kept[2], 6.0);
    EXPECT_TRUE(t.getScaleAtFramePercent(2.0f, scale, false));
    EXPECT_EQ(scale[0], 7.0) << "no keys, no reset: untouched";
    EXPECT_TRUE(t.getScaleAtFramePercent(2.0f, scale, true));
    EXPECT_EQ(scale[0], 1.0);
    double angles[3] = {5, 5, 5};
    // Reset writes the neutral value of the group: 1 for a scale, 0 for angles.
    t.getRotationAtFramePercent(2.0f, angles, true);
    EXPECT_EQ(angles[1], 0.0);

    double m[16];
    const double at[3] = {1, 2, 3}, turn[3] = {0, 0, 30}, twice[3] = {2, 2, 2}, half[3] = {0.5, 0.5, 0.5};
    AnimatedTransform::getDoubleMatrixFromComponents(m, at, turn, twice);
    // The scale is replaced, not multiplied: 2 becomes 0.5, where a product would give 1. Rotation
    // and translation must survive.
    AnimatedTransform::scaleDoubleMatrix(m, half);
    double tb[3], rb[3], sb[3];
    AnimatedTransform::getComponentsFromDoubleMatrix(m, tb, rb, sb);
    EXPECT_NEAR(sb[0], 0.5, 1e-12);
    EXPECT_NEAR(rb[2], 30.0, 1e-9);
    EXPECT_EQ(tb[1], 2.0);

    // Two baked frames, 0 and 3: each becomes keys at its frame.
    AnimatedTransform baked;
    // The cache is laid out by hand before any matrix goes in. Frames 0 to 3 map to slots 0, 0, 0
    // and 1, so the 24 entries serve two matrices.
    baked.cache.matrices.resize(24);
    baked.cache.cachedFrames = {0, 3};
    baked.cache.frameToMatrix = {0, 0, 0, 1};
    matrix moved;
    moved.m[12] = 8.0f;
    ASSERT_TRUE(baked.cacheMatrix(0, matrix()));
    ASSERT_TRUE(baked.cacheMatrix(3, moved));
    EXPECT_TRUE(baked.cacheWorldTRS());
    // Frames 1 and 2 share slot 0 with frame 0 and get no keys of their own, so four frames give
    // two keys.
    ASSERT_EQ(baked.channels[AnimatedTransform::TX].numKeyFrames(), 2u);
    EXPECT_EQ(baked.channels[AnimatedTransform::TX].keys()[1].frame, 3u);
    EXPECT_EQ(baked.channels[AnimatedTransform::TX].keys()[1].value, 8.0);
    EXPECT_EQ(baked.channels[AnimatedTransform::TX].keys()[1].lerptype, KeyFrameSequence::Spline);
}

}  // namespace
}  // namespace qorv
