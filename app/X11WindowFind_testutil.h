#pragma once

// Finds a program's windows on the X server by the title the program stored, read with
// our own X11 calls: no outside tool's text decoding, no locale in between.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace qorv::testing {

// Ignores the errors of windows that vanish while a search walks the tree.
inline int ignoreXError(::Display*, XErrorEvent*) { return 0; }

// The text of a window's _NET_WM_NAME as its owner stored it (UTF-8 bytes, read without
// any locale conversion), or empty.
inline std::string netWmName(::Display* display, Window window)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data && type == utf8 && format == 8)
        text.assign(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    return text;
}

// A viewable window anywhere below `under` (a window manager puts clients into frames of
// its own) whose _NET_WM_NAME is exactly `title`; 0 when there is none.
inline Window viewableWindowNamed(::Display* display, Window under, const std::string& title)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        // Below an unmapped window nothing is viewable.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        found = netWmName(display, children[i]) == title ? children[i]
                                                          : viewableWindowNamed(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

// Waits for the viewable window titled `title`; 0 after the time-out.
inline Window waitForViewableWindow(const std::string& title, int timeoutMs)
{
    ::Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    int (*previous)(::Display*, XErrorEvent*) = XSetErrorHandler(&ignoreXError);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Window found = 0;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        found = viewableWindowNamed(display, DefaultRootWindow(display), title);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return found;
}

}  // namespace qorv::testing
