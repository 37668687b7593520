#include "platform/linux/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/shape.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "core/Log.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace qorv::platform {

namespace {

std::mutex sMutex;
std::vector<Display*> sOwn;
XErrorHandler sPrevious = nullptr;
bool sInstalled = false;

int onError(Display* display, XErrorEvent* error)
{
    // A message sent to a window that was destroyed while the message travelled: there
    // is nobody left to tell. SDL wakes its waiting event loop with such messages, sent
    // on a connection of its own to the first window of its list, so closing a window
    // right after a wait can race one of them.
    if (error->request_code == X_SendEvent && error->error_code == BadWindow)
        return 0;
    {
        std::lock_guard<std::mutex> lock(sMutex);
        for (Display* own : sOwn)
            if (own == display)
                return 0;
    }
    return sPrevious ? sPrevious(display, error) : 0;
}

// Once per process. When SDL's video starts later it puts its own handler first, which
// hands errors on to this one.
void installLocked()
{
    if (!sInstalled) {
        sPrevious = XSetErrorHandler(onError);
        sInstalled = true;
    }
}

}  // namespace

void installErrorHandler()
{
    std::lock_guard<std::mutex> lock(sMutex);
    installLocked();
}

Display* openDisplay()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    std::lock_guard<std::mutex> lock(sMutex);
    sOwn.push_back(display);
    installLocked();
    return display;
}

Display* mainThreadDisplay()
{
    static Display* sDisplay = openDisplay();
    return sDisplay;
}

bool queryPointer(int& x, int& y)
{
    Display* display = mainThreadDisplay();
    if (!display)
        return false;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

bool queryKeyboardHolder(SDL_Window* first, SDL_Window* second, KeyboardHolder& holder)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo firstInfo;
    SDL_SysWMinfo secondInfo;
    SDL_VERSION(&firstInfo.version);
    SDL_VERSION(&secondInfo.version);
    if (!first || !second || !SDL_GetWindowWMInfo(first, &firstInfo) || firstInfo.subsystem != SDL_SYSWM_X11 ||
        !SDL_GetWindowWMInfo(second, &secondInfo) || secondInfo.subsystem != SDL_SYSWM_X11)
        return false;
    Display* display = firstInfo.info.x11.display;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    holder.first = focus == firstInfo.info.x11.window;
    holder.second = focus == secondInfo.info.x11.window;
    holder.nobody = focus == None || focus == PointerRoot || focus == DefaultRootWindow(display);
    return true;
#else
    (void)first;
    (void)second;
    (void)holder;
    return false;
#endif
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

}  // namespace

unsigned long queryKeyboardWindow(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!x11Info(window, info))
        return 0;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(info.info.x11.display))
        return 0;
    return focus;
#else
    (void)window;
    return 0;
#endif
}

unsigned long x11WindowOf(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    return x11Info(window, info) ? info.info.x11.window : 0;
#else
    (void)window;
    return 0;
#endif
}

bool returnKeyboard(SDL_Window* from, SDL_Window* to)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo fromInfo;
    SDL_SysWMinfo toInfo;
    if (!to || to == from || (SDL_GetWindowFlags(to) & SDL_WINDOW_SHOWN) == 0 || !x11Info(from, fromInfo) ||
        !x11Info(to, toInfo) || queryKeyboardWindow(from) != fromInfo.info.x11.window)
        return false;
    XSetInputFocus(fromInfo.info.x11.display, toInfo.info.x11.window, RevertToParent, CurrentTime);
    XFlush(fromInfo.info.x11.display);
    return true;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

bool letPointerThrough(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!x11Info(window, info) || !info.info.x11.display)
        return false;
    Display* display = info.info.x11.display;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // Input shapes came with version 1.1 of the shape extension.
    if (!XShapeQueryExtension(display, &eventBase, &errorBase) || !XShapeQueryVersion(display, &major, &minor) ||
        major * 100 + minor < 101)
        return false;
    XShapeCombineRectangles(display, info.info.x11.window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XFlush(display);
    return true;
#else
    (void)window;
    return false;
#endif
}

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
Bool isMapOf(Display*, XEvent* event, XPointer window)
{
    return event->type == MapNotify && event->xmap.window == *reinterpret_cast<const ::Window*>(window);
}

