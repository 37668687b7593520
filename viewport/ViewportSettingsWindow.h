#pragma once

// The small modal "Viewport Settings" window that a viewport's options button opens
// (registered as "vpsettings"): the viewport fills it with its own controls, and the
// window is placed over the viewport's upper right corner.
//
// The window shows one viewport at a time and never outlives it in use: a viewport
// that goes away is forgotten by every settings window, and the split tree closes the
// window when it removes the viewport it shows.
//
// Main thread only.

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"  // windows hold texture references

namespace qorv {

class Viewport;
class ViewportScene;

class ViewportSettingsWindow : public AutoWindow {
public:
    ViewportSettingsWindow();
    ~ViewportSettingsWindow() override;

    // Refills the window with the viewport's controls and places it beside the
    // viewport's options button.
    void setViewport(Viewport* viewport);
    Viewport* getViewport() const { return mViewport; }

    // Every settings window showing the viewport lets go of it.
    static void forgetViewport(const Viewport* viewport);
    // Closes "vpsettings" when it shows the viewport (the viewport is leaving).
    static void closeFor(const Viewport* viewport);

    // The value controls of two "Visibility" rows, placed in `row` and bound to the
    // 3D viewport's settings; every edit restarts the viewport's rendering:
    // - the wireframe strength (the colour's fourth value, 0 to 1) as a slider with a
    //   log scale of 3 and a text box, then the "Wireframe Color" picker (RGB only);
    // - the "Scale Ref Color" picker (RGB only).
    // The slider is recorded for undo as a slider (a drag is one step); the pickers and
    // the text box as plain controls.
    static void addWireframeControls(AutoWindow* row, ViewportScene* viewport);
    static void addScaleReferenceColor(AutoWindow* row, ViewportScene* viewport);

private:
    Viewport* mViewport = nullptr;
};

}  // namespace qorv
