#pragma once

// The eyedropper's input frame on X11: a 50 x 50 input-only window, override-redirect so
// the window manager neither frames nor moves it, kept centred under the pointer while a
// sampling run may take clicks. The pointer's presses then reach the program wherever
// they land (over its own windows, other programs or the desktop). An input-only window
// has no pixels, so a capture of the desktop never sees it; an ordinary window would be
// captured under the cursor without a compositor.
//
// While the run may not take clicks the frame waits beside the pointer (500 pixels right
// and down), still mapped, so showing it again is one move.
//
// On a connection of its own; without an X display (Wayland without XWayland, headless
// runs) open gives null and sampling runs without caught input. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

typedef struct _XDisplay Display;

namespace qorv::platform {

class X11SamplerFrame {
public:
    static constexpr int kSize = 50;
    static constexpr int kAway = 500;

    // A pointer event on the frame, in root coordinates (y down from the screen's top).
    struct Event {
        enum Kind : uint8_t { Press, Release, Motion };
        Kind kind = Motion;
        int button = 0;  // 1 left, 2 middle, 3 right, 4 and 5 the wheel; 0 for motion
        int x = 0, y = 0;
        bool leftHeld = false;
        bool rightHeld = false;  // before this event, as leftHeld
        bool shiftHeld = false;
    };

    static std::unique_ptr<X11SamplerFrame> open();
    ~X11SamplerFrame();
    X11SamplerFrame(const X11SamplerFrame&) = delete;
    X11SamplerFrame& operator=(const X11SamplerFrame&) = delete;

    // Where the frame's top-left corner goes for a pointer at root (x, y).
    static void placement(int x, int y, bool enabled, int& left, int& top);
    // The pointer on the root window; false when the server does not tell.
    bool pointer(int& x, int& y) const;
    // Whether Alt is held now, wherever the keyboard's focus is.
    bool altHeld() const;
    // Centres the frame on root (x, y), or parks it beside it while disabled; only a
    // changed place or state reaches the server.
    void place(int x, int y, bool enabled);
    bool enabled() const { return mEnabled; }
    // The events that arrived since the last call.
    std::vector<Event> poll();
    unsigned long window() const { return mWindow; }

private:
    X11SamplerFrame(Display* display, unsigned long window) : mDisplay(display), mWindow(window) {}

    Display* mDisplay;
    unsigned long mWindow;
    int mLeft = -1, mTop = -1;
    bool mEnabled = false;
    bool mPlaced = false;
};

}  // namespace qorv::platform
