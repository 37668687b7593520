/*
 * Runs the tick over the frames, and for each window carries swapchain images to the screen and
 * events into the frame's input record. A tick finalizes input, runs the program's update, draws
 * where the redraw policy and the active state allow, then prepares input again. Drawing goes
 * through bindBuffers(), the program's draw hook and swapBuffers(), with mDrawable marking that an
 * image is held in between. Mouse, key and drop handlers report a change to the redraw policy,
 * which all views share along with its clock.
 */
#include "platform/linux/frames/LinuxView.h"

#include "gui/DragPayloadFiles.h"
#include "app/InputSDL.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/DragDrop.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/RedrawPolicy.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"
#include "platform/linux/XITabletReader.h"
#include "platform/linux/frames/TabletStylus.h"
#include "rux/src/Render.h"
#include "rux/src/SwapChain.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <ctime>

namespace qorv::platform {

namespace {

// Every target of the display output.
constexpr uint64_t kClearAll = 0x7FFFFFFF3FFull;
// The dark grey a new view shows before its first frame.
constexpr float kClearGrey = 0.023f;

// Process-wide, so the report is written once however many views are made.
bool sFirstViewMade = false;

// Shared by the views: an event on one window lets the other visible frames draw too.
RedrawPolicy sRedraw;

double viewMonotonicSeconds()
{
    timespec t{};
    // The monotonic clock does not jump when the system time is set, so intervals stay true.
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double (*sClock)() = &viewMonotonicSeconds;

// Null for a frame of another kind, so callers test the result before use.
UIFrameLinux* linuxFrame(UIFrame* frame) { return dynamic_cast<UIFrameLinux*>(frame); }

}  // namespace

LinuxView::LinuxView(LinuxWindow* window) : mWindow(window)
{
    mTabletInput = false;
    if (mWindow) {
        void* instance = rux::SwapChain::getInstanceHandle();
        void* surface = instance ? mWindow->native().createVulkanSurface(instance) : nullptr;
        if (surface) {
            int32_t w = 0, h = 0;
            mWindow->native().getDrawableSize(w, h);
            mSwapChain = std::make_unique<rux::SwapChain>();
            // Sizes are clamped before the cast, since -1 would turn into 4294967295. When
            // creation fails the chain is dropped, and the view goes on as one with nothing to
            // present.
            if (!mSwapChain->create(surface, uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0))))
                mSwapChain.reset();
        }
    }
    if (!sFirstViewMade) {
        sFirstViewMade = true;
        if (program().reportText) {
            const std::string report = program().reportText();
            Log::info("%s", report.c_str());
        }
    }
    // No frame is attached yet, so render() would return at once; clear() needs none.
    clear();
}

LinuxView::~LinuxView()
{
    // The output wraps the colour buffer and that wraps a swapchain image, so they go in this
    // order, before the chain.
    mDisplayOutput.destroy();
    mDisplayColor.destroy();
    if (mSwapChain)
        mSwapChain->destroy();
}

// ---- The tick ----

bool LinuxView::isActive()
{
    Windowing* w = windowing();
    // Without a display nothing can take the focus away: the program counts as active.
    if (!w || w->applicationActive())
        return true;
    // Each query while inactive spends one forced update. With a count of 2, update() takes one
    // for the viewports and the first frame rendered takes the other.
    if (UIFrame::ForceUpdate > 0) {
        --UIFrame::ForceUpdate;
        return true;
    }
    return false;
}

void LinuxView::noteChange() { sRedraw.changed(sClock()); }
uint64_t LinuxView::drawnTicks() { return sRedraw.drawnTicks(); }
void LinuxView::setClock(double (*clock)()) { sClock = clock ? clock : &viewMonotonicSeconds; }

