/*
 * Moves a window between closed and docked in a top-level frame of its own. open() measures the
 * content, turns the anchor's position into frame coordinates, closes any earlier frame and docks
 * in a new one; close() undocks and destroys it. The frame can die first, so it is remembered as a
 * pointer plus a serial and checked through liveFrame() or getPopupFrame() before use.
 * animateSelf() compares the focused frame with its own on each tick and either closes or reports
 * the loss.
 */
#include "gui/FocusedWindow.h"

#include "gui/FrameDock.h"
#include "gui/GUI.h"
#include "gui/UIFrame.h"

#include <cmath>

namespace qorv {

FocusedWindow::FocusedWindow() : AutoWindow(nullptr) { setModal(); }

FocusedWindow::~FocusedWindow()
{
    // While docked the frame's window tree holds this window, so a frame is still
    // remembered here only when that tree let it go: the frame is being destroyed or is
    // gone. No reference to this (its count is already zero, one would delete it again)
    // and no parent to leave; a frame that somehow still lives empty is queued to go.
    onFocusLost = nullptr;
    if (UIFrame* frame = liveFrame())
        UIFrame::destroy(frame);
    mFrame = nullptr;
}

UIFrame* FocusedWindow::getPopupFrame() const { return UIFrame::isAlive(mFrame, mFrameSerial) ? mFrame : nullptr; }

UIFrame* FocusedWindow::liveFrame()
{
    if (mFrame && !UIFrame::isAlive(mFrame, mFrameSerial))
        mFrame = nullptr;
    return mFrame;
}

void FocusedWindow::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = getContentWidth();
    height = getContentHeight();
}

void FocusedWindow::close()
{
    UIFrame* frame = liveFrame();
    if (!frame)
        return;
    // Forgotten first, so that a close() reached again from the steps below finds no frame and
    // returns.
    mFrame = nullptr;
    // Leaving the parent may drop the last reference; this one keeps the object alive until the
    // frame has been undocked and destroyed.
    SmartReference<Control> keep(this);
    removeSelf();
    undockFromOwnFrame(frame);
    UIFrame::destroy(frame);
}

void FocusedWindow::open(Control* anchor, float dx, float dy, float borderX, float borderY)
{
    arrangeElements();
    UIFrame* anchorFrame = anchor ? anchor->getFrame() : nullptr;
    float x = 0.0f, y = 0.0f;
    if (anchor)
        anchor->makeWorldSpace(x, y);
    int32_t px = int32_t(x + dx), py = int32_t(y + dy);
    if (anchorFrame)
        anchorFrame->convertWorldToFrameCoords(px, py);
    close();
    float dw, dh;
    bool sx, sy;
    getDesiredSize(dw, dh, sx, sy);
    // Rounded up so that a fraction of the content is not cut off: 60.2 wide becomes 61, and with
    // borderX 1 the frame is 63 wide.
    const int32_t w = int32_t(std::ceil(dw)), h = int32_t(std::ceil(dh));
    UIFrameDesc desc;
    desc.x = px;
    desc.y = py;
    desc.width = w + 2 * int32_t(borderX);
    desc.height = h + 2 * int32_t(borderY);
    desc.options[0] = true;
    desc.options[1] = false;
    desc.options[2] = true;
    desc.options[3] = true;
    desc.frameBar = false;
    desc.borderWidth = int32_t(borderX);
    desc.borderHeight = int32_t(borderY);
    desc.option = true;
    desc.activate = true;
    UIFrame* frame = UIFrame::create(desc);
    // The old frame is already closed here, so a failed creation leaves the window closed.
    if (!frame)
        return;
    mFrame = frame;
    mFrameSerial = frame->getSerial();
    SmartReference<Control> keep(this);
    removeSelf();
    if (mCentered)
        centerVertically();
    setBounds(GUIRect(0.0f, 0.0f, float(w), float(h)));
    dockInOwnFrame(frame, SmartReference<Window>(this), w, h);
    if (mAutoFocus)
        GUI::setFocus(SmartReference<Control>(this), SmartReference<Control>());
}

void FocusedWindow::moveTo(Control* anchor, float fx, float fy)
{
    if (!liveFrame() || !anchor)
        return;
    float x = 0.0f, y = 0.0f;
    anchor->makeWorldSpace(x, y);
    int32_t px = int32_t(x + fx), py = int32_t(y + fy);
    if (UIFrame* anchorFrame = anchor->getFrame())
        anchorFrame->convertWorldToFrameCoords(px, py);
    int32_t ox, oy, w, h;
    bool maximised;
    // Read only for the size, which is passed back unchanged; the old position is dropped.
    mFrame->getPlacement(ox, oy, w, h, maximised);
    mFrame->setPlacement(px, py, w, h, false);
}

void FocusedWindow::animateSelf()
{
    AutoWindow::animateSelf();
    if (!liveFrame() || UIFrame::getFocused() == mFrame)
        return;
    if (mSelfDestruct) {
        // Nothing may touch this window after close(), which can release its last reference.
        close();
        return;
    }
    if (onFocusLost)
        onFocusLost();
}

}  // namespace qorv
