#pragma once

// The window every UI frame lives in: a borderless desktop window whose content is the
// frame's view. It can always become the key window, never closes itself (a close
// request only marks the frame's close request), and remembers for the frame's next
// update that it lost the keyboard (the frame then releases every key and button) or
// moved to another screen (the frame then measures its pixels per point again).
//
// Main thread only.

#include "platform/linux/frames/ScreenSpace.h"

#include <cstdint>
#include <memory>

namespace qorv::platform {

class LinuxView;
class NativeWindow;

class LinuxWindow {
public:
    // Null native windows are refused by the caller; this takes ownership.
    explicit LinuxWindow(std::unique_ptr<NativeWindow> native);
    ~LinuxWindow();
    LinuxWindow(const LinuxWindow&) = delete;
    LinuxWindow& operator=(const LinuxWindow&) = delete;

    // The window an event names, or null.
    static LinuxWindow* fromID(uint32_t id);

    NativeWindow& native() { return *mNative; }
    const NativeWindow& native() const { return *mNative; }
    uint32_t id() const { return mID; }

    void setContentView(LinuxView* view) { mView = view; }
    LinuxView* getContentView() const { return mView; }

    bool canBecomeKeyWindow() const { return true; }
    bool canBecomeMainWindow() const { return true; }

    // Window frame in frame coordinates (bottom-left origin of the main screen).
    FrameRect getFrame() const;
    void setFrame(const FrameRect& rect);
    // Whether the window holds the keyboard.
    bool isKeyWindow() const;
    // Front and key.
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();

    // ---- What the desktop tells the window ----

    // The user asked to close it: the view marks the frame's close request; the window
    // stays open.
    void windowShouldClose();
    void didResignKey() { clearInput = true; }
    // The window moved; a change of screen sets screenChanged.
    void didMove();

    // The desktop changed the window's size (a window manager, or xdotool): the frame
    // lays its GUI out for the new size at its next update.
    void didResize() { sizeChanged = true; }

    // Part of the window came back into view (a window above it went away). Without a
    // compositor the desktop keeps nothing of what was drawn there: the view draws
    // again, even while another program holds the keyboard.
    void didExpose() { exposed = true; }

    bool clearInput = false;
    bool exposed = false;
    bool screenChanged = false;
    bool sizeChanged = false;

private:
    std::unique_ptr<NativeWindow> mNative;
    uint32_t mID = 0;
    LinuxView* mView = nullptr;
    int32_t mDisplayIndex = -1;
};

}  // namespace qorv::platform
