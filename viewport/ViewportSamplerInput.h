#pragma once

// What the eyedropper's input frame hands on while it sits over a viewport: it takes
// every click so the sampler can pick anywhere, but the middle button and the wheel keep
// working there. The middle button sets the 3D camera's focus at the point; the wheel
// (notches of 10 units, as the GUI counts them; up zooms in) moves the 3D camera in or
// out, or zooms the 2D canvas. Shift with a right drag turns the 3D viewport's sky.
//
// Main thread only.

#include <cstdint>
#include <vector>

namespace qorv {

class Viewport;

// The viewport among `viewports` whose rectangle holds the desktop point (as each
// viewport's own frame converts it), with the point in the viewport's own coordinates
// and whether its frame is the main one. A viewport of another frame comes first: such
// frames float over the main frame. Null when none holds it.
Viewport* samplerViewportUnder(const std::vector<Viewport*>& viewports, int32_t desktopX, int32_t desktopY, float& x,
                               float& y, bool& isMainFrame);

// (x, y) in the viewport's own points (origin lower left); X11 button numbers (2 middle,
// 4 and 5 the wheel). True when the viewport used the button.
bool samplerFrameButton(Viewport& viewport, float x, float y, int button);
// Shift with the right button dragged over a 3D viewport turns its sky by the change dx
// of the mouse's x, as the viewport's own Shift+right drag does. True when it turned.
bool samplerFrameSkyDrag(Viewport& viewport, float dx);

}  // namespace qorv
