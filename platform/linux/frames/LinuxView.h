#pragma once

// The content of every frame's window: it owns the window's swapchain, turns mouse
// and keyboard events into the frame's input record, takes files dropped on the
// window, hands open-file and close requests to the program, and presents one image per
// rendered tick. Its class operation update is the tick.
//
// Positions passed to the event handlers are in the view's own points (origin at the
// bottom left). A view without a window (a run without a display) has nothing to
// present; its frame still ticks.
//
// Main thread only.

#include "rux/src/Context.h"
#include "rux/src/Output.h"

#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace rux {
class SwapChain;
}

namespace qorv::platform {

class LinuxWindow;
class UIFrameLinux;
class XITabletReader;

class LinuxView {
public:
    // Sets up the swapchain for the window (when it has one), writes the user report
    // when this is the first view of the process, and presents one cleared image.
    explicit LinuxView(LinuxWindow* window);
    ~LinuxView();
    LinuxView(const LinuxView&) = delete;
    LinuxView& operator=(const LinuxView&) = delete;

    void setUIFrame(UIFrameLinux* frame) { mUIFrame = frame; }
    UIFrameLinux* getUIFrame() const { return mUIFrame; }
    LinuxWindow* getWindow() const { return mWindow; }

    // One tick of the program. With a display its drawing half (the viewports, every
    // frame's render) runs only when the redraw policy says so (RedrawPolicy.h): after
    // input and window events, or when the program's needsRedraw hook answers true.
    static void update();
    // Something shown may have changed: the next ticks draw.
    static void noteChange();
    // Ticks that drew since the process started (tests and diagnostics).
    static uint64_t drawnTicks();
    // The clock the redraw policy reads (null: the monotonic clock); for tests.
    static void setClock(double (*clock)());
    // The application is active (or an update is forced, which this query counts down).
    static bool isActive();
    bool needsRefresh() const { return isActive(); }

    // Draws and presents the frame.
    void render();
    // Presents one frame cleared to dark grey.
    void clear();
    // Acquires the next image and makes it the device's display output.
    void bindBuffers();
    // Presents the acquired image.
    void swapBuffers();
    bool hasDrawable() const { return mDrawable; }
    // Size of the drawable last used, in pixels.
    int32_t getBackingWidth() const { return mBackingWidth; }
    int32_t getBackingHeight() const { return mBackingHeight; }

    // ---- Events (view points) ----

    void mouseDown(double x, double y);
    void mouseUp(double x, double y);
    void rightMouseDown(double x, double y);
    void rightMouseUp(double x, double y);
    void otherMouseDown(double x, double y);
    void otherMouseUp(double x, double y);
    // Motion, with or without buttons held.
    void mouseMoved(double x, double y);
    void recordMousePosition(double x, double y);
    // Keys, text and the wheel.
    void keyOrWheelEvent(const SDL_Event& event);
    // Files dropped on the window; false when refused (a modal frame is open).
    bool performDragOperation(const std::vector<std::string>& paths);
    void openFile(const char* path);
    void signalClose();
    // The frame lets go: later events are ignored.
    void prepareDestroy() { mUIFrame = nullptr; }

    // Presented images since the view was made (diagnostics and tests).
    uint64_t getPresentCount() const { return mPresentCount; }
    // The window's swapchain; null without a window or a device.
    rux::SwapChain* getSwapChain() const { return mSwapChain.get(); }

private:
    void updateDrawableSize();
    void recordTabletState();

    LinuxWindow* mWindow = nullptr;
    UIFrameLinux* mUIFrame = nullptr;
    int32_t mBackingWidth = 0;
    int32_t mBackingHeight = 0;
    bool mTabletInput = false;
    std::unique_ptr<rux::SwapChain> mSwapChain;
    std::unique_ptr<XITabletReader> mTablet;  // pens on this window; null without XI2
    bool mTabletTried = false;
    rux::Output mDisplayOutput;
    rux::RenderBuffer mDisplayColor;
    rux::PresentDesc mPresent;
    bool mDrawable = false;
    uint64_t mPresentCount = 0;
};

}  // namespace qorv::platform
