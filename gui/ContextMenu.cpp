/*
 * Places a context menu near a clicked point, kept on the screen, and remembers the click in world
 * space.
 */
#include "gui/ContextMenu.h"

#include "gui/UIFrame.h"

namespace qorv {

ContextMenu::~ContextMenu() = default;

void ContextMenu::open(float x, float y, Control* control)
{
    removeSelf();
    if (!control)
        return;
    Control* top = control;
    while (top->getParent())
        top = top->getParent();
    UIFrame* frame = top->getFrame();
    float wx = x, wy = y;
    control->makeWorldSpace(wx, wy);
    int32_t sx = int32_t(wx), sy = int32_t(wy);
    if (frame)
        frame->convertWorldToFrameCoords(sx, sy);
    float w, h;
    bool stretchX, stretchY;
    getDesiredSize(w, h, stretchX, stretchY);
    int32_t scrW = 0, scrH = 0;
    if (frame)
        frame->getVirtualScreenDimensions(scrW, scrH);
    // A menu 100 wide at x 750 on an 800 screen moves to 700. It hangs down from py: 80 high at y
    // 50, it moves up to 82.
    float px = float(sx), py = float(sy);
    if (frame && px + w + 2.0f > float(scrW))
        px = float(scrW) - w;
    if (py - h - 2.0f < 0.0f)
        py = h + 2.0f;
    moveTo(px, py);
    mClickOriginX = wx;
    mClickOriginY = wy;
}

}  // namespace qorv
