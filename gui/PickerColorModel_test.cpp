/*
 * Checks the picker arithmetic against precomputed numbers, and the swatch cursor against its
 * table bounds. Colour cases are compared within small tolerances and also converted back, so an
 * error in either direction shows up. The entry, block and swatch cases concentrate on the ends of
 * the ranges, where clamping and wrapping take effect. Each test builds its own inputs, including
 * fresh Preferences, so none depends on another having run.
 */
#include "gui/PickerColorModel.h"

#include "app/Preferences.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Expected values come from Python's colorsys and the sRGB curve's formulas.
TEST(PickerColorModelTest, ConversionsBetweenWellAndDisplayValues)
{
    // Hex 336699 is display (0.2, 0.4, 0.6); the well stores its linear decode.
    PickerHSV hsv = PickerColorModel::hsvFromHex(0x336699);
    // Blue is the largest channel and the spread is 0.6 - 0.2 = 0.4, so the hue is 240 + 60 * (0.2
    // - 0.4) / 0.4 = 210 and the saturation 0.4 / 0.6.
    EXPECT_NEAR(210.0f, hsv.hue, 1e-3);
    EXPECT_NEAR(0.666667f, hsv.saturation, 1e-5);
    EXPECT_NEAR(0.6f, hsv.value, 1e-5);
    float linear[3];
    PickerColorModel::linearFromHSV(hsv, linear);
    EXPECT_NEAR(0.033105f, linear[0], 1e-5);
    EXPECT_NEAR(0.132868f, linear[1], 1e-5);
    EXPECT_NEAR(0.318547f, linear[2], 1e-5);

    // The third case is the linear form of hex 336699 rounded to four places, which is why its hue
    // is slightly off 210. The last is a grey, where hue is undefined and expected as 0.
    const struct {
        float linear[3];
        float hue, saturation, value;
    } cases[] = {
        {{0.2f, 0.5f, 0.8f}, 204.320588f, 0.465395f, 0.906332f},
        {{1.0f, 0.0f, 0.0f}, 0.0f, 1.0f, 1.0f},
        {{0.0331f, 0.1329f, 0.3185f}, 209.989066f, 0.666670f, 0.599960f},
        {{0.5f, 0.5f, 0.5f}, 0.0f, 0.0f, 0.735357f},
    };
    for (const auto& c : cases) {
        PickerHSV h = PickerColorModel::hsvFromLinear(c.linear);
        // Hue is in degrees, so its rounding error is larger than that of the 0-1 values and it
        // gets a wider tolerance.
        EXPECT_NEAR(c.hue, h.hue, 2e-3) << c.linear[0];
        EXPECT_NEAR(c.saturation, h.saturation, 1e-5) << c.linear[0];
        EXPECT_NEAR(c.value, h.value, 1e-5) << c.linear[0];
        float back[3];
        PickerColorModel::linearFromHSV(h, back);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.linear[i], back[i], 1e-5);
    }

    // Grayscale: the sRGB curve only for wells of linear values.
    EXPECT_NEAR(0.735357f, PickerColorModel::grayscaleValueFromWell(0.5f, true), 1e-5);
    EXPECT_FLOAT_EQ(0.5f, PickerColorModel::grayscaleValueFromWell(0.5f, false));
    EXPECT_NEAR(0.214041f, PickerColorModel::grayscaleWellFromValue(0.5f, true), 1e-5);
    // 0.002 lies on the straight part of the sRGB curve near black, where decoding is a division
    // by 12.92. The result is about 0.00015, so the 1e-5 used above would prove little.
    EXPECT_NEAR(0.002f / 12.92f, PickerColorModel::grayscaleWellFromValue(0.002f, true), 1e-9);
}

TEST(PickerColorModelTest, EntriesAreClampedAndRounded)
{
    // Covers values below, inside and above the range; 256 is the first one past the upper end.
    const struct {
        int32_t in[3], out[3];
    } rgb[] = {{{300, -5, 128}, {255, 0, 128}}, {{0, 255, 256}, {0, 255, 255}}};
    for (const auto& c : rgb) {
        int32_t r = c.in[0], g = c.in[1], b = c.in[2];
        // The returned colour is ignored here, since the check is on the arguments changed in
        // place.
        PickerColorModel::hsvFromRGBEntries(r, g, b);
        EXPECT_EQ(c.out[0], r);
        EXPECT_EQ(c.out[1], g);
        EXPECT_EQ(c.out[2], b);
    }
    int32_t h = 400, s = 120, v = -3;
    PickerHSV hsv = PickerColorModel::hsvFromHSVEntries(h, s, v);
    EXPECT_EQ(360, h);
    EXPECT_EQ(100, s);
    EXPECT_EQ(0, v);
    EXPECT_FLOAT_EQ(1.0f, hsv.saturation);

    PickerEntries e = PickerColorModel::entriesFromHSV(PickerColorModel::hsvFromHex(0x336699));
    EXPECT_EQ(0x33, e.red);
    EXPECT_EQ(0x66, e.green);
    EXPECT_EQ(0x99, e.blue);
    EXPECT_EQ(210, e.hue);
    // The saturation is 66.67 percent, so this fails if the entry is truncated instead of rounded.
    EXPECT_EQ(67, e.saturation);
    EXPECT_EQ(60, e.value);
    EXPECT_EQ(0x336699u, e.hex);
}

