#include "platform/linux/X11Display.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace qorv::platform {

namespace {

std::mutex sMutex;
std::vector<Display*> sOwn;
XErrorHandler sPrevious = nullptr;
bool sInstalled = false;

int onError(Display* display, XErrorEvent* error)
{
    {
        std::lock_guard<std::mutex> lock(sMutex);
        for (Display* own : sOwn)
            if (own == display)
                return 0;
    }
    return sPrevious ? sPrevious(display, error) : 0;
}

}  // namespace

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
    if (!sInstalled) {
        sPrevious = XSetErrorHandler(onError);
        sInstalled = true;
    }
    return display;
}

Display* mainThreadDisplay()
{
    static Display* sDisplay = openDisplay();
    return sDisplay;
}

}  // namespace qorv::platform
