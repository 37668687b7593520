/*
 * Gives a native window the frame layer's coordinates, show and focus operations, and passes close
 * requests to its view. A process-wide registry, filled by the constructor and emptied by the
 * destructor, leads from a window id back to its object.
 */
#include "platform/linux/frames/LinuxWindow.h"

#include "platform/linux/frames/LinuxView.h"
#include "platform/linux/frames/Windowing.h"

#include <unordered_map>

namespace qorv::platform {

namespace {
std::unordered_map<uint32_t, LinuxWindow*>& registry()
{
    // Built on first use, so it does not depend on the order of static initialisation.
    static std::unordered_map<uint32_t, LinuxWindow*> sWindows;
    return sWindows;
}

ScreenSpace currentSpace()
{
    // Looked up on each call rather than stored; without a display an empty desktop rectangle
    // stands in.
    Windowing* w = windowing();
    return w ? w->screenSpace() : ScreenSpace(DesktopRect());
}
}  // namespace

LinuxWindow::LinuxWindow(std::unique_ptr<NativeWindow> native) : mNative(std::move(native))
{
    mID = mNative->id();
    mDisplayIndex = mNative->displayIndex();
    registry()[mID] = this;
}

LinuxWindow::~LinuxWindow()
{
    auto found = registry().find(mID);
    // If a newer window has registered the same id, its entry must stay.
    if (found != registry().end() && found->second == this)
        registry().erase(found);
}

LinuxWindow* LinuxWindow::fromID(uint32_t id)
{
    auto found = registry().find(id);
    return found == registry().end() ? nullptr : found->second;
}

FrameRect LinuxWindow::getFrame() const { return currentSpace().toFrame(mNative->getRect()); }

void LinuxWindow::setFrame(const FrameRect& rect) { mNative->setRect(currentSpace().toDesktop(rect)); }

bool LinuxWindow::isKeyWindow() const { return mNative->hasKeyboardFocus(); }

void LinuxWindow::makeKeyAndOrderFront()
{
    mNative->show();
    mNative->raise(true);
}

void LinuxWindow::orderFront()
{
    mNative->show();
    mNative->raise(false);
}

void LinuxWindow::orderOut() { mNative->hide(); }

void LinuxWindow::windowShouldClose()
{
    if (mView)
        mView->signalClose();
}

void LinuxWindow::didMove()
{
    const int32_t index = mNative->displayIndex();
    // Moves within one display leave the flag alone.
    if (index != mDisplayIndex) {
        mDisplayIndex = index;
        screenChanged = true;
    }
}

}  // namespace qorv::platform
