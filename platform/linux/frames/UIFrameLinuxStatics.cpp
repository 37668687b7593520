// The frame operations that ask the desktop: creating frames, the screens and the
// pointer. Frame coordinates throughout (bottom-left origin of the main screen).
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUI.h"
#include "platform/linux/frames/LinuxView.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"
#include "rux/src/SwapChain.h"

#include <SDL2/SDL_vulkan.h>

#include <algorithm>
#include <vector>

namespace qorv {

using platform::DesktopRect;
using platform::FrameRect;
using platform::Windowing;

namespace {

// Answers null both without windowing and with no displays, so a caller that gets a pointer may
// use display 0 without a check of its own.
Windowing* screens()
{
    Windowing* w = platform::windowing();
    return w && w->displayCount() > 0 ? w : nullptr;
}

// With visible set this takes the display's usable bounds, otherwise its full bounds. A failed
// query yields a default FrameRect, which callers cannot tell from an answer.
FrameRect screenFrame(Windowing* w, int32_t index, bool visible)
{
    DesktopRect r;
    const bool ok = visible ? w->displayUsableBounds(index, r) : w->displayBounds(index, r);
    return ok ? w->screenSpace().toFrame(r) : FrameRect();
}

// The desktop's Vulkan surface extensions go to the device before it starts.
void announceSurfaceExtensions()
{
    // The library has to be loaded first, because the extension query below passes no window that
    // would have loaded it.
    if (SDL_Vulkan_LoadLibrary(nullptr) != 0) {
        Log::warning("UIFrame::boot - no Vulkan library for windows: %s", SDL_GetError());
        return;
    }
    unsigned int count = 0;
    // A null array asks for the count alone; the second call then fills a vector of that size.
    if (!SDL_Vulkan_GetInstanceExtensions(nullptr, &count, nullptr)) {
        Log::warning("UIFrame::boot - %s", SDL_GetError());
        return;
    }
    std::vector<const char*> names(count);
    if (SDL_Vulkan_GetInstanceExtensions(nullptr, &count, names.data()))
        rux::SwapChain::setInstanceExtensions(names.data(), count);
}

// The desktop's answers to the frame list: SDL windows on the displays Windowing reports.
class LinuxFramePlatform final : public UIFramePlatform {
public:
    void boot() override;
    UIFrame* create(const UIFrameDesc& desc) override { return platform::UIFrameLinux::createFrame(desc); }
    void getMousePos(int32_t& x, int32_t& y) override;
    int32_t numMonitors() override;
    void monitorRect(int32_t index, float out[4]) override;
    float monitorPPM(int32_t index) override;
    void getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override;
    bool insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height, float& pixelsPerPoint,
                                    int32_t px, int32_t py) override;
};

}  // namespace

UIFramePlatform* platform::framePlatform()
{
    // Built on the first call and kept until the program exits, so callers must not delete the
    // pointer.
    static LinuxFramePlatform sPlatform;
    return &sPlatform;
}

void LinuxFramePlatform::boot()
{
    if (!WindowSystem::getHeadless()) {
        // Without a display the frames stay without windows; the program reports it.
        if (platform::startSDLWindowing())
            announceSurfaceExtensions();
    }
    // Asked only after the start above, since the displays cannot be counted before windowing
    // runs.
    Windowing* w = screens();
    if (!w)
        return;
    // The maximum only ever rises: displays at 1.0 and 2.0 leave it at 2.0 or more, whatever their
    // order.
    for (int32_t i = 0; i < w->displayCount(); ++i)
        UIFrame::sMaxPointToPixelMultiplier = std::max(UIFrame::sMaxPointToPixelMultiplier, w->displayScale(i));
}

// The frame takes over window and view, and the caller gets a plain pointer to a frame already
// registered. Without windowing, or when the window cannot be made, the frame is still built, with
// a null window.
UIFrame* platform::UIFrameLinux::createFrame(const UIFrameDesc& desc)
{
    Windowing* w = platform::windowing();
    int32_t x = desc.x;
    if (Windowing* s = screens()) {
        const FrameRect main = screenFrame(s, 0, true);
        // Both limits start at 0, so the accepted range includes x = 0 wherever the displays lie.
        double minLeft = 0.0, maxRight = 0.0;
        for (int32_t i = 0; i < s->displayCount(); ++i) {
            const FrameRect r = screenFrame(s, i, true);
            minLeft = std::min(minLeft, r.x);
            maxRight = std::max(maxRight, r.x + r.width);
        }
        // Only the left edge is tested, and y is left as requested. On a 1920 point wide main
        // screen a 401 wide frame asked for at x = 5000 lands at 960 - 200 = 760.
        if (x < minLeft || x > maxRight)
            x = int32_t(main.width * 0.5 + main.x - double(desc.width / 2));
    }

    std::unique_ptr<platform::LinuxWindow> window;
    if (w) {
        platform::WindowRequest request;
        request.rect = w->screenSpace().toDesktop(FrameRect{double(x), double(desc.y), double(desc.width), double(desc.height)});
        request.passesPointer = desc.passesPointer;
        if (auto native = w->createWindow(request))
            window = std::make_unique<platform::LinuxWindow>(std::move(native));
    }
    // Taken before the move into the frame below, which empties the unique_ptr; the window itself
    // stays at the same address.
    platform::LinuxWindow* rawWindow = window.get();
    auto view = std::make_unique<platform::LinuxView>(rawWindow);
    if (rawWindow) {
        if (desc.activate)
            rawWindow->makeKeyAndOrderFront();
        else
            rawWindow->orderFront();
        // Later frames float above the main one. The queue counts too, as a new frame may still
        // wait there for the next update. This must run before registerFrame, or the first frame
        // could find itself and float.
        if (!sFrames.empty() || !sCreateQueue.empty())
            rawWindow->native().setFloating(true);
    }

    auto* frame = new platform::UIFrameLinux(std::move(window), std::move(view));
    if (rawWindow) {
        // Read back from the window instead of desc, because x may have been moved above.
        const FrameRect placed = rawWindow->getFrame();
        frame->setRestorePlacement(int32_t(placed.x), int32_t(placed.y), int32_t(placed.width), int32_t(placed.height));
        int32_t pw = 0, ph = 0;
        rawWindow->native().getDrawableSize(pw, ph);
        // Pixels per point, so 1600 pixels across 800 points give 2.0. The checks avoid a division
        // by zero and leave the multiplier as it was.
        if (pw > 0 && placed.width > 0.0)
            frame->mPointToPixel = float(pw / placed.width);
    }
    frame->init(desc);
    // Comes after the multiplier is set, since the GUI starts with the scale of the first frame
    // made.
    if (!GUI::isInitialized())
        GUI::init(frame->getPointToPixelMultiplier());
    registerFrame(frame);
    sMainFocused = false;
    return frame;
}

