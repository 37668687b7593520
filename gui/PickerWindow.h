#pragma once

// The application's shared colour picker window, as far as the swatches need it: which
// swatch it edits, showing it for a swatch and hiding it. The window itself (its
// colour wheel, sliders and screen sampler) is the compound widgets' to build; until
// then showing only remembers the active swatch.
//
// Main thread only.

namespace qorv {

class ColorPicker;

class PickerWindow {
public:
    // Shows the picker for swatch (the grayscale picker for a grayscale swatch),
    // hiding the other kind's window first.
    static void pickerShow(ColorPicker* swatch);
    // Hides both windows and forgets the active swatch.
    static void pickerHide();
    // pickerHide when swatch is the active one; nothing otherwise.
    static void hidePicker(ColorPicker* swatch);
    static ColorPicker* getActiveSwatch();
    // The active swatch's target description; null without a swatch or a description.
    static const char* getTargetDescription();
    static bool isShown();
    static bool isGrayscaleShown();
};

}  // namespace qorv
