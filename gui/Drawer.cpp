/*
 * Two controls that fold content away. A drawer has a header strip along its top and puts a
 * contents window into the tree below it, or takes it out, in one step; while it is open and
 * disabled, a half-transparent cover goes with the contents. The second control slides its lower
 * part in and out instead, following a progress from 0 to 1 that the animation advances. Both
 * state the size they need in getDesiredSize and call checkResize as they open or close, and both
 * run callback when their open state changes.
 */
#include "gui/Drawer.h"

#include "core/Timer.h"
#include "gui/AutoWindow.h"
#include "gui/Buttons.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

constexpr float kHeader = Theme::drawerHeaderHeight;

// level counts from 0 and the file names from 1: the stem drawerbg at level 0 gives drawerbg1.tga.
SmartReference<GUITexture> art(const char* stem, int level)
{
    return GUIDraw::createTexture((std::string(stem) + std::to_string(level + 1) + ".tga").c_str(), 0, 1);
}

}  // namespace

Drawer::Drawer(const char* title)
{
    for (int i = 0; i < 3; ++i) {
        mTitleOpen[i] = art("drawertitleframeopen", i);
        mTitleClosed[i] = art("drawertitleframeclosed", i);
        mButtonOpen[i] = art("drawerbuttonopen", i);
        mButtonClosed[i] = art("drawerbuttonclosed", i);
        mBackground[i] = art("drawerbg", i);
    }
    mDisabledArt = GUIDraw::createTexture("drawerdisabledbg.tga", 0, 1);
    setText(title);
    getFont().setColor(Theme::drawerTextColor);
    // The cover is not added here; it enters the tree only while the drawer is both open and
    // disabled.
    mCover = new Window();
    mCover->setVisibleFrame(false);
    mContents = new Window();
    add(mContents);
}

// Counts the drawers among the ancestors: 0 outside any other, 1 inside one. There is art for
// three levels, so the users of this value as an index cap it at 2.
int Drawer::getLevel() const
{
    int level = 0;
    for (const Control* c = getParent(); c; c = c->getParent())
        if (dynamic_cast<const Drawer*>(c))
            ++level;
    return level;
}

void Drawer::setContainedWindow(const SmartReference<Window>& window, bool keepOpenWhenEmpty)
{
    if (!window)
        return;
    window->setVisibleFrame(false);
    if (auto* autoWindow = dynamic_cast<AutoWindow*>(window.get()))
        autoWindow->setPadding(4, 4, 4, 4);
    window->setBackground(mBackground[0].get(), false);
    // The old contents must leave the tree before mContents is replaced, while the pointer to them
    // is still at hand. The cover is taken out as well and added again after the new contents,
    // which keeps it behind them in the child order.
    if (mOpen) {
        remove(mCover);
        remove(mContents);
    }
    mContents = window;
    if (mOpen) {
        add(mContents);
        if (!getEnabled())
            add(mCover);
    }
    if (keepOpenWhenEmpty) {
        // animateSelf closes a drawer whose contents have no children; this hidden child keeps the
        // count above zero.
        SmartReference<Control> keeper(new Control());
        keeper->setHidden(true);
        mContents->add(keeper);
    }
}

void Drawer::setSecondaryControl(const SmartReference<Control>& control)
{
    if (mSecondary)
        remove(mSecondary);
    mSecondary = control;
    if (mSecondary) {
        GUIRect r = mSecondary->getBounds();
        r.setHeight(kHeader);
        mSecondary->setBounds(r);
        add(mSecondary);
    }
}

void Drawer::setOpen(bool open)
{
    if (open == mOpen)
        return;
    if (!open) {
        remove(mCover);
        remove(mContents);
    } else {
        if (mContents)
            add(mContents);
        if (!getEnabled())
            add(mCover);
    }
    // Set before checkResize, because adjustCover and getDesiredSize read mOpen. The callback
    // comes last and sees the new state.
    mOpen = open;
    checkResize();
    callback(this);
}

void Drawer::setEnabled(bool enabled)
{
    if (enabled != getEnabled()) {
        remove(mCover);
        // getEnabled() still gives the old value at this point, so the argument decides.
        if (!enabled && mOpen)
            add(mCover);
        Control::setEnabled(enabled);
        checkResize();
        return;
    }
    Control::setEnabled(enabled);
}

// Closed, the height is the header alone. Open, the contents' height is added and their width
// replaces the control's own.
void Drawer::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    height = kHeader;
    if (mOpen && mContents) {
        float w, h;
        bool sx, sy;
        mContents->getDesiredSize(w, h, sx, sy);
        height += h;
        width = w;
    }
    stretchX = true;
}

void Drawer::setBounds(const GUIRect& rect)
{
    Control::setBounds(rect);
    const float W = rect.getWidth(), H = rect.getHeight();
    // y runs upwards, so the contents start at 0 and the header keeps the top kHeader points. The
    // max stops a drawer lower than its header from giving a negative height.
    if (mOpen && mContents)
        mContents->setBounds(GUIRect(0, 0, W, std::max(0.0f, H - kHeader)));
    if (mSecondary) {
        GUIRect r = mSecondary->getBounds();
        // Sits in the header, 2 points from the right edge and 1 from the top: with W 200, a
        // control 50 wide starts at x 148.
        r.shiftTo(W - r.getWidth() - 2.0f, H - r.getHeight() - 1.0f);
        mSecondary->setBounds(r);
    }
    adjustCover();
}

