#pragma once
// The "Projection" drawer every owner of a projector shows: a list of the methods the
// owner allows and, below it, a settings area whose rows follow the selected method (UV
// tiling, tri-planar blending, a "Transform" drawer, decal, sprite-sheet or tile-strip
// settings). Its context menu copies the projector to the clipboard and pastes one
// back (payload kind "Projector", one block "Proj").
//
// The drawer edits the projector through a raw pointer: the owner rebuilds or removes
// its panel before the projector goes away. Main thread only.

#include "gui/AutoWindow.h"
#include "gui/Drawer.h"
#include "material/MaterialTextureMode.h"
#include "gui/ListBox.h"
#include "texproject/Projector.h"

namespace qorv {

class Slider;

// A panel as wide as it is now and as tall as its contents, stretching both ways.
class AutoVerticalStretchyWindow : public AutoWindow {
public:
    void getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const override;
};

class ProjectorDrawer : public Drawer {
public:
    static constexpr const char* kClipboardKind = "Projector";

    // Builds the drawer for `projector` into `window` (with a row break) and returns it.
    // `allowedModes` is a mask of Projector::Mode bits; with exactly DecalSpline the
    // method list is not shown. Every edit fires `ownerCallback` with no control.
    static ProjectorDrawer* place(AutoWindow* window, Projector& projector, uint32_t allowedModes,
                                  MaterialTextureMode textureMode, const ControlCallback& ownerCallback);

    // Empties the settings area and fills it for the projector's mode (hidden for
    // FitToSpline).
    void placeTileSettings();
    // Selects the mode's entry of the method list and runs the list's change handler.
    void updateUI(Projector::Mode mode);
    // When the list offers the other projector's mode: takes its mode and stored
    // settings and runs the list's change handler; otherwise nothing changes.
    void copyIfCompatible(const Projector& other);
    // "Copy Projection Settings": the clipboard is cleared and holds the projector.
    bool copyToClipboard() const;
    // "Paste Projection Settings": a "Proj" block of the clipboard's "Projector" payload
    // through copyIfCompatible. False when there is none.
    bool pasteFromClipboard();
    static bool clipboardHoldsProjector();

    AutoWindow* getSettingsWindow() const { return mSettings.get(); }
    ContextMenu* createContextMenu(float x, float y, const Input& input) override;

    ListBox* methodList = nullptr;
    // The decal rows' "Depth" and "Falloff" sliders (null outside the decal modes).
    Slider* depthSlider = nullptr;
    Slider* falloffSlider = nullptr;
    Projector* projector = nullptr;
    // After the method changed and the settings area was rebuilt; the sender is the
    // method list.
    ControlCallback onModeChanged;

private:
    ProjectorDrawer();

    void placeUVTilingSettings(AutoWindow* window);
    void placeDecalSettings(AutoWindow* window);
    void placeTransformDrawer(AutoWindow* window);
    void placeTileStripSettings(AutoWindow* window);
    void fireChanged();
    static void onMethodSelected(Control* list, void* drawer);
    static void notifyTileSettingsChanged(Control*, void* drawer);
    static void notifyChanged(Control*, void* drawer);
    static void notifyUTilingChanged(Control*, void* drawer);
    static void notifyVTilingChanged(Control*, void* drawer);

    // Held here too: with only DecalSpline allowed the list is in no panel, yet updateUI,
    // copyIfCompatible and paste still go through it.
    SmartReference<ListBox> mMethodList;
    SmartReference<AutoVerticalStretchyWindow> mSettings;
    ControlCallback mOwnerCallback;
    MaterialTextureMode mTextureMode = MaterialTextureMode::UV;
    uint32_t mAllowedModes = 0;
};

} // namespace qorv
