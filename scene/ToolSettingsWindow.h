#pragma once

// The "Tool Settings" window (registered as "toolsettings"): the tool bar clears it and
// has the newly active tool place its settings panel into it. It takes no global input
// and accepts only brushes dragged from the content library (so a brush can be dropped
// on a painting tool's panel); it drops nothing itself.
//
// A tool's settings are often far taller than a window beside the viewport (the brush
// editor's drawers run to a thousand points), so they sit in a panel shown through a
// scroll box that fills the window: any size the user gives the window shows them, the
// rest a scroll away. Shown floating, the window asks for the settings' width and as
// much of their height as fits a screen.
//
// Main thread only.

#include "gui/AutoWindow.h"

namespace qorv {

class ScrollBox;

class ToolSettingsWindow : public AutoWindow {
public:
    // The height a shown window asks for at most; taller settings scroll.
    static constexpr float kMaxDefaultHeight = 640.0f;
    static constexpr float kMinWidth = 300.0f;
    static constexpr float kMinHeight = 180.0f;

    ToolSettingsWindow();
    ~ToolSettingsWindow() override;

    // The panel a tool places its settings into.
    AutoWindow& settingsPanel() { return *mSettings; }
    // Removes the settings the last tool placed and scrolls back to the top.
    void clearSettings();
    // Lays out what a tool placed. A window shown floating alone before any tool had
    // settings was made at the minimum size: the first settings placed after that grow
    // its frame to the default size (later ones never change a size the user set).
    void settingsPlaced();
    ScrollBox& scrollBox() { return *mScroll; }

    bool receivesGlobalInput() const override { return false; }
    bool dragHover(float x, float y, const SmartReference<DragPayload>& payload) override;
    void setBounds(const GUIRect& bounds) override;
    void checkResize() override;
    // Settings re-laid out in place (a tool rebuilding its rows, a drawer's contents
    // changing) tell nobody above them: every frame the panel's elements are compared
    // with the heights they now want, and laid out again when one differs.
    void animateSelf() override;
    void onShow() override;
    // The settings' width and height with the scroll bar and padding, at least the
    // minimum, the height at most kMaxDefaultHeight.
    float getDefaultWidth() const override;
    float getDefaultHeight() const override;

private:
    void placeScrollBox();
    void growFloatingFrame();

    SmartReference<ScrollBox> mScroll;
    SmartReference<AutoWindow> mSettings;
    bool mPlacing = false;
    bool mShownEmpty = false;
};

}  // namespace qorv
