/*
 * Converts picker colours between linear well values, display RGB, HSV and integer entries,
 * generates variations and stores swatches. Display RGB is the hub: linear, hex and RGB input pass
 * through it to reach HSV, and the way back to linear does the same. The colour functions keep no
 * state between calls. The swatch functions work on the Preferences they are given, and save goes
 * through cursor so that the stored position is in range before it indexes the table.
 */
#include "gui/PickerColorModel.h"

#include "app/Preferences.h"
#include "image/ColorSpace.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

namespace {

// Relies on unsigned arithmetic wrapping modulo 2^32; with a signed type the overflow would be
// undefined.
uint32_t pickerLcgStep(uint32_t state) { return state * 214013u + 2531011u; }

// 16 bits of the generator's output as the mantissa of a float in [1, 2), minus 1.
float pickerLcgUnit(uint32_t state)
{
    // State bits 16-31 land in mantissa bits 7-22, under the exponent of 1.0. State 0x80000000
    // gives 0x3FC00000, which is 1.5, so the result is 0.5.
    const uint32_t bits = 0x3F800000u | ((state >> 9) & 0x7FFF80u);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

int32_t pickerRoundEntry(float x) { return int32_t(std::lround(x)); }

}  // namespace

PickerHSV PickerColorModel::hsvFromDisplay(const float* displayRGB)
{
    float hsv[3];
    ColorSpace::RGBToHSV(hsv, displayRGB);
    return PickerHSV{hsv[0], hsv[1], hsv[2]};
}

void PickerColorModel::displayFromHSV(const PickerHSV& hsv, float* displayRGB)
{
    const float in[3] = {hsv.hue, hsv.saturation, hsv.value};
    ColorSpace::HSVToRGB(displayRGB, in);
}

PickerHSV PickerColorModel::hsvFromLinear(const float* linearRGB)
{
    float display[3];
    ColorSpace::linearTosRGB(display, linearRGB);
    return hsvFromDisplay(display);
}

void PickerColorModel::linearFromHSV(const PickerHSV& hsv, float* linearRGB)
{
    float display[3];
    displayFromHSV(hsv, display);
    ColorSpace::sRGBToLinear(linearRGB, display);
}

PickerHSV PickerColorModel::hsvFromHex(uint32_t hex)
{
    const float rgb[3] = {float((hex >> 16) & 255u) / 255.0f, float((hex >> 8) & 255u) / 255.0f,
                          float(hex & 255u) / 255.0f};
    return hsvFromDisplay(rgb);
}

PickerHSV PickerColorModel::hsvFromRGBEntries(int32_t& red, int32_t& green, int32_t& blue)
{
    red = std::clamp(red, 0, 255);
    green = std::clamp(green, 0, 255);
    blue = std::clamp(blue, 0, 255);
    const float rgb[3] = {float(red) / 255.0f, float(green) / 255.0f, float(blue) / 255.0f};
    return hsvFromDisplay(rgb);
}

PickerHSV PickerColorModel::hsvFromHSVEntries(int32_t& hue, int32_t& saturation, int32_t& value)
{
    // 360 is kept rather than wrapped to 0, so the entry still shows what was typed.
    hue = std::clamp(hue, 0, 360);
    saturation = std::clamp(saturation, 0, 100);
    value = std::clamp(value, 0, 100);
    return PickerHSV{float(hue), float(saturation) / 100.0f, float(value) / 100.0f};
}

PickerEntries PickerColorModel::entriesFromHSV(const PickerHSV& hsv)
{
    float rgb[3];
    displayFromHSV(hsv, rgb);
    PickerEntries e;
    e.red = pickerRoundEntry(255.0f * rgb[0]);
    e.green = pickerRoundEntry(255.0f * rgb[1]);
    e.blue = pickerRoundEntry(255.0f * rgb[2]);
    e.hue = pickerRoundEntry(hsv.hue);
    e.saturation = pickerRoundEntry(100.0f * hsv.saturation);
    e.value = pickerRoundEntry(100.0f * hsv.value);
    // The clamps keep an HSV outside its range from spilling one channel's bits into its
    // neighbour's byte.
    e.hex = (uint32_t(std::clamp(e.red, 0, 255)) << 16) | (uint32_t(std::clamp(e.green, 0, 255)) << 8) |
            uint32_t(std::clamp(e.blue, 0, 255));
    return e;
}

void PickerColorModel::variations(const PickerHSV& hsv, uint32_t seed, float out[kVariationCount][3])
{
    uint32_t state = seed;
    for (int32_t i = 0; i < kVariationCount; ++i) {
        // Three steps per swatch, drawn in a fixed order; adding or reordering a draw changes the
        // swatches a seed produces.
        const uint32_t x1 = pickerLcgStep(state);
        const uint32_t x2 = pickerLcgStep(x1);
        const uint32_t x3 = pickerLcgStep(x2);
        state = x3;
        const float u = pickerLcgUnit(x1), a = pickerLcgUnit(x2), b = pickerLcgUnit(x3);
        // The offset lies between -30 and 30 degrees, and the square root makes it lean positive:
        // u = 0.25 gives 0, u = 0.81 gives +24.
        float hue = hsv.hue + (2.0f * std::sqrt(u) - 1.0f) * 30.0f;
        if (hue < 0.0f)
            hue += 360.0f;
        else if (hue >= 360.0f)
            hue -= 360.0f;
        float ds = 0.3f * a - 0.15f, dv = 0.2f * b - 0.1f;
        // A step that would leave 0-1 is mirrored instead of clamped: saturation 0.95 with +0.1
        // becomes 0.85. Since the step is at most 0.15, the mirrored one stays in range for a base
        // in 0-1.
        if (hsv.saturation + ds < 0.0f || hsv.saturation + ds > 1.0f)
            ds = -ds;
        if (hsv.value + dv < 0.0f || hsv.value + dv > 1.0f)
            dv = -dv;
        displayFromHSV(PickerHSV{hue, hsv.saturation + ds, hsv.value + dv}, out[i]);
    }
}

float PickerColorModel::grayscaleBlockValue(float sampleY)
{
    // False only for NaN, which the clamp below would pass through.
    if (!(sampleY == sampleY))
        return 0.0f;
    // Eleven equal bands, numbered 0-10, become tenths: 0.5 * 11 = 5.5 falls in band 5 and gives
    // 0.5. A sample of 1 reaches 11 and is clamped to 1.0.
    return std::clamp(std::floor(sampleY * float(kGrayscaleBlocks)) / 10.0f, 0.0f, 1.0f);
}

int32_t PickerColorModel::grayscaleBlockOf(float value)
{
    // NaN has to leave here, as converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // Inverse of grayscaleBlockValue: 0.3 * 11 = 3.3 gives block 3. The value 1.0 gives 11, which
    // the clamp brings back to 10.
    return std::clamp(int32_t(std::floor(value * float(kGrayscaleBlocks))), 0, kGrayscaleBlocks - 1);
}

float PickerColorModel::grayscaleValueFromWell(float red, bool linearValues)
{
    return linearValues ? ColorSpace::encode(red) : red;
}

float PickerColorModel::grayscaleWellFromValue(float value, bool linearValues)
{
    return linearValues ? ColorSpace::decode(value) : value;
}

void PickerSwatches::cursor(const Preferences& prefs, uint32_t& column, uint32_t& row)
{
    column = std::min(prefs.pickerSwatchCoordX, kColumns - 1);
    row = std::min(prefs.pickerSwatchCoordY, kRows - 1);
}

uint32_t PickerSwatches::save(Preferences& prefs, const float* displayRGB)
{
    uint32_t column = 0, row = 0;
    cursor(prefs, column, row);
    // At most 3 + 4 * 4 = 19, the last of the 20 slots, because cursor has limited both
    // coordinates.
    const uint32_t slot = column + kColumns * row;
    float* color = prefs.pickerSwatchColors.colors[slot];
    color[0] = displayRGB[0];
    color[1] = displayRGB[1];
    color[2] = displayRGB[2];
    color[3] = 1.0f;
    // Slot 3 is followed by slot 4 at column 0 of row 1, and slot 19 by slot 0. Storing the result
    // also replaces an out-of-range cursor.
    if (++column == kColumns) {
        column = 0;
        row = (row + 1) % kRows;
    }
    prefs.pickerSwatchCoordX = column;
    prefs.pickerSwatchCoordY = row;
    return slot;
}

}  // namespace qorv
