/*
 * Finds the viewport under a desktop point and passes it the mouse input it can use. The search
 * also yields the point in the viewport's own coordinates, the form the button handler takes. The
 * handlers tell 3D viewports from canvases by dynamic_cast and return false when the input was not
 * used. No state is kept between calls.
 */
#include "viewport/ViewportSamplerInput.h"

#include "app/Input.h"
#include "gui/UIFrame.h"
#include "texproject/LayerPainterSurface.h"
#include "viewport/ViewportCanvas.h"
#include "viewport/ViewportScene.h"

#include <algorithm>

namespace qorv {

bool samplerFrameButton(Viewport& viewport, float x, float y, int button)
{
    constexpr float kNotch = 10.0f;
    if (button != 2 && button != 4 && button != 5)
        return false;
    if (auto* scene = dynamic_cast<ViewportScene*>(&viewport)) {
        if (button == 2) {
            float fx = x, fy = y;
            scene->makeWorldSpace(fx, fy);
            scene->setFocusFromScreenCoords(fx, fy);
        } else {
            scene->onMouseScroll(button == 4 ? kNotch : -kNotch, 0);
        }
        return true;
    }
    // A canvas takes the wheel but not the middle button, and without a surface it takes neither.
    if (auto* canvas = dynamic_cast<ViewportCanvas*>(&viewport); canvas && button != 2 && canvas->getSurface()) {
        canvas->getSurface()->scrollWheel(button == 4 ? kNotch : -kNotch, Input());
        return true;
    }
    return false;
}

Viewport* samplerViewportUnder(const std::vector<Viewport*>& viewports, int32_t desktopX, int32_t desktopY, float& x,
                               float& y, bool& isMainFrame)
{
    UIFrame* main = UIFrame::getMainFrame();
    Viewport* found = nullptr;
    for (Viewport* viewport : viewports) {
        UIFrame* frame = viewport ? viewport->getFrame() : nullptr;
        if (!frame)
            continue;
        // The conversion works in place, so each viewport starts again from the desktop point.
        int32_t px = desktopX, py = desktopY;
        frame->convertScreenToFrameCoords(px, py);
        const float fx = float(px), fy = float(py);
        const GUIRect& bounds = viewport->getBounds();
        float x0 = 0.0f, y0 = 0.0f, x1 = bounds.getWidth(), y1 = bounds.getHeight();
        viewport->makeWorldSpace(x0, y0);
        viewport->makeWorldSpace(x1, y1);
        // The upper edges are exclusive: a width of 400 from 0 holds 0 to 399, so viewports
        // sharing an edge do not both match.
        if (fx < std::min(x0, x1) || fx >= std::max(x0, x1) || fy < std::min(y0, y1) || fy >= std::max(y0, y1))
            continue;
        // The first main-frame hit is kept while the search goes on; a hit in another frame
        // overwrites it and ends the search.
        if (frame != main || !found) {
            x = fx - x0;
            y = fy - y0;
            isMainFrame = frame == main;
            found = viewport;
        }
        if (frame != main)
            return viewport;
    }
    return found;
}

bool samplerFrameSkyDrag(Viewport& viewport, float dx)
{
    auto* scene = dynamic_cast<ViewportScene*>(&viewport);
    if (!scene || dx == 0.0f)
        return false;
    scene->applySkyBoxRotation(dx);
    return true;
}

}  // namespace qorv