void LinuxView::update()
{
    int32_t dx = 0, dy = 0;
    // Asked once, ahead of the loop, so that the frames share the same delta.
    const bool locked = WindowSystem::lockedMouseSnap(dx, dy);

    // Walks a copy, so a change to the frame list inside the loop cannot invalidate the iteration.
    for (UIFrame* frame : std::vector<UIFrame*>(UIFrame::getFrames())) {
        if (UIFrameLinux* f = linuxFrame(frame))
            f->signalKey(f->isActive());
        Input& input = frame->getInput();
        input.finalize();
        if (locked) {
            // The pointer goes back where the lock holds it (frame y grows upwards, the
            // desktop's downwards); the motion arrives as the desktop's delta.
            input.mouse.x -= dx;
            // With dx 5 and dy 3, a pointer at (100, 200) goes to (95, 203) and the recorded delta
            // is (5, 3).
            input.mouse.y += dy;
            input.mouse.dx = dx;
            input.mouse.dy = dy;
        }
    }

    if (program().update)
        program().update();

    // Without a display nothing is shown: every tick keeps its steps. With one, the
    // drawing half runs only when something shown may have changed.
    bool draw = true;
    if (windowing()) {
        if (program().needsRedraw && program().needsRedraw())
            noteChange();
        // Asked after the hook's change is noted, so the decision can take it into account.
        draw = sRedraw.tick(sClock());
    }

    if (draw && isActive() && program().renderViewports)
        program().renderViewports();

    // The list is fetched again because the program's update may have opened or closed frames.
    for (UIFrame* frame : std::vector<UIFrame*>(UIFrame::getFrames())) {
        if (draw && !frame->isHidden())
            if (UIFrameLinux* f = linuxFrame(frame); f && f->getView())
                f->getView()->render();
        // Stands outside the draw test: hidden frames and ticks that draw nothing still need their
        // input prepared.
        frame->getInput().prepare();
    }

    if (program().updateBackground)
        program().updateBackground();
}

// ---- Drawing ----

void LinuxView::updateDrawableSize()
{
    if (!mWindow)
        return;
    int32_t w = 0, h = 0;
    mWindow->native().getDrawableSize(w, h);
    // Both sizes start at 0, so the first real size is passed on once; after that only changes
    // reach the chain.
    if (w != mBackingWidth || h != mBackingHeight) {
        mBackingWidth = w;
        mBackingHeight = h;
        if (mSwapChain)
            mSwapChain->resize(uint32_t(std::max(w, 0)), uint32_t(std::max(h, 0)));
    }
}

