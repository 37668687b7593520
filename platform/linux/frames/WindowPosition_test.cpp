// The program's windows on a real X server: a window moved by another client (a window
// manager, a tool such as xdotool) reports where it now is. Menus and tooltips open at
// the pointer through the window's position, so a stale one puts them off by the move.
#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/SDLTestSupport.h"
#include "platform/linux/frames/Windowing.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define None and Bool as macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <memory>

namespace qorv::platform {
namespace {

void aWindowMovedByAnotherClientReportsItsNewPlace()
{
    ASSERT_TRUE(startSDLWindowing());
    WindowRequest request;
    request.rect = DesktopRect{160, 100, 320, 200};
    request.title = "moved";
    request.vulkan = false;
    std::unique_ptr<NativeWindow> window = windowing()->createWindow(request);
    ASSERT_TRUE(window);
    window->show();
    test::pumpUntil([] { return false; }, 2);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(window->id()), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // Another client, as a window manager or xdotool would be.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    for (const DesktopRect& to : {DesktopRect{0, 0, 320, 200}, DesktopRect{37, 211, 320, 200}}) {
        XMoveWindow(other, info.info.x11.window, to.x, to.y);
        XSync(other, False);
        // Whatever the toolkit makes of the move, the window must tell its place at once
        // and after its events have been read.
        test::pumpUntil([] { return false; }, 1);
        const DesktopRect r = window->getRect();
        EXPECT_EQ(r.x, to.x) << "moved to " << to.x << ", " << to.y;
        EXPECT_EQ(r.y, to.y) << "moved to " << to.x << ", " << to.y;
    }
    XCloseDisplay(other);
    window.reset();
}

TEST(WindowPositionDesktopTest, AWindowMovedByAnotherClientReportsItsNewPlace)
{
    test::runInsideXvfb(aWindowMovedByAnotherClientReportsItsNewPlace, "800x600x24", "", 120.0,
                        "the window's position is not tested");
}

}  // namespace
}  // namespace qorv::platform
