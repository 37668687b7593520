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
#include "gui/ColorPicker.h"
#include "gui/PickerColorModel.h"
#include "gui/ValueTracker.h"
#include "gui/Window.h"

#include <string>
#include <vector>

namespace qorv {

class Button;
class ImageBox;
class ListBox;
class PickerWindow;
class Text;
class TextBox;
class UIFrame;

// One run of the screen colour sampler, armed while a picker is open: a click anywhere
// the sampler reads (viewport pixels, the material under the mouse, or with full-screen
// sampling any desktop pixel) previews or picks a colour into the well.
struct PickerSamplerRun {
    int32_t sourceChannel = 2;  // the channel sampled
    int32_t targetChannel = 2;  // the channel the well edits
    uint32_t sourceType = 1;    // 0 material, 1 viewport pixels, 2 any desktop pixel
    std::string description;    // the well's description text, shown by the overlay
    Function<void()> select, preview, cancel;
};

struct PickerWindowHooks {
    Function<void(const char* id, Window* window)> show;
    Function<void(const char* id)> hide;
    // The editor records an undo step now.
    Function<void()> forceHistory;
    // Names the next undo step.
    Function<void(const char* label)> undoHint;
    // The screen colour sampler, which lives above the GUI. Empty: the pickers work
    // without it.
    Function<bool(const PickerSamplerRun& run)> startSampler;
    Function<void()> stopSampler;
    Function<bool()> samplerRunning;
    // The last sample of a channel (linear RGB); false when it is not valid.
    Function<bool(int32_t channel, float* linearRGB)> samplerResult;
    // A running sampler reads from this source from now on (2 the full screen,
    // otherwise sDefaultSourceType); nothing when none runs.
    Function<void(uint32_t sourceType)> samplerSourceType;
    Function<void(int32_t channel)> samplerSourceChannel;
    // The selected texture project's channels (bit c for channel c); false (or empty)
    // when no project is selected.
    Function<bool(uint32_t& channels)> projectChannels;
    // A channel's display name; empty: "Channel N".
    Function<const char*(int32_t channel)> channelName;
    // The editor's sampling scope: 0 all layers, 1 the current layer, 2 its group.
    Function<uint32_t()> samplingScope;
    Function<void(uint32_t scope)> setSamplingScope;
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
    static uint32_t sDefaultSourceType;  // 0 material, 1 rendered viewport pixels
    static bool sFullScreenSampling;    // the sampler reads any desktop pixel
    static bool sSingleShotFullScreen;  // ... for one pick only (the sampler toggle)
    // The selected project's channels without Normal; all 24 without a project.
    static uint32_t getGlobalAvailableChannels();
    // Switches full-screen sampling; a running sampler and the shown toggle follow.
    static void forceFullScreenMode(bool on);
    // With a picker open: the well gets its opening colours back (only when one
    // differs), its cancel handler runs and an undo step is asked for; then pickerHide.
    static void cancelColorSampler();

    // Opens this window on the well and arms the screen sampler for it; the well
    // already edited here toggles the window.
    void showPickerWindow(ColorPicker* swatch);
    // The lists and the sampler statics for a well's options.
    virtual void setGUI(const ColorPicker::ColorPickerOptions& options);
    // The Map list's choice becomes the channel the sampler reads.
    void refreshSourceChannel();
    // A sampled colour (linear) shown and written as an edit, while shown and open.
    void setPreviewColor(const float* linearRGB);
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
    // A colour read from elsewhere, in linear RGB, written into the well as an edit is;
    // Cancel still goes back to the colour the well had at opening.
    void pickLinearColor(const float* linearRGB);
    // The sampler toggle: full-screen sampling for the next pick, or off again.
    void toggleScreenSampler();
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

    // While a picker is open: Escape cancels; Ctrl held makes the sampler read the
    // whole screen until it is released (not while a single pick is pending); Shift+P
    // switches that on or off once per press.
    void globalInputKey(const Input& input) override;

    // Cancel's and OK's places follow the width.
    void setBounds(const GUIRect& rect) override;
    void drawSelfPost() const override;

    // Controls, for the layout and tests.
    SmartReference<ImageBox> square, squareCursor, hueBar, saturationBar, valueBar, barCursors[3];
    SmartReference<ImageBox> currentBox, previousBox, grayBlocks;
    SmartReference<ImageBox> variationBoxes[PickerColorModel::kVariationCount];
    SmartReference<ImageBox> swatchBoxes[PickerSwatches::kColumns * PickerSwatches::kRows];
    SmartReference<Button> okButton, cancelButton, similarButton, saveButton, samplerToggle;
    SmartReference<ListBox> fromList, mapList;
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
    void startSampler(ColorPicker* well);
    // The well's opening colours back (only when one differs), its cancel handler, the
    // undo step (named when undoHint is set).
    void revert(const char* undoHint);
    static void samplerSelect(ColorPicker* well, bool pick);
    static void samplerCancel(ColorPicker* well);
    static void onCloseFrame(ColorPicker* well);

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