void LinuxView::render()
{
    if (!mUIFrame)
        return;
    FrameTimer& timer = mUIFrame->getGPUTimer();
    timer.clear();
    // An inactive program draws nothing, except where the desktop lost the picture.
    const bool exposed = mWindow && mWindow->exposed;
    // A disabled frame returns with the exposed flag still set, so the lost picture is drawn once
    // the frame is enabled again.
    if ((!needsRefresh() && !exposed) || !mUIFrame->getEnabled())
        return;
    if (mWindow)
        mWindow->exposed = false;
    // Must come before the acquire, so that the chain knows the new size when it hands out an
    // image.
    updateDrawableSize();
    timer.beginFrame();
    bindBuffers();
    if (mDrawable) {
        if (mUIFrame->getDesc().transparent)
            rux::Render::clear(kClearAll, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
        else if (mUIFrame->getEnabled() && program().draw)
            program().draw(mUIFrame);
    }
    timer.endFrame();
    swapBuffers();
}

void LinuxView::clear()
{
    updateDrawableSize();
    bindBuffers();
    if (mDrawable)
        rux::Render::clear(kClearAll, kClearGrey, kClearGrey, kClearGrey, 1.0f, 1.0f, 0);
    swapBuffers();
}

void LinuxView::bindBuffers()
{
    // The previous frame's wrappers go first: they name the image presented last.
    mDisplayOutput.destroy();
    mDisplayColor.destroy();
    // Starts false, so an early return below leaves swapBuffers() with nothing to present.
    mDrawable = false;
    if (!mSwapChain || !rux::Render::getInitialized())
        return;
    rux::DisplayDesc display;
    // Can fail for a single frame after a size change, while the chain is made again; that frame
    // is skipped and the next one presents.
    if (!mSwapChain->acquire(display, mPresent))
        return;
    mDrawable = true;
    if (!mDisplayColor.createFromDisplay(display) || !mDisplayOutput.create(&mDisplayColor, nullptr)) {
        Log::error("LantrixView::bindBuffers - cannot wrap the window's image");
        // The acquired image must still go back to the window.
        return;
    }
    rux::Render::setDisplay(&mDisplayOutput);
    // With no separate output set, drawing lands in the display output.
    rux::Render::setOutput(nullptr);
}

void LinuxView::swapBuffers()
{
    if (!mDrawable)
        return;
    // Reset before presenting, so a second call cannot present the same image twice.
    mDrawable = false;
    if (mSwapChain && mSwapChain->present(mPresent))
        ++mPresentCount;
}

// ---- Events ----

void LinuxView::recordMousePosition(double x, double y)
{
    noteChange();
    if (!mUIFrame)
        return;
    Input& input = mUIFrame->getInput();
    // The cast cuts towards zero, so -0.5 is stored as 0; the outside test below uses the uncut
    // value and still counts it as outside.
    input.mouse.x = int32_t(x);
    input.mouse.y = int32_t(y);
    int32_t px, py, w, h;
    bool maximised;
    mUIFrame->getPlacement(px, py, w, h, maximised);
    // The edges belong to the view: at width 320, x = 320 is inside and 320.5 is outside.
    input.outsideView = x < 0.0 || x > w || y < 0.0 || y > h;
    if (!mUIFrame->isResizing()) {
        // The resize cursor is taken back first, then checkBorderHover() decides anew for this
        // position. During a resize the cursor is left alone.
        if (UIFrameLinux::getBorderHover()) {
            WindowSystem::setMouseCursor(0);
            UIFrameLinux::setBorderHover(false);
        }
        if (!mUIFrame->isMaximized())
            mUIFrame->checkBorderHover(int32_t(x), int32_t(y));
    }
    if (mUIFrame->isResizing() && !mUIFrame->isMaximized())
        mUIFrame->resize();
    recordTabletState();
}

void LinuxView::recordTabletState()
{
    Input& input = mUIFrame->getInput();
    // One attempt per view, at its first mouse event; a failed attach is not repeated on each
    // motion.
    if (!mTabletTried && mWindow) {
        mTabletTried = true;
        mTablet = std::make_unique<XITabletReader>();
        if (!mTablet->attach(mWindow->native().id()))
            mTablet.reset();
    }
    if (mTablet) {
        // An unplugged pen sends no release of its own.
        if (mTablet->pump() && input.mouse.left.down) {
            input.mouse.left.down = false;
            input.mouse.left.released = true;
        }
        if (mTablet->penActive()) {
            // Runs before mouseDown() or mouseUp() changes the button, so a press shows in the
            // stylus state from the next position event on.
            input.stylus = tabletStylusState(mTablet->sample(), input.mouse.left.down);
            input.inProximity = true;
            mTabletInput = true;
            return;
        }
        // The pen is no longer active: its last pressure and tilt must not linger.
        if (input.stylus.type != 0) {
            input.stylus = Input::StylusState{};
            input.inProximity = false;
        }
    }
    // The mouse, or a pen seen only as the core pointer: pressure follows the left
    // button, the tilt stays upright.
    if (input.stylus.type == 0)
        input.stylus = mouseStylusState(input.mouse.left.down);
}

void LinuxView::mouseDown(double x, double y)
{
    if (!mUIFrame)
        return;
    if (mWindow)
        mWindow->makeKeyAndOrderFront();
    recordMousePosition(x, y);
    // Tested again because recordMousePosition() calls into the frame, and prepareDestroy() can
    // clear the pointer.
    if (!mUIFrame)
        return;
    Input& input = mUIFrame->getInput();
    input.mouse.left.down = true;
    // Kept apart from down: a click that starts and ends between two ticks leaves down false but
    // pressed and released both set.
    input.mouse.left.pressed = true;
    mTabletInput = false;
    if (UIFrame::getFocused() != mUIFrame && mUIFrame == UIFrame::getMainFrame())
        UIFrameLinux::setFocused();
    if (!mUIFrame->isResizing() && !mUIFrame->isMaximized())
        mUIFrame->beginResizing(int32_t(x), int32_t(y));
}

void LinuxView::mouseUp(double x, double y)
{
    // Records the position first, so a running resize follows the pointer to its last point before
    // it ends.
    recordMousePosition(x, y);
    if (!mUIFrame)
        return;
    Input& input = mUIFrame->getInput();
    input.mouse.left.down = false;
    input.mouse.left.released = true;
    mTabletInput = false;
    if (mUIFrame->isResizing())
        mUIFrame->endResizing();
}

void LinuxView::rightMouseDown(double x, double y)
{
    // Unlike the left button, this neither raises the window nor starts a resize.
    recordMousePosition(x, y);
    if (!mUIFrame)
        return;
    mUIFrame->getInput().mouse.right.down = true;
    mUIFrame->getInput().mouse.right.pressed = true;
}

void LinuxView::rightMouseUp(double x, double y)
{
    recordMousePosition(x, y);
    if (!mUIFrame)
        return;
    mUIFrame->getInput().mouse.right.down = false;
    mUIFrame->getInput().mouse.right.released = true;
}

void LinuxView::otherMouseDown(double x, double y)
{
    recordMousePosition(x, y);
    if (!mUIFrame)
        return;
    mUIFrame->getInput().mouse.middle.down = true;
    mUIFrame->getInput().mouse.middle.pressed = true;
}

void LinuxView::otherMouseUp(double x, double y)
{
    recordMousePosition(x, y);
    if (!mUIFrame)
        return;
    mUIFrame->getInput().mouse.middle.down = false;
    mUIFrame->getInput().mouse.middle.released = true;
}

void LinuxView::mouseMoved(double x, double y)
{
    recordMousePosition(x, y);
    // Only real motion is recorded here; button events pass through recordMousePosition() without
    // it.
    if (mUIFrame)
        mUIFrame->getInput().recordMotion();
}

void LinuxView::keyOrWheelEvent(const SDL_Event& event)
{
    noteChange();
    if (mUIFrame)
        InputSDL::handleEvent(mUIFrame->getInput(), event);
}

bool LinuxView::performDragOperation(const std::vector<std::string>& paths)
{
    noteChange();
    if (UIFrame::isModalOpen() || !mUIFrame)
        return false;
    SmartReference<DragPayloadFiles> payload(new DragPayloadFiles());
    payload->paths = paths;
    // The payload is set just for the checkDragDrop() call and cleared right after, so the target
    // has to take the files within it.
    DragDrop::setPayload(SmartReference<DragPayload>(payload));
    int32_t x = 0, y = 0;
    UIFrame::getMousePos(x, y);
    Windowing* w = windowing();
    // The mouse position counts y downwards on the display, while the frame expects it upwards.
    const int32_t frameY = w ? int32_t(w->screenSpace().displayYToFrame(y)) : y;
    mUIFrame->checkDragDrop(x, frameY, true);
    DragDrop::clear();
    // The program the files came from may still hold the focus; this lets the result be drawn
    // anyway.
    UIFrame::ForceUpdate = 2;
    // Means the drop was delivered, not that a target used it.
    return true;
}

void LinuxView::openFile(const char* path)
{
    if (!path || UIFrame::isModalOpen() || !program().openFile)
        return;
    program().openFile(path);
}

void LinuxView::signalClose()
{
    if (mUIFrame)
        mUIFrame->signalClose();
}

}  // namespace qorv::platform
