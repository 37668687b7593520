/*
 * Shows tall content through a shorter box, and lets a drag bar trade space between two controls.
 * Heights run upwards from the bottom edge, while the scroll offset counts points down from the
 * top of the content. Wheel, arrows, paging and bar dragging all end in scroll, which clamps the
 * offset and places the content. Sizing has to come first, because the scroll range and the bar
 * both derive from the content's height. A left press on the bar column leaves state that later
 * ticks and drags act on until the release clears it.
 */
#include "gui/ScrollBox.h"

#include "app/WindowSystem.h"
#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>

namespace qorv {

// ---- ScrollBox ----

ScrollBox::ScrollBox()
{
    mFrame = GUIDraw::createTexture("scrollframe.tga", 0, 1);
    mUp = GUIDraw::createTexture("scrollbuttonup.tga", 0, 1);
    mUpPressed = GUIDraw::createTexture("scrollbuttonuppressed.tga", 0, 1);
    mDown = GUIDraw::createTexture("scrollbuttondown.tga", 0, 1);
    mDownPressed = GUIDraw::createTexture("scrollbuttondownpressed.tga", 0, 1);
    setMinimalStyle(false);
    setStretchable(true, true);
}

// Swaps the content and its row-drawing flag together, so a control that leaves the box no longer
// draws visible rows only. No sizing happens here: the new content gets its width, height and
// clamped offset in setBounds or checkResize.
void ScrollBox::setContainedControl(const SmartReference<Control>& content)
{
    if (content == mContent)
        return;
    if (mContent) {
        mContent->setDrawsOnlyVisibleRows(false);
        remove(mContent);
    }
    mContent = content;
    if (mContent) {
        mContent->setDrawsOnlyVisibleRows(true);
        add(mContent);
    }
}

// The constructor relies on this call to load the gutter and bar art. The arrow textures stay
// loaded in either style; the minimal style merely makes their heights count as 0, so the track
// fills the whole box.
void ScrollBox::setMinimalStyle(bool minimal)
{
    mMinimal = minimal;
    mGutter = GUIDraw::createTexture(minimal ? "scrollminigutter.tga" : "scrollgutter.tga", 0, 1);
    mBar = GUIDraw::createTexture(minimal ? "scrollminibar.tga" : "scrollbar.tga", 0, 1);
}

float ScrollBox::gutterWidth() const { return mGutter ? mGutter->pointWidth() : 0.0f; }
float ScrollBox::upHeight() const { return mMinimal || !mUp ? 0.0f : mUp->pointHeight(); }
float ScrollBox::downHeight() const { return mMinimal || !mDown ? 0.0f : mDown->pointHeight(); }

void ScrollBox::scroll(float amount)
{
    const float H = getBounds().getHeight();
    const float C = mContent ? mContent->getBounds().getHeight() : 0.0f;
    // A positive amount moves towards the top. The inner max keeps the upper limit from going
    // negative when the content is shorter than the box, which std::clamp does not allow.
    mOffset = std::clamp(mOffset - amount, 0.0f, std::max(0.0f, C - H));
    if (!mContent)
        return;
    // Offset 0 puts the content's top at the box's top, and the largest offset puts its bottom at
    // 0. With H = 250 and C = 1000, y runs from -750 to 0. The floor keeps the content on whole
    // points while mOffset keeps its fraction, so slow scrolling still adds up.
    const float y = C > H ? H - C + std::floor(mOffset) : H - C;
    GUIRect r = mContent->getBounds();
    r.shiftTo(0.0f, y);
    mContent->setBounds(r);
}

void ScrollBox::scrollTo(float offset)
{
    mOffset = offset;
    scroll(0.0f);
}

// A full content height is more than the scroll range, so the clamp in scroll lands exactly on 0;
// scrollEnd reaches the other limit the same way.
void ScrollBox::scrollHome()
{
    if (mContent)
        scroll(mContent->getBounds().getHeight());
}

void ScrollBox::scrollEnd()
{
    if (mContent)
        scroll(-mContent->getBounds().getHeight());
}

// The width is set before the height is asked for, because a control's desired height may depend
// on its width. Content shorter than the box is stretched to the box's height, which leaves a
// scroll range of 0.
void ScrollBox::fitContent()
{
    if (!mContent)
        return;
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    GUIRect r = mContent->getBounds();
    r.setWidth(W - gutterWidth());
    mContent->setBounds(r);
    float w = 0.0f, h = 0.0f;
    bool sx = false, sy = false;
    mContent->getDesiredSize(w, h, sx, sy);
    r = mContent->getBounds();
    r.setHeight(std::max(h, H));
    mContent->setBounds(r);
    scroll(0.0f);
}

void ScrollBox::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    fitContent();
    scroll(0.0f);
}