void Drawer::checkResize()
{
    adjustCover();
    Control::checkResize();
}

void Drawer::adjustCover()
{
    if (mOpen && mContents) {
        GUIRect r(0, 0, mContents->getBounds().getWidth(), mContents->getBounds().getHeight());
        r.setColor(0.5f, 0.5f, 0.5f, 0.5f);
        mCover->setBounds(r);
        mCover->setHidden(false);
    } else {
        mCover->setHidden(true);
    }
}

bool Drawer::getChildScissor(rux::Rect& rect) const
{
    const GUIRect w = getWorldBounds();
    // A drawer reaching below 0 has its lower edge raised to 0 and its height measured from there:
    // y from -10 to 50 gives 50, not 60. Negative values must not reach the conversion to
    // unsigned.
    const float y0 = std::max(0.0f, w.getY0());
    rect = {uint32_t(std::max(0.0f, w.getX0())), uint32_t(y0), uint32_t(std::max(0.0f, w.getWidth())),
            uint32_t(std::max(0.0f, w.getY1() - y0))};
    return true;
}

void Drawer::animateSelf()
{
    if (!mContents)
        return;
    mContents->setBackground(mBackground[std::min(getLevel(), 2)].get(), true);
    // A drawer that has become empty closes on its next animation step. setOpen returns early once
    // it is closed, so the callback does not repeat.
    if (mContents->getChildCount() == 0)
        setOpen(false);
}

void Drawer::drawSelf() const
{
    const GUIRect& b = getBounds();
    const int level = std::min(getLevel(), 2);
    const float W = b.getWidth(), H = b.getHeight();
    // Moves the origin to the header's lower left corner, so the strip, button and title use
    // header coordinates. This push and the one for the title are undone by the two pops at the
    // end.
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0() + H - kHeader, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    const GUITexture* strip = !getEnabled() ? mDisabledArt.get() : mOpen ? mTitleOpen[level].get() : mTitleClosed[level].get();
    GUIDraw::frame(strip, GUIRect(0, 0, W, kHeader));
    const bool empty = !mContents || mContents->getChildCount() == 0;
    // A closed drawer that is empty and locked also shows the open button.
    const GUITexture* button = (mOpen || (empty && mLocked)) ? mButtonOpen[level].get() : mButtonClosed[level].get();
    if (getEnabled() && button) {
        const float x = std::floor(0.5f * kHeader - 0.5f * button->pointWidth());
        const float y = std::floor(0.5f * kHeader - 0.5f * button->pointHeight());
        GUIDraw::begin(button);
        GUIDraw::rect(GUIRect::fromXYWH(x, y, button->pointWidth(), button->pointHeight()));
        GUIDraw::end();
    }
    Font f = getFont();
    f.setColor(!getEnabled() ? Theme::drawerTextDisabledColor : level == 0 ? Theme::drawerTextColor
                                                            : level == 1 ? Theme::drawerTextSecondColor
                                                                         : Theme::drawerTextThirdColor);
    const float buttonWidth = mButtonOpen[0] ? mButtonOpen[0]->pointWidth() : 16.0f;
    std::string title = getText();
    if (mTitleTruncated)
        title = f.createTruncatedString(title, W - buttonWidth - 8.0f);
    const float textShift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 8.0f + buttonWidth, (kHeader - f.getSize()) * 0.5f, 0, 1};
    rux::Mat::push(textShift);
    f.print(title.c_str());
    rux::Mat::pop();
    rux::Mat::pop();
}

void Drawer::mouseUp(MouseButton button, float x, float y, const Input& input)
{
    Control::mouseUp(button, x, y, input);
    if (button != Input::LMB || !getEnabled())
        return;
    // Brings the point into the parent's space, in which getBounds() is given. Only a release in
    // the top kHeader points toggles the drawer; one over the contents does not.
    makeParentSpace(x, y);
    const float localY = y - getBounds().getY0();
    if (getBounds().contains(x, y) && localY > getBounds().getHeight() - kHeader)
        setOpen(!mOpen);
}

}  // namespace qorv