// Seed 0 can be followed by hand: its first step gives 2531011, whose upper 16 bits are 38, so u =
// 38 / 65536 = 0.00058. The hue moves by about -28.6 degrees, and 10 wraps to about 341.4.
TEST(PickerColorModelTest, VariationsFollowTheSeed)
{
    // Recomputed in Python from the same generator: swatches 0, 1, 7 and 19.
    const struct {
        PickerHSV hsv;
        uint32_t seed;
        int index;
        float rgb[3];
    } cases[] = {
        {{10.0f, 0.95f, 0.05f}, 0, 0, {0.11481f, 0.01891f, 0.04857f}},
        {{10.0f, 0.95f, 0.05f}, 0, 1, {0.114f, 0.00108f, 0.01694f}},
        {{10.0f, 0.95f, 0.05f}, 0, 7, {0.12906f, 0.05925f, 0.01925f}},
        {{10.0f, 0.95f, 0.05f}, 0, 19, {0.00879f, 0.00166f, 0.00168f}},
        {{10.0f, 0.95f, 0.05f}, 1, 0, {0.13067f, 0.01758f, 0.05245f}},
        {{10.0f, 0.95f, 0.05f}, 1, 19, {0.05237f, 0.02959f, 0.00922f}},
        {{200.0f, 0.5f, 0.5f}, 0, 0, {0.34717f, 0.56481f, 0.53378f}},
        {{200.0f, 0.5f, 0.5f}, 0, 19, {0.29332f, 0.43161f, 0.45879f}},
    };
    // The dark base colour sits close to the saturation and value limits, where steps get
    // mirrored; the 0.5 base is too far from them for that. Swatch 19 comes after 57 earlier
    // draws, so it also checks that the state carries from swatch to swatch.
    for (const auto& c : cases) {
        float out[PickerColorModel::kVariationCount][3];
        PickerColorModel::variations(c.hsv, c.seed, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(c.rgb[i], out[c.index][i], 2e-5) << "seed " << c.seed << " swatch " << c.index;
    }
}

TEST(PickerColorModelTest, GrayscaleBlocks)
{
    // Pairs of sample and expected value. 0.05 * 11 = 0.55 stays in block 0, 0.95 * 11 = 10.45 is
    // already in the top block, and -1 is clamped to 0.
    const float samples[][2] = {{0.0f, 0.0f}, {0.05f, 0.0f}, {0.5f, 0.5f}, {0.95f, 1.0f}, {1.0f, 1.0f}, {-1.0f, 0.0f}};
    for (const auto& s : samples)
        EXPECT_FLOAT_EQ(s[1], PickerColorModel::grayscaleBlockValue(s[0])) << s[0];
    EXPECT_EQ(10, PickerColorModel::grayscaleBlockOf(1.0f)) << "the cursor never passes the last block";
    EXPECT_EQ(0, PickerColorModel::grayscaleBlockOf(0.0f));
    EXPECT_EQ(5, PickerColorModel::grayscaleBlockOf(0.5f));
}

TEST(PickerSwatchesTest, SavesWrapAndOutOfRangeCursorsStayInTheTable)
{
    Preferences prefs;
    const float red[3] = {1.0f, 0.0f, 0.0f};
    // Twenty saves fill 4 columns by 5 rows, so the returned slots count from 0 to 19 and leave
    // the cursor back at the start.
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(i, PickerSwatches::save(prefs, red));
    // The 21st overwrites the first.
    const float blue[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(0u, PickerSwatches::save(prefs, blue));
    // Index 2 is the blue channel, which the first red save had left at 0.
    EXPECT_FLOAT_EQ(1.0f, prefs.pickerSwatchColors.colors[0][2]);
    EXPECT_FLOAT_EQ(1.0f, prefs.pickerSwatchColors.colors[0][3]);
    EXPECT_EQ(1u, prefs.pickerSwatchCoordX);
    EXPECT_EQ(0u, prefs.pickerSwatchCoordY);

    // A hand-edited file's cursor: read back into the table.
    const char* text[] = {"pickerSwatchCoordX 9\npickerSwatchCoordY 99\n", "pickerSwatchCoordX 4294967295\n"};
    for (const char* t : text) {
        Preferences edited;
        edited.fromString(t);
        uint32_t column = 0, row = 0;
        PickerSwatches::cursor(edited, column, row);
        EXPECT_LT(column, 4u) << t;
        EXPECT_LT(row, 5u) << t;
        // With 9 and 99 limited to column 3 and row 4 the slot is 3 + 4 * 4 = 19, and the cursor
        // saved afterwards wraps to 0, 0.
        const uint32_t slot = PickerSwatches::save(edited, blue);
        EXPECT_LT(slot, 20u) << t;
        EXPECT_LT(edited.pickerSwatchCoordX, 4u);
        EXPECT_LT(edited.pickerSwatchCoordY, 5u);
    }
}

}  // namespace
}  // namespace qorv