void ScrollBox::checkResize()
{
    // Refitting may clamp the offset against a passing height, so the earlier offset is put back
    // at the end and clamped once against the final one.
    const float kept = mOffset;
    fitContent();
    Control::checkResize();
    scrollTo(kept);
}

void ScrollBox::animateSelf() { animateBy(AppClock::Step); }

void ScrollBox::animateBy(float step)
{
    if (mAutoScroll != 0.0f)
        scroll(mAutoScroll * kAutoScrollSpeed * step);
}

bool ScrollBox::computeSliderPosition(float& position, float& size) const
{
    const float H = getBounds().getHeight();
    const float C = mContent ? mContent->getBounds().getHeight() : 0.0f;
    // Rejecting content that fits also guarantees C - H > 0 for the division below and for
    // mouseDrag.
    if (!mContent || C <= 0.0f || H / C >= 1.0f)
        return false;
    const float track = H - upHeight() - downHeight();
    // With H = 250, C = 1000 and 16-point arrows the track is 218, and the bar is floor(54.5) = 54
    // unless its art is taller. Position is then 164 at offset 0 and 0 at offset 750.
    size = std::max(mBar ? mBar->pointHeight() : 0.0f, std::floor(H / C * track));
    position = std::floor((track - size) * (1.0f - mOffset / (C - H)));
    return true;
}

void ScrollBox::drawSelf() const
{
    const GUIRect& b = getBounds();
    const float W = b.getWidth(), H = b.getHeight(), G = gutterWidth(), U = upHeight(), D = downHeight();
    // A translation to the box's corner, so the rectangles below are in local coordinates. The
    // push must be matched by the pop at the end.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0(), 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    GUIDraw::frame(mGutter.get(), GUIRect(W - G, D, W, H - U));
    if (!mMinimal) {
        GUIDraw::frame((mAutoScroll < 0.0f ? mDownPressed : mDown).get(), GUIRect(W - G, 0, W, D));
        GUIDraw::frame((mAutoScroll > 0.0f ? mUpPressed : mUp).get(), GUIRect(W - G, H - U, W, H));
        GUIDraw::frame(mFrame.get(), GUIRect(0, 0, W - G, H));
    }
    float position = 0.0f, size = 0.0f;
    if (computeSliderPosition(position, size))
        GUIDraw::frame(mBar.get(), GUIRect(W - G, D + position, W, D + position + size));
    rux::Mat::pop();
}

bool ScrollBox::getChildScissor(rux::Rect& rect) const
{
    float x = 1.0f, y = 1.0f;
    makeWorldSpace(x, y);
    // The clip normally leaves a one-point border on each side; the minimal style adds those two
    // points back to the width and height.
    const float grow = mMinimal ? 2.0f : 0.0f;
    const float w = getBounds().getWidth() - gutterWidth() - 2.0f + grow, h = getBounds().getHeight() - 2.0f + grow;
    // Negative values are raised to 0 first, since converting a negative float to an unsigned
    // integer is undefined.
    rect = {uint32_t(std::max(0.0f, x)), uint32_t(std::max(0.0f, y)), uint32_t(std::max(0.0f, w)), uint32_t(std::max(0.0f, h))};
    return true;
}

void ScrollBox::mouseDown(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseDown(button, x, y, input);
    if (button != Input::LMB)
        return;
    // Converts x and y in place, so the base class has to receive the original coordinates before
    // this.
    makeLocalSpace(x, y);
    const float W = getBounds().getWidth(), H = getBounds().getHeight();
    if (x <= W - gutterWidth())
        return;
    const float U = upHeight(), D = downHeight();
    // The down arrow sits at the bottom of the column. A negative direction makes animateBy raise
    // the offset, 50 points for a 0.1 second tick.
    if (y < D) {
        mAutoScroll = -1.0f;
    } else if (y > H - U) {
        mAutoScroll = 1.0f;
    } else {
        float position = 0.0f, size = 0.0f;
        if (!computeSliderPosition(position, size))
            return;
        // A press on the bar starts a drag; below it pages one box height towards the end, above
        // it one towards the start.
        if (y >= D + position && y <= D + position + size)
            mDraggingBar = true;
        else if (y < D + position)
            scroll(-H);
        else
            scroll(H);
    }
}

