// A frame's view presenting through a real window and swapchain, inside a virtual X
// server that the test starts around itself.
#include "platform/linux/frames/LinuxView.h"

#include "app/WindowSystem.h"
#include "gui/UIFrame.h"
#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/SwapChain.h"
#include "rux/src/vulkan/VulkanForTests.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>

// SDL's video layer opens a D-Bus connection whose library keeps a buffer to the end.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace qorv::platform {
namespace {

// Until done() answers true, letting the window system deliver what it has meanwhile.
template <class Done>
bool waitFor(Done done)
{
    for (int i = 0; i < 500; ++i) {
        SDL_PumpEvents();
        if (done())
            return true;
        SDL_Delay(10);
    }
    return false;
}

// Lets the window system deliver what it has (resizes arrive as events).
bool waitForDrawable(NativeWindow& window, int32_t width, int32_t height)
{
    for (int i = 0; i < 200; ++i) {
        SDL_PumpEvents();
        int32_t w = 0, h = 0;
        window.getDrawableSize(w, h);
        if (w == width && h == height)
            return true;
        SDL_Delay(10);
    }
    return false;
}

void presentsAndRebuildsOnResize()
{
    WindowSystem::setHeadless(false);
    UIFrame::boot();
    ASSERT_NE(windowing(), nullptr) << "no display inside the virtual X server";
    ASSERT_TRUE(RenderDevice::boot(false, false));

    UIFrameDesc desc;
    desc.x = 100;
    desc.y = 100;
    desc.width = 320;
    desc.height = 240;
    desc.frameBar = false;
    auto* frame = dynamic_cast<UIFrameLinux*>(UIFrame::create(desc));
    ASSERT_NE(frame, nullptr);
    LinuxView* view = frame->getView();
    rux::SwapChain* chain = view->getSwapChain();
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->getFormat(), 50u);  // VK_FORMAT_B8G8R8A8_SRGB
    EXPECT_STREQ(rux::SwapChain::presentModeName(chain->getPresentMode()), "IMMEDIATE");
    EXPECT_EQ(view->getPresentCount(), 1u);  // the first clear

    // An image in flight is the display output: clear it and read it back.
    view->bindBuffers();
    ASSERT_TRUE(view->hasDrawable());
    rux::Output* display = rux::Render::getDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->getWidth(), 320);
    EXPECT_EQ(display->getHeight(), 240);
    rux::Render::clear(0xFF, 1.0f, 0.0f, 0.0f, 1.0f);
    uint8_t pixel[4] = {};
    ASSERT_TRUE(rux::Render::copyOutputToMemory(pixel, rux::Rect{10, 10, 1, 1}, 0));
    EXPECT_EQ(pixel[0], 0);    // blue
    EXPECT_EQ(pixel[2], 255);  // red
    view->swapBuffers();
    EXPECT_EQ(view->getPresentCount(), 2u);

    // A render presents while updates are forced.
    UIFrame::ForceUpdate = 1000;
    view->render();
    EXPECT_EQ(view->getPresentCount(), 3u);

    // A new size: the next render makes the chain again and skips its frame, the one
    // after presents at the new size.
    frame->setPlacement(100, 100, 400, 300, false);
    ASSERT_TRUE(waitForDrawable(frame->getWindow()->native(), 400, 300));
    const uint32_t builds = chain->getBuildCount();
    view->render();
    EXPECT_EQ(chain->getBuildCount(), builds + 1);
    EXPECT_EQ(view->getPresentCount(), 3u);
    view->render();
    EXPECT_EQ(view->getPresentCount(), 4u);
    EXPECT_EQ(chain->getWidth(), 400u);
    EXPECT_EQ(chain->getHeight(), 300u);

    // While another program holds the keyboard the view draws nothing, except where the
    // desktop lost its picture: a window that lay over it went away.
    UIFrame::ForceUpdate = 0;
    Display* desktop = XOpenDisplay(nullptr);
    ASSERT_NE(desktop, nullptr);
    XSetInputFocus(desktop, None, RevertToNone, CurrentTime);
    XSync(desktop, False);
    ASSERT_TRUE(waitFor([] { return !windowing()->applicationActive(); }));
    const uint64_t idle = view->getPresentCount();
    view->render();
    EXPECT_EQ(view->getPresentCount(), idle) << "an inactive program drew";
    XSetWindowAttributes above = {};
    above.override_redirect = True;
    const ::Window cover = XCreateWindow(desktop, DefaultRootWindow(desktop), 0, 0, 1280, 1024, 0, CopyFromParent,
                                         InputOutput, CopyFromParent, CWOverrideRedirect, &above);
    XMapRaised(desktop, cover);
    XSync(desktop, False);
    XDestroyWindow(desktop, cover);
    XSync(desktop, False);
    // The exposure arrives as an event of the loop; the next render draws for it, once.
    ASSERT_TRUE(waitFor([&] {
        LinuxApplication::runOnce();
        return frame->getWindow()->exposed;
    })) << "no exposure arrived";
    view->render();
    EXPECT_EQ(view->getPresentCount(), idle + 1) << "the uncovered window was not drawn again";
    EXPECT_FALSE(frame->getWindow()->exposed);
    view->render();
    EXPECT_EQ(view->getPresentCount(), idle + 1) << "one exposure drew more than once";
    XCloseDisplay(desktop);
    EXPECT_EQ(rux::vulkanValidationMessageCount(), 0u);

    UIFrame::destroyAll();
    RenderDevice::release();
    SDL_Quit();
}

const bool kFramesOnDesktop = (UIFrame::setPlatform(framePlatform()), true);

TEST(LinuxViewGpuTest, PresentsAndRebuildsOnResize)
{
    if (!test::haveVulkanDriver())
        GTEST_SKIP() << "no Vulkan driver installed";
    test::runInsideXvfb(presentsAndRebuildsOnResize, "1280x1024x24", "", 120.0, "presentation is not tested");
}

}  // namespace
}  // namespace qorv::platform
