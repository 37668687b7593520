/*
 * Checks the colour functions against known values, mostly at the places where a branch, clamp or
 * table end could go wrong. The table test calls no setup, since the tables are filled before the
 * tests run.
 */
#include "image/ColorSpace.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

TEST(ColorSpace, TransferCurves)
{
    EXPECT_FLOAT_EQ(ColorSpace::decode(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(ColorSpace::encode(1.0f), 1.0f);
    // The branch point of decode should land on the branch point of encode.
    EXPECT_NEAR(ColorSpace::decode(0.04045f), 0.0031308f, 1e-7f);
    EXPECT_NEAR(ColorSpace::encode(0.5f), 0.735357f, 1e-6f);
    EXPECT_LT(ColorSpace::decode(-0.5f), 0.0f);  // no clamping
    float c[3] = {0.5f, 1.0f, 0.0f};
    // Input and output are the same array, so the round trip also covers in-place use.
    ColorSpace::linearTosRGB(c, c);
    ColorSpace::sRGBToLinear(c, c);
    EXPECT_NEAR(c[0], 0.5f, 1e-6f);
}

TEST(ColorSpace, TablesEnds)
{
    // The casts truncate, so full scale is reached here only if the curve returns no less than 1
    // at its end.
    EXPECT_EQ(ColorSpace::sLinearColorLUT16[255], 65535);
    EXPECT_EQ(ColorSpace::sLinearColorLUT16[0], 0);
    EXPECT_EQ(ColorSpace::sLinearColorFullLUT16[65535], 255);
    EXPECT_EQ(ColorSpace::sLinearColorFullLUT16[0], 0);
    EXPECT_EQ(ColorSpace::sLinearColorPiecewise16[1024], 65535);
    EXPECT_EQ(ColorSpace::sGammaColorPiecewise16[1024], 65535);
    EXPECT_FLOAT_EQ(ColorSpace::sLinearColorLUT[255], 1.0f);
}

TEST(ColorSpace, HSVToRGB)
{
    // The hues -30, 360 and 400 pin the clamping; with wrapping, -30 would give a magenta-red
    // instead of pure red.
    struct Case {
        float hsv[3];
        float rgb[3];
    } cases[] = {
        {{0, 1, 1}, {1, 0, 0}},   {{120, 1, 1}, {0, 1, 0}}, {{360, 1, 1}, {1, 0, 0}},
        {{-30, 1, 1}, {1, 0, 0}}, {{400, 1, 1}, {1, 0, 0}}, {{240, 0.5f, 1}, {0.5f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        float out[3];
        ColorSpace::HSVToRGB(out, c.hsv);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.rgb[i], 1e-6f) << c.hsv[0];
    }
}

TEST(ColorSpace, RGBToHSV)
{
    // Grey takes the zero-difference path, and (1, 0, 0.5) takes the one that adds 6 to a negative
    // sector.
    struct Case {
        float rgb[3];
        float hsv[3];
    } cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0, 0, 0.5f}},
        {{0, 0, 1}, {240, 1, 1}},
        {{1, 0, 0.5f}, {330, 1, 1}},
    };
    for (const Case& c : cases) {
        float out[3];
        ColorSpace::RGBToHSV(out, c.rgb);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.hsv[i], 1e-5f);
    }
}

TEST(ColorSpace, Temperature)
{
    // 500 and 20000 lie outside the table's range and give its end colours; 6500 falls on a knot,
    // so no interpolation error enters.
    struct Case {
        float kelvin;
        float rgb[3];
    } cases[] = {
        {500, {1, 0.02749f, 0}},
        {6500, {1, 0.942771f, 0.991642f}},
        {20000, {0.609681f, 0.695588f, 1}},
    };
    for (const Case& c : cases) {
        float out[3];
        ColorSpace::temperatureToRGB(out, c.kelvin);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.rgb[i], 1e-5f) << c.kelvin;
    }
    float nan[3];
    ColorSpace::temperatureToRGB(nan, std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(nan[1], 0.02749f, 1e-5f);
}

TEST(ColorSpace, Inversion)
{
    // The fourth value stands in for alpha and must come through unchanged.
    float c[4] = {0.2f, 0.5f, 1.0f, 0.25f};
    ColorSpace::invertRGBColor(c, false);
    EXPECT_NEAR(c[0], 0.8f, 1e-6f);
    EXPECT_NEAR(c[1], 0.5f, 1e-6f);
    EXPECT_NEAR(c[2], 0.0f, 1e-6f);
    EXPECT_EQ(c[3], 0.25f);
    float s[3] = {0.2f, 0.5f, 1.0f};
    ColorSpace::invertRGBColor(s, true);
    EXPECT_NEAR(s[0], ColorSpace::decode(1.0f - ColorSpace::encode(0.2f)), 1e-6f);
    EXPECT_NEAR(s[2], 0.0f, 1e-6f);
}

}  // namespace
}  // namespace qorv