namespace qorv {

Discloseable::Discloseable()
{
    mFrameArt = GUIDraw::createTexture("windowframe.tga", 0, 1);
    auto* toggle = new ToggleButton();
    toggle->setIcons(GUIDraw::createIcon("drawerbuttonopen1.tga").get(), GUIDraw::createIcon("drawerbuttonclosed1.tga").get());
    toggle->setToggleState(mOpen);
    toggle->setFrameless(true);
    toggle->callback = [this](Control* sender) { setOpen(static_cast<ToggleButton*>(sender)->isToggledOn()); };
    mToggle = toggle;
    add(mToggle);
}

ToggleButton* Discloseable::getToggle() const { return static_cast<ToggleButton*>(mToggle.get()); }

void Discloseable::setTopControl(const SmartReference<Control>& control)
{
    if (mTop)
        remove(mTop);
    mTop = control;
    if (mTop)
        add(mTop);
    arrangeElements();
}

void Discloseable::setBottomControl(const SmartReference<Control>& control)
{
    if (mBottom)
        remove(mBottom);
    mBottom = control;
    // The new control is not added here: arrangeElements does that as soon as the progress is
    // above 0.
    arrangeElements();
}

void Discloseable::setOpen(bool open)
{
    if (open == mOpen)
        return;
    // Only the goal changes here. mProgress follows in animateBy, so on closing the bottom control
    // stays in the tree until the slide has ended.
    mOpen = open;
    arrangeElements();
    callback(this);
}

GUIRect Discloseable::getButtonBounds() const
{
    float a = getBounds().getHeight() - 20.0f;
    if (mTop) {
        float w, h;
        bool sx, sy;
        mTop->getDesiredSize(w, h, sx, sy);
        // Centres the 20-point button on the top control: a height of 30 at y 3 gives 5 + 3 = 8.
        // This reads the bounds of mTop, so arrangeElements places mTop first.
        a = (h - 20.0f) * 0.5f + mTop->getBounds().getY0();
    }
    return GUIRect(2.0f, a, 18.0f, a + 20.0f);
}

void Discloseable::arrangeElements()
{
    mToggle->setHidden(!mBottom);
    if (mBottom) {
        const bool shown = mBottom->getParent() == this;
        // Added on leaving progress 0 and removed on reaching it; the parent check keeps a
        // repeated layout from adding it twice.
        if (mProgress != 0.0f && !shown)
            add(mBottom);
        else if (mProgress == 0.0f && shown)
            remove(mBottom);
    }
    const float available = getBounds().getWidth() - 20.0f;
    float y = 3.0f;
    if (mBottom && mProgress != 0.0f) {
        float w, h;
        bool sx, sy;
        mBottom->getDesiredSize(w, h, sx, sy);
        if (sx)
            w = available;
        // With h 38 and a progress of 0.5 the bottom control runs from 3 - 20 = -17 to 21, and the
        // top control starts at 20 + 3 = 23. The part below the frame is cut off by
        // getChildScissor.
        const float y0 = 3.0f - std::ceil((1.0f - mProgress) * (h + 2.0f));
        mBottom->setBounds(GUIRect(20.0f, y0, 20.0f + w, y0 + h));
        y = std::floor((h + 2.0f) * mProgress) + 3.0f;
    }
    if (mTop) {
        float w, h;
        bool sx, sy;
        mTop->getDesiredSize(w, h, sx, sy);
        if (sx)
            w = available;
        mTop->setBounds(GUIRect(20.0f, y, 20.0f + w, y + h));
    }
    mToggle->setBounds(getButtonBounds());
}

void Discloseable::getDesiredSize(float& width, float& height, bool& stretchX, bool& stretchY) const
{
    Control::getDesiredSize(width, height, stretchX, stretchY);
    width = height = 0.0f;
    if (mTop) {
        bool sx, sy;
        mTop->getDesiredSize(width, height, sx, sy);
    }
    height = std::max(height, 18.0f) + 5.0f;
    if (mBottom && mProgress != 0.0f) {
        float w, h;
        bool sx, sy;
        mBottom->getDesiredSize(w, h, sx, sy);
        // The same amount by which arrangeElements raises the top control, so the height grows in
        // step with the slide.
        height += std::floor((h + 2.0f) * mProgress);
    }
    stretchX = true;
}

void Discloseable::setBounds(const GUIRect& rect)
{
    // Children are placed in local coordinates, so a move without a change of size needs no new
    // layout.
    const bool changed = rect.getWidth() != getBounds().getWidth() || rect.getHeight() != getBounds().getHeight();
    Control::setBounds(rect);
    if (changed)
        arrangeElements();
}

void Discloseable::animateSelf() { animateBy(AppClock::Step); }

void Discloseable::animateBy(float step)
{
    const float target = mOpen ? 1.0f : 0.0f;
    if (mProgress == target)
        return;
    // From 0, a step of 0.05 gives 0.5 and a step of 0.1 completes the slide. The clamp makes it
    // land exactly on the target, which the equality test above needs to end the animation.
    if (mAnimated)
        mProgress = std::clamp(mProgress + (target > mProgress ? 10.0f : -10.0f) * step, 0.0f, 1.0f);
    else
        mProgress = target;
    arrangeElements();
    checkResize();
}

void Discloseable::drawSelf() const { GUIDraw::frame(mFrameArt.get(), getBounds()); }

bool Discloseable::getChildScissor(rux::Rect& rect) const
{
    const GUIRect w = getWorldBounds();
    rect = {uint32_t(std::max(0.0f, w.getX0() + 1.0f)), uint32_t(std::max(0.0f, w.getY0() + 1.0f)),
            uint32_t(std::max(0.0f, w.getWidth() - 2.0f)), uint32_t(std::max(0.0f, w.getHeight() - 2.0f))};
    return true;
}

}  // namespace qorv