void ScrollBox::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button == Input::LMB) {
        mAutoScroll = 0.0f;
        mDraggingBar = false;
    }
}

void ScrollBox::mouseDrag(MouseButton, float, float, float, float dy, const Input&)
{
    if (!mDraggingBar)
        return;
    float position = 0.0f, size = 0.0f;
    if (!computeSliderPosition(position, size))
        return;
    const float H = getBounds().getHeight(), C = mContent->getBounds().getHeight();
    // The distance the bar can travel stands for the whole scroll range. With 164 points of travel
    // and a range of 750, dragging down 82 points raises the offset by 375.
    const float track = H - downHeight() - upHeight() - size;
    if (track > 0.0f)
        scroll(dy / track * (C - H));
}

bool ScrollBox::scrollWheel(float amount, const Input&)
{
    // Consumes the wheel even when the content is already at its limit.
    scroll(4.0f * amount);
    return true;
}

// ---- Separator ----

Separator::Separator()
{
    mArt = GUIDraw::createTexture("separator.tga", 0, 1);
    const float side = mArt ? mArt->pointHeight() : 8.0f;
    setBounds(GUIRect(0.0f, 0.0f, side, side));
}

void Separator::setSeparatedControls(const SmartReference<Control>& first, const SmartReference<Control>& second,
                                     float minSize)
{
    mFirst = first;
    mSecond = second;
    mMinSize = minSize;
}

void Separator::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    // The bar stretches across the direction it is dragged in: vertically when it moves sideways,
    // and the other way round.
    stretchX = !mHorizontal;
    stretchY = mHorizontal;
}

void Separator::drawSelf() const { GUIDraw::frame(mArt.get(), getBounds()); }

void Separator::mouseDrag(MouseButton button, float, float, float dx, float dy, const Input&)
{
    if (button == Input::LMB)
        shift(mHorizontal ? dx : dy);
}

// A positive d takes from the first control and gives to the second. With widths 100 and 200 and a
// minimum of 50, d = 80 is cut to 50, and d = -170 to -150.
void Separator::shift(float d)
{
    d = std::floor(d);
    const auto sizeOf = [this](const Control& c) {
        return mHorizontal ? c.getBounds().getWidth() : c.getBounds().getHeight();
    };
    // If the first control is already under the minimum, even d = 0 turns negative here and grows
    // it back.
    if (d >= 0.0f && mFirst && sizeOf(*mFirst) - d < mMinSize)
        d = sizeOf(*mFirst) - mMinSize;
    if (d < 0.0f && mSecond && sizeOf(*mSecond) + d < mMinSize)
        d = mMinSize - sizeOf(*mSecond);
    if (d != 0.0f) {
        const auto grow = [this](Control* c, float by) {
            if (!c)
                return;
            GUIRect r = c->getBounds();
            if (mHorizontal)
                r.setWidth(r.getWidth() + by);
            else
                r.setHeight(r.getHeight() + by);
            c->setBounds(r);
        };
        // Changes sizes only; moving the controls to match is left to the layout.
        grow(mFirst.get(), -d);
        grow(mSecond.get(), d);
        if (mLayout)
            mLayout->arrangeElements();
    }
    // Runs even when nothing moved, and passes the clamped distance instead of the requested one.
    if (onShift)
        onShift(d);
}

void Separator::setMouseOver(bool over)
{
    Control::setMouseOver(over);
    if (!mFirst && !mSecond && !onShift)
        return;
    // The flag keeps pushes and pops paired: a repeated call with the same state does nothing, and
    // a push that reports failure is never popped.
    if (over && !mCursorPushed) {
        // Cursor kinds: 4 resize left-right, 5 resize up-down.
        mCursorPushed = WindowSystem::pushMouseCursor(mHorizontal ? 4 : 5);
    } else if (!over && mCursorPushed) {
        WindowSystem::popMouseCursor();
        mCursorPushed = false;
    }
}

}  // namespace qorv
