// The X error handler on a real X server: a message to a window that is already gone
// must not end the program (SDL sends such messages on a connection of its own when a
// window closes right after its event loop waited); other errors still reach the
// handler that was there before.
#include "platform/linux/X11Display.h"

#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/SDLDesktop.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>

namespace qorv::platform {
namespace {

int sEarlierHandlerCalls = 0;

int earlierHandler(Display*, XErrorEvent*)
{
    ++sEarlierHandlerCalls;
    return 0;
}

void errorsOnAConnectionThatIsNotOurs()
{
    // The handler before ours (Xlib's would end the process) records what reaches it.
    XSetErrorHandler(earlierHandler);
    ASSERT_TRUE(startVideo());
    ::Display* display = XOpenDisplay(nullptr);  // SDL's connections are not ours either
    ASSERT_NE(display, nullptr);
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    XSync(display, False);

    struct Case {
        const char* name;
        void (*request)(::Display*, Window);
        int reachesEarlierHandler;
    };
    const Case cases[] = {
        {"a message to a window that is gone",
         [](::Display* d, Window w) {
             XEvent event{};
             event.xclient.type = ClientMessage;
             event.xclient.window = w;
             event.xclient.format = 32;
             XSendEvent(d, w, False, NoEventMask, &event);
         },
         0},
        {"mapping a window that is gone", [](::Display* d, Window w) { XMapWindow(d, w); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sEarlierHandlerCalls = 0;
        c.request(display, gone);
        XSync(display, False);
        EXPECT_EQ(sEarlierHandlerCalls, c.reachesEarlierHandler);
    }
    XCloseDisplay(display);
}

TEST(X11DisplayDesktopTest, ErrorsOnAConnectionThatIsNotOurs)
{
    test::runInsideXvfb(errorsOnAConnectionThatIsNotOurs, "320x240x24", "", 60.0, "the X error handler is not tested");
}

}  // namespace
}  // namespace qorv::platform
