/*
 * Registers fake windows with the desktop and answers its queries from plain vectors. createWindow
 * gives the window to the caller and keeps a raw pointer in the list, which the window's
 * destructor removes through its owner, so the FakeWindowing must outlive its windows. Focus is
 * one id on the desktop that raise sets and the destructor of the focused window clears.
 */
#include "platform/linux/fake/FakeWindowing.h"

#include <algorithm>

namespace qorv::platform::test {

FakeWindow::~FakeWindow()
{
    auto& list = mOwner.windows;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (mOwner.focused == mID)
        mOwner.focused = 0;
}

void FakeWindow::setRect(const DesktopRect& r)
{
    rect = r;
    ++setRectCalls;
}

void FakeWindow::raise(bool focus)
{
    // A hidden window does not take the focus here, and no stacking order is kept, so a raise
    // without focus changes nothing.
    if (focus && shown)
        mOwner.focused = mID;
}

bool FakeWindow::hasKeyboardFocus() const { return mOwner.focused == mID; }

FakeWindowing::FakeWindowing()
{
    Display main;
    main.bounds = {0, 0, 1920, 1080};
    main.usable = {0, 30, 1920, 1050};
    displays.push_back(main);
    setWindowing(this);
}

FakeWindowing::~FakeWindowing()
{
    // Another desktop installed since then stays in place.
    if (windowing() == this)
        setWindowing(nullptr);
}

bool FakeWindowing::displayBounds(int32_t index, DesktopRect& rect) const
{
    if (index < 0 || index >= displayCount())
        return false;
    rect = displays[size_t(index)].bounds;
    return true;
}

bool FakeWindowing::displayUsableBounds(int32_t index, DesktopRect& rect) const
{
    if (index < 0 || index >= displayCount())
        return false;
    rect = displays[size_t(index)].usable;
    return true;
}

float FakeWindowing::displayScale(int32_t index) const
{
    // An index outside the list gives scale 0.
    return index >= 0 && index < displayCount() ? displays[size_t(index)].scale : 0.0f;
}

std::unique_ptr<NativeWindow> FakeWindowing::createWindow(const WindowRequest& request)
{
    auto window = std::make_unique<FakeWindow>(*this, nextID++, request.rect);
    windows.push_back(window.get());
    return window;
}

void FakeWindowing::setMouseFrame(double x, double y) { screenSpace().pointToDesktop(x, y, mouseX, mouseY); }

FakeWindow* FakeWindowing::window(uint32_t id) const
{
    for (FakeWindow* w : windows)
        if (w->id() == id)
            return w;
    return nullptr;
}

}  // namespace qorv::platform::test
