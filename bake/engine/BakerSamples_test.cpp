/*
 * Checks the fixed sample tables by a few exact entries and by bounds and averages over the whole
 * table, then checks the layout shift that reads the offsets. A regenerated table has to keep both
 * the pinned entries and the spread.
 */
#include "bake/engine/BakerSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qorv {
namespace {

TEST(BakerSamples, SubpixelTableStartsUnjitteredAndStaysInTheTexel) {
    // Entry 0 must be exactly zero: the last test expects index 0 to leave the layout unchanged.
    EXPECT_EQ(BakerSamples::Samples[0][0], 0.0f);
    EXPECT_EQ(BakerSamples::Samples[0][1], 0.0f);
    EXPECT_FLOAT_EQ(BakerSamples::Samples[1][0], 0.37f);
    EXPECT_FLOAT_EQ(BakerSamples::Samples[5][0], -0.6913360f);
    double meanX = 0, meanY = 0;
    for (const auto& s : BakerSamples::Samples) {
        EXPECT_GE(s[0], -0.71f);
        EXPECT_LE(s[0], 0.69f);
        EXPECT_GE(s[1], -0.71f);
        EXPECT_LE(s[1], 0.69f);
        meanX += s[0];
        meanY += s[1];
    }
    // Well spread: no drift of the texel's centre.
    EXPECT_NEAR(meanX / 128, 0.0, 0.03);
    EXPECT_NEAR(meanY / 128, 0.0, 0.03);
}

TEST(BakerSamples, HemisphereRaysAreUnitAboveTheHorizonAndUniformInSolidAngle) {
    const float s = 0.57735f;
    // 0.57735 is 1 / sqrt(3), so the first four rays are the diagonals of the four upper octants.
    const float first[4][2] = {{s, s}, {s, -s}, {-s, s}, {-s, -s}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(BakerSamples::HemisphereRays[i][0], first[i][0], 1e-5f);
        EXPECT_NEAR(BakerSamples::HemisphereRays[i][1], first[i][1], 1e-5f);
        EXPECT_NEAR(BakerSamples::HemisphereRays[i][2], s, 1e-5f);
    }
    double meanZ = 0, meanX = 0;
    for (const auto& r : BakerSamples::HemisphereRays) {
        EXPECT_NEAR(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), 1.0, 1e-5);
        EXPECT_GE(r[2], 0.05f);
        EXPECT_LE(r[2], 1.0f);
        EXPECT_EQ(r[3], 0.0f);
        meanZ += r[2];
        meanX += r[0];
    }
    // z uniform on [0.05, 1] (uniform in solid angle) has mean 0.525.
    EXPECT_NEAR(meanZ / 4096, 0.525, 0.005);
    EXPECT_NEAR(meanX / 4096, 0.0, 0.005);
    // Each iteration's share of a 256-ray pass (16 rays) is spread over the hemisphere,
    // not bunched at the zenith or the horizon.
    for (int part = 0; part < 16; ++part) {
        double z = 0;
        for (int i = part * 16; i < (part + 1) * 16; ++i)
            z += BakerSamples::HemisphereRays[i][2];
        // Sixteen random heights would average with a standard error of about 0.95 / sqrt(12) / 4
        // = 0.07, so 0.12 held by all sixteen parts asks for more than chance.
        EXPECT_NEAR(z / 16, 0.525, 0.12) << "iteration " << part;
    }
}

TEST(BakerSamples, ShiftMovesTheLayoutByTheOffsetInClipUnits) {
    const vec4 base(2, -2, -1, 1);
    const vec4 unshifted = BakerSamples::shiftLayoutForSampling(base, 0, 64, 32);
    EXPECT_EQ(unshifted.z, -1.0f);
    EXPECT_EQ(unshifted.w, 1.0f);
    // 129 % 128 is entry 1, whose x offset the first test pins at 0.37.
    const vec4 shifted = BakerSamples::shiftLayoutForSampling(base, 129, 64, 32);
    EXPECT_FLOAT_EQ(shifted.x, 2.0f);
    EXPECT_FLOAT_EQ(shifted.z, -1.0f + 0.37f * 2.0f / 64.0f);
    // The y scale is -2, so a positive offset lowers w: 1 - 0.01125 = 0.98875.
    EXPECT_FLOAT_EQ(shifted.w, 1.0f - 0.18f * 2.0f / 32.0f);
}

}  // namespace
}  // namespace qorv
