/*
 * Creates an input-only X11 window, moves it about the pointer and turns what arrives on it into
 * plain events. open connects and maps the window once; after that place only moves and raises it,
 * and poll drains the queue without waiting. pointer and altHeld bypass that queue and ask the
 * server for its current state. All of them share one display connection, which the object owns
 * and closes last.
 */
#include "platform/linux/X11SamplerFrame.h"

#include <cmath>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qorv::platform {

std::unique_ptr<X11SamplerFrame> X11SamplerFrame::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    const ::Window root = DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // No key events are selected, which is why altHeld has to query the server.
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // Parked away from any pointer until the first placement.
    const ::Window window = XCreateWindow(display, root, -2 * kSize - kAway, -2 * kSize - kAway, kSize, kSize, 0,
                                          CopyFromParent, InputOnly, CopyFromParent,
                                          CWOverrideRedirect | CWEventMask, &attributes);
    if (!window) {
        XCloseDisplay(display);
        return nullptr;
    }
    XStoreName(display, window, "ColorSamplerOverlay");
    XMapRaised(display, window);
    // Made before anyone asks: other connections (the capture's, the program's) may
    // otherwise reach the server first.
    XSync(display, False);
    // The constructor is private, so std::make_unique cannot reach it. From here the object owns
    // both the connection and the window.
    return std::unique_ptr<X11SamplerFrame>(new X11SamplerFrame(display, window));
}

X11SamplerFrame::~X11SamplerFrame()
{
    XDestroyWindow(mDisplay, mWindow);
    XCloseDisplay(mDisplay);
}

void X11SamplerFrame::placement(int x, int y, bool enabled, int& left, int& top)
{
    const float half = float(kSize) / 2.0f;
    // With half = 25, a pointer at x = 100 gives left = 75 when enabled and 575 when parked.
    left = int(std::ceil(float(x) - half)) + (enabled ? 0 : kAway);
    top = int(std::ceil(float(y) - half)) + (enabled ? 0 : kAway);
}

bool X11SamplerFrame::pointer(int& x, int& y) const
{
    ::Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    // Xlib returns False here when the pointer is on another screen than this root.
    return XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &x, &y, &wx, &wy, &mask);
}

bool X11SamplerFrame::altHeld() const
{
    ::Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(mDisplay, DefaultRootWindow(mDisplay), &root, &child, &x, &y, &wx, &wy, &mask) &&
           (mask & Mod1Mask);
}

void X11SamplerFrame::place(int x, int y, bool enabled)
{
    int left = 0, top = 0;
    placement(x, y, enabled, left, top);
    // mPlaced lets the first call through whatever the position, so the members' initial values
    // are never taken for a place the window already has.
    if (mPlaced && left == mLeft && top == mTop && enabled == mEnabled)
        return;
    mPlaced = true;
    mLeft = left;
    mTop = top;
    mEnabled = enabled;
    XMoveWindow(mDisplay, mWindow, left, top);
    // Kept above the program's windows, which may have been raised since.
    XRaiseWindow(mDisplay, mWindow);
    // In place before the next click or capture, which may come on another connection.
    XSync(mDisplay, False);
}

std::vector<X11SamplerFrame::Event> X11SamplerFrame::poll()
{
    std::vector<Event> events;
    // XPending counts what can be read without waiting, so XNextEvent does not block here.
    while (XPending(mDisplay) > 0) {
        XEvent e;
        XNextEvent(mDisplay, &e);
        Event out;
        if (e.type == ButtonPress || e.type == ButtonRelease) {
            out.kind = e.type == ButtonPress ? Event::Press : Event::Release;
            out.button = int(e.xbutton.button);
            out.x = e.xbutton.x_root;
            out.y = e.xbutton.y_root;
            // The state is the one before this event.
            out.leftHeld = e.type == ButtonPress ? (out.button == 1 || (e.xbutton.state & Button1Mask))
                                                 : (out.button != 1 && (e.xbutton.state & Button1Mask));
            // Pressing button 3 alone arrives without Button3Mask but must read as held; its
            // release arrives with the mask set but must read as lifted. Releasing button 1 while
            // 3 stays down keeps this true.
            out.rightHeld = e.type == ButtonPress ? (out.button == 3 || (e.xbutton.state & Button3Mask))
                                                  : (out.button != 3 && (e.xbutton.state & Button3Mask));
            out.shiftHeld = (e.xbutton.state & ShiftMask) != 0;
        } else if (e.type == MotionNotify) {
            out.kind = Event::Motion;
            out.x = e.xmotion.x_root;
            out.y = e.xmotion.y_root;
            out.leftHeld = (e.xmotion.state & Button1Mask) != 0;
            out.rightHeld = (e.xmotion.state & Button3Mask) != 0;
            out.shiftHeld = (e.xmotion.state & ShiftMask) != 0;
        } else {
            continue;
        }
        events.push_back(out);
    }
    return events;
}

}  // namespace qorv::platform
