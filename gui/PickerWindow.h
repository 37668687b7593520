#pragma once

// The two floating windows that edit a colour well: the colour picker (a saturation /
// value square, hue, saturation and value bars, hex, RGB and HSV entries, random
// variations and saved swatches) and the grayscale picker (value blocks, a value bar,
// hex, gray and value entries and saved swatches). There is one of each for the whole
// program; at most one well is edited at a time (the active swatch).
//
// The pickers edit display (sRGB) hue, saturation and value and write linear colours
// into the well. Cancel writes back the colours the well had when the picker opened
// (each object its own) and names the undo step "Color Picker Revert"; OK forces an
// undo step and runs the well's accept handler.
//
// Showing and hiding go through PickerWindowHooks, filled at start-up by the editor
// (which shows the windows as "colorpicker" and "grayscalepicker"); without them the
// statics only remember what is shown.
//
// Main thread only.

#include "core/Vector.h"
#include "gui/PickerColorModel.h"
#include "gui/ValueTracker.h"
#include "gui/Window.h"

#include <vector>

namespace qorv {

class Button;
class ColorPicker;
class ImageBox;
class PickerWindow;
class Text;
class TextBox;
class UIFrame;

struct PickerWindowHooks {
    Function<void(const char* id, Window* window)> show;
    Function<void(const char* id)> hide;
    // The editor records an undo step now.
    Function<void()> forceHistory;
    // Names the next undo step.
    Function<void(const char* label)> undoHint;
    // The eyedropper, which lives above the GUI: samples a colour into the window. Empty:
    // the windows have no "Sample" button.
    Function<void(PickerWindow* window)> sample;
    // A running eyedropper reads from this source from now on (2 the full screen,
    // otherwise sDefaultSourceType); nothing when none runs.
    Function<void(uint32_t sourceType)> samplerSourceType;
    // pickerShow makes the shared windows on first use (the program); otherwise only
    // windows made by alloc* are shown.
    bool makeWindows = false;
};

class PickerWindow : public Window {
public:
    static constexpr const char* kColorId = "colorpicker";
    static constexpr const char* kGrayscaleId = "grayscalepicker";

    static void setHooks(PickerWindowHooks hooks);

    // The shared windows, made (and their controls built) on first use.
    static PickerWindow* allocColorPickerWindow();
    static PickerWindow* allocGrayscalePickerWindow();
    static void freePickerWindow();

    // Shows the picker for swatch (the grayscale picker for a grayscale swatch),
    // hiding the other kind's window first.
    static void pickerShow(ColorPicker* swatch);
    // Hides both windows and forgets the active swatch.
    static void pickerHide();
    // pickerHide when swatch is the active one; nothing otherwise.
    static void hidePicker(ColorPicker* swatch);
    static ColorPicker* getActiveSwatch();
    static bool isColorPickerActive() { return getActiveSwatch() != nullptr; }
    // The active swatch's target description; null without a swatch or a description.
    static const char* getTargetDescription();
    static bool isShown();
    static bool isGrayscaleShown();

    // ---- What the eyedropper asks of the picker (set by whoever opens it) ----

    // The channel the picked colour is meant for, -1 when unset.
    static int32_t getTargetChannel() { return sTargetChannel; }
    // The channel to sample: channel 2 (Albedo) while unset.
    static int32_t getRequestedSourceChannel() { return sSourceChannel < 0 ? 2 : sSourceChannel; }
    // The UI frame of the shown picker window; null when none is shown. (Control::getFrame
    // already names the frame a control sits in.)
    static UIFrame* getPickerFrame();
    static int32_t sSourceChannel;      // -1 unset
    static int32_t sTargetChannel;      // -1 unset
    static uint32_t sDefaultSourceType;  // 1: rendered viewport pixels
    static bool sFullScreenSampling;    // the eyedropper reads any desktop pixel

