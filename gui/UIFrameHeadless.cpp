/*
 * Keeps frames as plain rectangles in memory and answers placement, focus and screen queries
 * without a window system. UIFrameHeadlessPlatform::create takes the multiplier of the screen at
 * the description's origin and hands it to createFrame, which fills in, initialises and registers
 * the frame. The frames share sKeyFrame, the active one; setActive moves it and prepareDestroy
 * clears it. A new size goes from setPlacement through resize to the GUI root.
 */
#include "gui/UIFrameHeadless.h"

#include "gui/GUI.h"

#include <algorithm>

namespace qorv {

UIFrame* UIFrameHeadless::sKeyFrame = nullptr;

void UIFrameHeadless::getPlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height, bool& maximised) const
{
    x = mX, y = mY, width = mWidth, height = mHeight, maximised = false;
}

void UIFrameHeadless::setPlacement(int32_t x, int32_t y, int32_t width, int32_t height, bool)
{
    mX = x, mY = y;
    // A pure move leaves the root alone, since its rectangle starts at 0,0 wherever the frame
    // lies.
    if (width != mWidth || height != mHeight) {
        mWidth = width, mHeight = height;
        resize();
    }
}

void UIFrameHeadless::getRestorePlacement(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    x = mRestore[0], y = mRestore[1], width = mRestore[2], height = mRestore[3];
}

void UIFrameHeadless::setRestorePlacement(int32_t x, int32_t y, int32_t width, int32_t height)
{
    mRestore[0] = x, mRestore[1] = y, mRestore[2] = width, mRestore[3] = height;
}

void UIFrameHeadless::setActive()
{
    // Compared before sKeyFrame changes, so activating the key frame again leaves the flag false.
    mNewlyFocused = sKeyFrame != this;
    sKeyFrame = this;
}

bool UIFrameHeadless::belowWorkArea(int32_t y) const { return y < 0; }

void UIFrameHeadless::getVirtualScreenDimensions(int32_t& width, int32_t& height) const
{
    width = 1920, height = 1080;
}

void UIFrameHeadless::update()
{
    updateHUD();
    // Cleared before the press test, so focus gained by a press stays flagged while the GUI
    // handles this tick's input.
    mNewlyFocused = false;
    if (mInput.mouse.left.pressed && !mInput.outsideView && sKeyFrame != this)
        setActive();
    // Under another frame's modal window this frame can still become key, but its GUI gets no
    // input.
    if (!isModalOpen() || getModalFrame() == this || mIgnoreModal)
        if (mGUI)
            mGUI->update(mInput);
}

void UIFrameHeadless::prepareDestroy()
{
    // The pointer is static and outlives the frame, so it must not keep a destroyed frame's
    // address.
    if (sKeyFrame == this)
        sKeyFrame = nullptr;
}

void UIFrameHeadless::setDimensions(int32_t x, int32_t y, int32_t width, int32_t height, bool)
{
    setPlacement(x, y, width, height, false);
}

void UIFrameHeadless::resize()
{
    if (GUIRoot* root = getRoot())
        root->resize(GUIRect(0.0f, 0.0f, float(mWidth), float(mHeight)), true, 0);
}

UIFrameHeadless* UIFrameHeadless::createFrame(const UIFrameDesc& desc, float pointToPixel)
{
    auto* frame = new UIFrameHeadless();
    frame->mX = desc.x, frame->mY = desc.y, frame->mWidth = desc.width, frame->mHeight = desc.height;
    frame->setRestorePlacement(desc.x, desc.y, desc.width, desc.height);
    frame->mPointToPixel = pointToPixel;
    frame->init(desc);
    if (!GUI::isInitialized())
        GUI::init(pointToPixel);
    registerFrame(frame);
    if (desc.activate)
        frame->setActive();
    return frame;
}

// ---- The virtual desktop ----

void UIFrameHeadlessPlatform::boot()
{
    for (const Screen& s : screens)
        UIFrame::sMaxPointToPixelMultiplier = std::max(UIFrame::sMaxPointToPixelMultiplier, multiplier(s));
}

UIFrame* UIFrameHeadlessPlatform::create(const UIFrameDesc& desc)
{
    float ppm = 1.0f;
    int32_t sx, sy, sw, sh;
    getVirtualScreenDimensions(sx, sy, sw, sh, ppm, desc.x, desc.y);
    return UIFrameHeadless::createFrame(desc, ppm);
}

// The order is left, right, bottom, top; an unknown index leaves the array as the caller filled
// it.
void UIFrameHeadlessPlatform::monitorRect(int32_t index, float out[4])
{
    if (index < 0 || index >= int32_t(screens.size()))
        return;
    const Screen& s = screens[size_t(index)];
    out[0] = float(s.x), out[1] = float(s.x + s.width), out[2] = float(s.y), out[3] = float(s.y + s.height);
}

float UIFrameHeadlessPlatform::monitorPPM(int32_t index)
{
    return index >= 0 && index < int32_t(screens.size()) ? multiplier(screens[size_t(index)]) : 0.0f;
}

void UIFrameHeadlessPlatform::getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    const Screen& s = screens.empty() ? Screen() : screens[0];
    x = int32_t(0.1 * s.width);
    y = int32_t(0.1 * s.height);
    // The second term caps wide screens: 1920 by 1080 gives min(1536, 1555.2) = 1536, while 3440
    // by 1440 gives min(2752, 2073.6), cut to 2073.
    width = int32_t(std::min(0.8 * s.width, 1.8 * 0.8 * s.height));
    height = int32_t(0.8 * s.height);
}

bool UIFrameHeadlessPlatform::insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The frame must reach 20 points into the screen sideways, with its top edge on it: on a
    // 1080-point screen at 0, a top of 1080 passes and 1081 does not.
    for (const Screen& s : screens)
        if (x + width >= s.x + 20 && x <= s.x + s.width - 20 && y + height >= s.y && y + height <= s.y + s.height)
            return true;
    return false;
}

void UIFrameHeadlessPlatform::getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                                         float& pixelsPerPoint, int32_t px, int32_t py)
{
    const Screen* chosen = screens.empty() ? nullptr : &screens[0];
    // There is no break, so on an edge shared by two screens the later one wins; a point on no
    // screen keeps the first.
    for (const Screen& s : screens)
        if (px >= s.x && px <= s.x + s.width && py >= s.y && py <= s.y + s.height)
            chosen = &s;
    if (!chosen) {
        x = y = width = height = 0;
        pixelsPerPoint = 1.0f;
        return;
    }
    x = chosen->usableX, y = chosen->usableY, width = chosen->usableWidth, height = chosen->usableHeight;
    pixelsPerPoint = multiplier(*chosen);
}

}  // namespace qorv
