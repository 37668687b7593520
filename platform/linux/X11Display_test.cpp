// The X11 layer on a real X server. The error handler: a message to a window that is
// already gone must not end the program (SDL sends such messages on a connection of its
// own when a window closes right after its event loop waited); other errors still reach
// the handler that was there before. Showing a window under a window manager that drops
// map requests (one that is still starting) must not wait for ever.
#include "platform/linux/X11Display.h"

#include "core/Log.h"
#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/SDLDesktop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>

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

// A window manager on a connection and thread of its own that drops the first
// `dropped` map requests redirected to it and serves the rest by mapping the window.
class DroppingManager {
public:
    explicit DroppingManager(int dropped) : mDropped(dropped)
    {
        mDisplay = XOpenDisplay(nullptr);
        if (!mDisplay)
            return;
        XSelectInput(mDisplay, DefaultRootWindow(mDisplay), SubstructureRedirectMask);
        XSync(mDisplay, False);  // the redirect holds before any window is shown
        mThread = std::thread([this] { run(); });
    }
    ~DroppingManager()
    {
        mStop = true;
        if (mThread.joinable())
            mThread.join();
        if (mDisplay)
            XCloseDisplay(mDisplay);
    }
    bool running() const { return mDisplay != nullptr; }
    int requests() const { return mRequests; }

private:
    void run()
    {
        while (!mStop) {
            while (XPending(mDisplay) > 0) {
                XEvent event;
                XNextEvent(mDisplay, &event);
                if (event.type == MapRequest && ++mRequests > mDropped)
                    XMapWindow(mDisplay, event.xmaprequest.window);
            }
            XFlush(mDisplay);
            pollfd connection{ConnectionNumber(mDisplay), POLLIN, 0};
            poll(&connection, 1, 20);
        }
    }

    ::Display* mDisplay = nullptr;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<int> mRequests{0};
    const int mDropped;
};

bool mappedOnServer(SDL_Window* window)
{
    ::Display* display = XOpenDisplay(nullptr);
    XWindowAttributes attributes{};
    const bool known = display && XGetWindowAttributes(display, x11WindowOf(window), &attributes);
    if (display)
        XCloseDisplay(display);
    return known && attributes.map_state != IsUnmapped;
}

void aShowEndsWhenTheManagerDropsTheMap()
{
    XInitThreads();  // the manager's connection lives on a thread of its own
    ASSERT_TRUE(startVideo());
    struct Case {
        const char* name;
        int dropped;
        double seconds;
        bool shows;
        int leastRequests;
    };
    const Case cases[] = {
        {"the manager maps at once", 0, kMapSeconds, true, 1},
        {"the manager drops the first request", 1, kMapSeconds, true, 2},
        {"the manager never maps", INT_MAX, 1.5, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppingManager manager(c.dropped);
        ASSERT_TRUE(manager.running());
        SDL_Window* window = SDL_CreateWindow(c.name, 10, 10, 100, 80, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
        ASSERT_NE(window, nullptr);
        Log::clearLastError();
        EXPECT_EQ(showWindow(window, c.seconds), c.shows);
        EXPECT_EQ((SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0, c.shows);
        EXPECT_EQ(mappedOnServer(window), c.shows);
        EXPECT_GE(manager.requests(), c.leastRequests);
        std::string error;
        Log::getLastError(error);
        EXPECT_EQ(error.find("was not mapped") != std::string::npos, !c.shows) << error;
        // The keyboard-keeping show takes the same bounded way under a manager.
        if (c.shows) {
            SDL_HideWindow(window);
            EXPECT_FALSE(showKeepingKeyboard(window, c.seconds));
            EXPECT_TRUE(mappedOnServer(window));
        }
        SDL_DestroyWindow(window);
    }
}

TEST(X11DisplayDesktopTest, AShowEndsWhenTheManagerDropsTheMap)
{
    test::runInsideXvfb(aShowEndsWhenTheManagerDropsTheMap, "320x240x24", "", 120.0,
                        "showing a window under a window manager is not tested");
}

}  // namespace
}  // namespace qorv::platform