    // Opens this window on the well; the well already edited here toggles the window.
    void showPickerWindow(ColorPicker* swatch);
    // Writes back the colours the well had when the picker opened (only when one
    // differs), runs the well's cancel handler, names the undo step, hides.
    void cancel();
    // Forces an undo step, runs the well's accept handler, hides.
    void accept();

    // ---- Edits (each writes the well when the colour changed and refreshes) ----

    void editSquare(float u, float v);
    void editHueBar(float v);
    void editSaturationBar(float v);
    void editValueBar(float v);
    void editGrayBlock(float v);
    void editHex(uint32_t hex);
    void editRGB(int32_t red, int32_t green, int32_t blue);
    void editHSV(int32_t hue, int32_t saturation, int32_t value);
    // Grayscale "V:" entry in percent (not clamped) and "G:" entry 0-255.
    void editGrayValue(int32_t percent);
    void editGray(int32_t gray);
    void pickDisplayColor(const float* displayRGB);
    // A colour read from elsewhere (the eyedropper), in linear RGB, written into the well
    // as an edit is; Cancel still goes back to the colour the well had at opening.
    void pickLinearColor(const float* linearRGB);
    // "Sample": starts the eyedropper through the hooks.
    void sampleColor();
    // "Similar": a new set of variations.
    void similar();
    // "Save": the current colour into the next saved swatch; the preferences file is
    // written at once.
    void saveSwatch();

    const PickerHSV& getHSV() const { return mHSV; }
    const PickerEntries& getEntries() const { return mEntries; }
    bool isGrayscale() const { return mGrayscale; }
    uint32_t getVariationSeed() const { return mVariationSeed; }
    const float (&getVariations() const)[PickerColorModel::kVariationCount][3] { return mVariations; }

    // While a picker is open: Escape cancels; Ctrl held makes the eyedropper read the
    // whole screen until it is released; Shift+P switches that on or off once per press.
    void globalInputKey(const Input& input) override;
    // Switches full-screen sampling and tells a running eyedropper.
    static void setFullScreenSampling(bool on);

    // Cancel's and OK's places follow the width.
    void setBounds(const GUIRect& rect) override;
    void drawSelfPost() const override;

    // Controls, for the layout and tests.
    SmartReference<ImageBox> square, squareCursor, hueBar, saturationBar, valueBar, barCursors[3];
    SmartReference<ImageBox> currentBox, previousBox, grayBlocks;
    SmartReference<ImageBox> variationBoxes[PickerColorModel::kVariationCount];
    SmartReference<ImageBox> swatchBoxes[PickerSwatches::kColumns * PickerSwatches::kRows];
    SmartReference<Button> okButton, cancelButton, similarButton, saveButton, sampleButton;
    SmartReference<TextBox> hexBox, redBox, greenBox, blueBox, hueBox, saturationBox, valueBox;

protected:
    explicit PickerWindow(bool grayscale);

    virtual void initGUI();
    virtual void pickerUpdateFromColor(const float* linearRGB);
    virtual void pickerUpdateGUIFromColor();
    // The well's colour from the HSV values; written when it differs.
    void pickerUpdateColor();
    void setHSV(const PickerHSV& hsv);

private:
    template <typename T>
    void addEntry(SmartReference<TextBox>& box, const char* label, GUIRect labelRect, float shift, T& value);
    void refreshEntryTexts();
    void placeSwatches(SmartReference<ImageBox>* boxes, int32_t count, float x, float y, bool sampleDrag);

    bool mGrayscale = false;
    PickerHSV mHSV{0.0f, 1.0f, 1.0f};
    PickerEntries mEntries;
    std::vector<vec4> mStartColors;
    uint32_t mVariationSeed = 0;
    float mVariations[PickerColorModel::kVariationCount][3] = {};
    ValueTracker::HexInt mHexEntry;
    int32_t mRedEntry = 0, mGreenEntry = 0, mBlueEntry = 0;
    int32_t mHueEntry = 0, mSaturationEntry = 0, mValueEntry = 0;
};

}  // namespace qorv