void LinuxFramePlatform::getMousePos(int32_t& x, int32_t& y)
{
    // Stays at 0, 0 when there is no windowing or the pointer cannot be read.
    x = y = 0;
    Windowing* w = platform::windowing();
    int32_t dx = 0, dy = 0;
    if (!w || !w->globalMouse(dx, dy))
        return;
    w->screenSpace().desktopToDisplay(dx, dy, x, y);
}

int32_t LinuxFramePlatform::numMonitors()
{
    Windowing* w = platform::windowing();
    return w ? w->displayCount() : 0;
}

// Fills left, right, bottom, top, not a position and size. A 1280 × 1024 display to the right of a
// 1920 × 1080 one, tops aligned, gives 1920, 3200, 56, 1080. A bad index gives four zeros.
void LinuxFramePlatform::monitorRect(int32_t index, float out[4])
{
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    Windowing* w = screens();
    if (!w || index < 0 || index >= w->displayCount())
        return;
    const FrameRect r = screenFrame(w, index, false);
    out[0] = float(r.x);
    out[1] = float(r.x + int32_t(r.width));
    out[2] = float(r.y);
    out[3] = float(r.y + int32_t(r.height));
}

float LinuxFramePlatform::monitorPPM(int32_t index)
{
    Windowing* w = screens();
    if (!w || index < 0 || index >= w->displayCount())
        return 0.0f;
    return w->displayScale(index);
}

void LinuxFramePlatform::getDefaultScreenCoords(int32_t& x, int32_t& y, int32_t& width, int32_t& height)
{
    x = y = width = height = 0;
    Windowing* w = screens();
    if (!w)
        return;
    const FrameRect main = screenFrame(w, 0, false);
    const double W = main.width, H = main.height;
    x = int32_t(0.1 * W);
    y = int32_t(0.1 * H);
    // The width is capped at 1.8 times the height: for 3440 × 1440 that is min(2752, 2073.6), cut
    // to 2073.
    width = int32_t(std::min(0.8 * W, 1.8 * 0.8 * H));
    height = int32_t(0.8 * H);
}

// Tests against one box around all displays, so a gap between displays of different heights counts
// as inside.
bool LinuxFramePlatform::insideVirtualScreen(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Windowing* w = screens();
    if (!w)
        return false;
    double left = 0.0, right = 0.0, bottom = 0.0, top = 0.0;
    for (int32_t i = 0; i < w->displayCount(); ++i) {
        const FrameRect r = screenFrame(w, i, false);
        // The first display seeds the box, so that the zeros above do not stretch it.
        if (i == 0) {
            left = r.x;
            right = r.x + r.width;
            bottom = r.y;
            top = r.y + r.height;
            continue;
        }
        left = std::min(left, r.x);
        right = std::max(right, r.x + r.width);
        bottom = std::min(bottom, r.y);
        top = std::max(top, r.y + r.height);
    }
    // At least 20 points must remain reachable sideways. With a left limit of 0, a 100 wide frame
    // at -95 ends at 5 and fails, while one at -75 ends at 25 and passes.
    left += 20.0;
    right -= 20.0;
    // Vertically only the top edge counts; the frame may hang below the screens.
    return x + width >= left && x <= right && y + height >= bottom && y + height <= top;
}

void LinuxFramePlatform::getVirtualScreenDimensions(int32_t& x, int32_t& y, int32_t& width, int32_t& height,
                                                    float& pixelsPerPoint, int32_t px, int32_t py)
{
    x = y = width = height = 0;
    pixelsPerPoint = 1.0f;
    Windowing* w = screens();
    if (!w)
        return;
    // Display 0 is the answer for a point outside every usable area, for instance one on another
    // display's panel.
    FrameRect chosen = screenFrame(w, 0, true);
    pixelsPerPoint = w->displayScale(0);
    for (int32_t i = 1; i < w->displayCount(); ++i) {
        const FrameRect r = screenFrame(w, i, true);
        // Edges are inclusive and the loop runs on after a match, so a point on a shared edge goes
        // to the display with the higher index.
        if (px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height) {
            chosen = r;
            pixelsPerPoint = w->displayScale(i);
        }
    }
    x = int32_t(chosen.x);
    y = int32_t(chosen.y);
    width = int32_t(chosen.width);
    height = int32_t(chosen.height);
}

}  // namespace qorv
