#pragma once
// The floating "Profile Editor" window: a profile editor control under a row of tool
// buttons (sharpen, smooth, delete, the two tangent mirror toggles, the vertical limit
// and grid snap). Whoever owns a stroke profile points the editor at it, is told when
// it changes, and asks for the window to be shown or hidden; requests are served on
// the next tick, so a panel may ask during its own layout.
//
// The tracked profile belongs to its owner, which untracks it before it goes away.
// Main thread only.

#include "core/Function.h"
#include "gui/AutoWindow.h"
#include "spline/BezierEditor.h"

namespace qorv {

class ToggleButton;

class BezierWindow : public AutoWindow {
public:
    static constexpr const char* windowID = "bezierwindow";

    BezierWindow();
    ~BezierWindow() override;

    // The registered window asks to be shown or hidden on the next update; nothing when
    // it is not registered. A show asked in the same tick as a hide wins.
    static void requestShow();
    // The window the editor registered, or null.
    static BezierWindow* registered();
    static void requestHide();
    // Serves the requests through the editor's window registry; once per tick.
    void update();

    void trackSpline(BezierSpline* spline);
    // Only the tracked profile is untracked; true when it was.
    bool untrackSpline(BezierSpline* spline);
    void clearTrackedSpline();
    void setOnSplineChange(const Function<void(BezierEditor*)>& onChange);
    void clearOnSplineChange();

    void placeGUI();
    void setBounds(const GUIRect& rect) override;

    SmartReference<BezierEditor> bezierEditor;
    bool showRequested = false;
    bool hideRequested = false;
    ToggleButton* mirrorAngleToggle = nullptr;
    ToggleButton* mirrorPosToggle = nullptr;
};

// Registers the window's factory with the editor's window registry.
void registerBezierWindow();

} // namespace qorv
