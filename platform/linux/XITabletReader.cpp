/*
 * Connects the tablet decoder to a window through an X connection of its own. attach checks for
 * X11 and XInput 2.2, then queryDevices loads the device list into the decoder and selects the
 * tablets' events on the window. pump is to be called repeatedly: it drains the queue, feeds the
 * decoder and runs queryDevices again whenever the device hierarchy changes. Its result tells of a
 * stroke ended by a device's removal, not of whether pen events came.
 */
#include "platform/linux/XITabletReader.h"

#include "core/Log.h"
#include "platform/linux/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <vector>

namespace qorv::platform {

XITabletReader::~XITabletReader()
{
    detach();
}

bool XITabletReader::attach(uint32_t sdlWindowId)
{
    detach();
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    // SDL requires the version to be filled in before SDL_GetWindowWMInfo.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        Log::info("XITabletReader::attach - the window is not an X11 window; no tablet pressure");
        return false;
    }
    Display* display = openDisplay();
    if (!display)
        return false;
    int event = 0, error = 0;
    int major = 2, minor = 2;
    // Versions 2.0 and 2.1 are refused too. mDisplay is not set yet, so the failure path closes
    // the local connection itself.
    if (!XQueryExtension(display, "XInputExtension", &mOpcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2)) {
        Log::info("XITabletReader::attach - the X server has no XInput 2.2; no tablet pressure");
        XCloseDisplay(display);
        return false;
    }
    mDisplay = display;
    mWindow = info.info.x11.window;
    // False makes the server create an atom that does not exist yet.
    mLabels.pressure = XInternAtom(mDisplay, "Abs Pressure", False);
    mLabels.tiltX = XInternAtom(mDisplay, "Abs Tilt X", False);
    mLabels.tiltY = XInternAtom(mDisplay, "Abs Tilt Y", False);

    unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyBits, XI_HierarchyChanged);
    XIEventMask hierarchy{XIAllDevices, int(sizeof(hierarchyBits)), hierarchyBits};
    // Selected before the first query, so a device plugged in between the two still causes an
    // event and a new query.
    XISelectEvents(mDisplay, DefaultRootWindow(mDisplay), &hierarchy, 1);
    queryDevices();
    return true;
}

void XITabletReader::detach()
{
    if (mDisplay)
        XCloseDisplay(mDisplay);
    mDisplay = nullptr;
    mWindow = 0;
    mPenSeen = false;
}

void XITabletReader::queryDevices()
{
    // Taken before setDevices replaces the list, to find the devices that dropped out of it.
    const std::vector<int32_t> before = mDecoder.tabletDeviceIds();
    int count = 0;
    XIDeviceInfo* infos = XIQueryDevice(mDisplay, XIAllDevices, &count);
    mDecoder.setDevices(recordDevices(infos, count), mLabels);
    if (infos)
        XIFreeDeviceInfo(infos);

    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_Motion);
    XISetMask(bits, XI_ButtonPress);
    XISetMask(bits, XI_ButtonRelease);
    std::vector<XIEventMask> masks;
    // Each mask only points at bits, so that array must live until XISelectEvents has run.
    for (int32_t id : mDecoder.tabletDeviceIds())
        masks.push_back({id, int(sizeof(bits)), bits});
    // A device that stopped being a tablet (a different driver mode) gets an empty mask.
    unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
    for (int32_t id : before)
        if (!mDecoder.isTabletDevice(id))
            masks.push_back({id, int(sizeof(none)), none});
    if (!masks.empty())
        XISelectEvents(mDisplay, mWindow, masks.data(), int(masks.size()));
    // Sends the buffered selection now, as nothing here waits for a reply.
    XFlush(mDisplay);
}

bool XITabletReader::pump()
{
    if (!mDisplay)
        return false;
    bool tabletEvent = false;
    while (XPending(mDisplay) > 0) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        XGenericEventCookie* cookie = &event.xcookie;
        // The opcode is tested before XGetEventData, so data is fetched only for this extension's
        // events. When the fetch fails there is nothing to free, and continue skips
        // XFreeEventData.
        if (cookie->type != GenericEvent || cookie->extension != mOpcode || !XGetEventData(mDisplay, cookie))
            continue;
        if (cookie->evtype == XI_HierarchyChanged) {
            queryDevices();
        } else {
            XITabletEventRecord record;
            if (recordEvent(cookie->evtype, cookie->data, record) && mDecoder.decode(record))
                tabletEvent = true;
        }
        XFreeEventData(mDisplay, cookie);
    }
    if (tabletEvent) {
        mPenSeen = true;
        // mQuietPumps counts pumps in a row without a tablet event and stops at 2.
        mQuietPumps = 0;
    } else if (mQuietPumps < 2) {
        ++mQuietPumps;
    }
    const bool ended = mDecoder.strokeEndedByRemoval();
    // Comes after the update above, so a removal clears mPenSeen even if the same pump also
    // decoded pen events.
    if (ended)
        mPenSeen = false;
    return ended;
}

}  // namespace qorv::platform
