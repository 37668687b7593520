#include "gui/Drawer.h"

#include "gui/AutoWindow.h"
#include "gui/GUIDraw.h"
#include "gui/Theme.h"
#include "rux/src/Mat.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

constexpr float kHeader = Theme::drawerHeaderHeight;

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
    mCover = new Window();
    mCover->setVisibleFrame(false);
    mContents = new Window();
    add(mContents);
}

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
    mOpen = open;
    checkResize();
    callback(this);
}

void Drawer::setEnabled(bool enabled)
{
    if (enabled != getEnabled()) {
        remove(mCover);
        if (!enabled && mOpen)
            add(mCover);
        Control::setEnabled(enabled);
        checkResize();
        return;
    }
    Control::setEnabled(enabled);
}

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
    if (mOpen && mContents)
        mContents->setBounds(GUIRect(0, 0, W, std::max(0.0f, H - kHeader)));
    if (mSecondary) {
        GUIRect r = mSecondary->getBounds();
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
    if (mContents->getChildCount() == 0)
        setOpen(false);
}

void Drawer::drawSelf() const
{
    const GUIRect& b = getBounds();
    const int level = std::min(getLevel(), 2);
    const float W = b.getWidth(), H = b.getHeight();
    const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, b.getX0(), b.getY0() + H - kHeader, 0, 1};
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::push(shift);
    const GUITexture* strip = !getEnabled() ? mDisabledArt.get() : mOpen ? mTitleOpen[level].get() : mTitleClosed[level].get();
    GUIDraw::frame(strip, GUIRect(0, 0, W, kHeader));
    const bool empty = !mContents || mContents->getChildCount() == 0;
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
    makeParentSpace(x, y);
    const float localY = y - getBounds().getY0();
    if (getBounds().contains(x, y) && localY > getBounds().getHeight() - kHeader)
        setOpen(!mOpen);
}

}  // namespace qorv
