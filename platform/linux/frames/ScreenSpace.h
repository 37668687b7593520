#pragma once

// The one place where the desktop's coordinates and the frames' coordinates meet.
//
// The desktop (SDL, X11) puts its origin at the top left of the virtual screen with y
// growing downwards. Frames, their placements and the preferences that store them use
// points with the origin at the bottom left of the main screen (display 0) and y
// growing upwards. "Display coordinates" of the global pointer have their origin at the
// top left of the main screen, y down. A view's own points have their origin at the
// view's bottom-left corner.
//
// SDL's window coordinates are points; a window's drawable is in pixels (the same on
// X11, twice as many on a high-density Wayland output).

#include <cstdint>

namespace qorv::platform {

// Top-left origin, y down, points.
struct DesktopRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    bool operator==(const DesktopRect&) const = default;
};

// Bottom-left origin of the main screen, y up, points.
struct FrameRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator==(const FrameRect&) const = default;
};

class ScreenSpace {
public:
    // mainScreen: the desktop rectangle of display 0 (all zero without one).
    explicit ScreenSpace(const DesktopRect& mainScreen) : mMain(mainScreen) {}

    FrameRect toFrame(const DesktopRect& rect) const;
    // Rounds to whole points (half away from zero).
    DesktopRect toDesktop(const FrameRect& rect) const;

    // A desktop point to frame coordinates, and back (rounded).
    void pointToFrame(double desktopX, double desktopY, double& x, double& y) const;
    void pointToDesktop(double x, double y, int32_t& desktopX, int32_t& desktopY) const;

    // A desktop point to display coordinates (top-left origin at the main screen).
    void desktopToDisplay(int32_t desktopX, int32_t desktopY, int32_t& x, int32_t& y) const;
    // Display coordinates to frame coordinates: y against the main screen's height.
    double displayYToFrame(double y) const { return double(mMain.height) - y; }

    // A point inside a window (top-left origin, points) to the view's own points.
    static void windowToView(double windowX, double windowY, double viewHeight, double& x, double& y)
    {
        x = windowX;
        y = viewHeight - windowY;
    }

    const DesktopRect& mainScreen() const { return mMain; }

private:
    DesktopRect mMain;
};

}  // namespace qorv::platform
