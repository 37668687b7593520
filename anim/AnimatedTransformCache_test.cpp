/*
 * Tests the lookup of baked matrices by frame and the curves drawn between them. A helper builds a
 * small cache whose translations name their frame, so a wrong slot shows up as a wrong number. The
 * tests then read whole frames, positions between frames with and without looping, and positions
 * outside the cache. The last test skips the cache and feeds matrices straight to the
 * double-precision curve.
 */
#include "anim/ImportedAnimationSet.h"

#include "anim/AnimTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

// A cache of n frames whose matrix at frame f is a translation by (f + 1) * 10 along x,
// stored in reverse so frame and matrix index differ.
AnimatedTransform transformCacheOfFrames(uint32_t n)
{
    AnimatedTransform t;
    // The slots and the map must be in place before cacheMatrix, which only writes into existing
    // ones.
    t.cache.matrices.resize(size_t(n) * 12);
    for (uint32_t f = 0; f < n; ++f) {
        t.cache.frameToMatrix.push_back(n - 1 - f);
        t.cache.cachedFrames.push_back(f);
    }
    for (uint32_t f = 0; f < n; ++f) {
        matrix m;
        m.m[12] = float(f + 1) * 10.0f;
        // A value other than the identity's 1 proves that the matrix was copied and not just
        // defaulted.
        m.m[0] = 2.0f;
        EXPECT_TRUE(t.cacheMatrix(f, m));
    }
    return t;
}

TEST(AnimatedTransformCache, SlotsAndBakedMatrices)
{
    AnimatedTransform t = transformCacheOfFrames(4);
    AnimLogWatch log;
    EXPECT_EQ(t.getRuntimeFrameCache(-1), nullptr);
    EXPECT_EQ(t.getRuntimeFrameCache(4), nullptr);
    EXPECT_EQ(log.text(), "") << "frames outside the cache are no error";
    // With four frames stored in reverse, frame 0 owns matrix 3, which starts 36 floats in.
    EXPECT_EQ(t.getRuntimeFrameCache(0), t.cache.matrices.data() + 3 * 12);

    const matrix two = t.getCachedMatrixAtFrameIndex(2);
    // Frame 2 holds (2 + 1) * 10 = 30.
    EXPECT_EQ(two.m[12], 30.0f);
    EXPECT_EQ(two.m[0], 2.0f);
    // Entries 15 and 3 are not among the 12 stored floats; they come from the identity that the
    // result starts as.
    EXPECT_EQ(two.m[15], 1.0f);
    EXPECT_EQ(two.m[3], 0.0f);
    EXPECT_EQ(t.getCachedMatrixAtFrameIndex(9).m[12], 0.0f) << "identity without a slot";

    // An entry pointing past the four matrices is a damaged map, so unlike a frame outside the
    // cache it is reported, and cacheMatrix adds a message of its own.
    t.cache.frameToMatrix[1] = 40;
    EXPECT_EQ(t.getRuntimeFrameCache(1), nullptr);
    EXPECT_NE(log.text().find("matrixIndex 40 exceeds max 4"), std::string::npos);
    EXPECT_FALSE(t.cacheMatrix(1, matrix()));
    EXPECT_NE(log.text().find("!getRuntimeFrameCache(1)"), std::string::npos);
}

