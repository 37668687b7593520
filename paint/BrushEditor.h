#pragma once
// The "Brush Editor" window: the brush of a painting tool with its preset buttons, tip
// parameters, lazy mouse, symmetry and projection settings. The editor never owns the
// brush painting uses: that one lives in the edited paint layer's tool palette, one per
// tool, and the painting tools read it there. The editor shows a copy, takes the
// palette's brush when they differ and writes its copy back after every edit; without a
// paint layer, edits stay in the copy.
//
// Main thread.

#include "gui/AutoWindow.h"
#include "paint/Brush.h"
#include "paint/BrushEditorKeys.h"
#include "paint/ToolPalette.h"
#include "paint/VectorSettings.h"

#include <array>
#include <cstdint>
#include <string>

namespace qorv {

class BrushPreview;
class CheckBox;
class FalloffWidget;
class ListBox;
class ScrollBox;
class Slider;
class StencilWidget;
class SymmetryWidget;

class BrushEditor : public AutoWindow {
public:
    static constexpr const char* kWindowId = "brusheditor";
    static constexpr float kDefaultWidth = 300.0f;
    static constexpr float kDefaultHeight = 600.0f;

    // 0 its own window, 1 and 2 inside a spline layer's panel (2 without spacing and
    // scatter), 3 its own window for a Tube brush (no tip panel, a "Lazy Mouse" drawer).
    enum EditorMode : uint32_t { Standalone = 0, Embedded = 1, EmbeddedCompact = 2, StandaloneTube = 3 };

    // Whether that layer lies inside a mask (it then paints the Mask channel alone).
    using MaskTest = bool (*)();
    static MaskTest editingMask;
    // Loads a preset file into the edited layer; installed by the layers.
    using PresetLoader = bool (*)(const char* path);
    static PresetLoader loadPreset;

    explicit BrushEditor(const char* title = nullptr);
    ~BrushEditor() override;

    // Rebuilds the whole window in a layout.
    virtual void placeGUI(EditorMode mode);
    // Takes the palette's brush when it differs, clamps, writes the copy back and brings
    // the controls up to date (the tip texture box too with `forceTexture`).
    virtual void syncUI(bool forceTexture);
    // After every edit: the copy into the palette, then syncUI.
    void brushChanged();
    void setBrush(const Brush& brush);
    const Brush& brush() const { return mBrush; }
    EditorMode mode() const { return mMode; }
    // Null inside a spline layer's panel.
    BrushPreview* preview() const { return mPreview; }
    int32_t toolId() const { return mToolId; }
    // The channels the tool paints: the selected project's (all without one), within the
    // tool's own; the Mask channel alone inside a mask.
    ChannelBitmask getSelectedChannels() const;

    // "Copy Brush": the brush and, with a paint layer, its tool's channels and surface.
    void copyBrush() const;
    // "Paste Brush": nothing without a brush on the clipboard.
    void pasteBrush();
    // Copy, Paste, Import Preset From Disk..., Save Preset to Library..., to Disk....
    ContextMenu* buildContextMenu();

    // The keyboard and drag shortcuts, each one undo step.
    void nudgeBrushSize(bool increase, bool fine);
    void nudgeBrushHardness(bool increase);
    void nudgeBrushCullAngle(bool increase);
    void nudgeBrushRotation(bool increase);
    void setBrushOpacity(float opacity);
    // The stencil's: scale by 1.02 a step (tiles divided to grow), rotation by half a
    // degree, position (x over the texture's aspect ratio).
    void nudgeStencilScale(bool grow);
    void nudgeStencilRotation(bool increase);
    void setStencilRotation(float degrees);
    void nudgeStencilPosition(const vec4& delta);
    // Switches a textured stencil on or off ("Toggle Stencil"); nothing without a texture.
    virtual void toggleStencil();
    // Fills the painting tool's mini bar: the subclass's controls, size, and outside the
    // Tube layout opacity, flow and culling, the lazy mouse, inside a mask the paint
    // value, then the symmetry widget's own. The editor refills it when it changes layout.
    virtual void placeMinibarUI(AutoWindow& bar);
    AutoWindow* miniBar() const { return mMiniBar.get(); }
    // A compact 120-point slider and its text box; each change names the undo step
    // `undoText` and runs brushChanged. The values must outlive the bar.
    Slider* makeMiniSlider(BrushParameter& parameter, AutoWindow& bar, const char* tooltip, const char* undoText);
    Slider* makeMiniSlider(float& value, float minimum, float maximum, const char* label, AutoWindow& bar,
                           const char* tooltip, const char* undoText);
    Slider* makeMiniSlider(int32_t& value, int32_t minimum, int32_t maximum, const char* label, AutoWindow& bar,
                           const char* tooltip, const char* undoText);
    // The grey a mask layer is painted with (the mini bar's "Value").
    static float& paintValue();

