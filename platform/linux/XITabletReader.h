#pragma once

// Live tablet input for one SDL window: a connection of its own to the X server that
// selects pointer motion and button events on the window for the tablet's slave
// devices only (selecting the master pointer or every device would take the presses
// away from SDL, since the server delivers to the XI2 client first and stops there),
// and hierarchy changes on the root window to pick up pens plugged in later. The
// decoded sample is kept for the window's input; the latest event wins.
//
// Without an X display (Wayland without XWayland, headless runs) attach fails and
// the program keeps the mouse's defaults.
//
// Main thread only.

#include "platform/linux/XITablet.h"

#include <cstdint>

typedef struct _XDisplay Display;

namespace qorv::platform {

class XITabletReader {
public:
    XITabletReader() = default;
    ~XITabletReader();
    XITabletReader(const XITabletReader&) = delete;
    XITabletReader& operator=(const XITabletReader&) = delete;

    // Selects tablet events on the X window of the SDL window with this id. False
    // (logged once) when SDL does not run on X11 or the server lacks XI 2.2.
    bool attach(uint32_t sdlWindowId);
    void detach();
    bool attached() const { return mDisplay != nullptr; }

    // Reads every queued event into the decoder. Returns true when a device was
    // removed while its tip was down: the caller ends the stroke as a release.
    bool pump();

    const XITabletSample& sample() const { return mDecoder.sample(); }
    // The pen is the pointer: a tablet event came in one of the last two pumps. The
    // reader never sees the mouse (only tablet devices are selected), so pointer
    // events that bring no tablet event mean the mouse moved; one pump of grace covers
    // a pen event that reached SDL's connection before this one.
    bool penActive() const { return mPenSeen && mQuietPumps < 2; }
    const XITabletDecoder& decoder() const { return mDecoder; }

private:
    void queryDevices();

    Display* mDisplay = nullptr;
    unsigned long mWindow = 0;
    int mOpcode = 0;
    XITabletLabels mLabels;
    XITabletDecoder mDecoder;
    bool mPenSeen = false;
    int32_t mQuietPumps = 0;
};

}  // namespace qorv::platform