// A window manager marks a window it has taken up with WM_STATE before it maps it.
bool managerHasTaken(Display* display, ::Window window)
{
    const Atom wmState = XInternAtom(display, "WM_STATE", True);
    if (wmState == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool taken = XGetWindowProperty(display, window, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data) == Success &&
                       type != None;
    if (data)
        XFree(data);
    return taken;
}

// Maps the window and waits for the map, at most `seconds`. The map's own event is
// taken out of the queue as SDL's wait would take it: left there, it would mark the
// window shown again after a hide that came before the queue was read.
bool mapWithin(Display* display, ::Window window, double seconds)
{
    // A manager that is still starting can drop the request it redirected (the window
    // then never maps); one that has not taken the window up by now is asked again.
    constexpr auto kAskAgain = std::chrono::seconds(1);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(seconds));
    auto asked = start;
    XMapRaised(display, window);
    XFlush(display);
    XEvent event;
    for (;;) {
        if (XCheckIfEvent(display, &event, isMapOf, reinterpret_cast<XPointer>(&window)))
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= end)
            return false;
        if (now - asked >= kAskAgain && !managerHasTaken(display, window)) {
            XMapRaised(display, window);
            XFlush(display);
            asked = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
#endif

}  // namespace

bool showWindow(SDL_Window* window, double seconds)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!x11Info(window, info) || !info.info.x11.display) {
        SDL_ShowWindow(window);
        return true;
    }
    Display* display = info.info.x11.display;
    const ::Window shown = info.info.x11.window;
    // SDL's own show waits for the map without a limit. Mapped already, SDL only
    // records the window as shown.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, shown, &attributes) || attributes.map_state == IsUnmapped) {
        if (!mapWithin(display, shown, seconds)) {
            // Withdrawn, so that a manager that comes to the request later does not show
            // a window the program counts as hidden; a later show asks again.
            XWithdrawWindow(display, shown, DefaultScreen(display));
            XFlush(display);
            Log::error("showWindow - the window \"%s\" was not mapped within %.0f s; it stays hidden",
                       SDL_GetWindowTitle(window), seconds);
            return false;
        }
    }
    SDL_ShowWindow(window);
    return true;
#else
    (void)seconds;
    SDL_ShowWindow(window);
    return true;
#endif
}

bool showKeepingKeyboard(SDL_Window* window, double seconds)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    if (!x11Info(window, info) || !info.info.x11.display) {
        SDL_ShowWindow(window);
        return false;
    }
    Display* display = info.info.x11.display;
    const ::Window shown = info.info.x11.window;
    // A window manager maps the window itself, on its own connection: held, the server
    // would never serve it and the show would wait for the map forever. There the
    // manager places the keyboard, and the caller hands it back as before. Asked while
    // the server is held: a manager starting between the question and the hold would
    // get the redirected map and never be served.
    XGrabServer(display);
    XWindowAttributes root;
    if (!XGetWindowAttributes(display, DefaultRootWindow(display), &root) ||
        (root.all_event_masks & SubstructureRedirectMask) != 0) {
        XUngrabServer(display);
        XFlush(display);
        showWindow(window, seconds);
        return false;
    }
    ::Window holder = 0;
    int revert = 0;
    XGetInputFocus(display, &holder, &revert);
    const bool handBack = holder != None && holder != PointerRoot && holder != DefaultRootWindow(display) && holder != shown;
    // Neither window hears of the focus going out and back: SDL would let go of every
    // key held on the way out and guess the keys held again on the way in, losing or
    // doubling the presses and releases of keys typed meanwhile.
    long holderMask = 0, shownMask = 0;
    const long focusEvents = FocusChangeMask | KeymapStateMask;
    if (handBack) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, holder, &attributes))
            holderMask = attributes.your_event_mask;
        if (XGetWindowAttributes(display, shown, &attributes))
            shownMask = attributes.your_event_mask;
        XSelectInput(display, holder, holderMask & ~focusEvents);
        XSelectInput(display, shown, shownMask & ~focusEvents);
    }
    SDL_ShowWindow(window);
    if (handBack) {
        XSetInputFocus(display, holder, revert, CurrentTime);
        XSelectInput(display, holder, holderMask);
        XSelectInput(display, shown, shownMask);
    }
    XUngrabServer(display);
    XFlush(display);
    return true;
#else
    (void)seconds;
    SDL_ShowWindow(window);
    return false;
#endif
}

}  // namespace qorv::platform
