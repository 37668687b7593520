#pragma once
// The settings of a stroke's cross-section and its deformation: a preset row (the saved
// profiles with their thumbnails, "Custom" once the profile was edited, Edit, Delete and
// Save), then the amount, length, width, random width, warp, rounding and taper rows.
// A host points the panel at its own values, installs one change function and asks
// for the layout; the panel edits the values in place and runs the change function
// after every edit. The profile editor window edits the same curve.
//
// The host's values outlive the panel. Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "spline/ContourData.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineProfilePresets.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qorv {

class BezierSpline;
class Button;
class IconListBox;
class TextureResource;

class TubeProfilePanel : public AutoWindow {
public:
    // The questions the preset row asks (delete, overwrite); a test answers them. Unset,
    // the window system's message box asks (yes/no or OK/cancel).
    static Function<bool(const std::string& question, bool yesNo)> askHook;
    // The panel the profile editor window reports its edits to (the last laid out).
    static TubeProfilePanel* editorOwner;
    // The id of the save dialog's window.
    static constexpr const char* kSaveWindowID = "savesplineprofile";

    TubeProfilePanel();
    ~TubeProfilePanel() override;

    void trackContour(BezierSpline* spline, float* amount, const std::string& presetPath);
    void trackParams(SplineDeformationParams* params, bool* overlap);
    // The width is shown as width x scale; the second value is not used.
    void trackWidthValue(float* width, float unused, float scale, float maximum);
    void trackBrushWidthValue(float* width, float* minimum, uint8_t* mode);
    // Rebuilds every row from the tracked values.
    void placeContourEditor(bool showRounding, bool showTaper);

    // ---- the preset row ----
    // The presets from disk, the one equal to the profile selected, else "Custom".
    void listPresets();
    // The preset's profile into the tracked curve; false (nothing applied) for a file
    // that is not a profile.
    bool applyPreset(const std::string& path, int index, bool deletable);
    // "Custom", showing the edited profile, added and selected.
    void addCustomEntry();
    // The profile changed (edited, or a preset applied or found).
    void profileChanged(bool modified, const std::string& path, bool deletable);
    // Asks, then deletes the user's preset the profile came from.
    void deletePreset();
    // Opens the modal "Save Preset..." dialog.
    void openSaveDialog();
    // Saves the tracked profile under the name (asking before overwriting one);
    // false when nothing was written (declined, no curve, an unusable name).
    bool savePreset(const std::string& name);
    // The name the save dialog offers: the last one entered in this run.
    static std::string& presetName();

    ControlCallback presetHook;
    Function<void()> onChanged;
    BezierSpline* spline = nullptr;
    ContourData contour;
    std::string presetPath;
    bool presetModified = false;
    SmartReference<TextureResource> displayTexture;
    SplineDeformationParams* params = nullptr;
    float* width = nullptr;
    float* minWidth = nullptr;
    uint8_t* pressureMode = nullptr;
    float* amount = nullptr;
    bool* overlapTubes = nullptr;
    float widthScale = 1.0f;
    float widthMax = 10.0f;

    // The preset row's controls, for the host and tests.
    IconListBox* presetList = nullptr;
    Button* deleteButton = nullptr;

private:
    // The presets behind the list's items, by item index, and the chosen index.
    std::vector<SplineProfilePresets::Entry> presetEntries;
    int32_t presetIndex = -1;
    // Set while the list is rebuilt: recognising a preset changes no stroke, so the host
    // is not told (it would record an undo step for every opening of the list).
    bool listing = false;

    bool brushMode() const { return width && minWidth; }
    void changed();
    void refreshDisplayTexture();
    void placePresetRow();
    void placeSliderRow(const char* label, const char* tooltip, float* value, float min, float max, float logScale);
    void placeWidthRow();
    void placeTaperRow();
    void placeFrontBackTaperRow();
};

} // namespace qorv