TEST(AnimatedTransformCache, BetweenFramesACurveThroughTheFourAround)
{
    const AnimatedTransform t = transformCacheOfFrames(4);
    struct Case {
        const char* name;
        float position;
        bool loop;
        int64_t frames[4];
    };
    // The last column lists the frames that should feed the curve. Clamping repeats an end frame
    // where looping fetches the one from the other end.
    const Case cases[] = {
        {"first gap, clamped", 0.5f, false, {0, 0, 1, 2}},
        {"first gap, looped", 0.5f, true, {3, 0, 1, 2}},
        {"last gap, clamped", 2.5f, false, {1, 2, 3, 3}},
        {"last gap, looped", 2.5f, true, {1, 2, 3, 0}},
        {"inside", 1.25f, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        matrix around[4];
        const matrix* pointers[4];
        for (int k = 0; k < 4; ++k) {
            around[k] = t.getCachedMatrixAtFrameIndex(c.frames[k]);
            pointers[k] = &around[k];
        }
        const uint32_t frames[4] = {0, 1, 2, 3};
        const float within = c.position - std::floor(c.position);
        matrix expected;
        // The expected matrix goes through the same curve function, so this loop checks the choice
        // of frames and the position within the gap, not the shape of the curve. The fractions 0.5
        // and 0.25 are exact in binary, which allows exact comparison.
        AnimatedTransform::cubicSplineFloatMatrices(within + 1.0f, frames, pointers, expected);
        matrix out;
        EXPECT_TRUE(t.getCachedMatrixAtFramePercent(c.position, out, c.loop)) << c.name;
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(out.m[e], expected.m[e]) << c.name << " " << e;
    }
    // Both start from the gap between frames 0 and 1, but the key before it is 10 when clamped and
    // 40 when looped, which bends the curve differently.
    matrix clamped, looped;
    t.getCachedMatrixAtFramePercent(0.5f, clamped, false);
    t.getCachedMatrixAtFramePercent(0.5f, looped, true);
    EXPECT_NE(clamped.m[12], looped.m[12]) << "the wrap reaches the last frame";

    matrix whole;
    // A whole position returns the baked matrix itself, here (3 + 1) * 10.
    EXPECT_TRUE(t.getCachedMatrixAtFramePercent(3.0f, whole, true));
    EXPECT_EQ(whole.m[12], 40.0f);
    // A failed call still writes the output, resetting the 40 left there to the identity.
    EXPECT_FALSE(t.getCachedMatrixAtFramePercent(NAN, whole, true));
    EXPECT_EQ(whole.m[12], 0.0f);
    // All four frames clamp to frame 0, so the curve runs through four equal values of 10, give or
    // take rounding.
    EXPECT_TRUE(t.getCachedMatrixAtFramePercent(-100.5f, whole, false)) << "far before: the first frame";
    EXPECT_FLOAT_EQ(whole.m[12], 10.0f);
    // A float this large has no fraction, so it takes the direct lookup, where nothing is clamped
    // to the first frame.
    EXPECT_TRUE(t.getCachedMatrixAtFramePercent(-1e30f, whole, false));
    EXPECT_EQ(whole.m[12], 0.0f) << "a whole frame outside the cache has no matrix";
    const AnimatedTransform none;
    EXPECT_TRUE(none.getCachedMatrixAtFramePercent(0.5f, whole, true));
    EXPECT_EQ(whole.m[12], 0.0f) << "an empty cache gives the identity";
}

TEST(AnimatedTransformCache, MatrixCurvesPassThroughTheirMiddleKeys)
{
    // Translation x of 0, 10, 20, 40 at frames 0, 1, 2, 4: the curve holds the keys' values.
    double m[4][16] = {};
    // The last gap is two frames wide, so the curve must respect uneven spacing and still meet its
    // middle keys.
    const double xs[4] = {0, 10, 20, 40};
    for (int k = 0; k < 4; ++k) {
        // The diagonal is 1 in all four keys, so the curve must keep it at 1.
        m[k][0] = m[k][5] = m[k][10] = m[k][15] = 1.0;
        m[k][12] = xs[k];
    }
    const double* pointers[4] = {m[0], m[1], m[2], m[3]};
    const uint32_t frames[4] = {0, 1, 2, 4};
    struct Case {
        float t;
        double x;
    };
    for (const Case& c : {Case{1.0f, 10.0}, Case{2.0f, 20.0}}) {
        double out[16];
        AnimatedTransform::cubicSplineDoubleMatrices(c.t, frames, pointers, out);
        EXPECT_NEAR(out[12], c.x, 1e-9) << c.t;
        EXPECT_NEAR(out[0], 1.0, 1e-9) << c.t;
    }
    double between[16];
    // Strict bounds rule out both holding a key's value and overshooting the pair.
    AnimatedTransform::cubicSplineDoubleMatrices(1.5f, frames, pointers, between);
    EXPECT_GT(between[12], 10.0);
    EXPECT_LT(between[12], 20.0);
}

}  // namespace
}  // namespace qorv
