// The program's windows on a real X server: the size hints they give the window manager
// leave the window resizable (no maximum size, no minimum equal to the opening size).
#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/SDLTestSupport.h"
#include "platform/linux/frames/Windowing.h"

#include <gtest/gtest.h>

// After gtest: the X11 headers define None and Bool as macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace qorv::platform {
namespace {

void theWindowManagerMayResizeTheWindow()
{
    ASSERT_TRUE(startSDLWindowing());
    WindowRequest request;
    request.rect = DesktopRect{20, 40, 640, 360};
    request.title = "hints";
    request.vulkan = false;
    std::unique_ptr<NativeWindow> window = windowing()->createWindow(request);
    ASSERT_TRUE(window);
    window->show();
    test::pumpUntil([] { return false; }, 3);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(window->id()), &info)) << SDL_GetError();
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    XSizeHints hints{};
    long supplied = 0;
    // No WM_NORMAL_HINTS at all leaves the size free as well.
    if (XGetWMNormalHints(info.info.x11.display, info.info.x11.window, &hints, &supplied)) {
        EXPECT_FALSE(hints.flags & PMaxSize) << "maximum " << hints.max_width << " x " << hints.max_height;
        if (hints.flags & PMinSize) {
            EXPECT_TRUE(hints.min_width < 640 || hints.min_height < 360)
                << "minimum " << hints.min_width << " x " << hints.min_height;
        }
    }
    window.reset();
}

TEST(WindowSizeHintsDesktopTest, TheWindowManagerMayResizeTheWindow)
{
    test::runInsideXvfb(theWindowManagerMayResizeTheWindow, "800x600x24", "", 120.0,
                        "the window's size hints are not tested");
}

}  // namespace
}  // namespace qorv::platform
