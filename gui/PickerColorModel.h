#pragma once

// The arithmetic of the colour and grayscale pickers, kept apart from their controls:
// the edited colour is display (sRGB) hue, saturation and value while every colour well
// stores linear values; text entries are clamped integers; the random variations come
// from a fixed 32-bit generator, so one seed and one colour always give the same
// swatches; saved swatches live in the global preferences with a next-slot cursor.
//
// Main thread only (the swatch functions touch the preferences).

#include <cstdint>

namespace qorv {

class Preferences;

struct PickerHSV {
    float hue = 0.0f;  // degrees 0-360
    float saturation = 1.0f;
    float value = 1.0f;
};

// What the text entries show for a colour.
struct PickerEntries {
    int32_t red = 0, green = 0, blue = 0;  // 0-255
    int32_t hue = 0;                       // degrees
    int32_t saturation = 0, value = 0;     // percent
    uint32_t hex = 0;                      // 0xRRGGBB
};

class PickerColorModel {
public:
    static constexpr int32_t kVariationCount = 20;  // 4 columns x 5 rows
    static constexpr int32_t kGrayscaleBlocks = 11;

    // A well's linear colour as display HSV, and back to linear RGB.
    static PickerHSV hsvFromLinear(const float* linearRGB);
    static void linearFromHSV(const PickerHSV& hsv, float* linearRGB);
    // Display RGB of the HSV values (swatches, the square's corners, "Save").
    static void displayFromHSV(const PickerHSV& hsv, float* displayRGB);
    static PickerHSV hsvFromDisplay(const float* displayRGB);

    // Entry edits. RGB entries are clamped to 0-255 in place; hue to 0-360 and
    // saturation and value to 0-100 in place.
    static PickerHSV hsvFromHex(uint32_t hex);
    static PickerHSV hsvFromRGBEntries(int32_t& red, int32_t& green, int32_t& blue);
    static PickerHSV hsvFromHSVEntries(int32_t& hue, int32_t& saturation, int32_t& value);
    // The entries of a colour, each rounded to the nearest integer (halves away from 0).
    static PickerEntries entriesFromHSV(const PickerHSV& hsv);

    // The 20 variation swatches' display colours in the order they are laid out:
    // column by column, each column from its top row down.
    static void variations(const PickerHSV& hsv, uint32_t seed, float out[kVariationCount][3]);

    // Grayscale: the value of a block-column sample (0 bottom, 1 top): ten steps of
    // 0.1, the very top block giving 1.0; and the block a value sits in (0-10).
    static float grayscaleBlockValue(float sampleY);
    static int32_t grayscaleBlockOf(float value);
    // The grayscale window's value of a well's first channel and back; with linear
    // values the sRGB curve lies between the two.
    static float grayscaleValueFromWell(float red, bool linearValues);
    static float grayscaleWellFromValue(float value, bool linearValues);
};

// The saved swatches of the global preferences (4 columns x 5 rows, slot = column +
// 4 * row) and the cursor of the slot the next saved colour fills.
class PickerSwatches {
public:
    static constexpr uint32_t kColumns = 4;
    static constexpr uint32_t kRows = 5;

    // The cursor as stored, brought into range: a hand-edited file may hold any number,
    // and an out-of-range slot would be written outside the swatch table.
    static void cursor(const Preferences& prefs, uint32_t& column, uint32_t& row);
    // Stores (r, g, b, 1) at the cursor's slot, moves the cursor on (after the last
    // column to the next row, after the last row back to the first) and returns the
    // slot written. The caller writes the preferences file.
    static uint32_t save(Preferences& prefs, const float* displayRGB);
};

}  // namespace qorv