    // Runs every frame with the clock's step (the application clock's by default).
    void advanceKeyRepeat(float step);
    // The digit and command keys of a frame's input.
    void handleKeys(const Input& input);

    // The first dropped file: an image becomes the tip (frames from a "_<n>x" name), a
    // preset is loaded into the painted layer; so are a library texture and a library
    // brush. Anything else is refused.
    bool dragDropped(float x, float y, const SmartReference<DragPayload>& payload) override;
    bool dropFile(const std::string& path);

    void globalInputKey(const Input& input) override;
    void animateSelf() override;
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
    // The preset buttons keep their height; the drawers' scroll box takes the rest.
    void setBounds(const GUIRect& rect) override;

    // The tip's texture slot: a texture box bound to the shown brush's tip texture, made
    // by the picture windows' library, which sits above this one and installs the hook
    // (null: the panel has no slot; tips still arrive by drops). The box writes the slot
    // itself and then calls tipTextureChanged.
    using TipSlotFunction = SmartReference<Control> (*)(BrushEditor& editor, SmartReference<TextureResource>& tip);
    static TipSlotFunction TipSlotHook;
    Control* tipSlot() const { return mTipSlot.get(); }
    // The slot's texture changed: a new tip takes the frame count its file name gives
    // (when it names 2 to 999 frames) and contrast 1; then the brush is written back as
    // the undo step "Set Brush Texture".
    void tipTextureChanged();

    // The seven command listeners, in member order.
    enum Listener : uint32_t {
        DecSize, IncSize, DecHardness, IncHardness, CenterOnBrush, DecCullAngle, IncCullAngle, ListenerCount
    };
    BrushKeyListener& listener(Listener which) { return mListeners[which]; }

protected:
    // Subclasses' own drawers, placed before the tip panel, and mini bar controls,
    // placed first in the bar.
    virtual void addToolContentToScrollBox() {}
    virtual void addToolContentToMiniBox(AutoWindow&) {}

    void placeTipPanel(AutoWindow& area);
    void placeTipTexture(AutoWindow& tip);
    void placeProjectionPanel(AutoWindow& area);
    void placeSymmetryPanel(AutoWindow& area);
    void placeStencilPanel(AutoWindow& area);
    void placeSmoothing(AutoWindow& area);
    void projectionSettingsChanged();
    // One named undo step: the edit, the clamp, the write-back.
    void editBrush(const char* undoText, const Function<void(Brush&)>& edit);
    void refreshProjectionControls();
    // For brushes that keep whatever alignment they have.
    void hideAlignment();

    Brush mBrush;
    VectorSettings mVector;
    EditorMode mMode = Standalone;
    int32_t mToolId = PaintToolBrush;
    std::string mWindowId = kWindowId;
    std::array<BrushKeyListener, ListenerCount> mListeners;

    BrushPreview* mPreview = nullptr;
    SmartReference<Control> mTipSlot;
    AutoWindow* mButtons = nullptr;
    AutoWindow* mScrollArea = nullptr;
    ScrollBox* mScrollBox = nullptr;
    ListBox* mAlignment = nullptr;
    SymmetryWidget* mSymmetry = nullptr;
    StencilWidget* mStencil = nullptr;
    CheckBox* mOcclusion = nullptr;
    CheckBox* mDistortion = nullptr;
    CheckBox* mContiguous = nullptr;
    CheckBox* mNormalMap = nullptr;
    FalloffWidget* mFalloff = nullptr;
    bool mContiguousShown = true;
    uint64_t mWrittenHash = 0;  // of the copy as last synchronised
    ToolPalette* mPaletteSeen = nullptr;  // the palette of the last frame, not owned
    SmartReference<AutoWindow> mMiniBar;  // the bar last filled, owned by the tool bar
};

}  // namespace qorv
