#pragma once
// The settings panel of painting symmetry: on or off, mirror or radial, the axis, the
// radial count and, for a custom axis, the position and rotation of the symmetry frame,
// which "Fine-Tune" and "Align" also place in the viewport (through the brush symmetry
// tool).
// It edits its own copy of the settings and tells its owner after every change (the
// owner copies `mSymmetry` where it belongs); `refresh` reads them back from the owner.
// Two global hotkeys cycle the mode and the axis. Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"
#include "gui/AutoWindow.h"
#include "gui/ListBox.h"
#include "gui/Spinner.h"
#include "gui/TextBox.h"
#include "paint/BrushSymmetrySettings.h"

#include <memory>
#include <string>
#include <vector>

namespace qorv {

class Button;
class CheckBox;
class ListBox;
class Spinner;
class TextBox;

class SymmetryWidget : public AutoWindow {
public:
    // Chooses the tooltip prefix and, for Decal, the "Flip U" row.
    enum UIVariant : int32_t { Brush = 0, Gradient = 1, Vector = 2, Decal = 3 };
    static constexpr float kMinWidth = 273.0f;

    SymmetryWidget(int32_t variant, const BrushSymmetrySettings& settings, bool planar);
    ~SymmetryWidget() override;

    void refresh();
    void settingsChanged();
    void updateLayout(bool force);
    void updateEnableyThings();
    // 54 points, 131 with the custom frame shown, 27 more with "Flip U"; stretchable in x.
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    void globalInputKey(const Input& input) override;
    void populateAxisBox();
    // The compact controls in a tool's bar: the mode ("Off", "Mirror", "Radial"), the
    // axis and the count. Controls placed before are released first; null places none.
    void placeMinibarUI(AutoWindow* bar);
    // Resets the current frame to identity.
    void resetFrame();
    // The hotkeys' steps: off, mirror, radial, off; X, Y, Z, X (custom to X).
    void cycleMode();
    void cycleAxis();

    // The brush symmetry viewport tool over the widget's settings, registered by the
    // viewport tools' library: mode 0 moves and turns the custom frame with the gizmo
    // ("Fine-Tune"), 2 aligns it to the surface under a click ("Align"); `changed` runs
    // on every change the tool makes, `ended` once it ends. False when it cannot stand
    // in for the active tool (another temporary tool runs). End restores the tool that
    // was active before ("Done").
    static bool (*StartSymmetryToolHook)(int32_t mode, Function<BrushSymmetrySettings*()> settings,
                                         Function<void()> changed, Function<void()> ended,
                                         Function<void()> aligned);
    static void (*EndSymmetryToolHook)();
    // The tool's own alignment setting (0 the object's frame, 1 the surface), which the
    // "Alignment" list shows while aligning; null: no list.
    static uint8_t* (*AlignmentSettingHook)();
    // The buttons' steps: start the tool (the buttons give way to "Done"), end it.
    bool startSymmetryTool(int32_t mode);
    void endSymmetryTool();
    bool symmetryToolRunning() const { return mToolRunning; }

    // What the "Axis" list offers and the axis at each position: all four in a flat
    // frame's mirror mode but Z, in its radial mode Z and custom only.
    static std::vector<int32_t> axisChoices(int32_t type, bool planar);
    int32_t currentAxis() const { return mSymmetry.axisPreset[mSymmetry.activeSlot()]; }
    bool customPanelShown() const;

    BrushSymmetrySettings mSymmetry;
    std::string mTooltipPrefix;
    ControlCallback mChangeCallback;
    ControlCallback mLayoutCallback;
    Function<BrushSymmetrySettings*()> mSymmetrySource;
    Function<bool()> mHotkeysActive;

    CheckBox* mEnableBox = nullptr;
    ListBox* mAxisList = nullptr;
    ListBox* mModeList = nullptr;
    Spinner* mCountSpinner = nullptr;
    TextBox* mCountBox = nullptr;
    CheckBox* mFlipBox = nullptr;
    AutoWindow* mCustomPanel = nullptr;
    AutoWindow* mRotationPanel = nullptr;
    Button* mAlignButton = nullptr;
    Button* mFineTuneButton = nullptr;
    Button* mDoneButton = nullptr;
    ListBox* mAlignmentList = nullptr;
    // In the bar, which outlives neither the widget nor a later placeMinibarUI.
    SmartReference<ListBox> mBarMode;
    SmartReference<ListBox> mBarAxis;
    SmartReference<TextBox> mBarCountBox;
    SmartReference<Spinner> mBarCountSpinner;
    std::shared_ptr<SymmetryWidget*> mBarLink;

private:
    // The steps after the check box, the axis or the mode changed.
    void structureChanged();
    void addFrameRow(AutoWindow& panel, const char* caption, const char* tooltip, bool rotation);

    // The tool's end: settings back from it, the buttons as before.
    void symmetryToolEnded();
    void showToolButtons(bool running, bool aligning = false);

    bool mPlanar = false;
    int32_t mVariant = Brush;
    bool mPopulating = false;
    bool mToolRunning = false;
    // The running tool reaches the widget through this link, cut when the widget goes.
    std::shared_ptr<SymmetryWidget*> mToolLink;
};

}  // namespace qorv
