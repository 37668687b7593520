/*
 * Opens a frame, draws its GUI, boots the desktop application and prints report lines for the
 * end-to-end programs. run() does the process-wide setup and does not return; openFrame() starts
 * the clock and hotkeys and creates the frame, which the drawGui() calls then paint. Reports go
 * out through emit(), which flushes each line, and emitChanged() puts a filter for repeats in
 * front of it.
 */
#include "gui/e2e/E2EWindow.h"

#include "app/UserKeys.h"
#include "core/Timer.h"
#include "gui/GUI.h"
#include "gui/GUIDraw.h"
#include "gui/UIFrame.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <cstdio>
#include <cstdlib>

namespace qorv::e2e {

UIFrame* openFrame(int32_t width, int32_t height, bool topLeft)
{
    AppClock::init();
    UserKeys::loadDefaultHotkeys();
    UIFrameDesc desc;
    desc.x = 100;
    desc.y = 100;
    desc.width = width;
    desc.height = height;
    desc.frameBar = false;
    if (topLeft) {
        // Frame coordinates are y up from the main screen's bottom-left corner.
        int32_t x = 0, y = 0, w = 0, h = 0;
        float pixelsPerPoint = 1.0f;
        UIFrame::getVirtualScreenDimensions(x, y, w, h, pixelsPerPoint, 0, 0);
        desc.x = x;
        // The y is that of the frame's bottom edge: on a screen at y 0 and 1080 high, a 600-point
        // frame gets 480, so its top meets 1080.
        desc.y = y + h - desc.height;
    }
    UIFrame* frame = UIFrame::create(desc);
    UIFrame::updateAll();
    return frame;
}

void drawGui(UIFrame* frame, float width, float height, float grey)
{
    rux::Mat::setMode(rux::Mat::PROJECTION);
    rux::Mat::loadOrtho(0.0f, width, 0.0f, height, -1.0f, 1.0f, 0.0f);
    rux::Mat::setMode(rux::Mat::MODEL);
    rux::Mat::loadIdentity();
    // The pixel ratio comes from the frame even when the caller passes a width and height other
    // than the frame's own view.
    GUIDraw::setPixelRatio(frame->getPointToPixelMultiplier());
    rux::Render::clear(rux::CLEAR_COLOR0, grey, grey, grey, 1.0f);
    GUI::draw(frame->getGUI());
}

void drawGui(UIFrame* frame, float grey)
{
    drawGui(frame, float(frame->getViewWidth()), float(frame->getViewHeight()), grey);
}

bool rootOrigin(const UIFrame* frame, int32_t& x, int32_t& y)
{
    x = y = 0;
    const auto* desktopFrame = dynamic_cast<const platform::UIFrameLinux*>(frame);
    platform::LinuxWindow* window = desktopFrame ? desktopFrame->getWindow() : nullptr;
    if (!window)
        return false;
    const platform::DesktopRect rect = window->native().getRect();
    x = rect.x;
    y = rect.y;
    return true;
}

void exitOnQuit(platform::Program& hooks)
{
    hooks.quit = [](int32_t status, bool) {
        // _Exit runs no exit handlers or static destructors and need not flush stdio, so buffered
        // report lines could be lost without this flush.
        std::fflush(stdout);
        std::_Exit(status);
    };
    hooks.quitCommand = [] {
        std::fflush(stdout);
        std::_Exit(0);
    };
}

void run(const platform::Program& hooks, const char* program)
{
    // The process set up as the program's own: without it a click landing just after a
    // window took the focus (after a drag frame closes, say) would be dropped.
    platform::LinuxApplication::prepareProcess();
    platform::setProgram(hooks);
    UIFrame::setPlatform(platform::framePlatform());
    UIFrame::boot();
    if (!RenderDevice::boot(false, false)) {
        std::fprintf(stderr, "%s: no graphics device\n", program);
        std::exit(1);
    }
    platform::LinuxApplication::run();
}

void emit(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void emitChanged(const std::string& line)
{
    // One memory for all callers: two different reports sent here in turn would each count as a
    // change.
    static std::string sLast;
    if (line == sLast)
        return;
    sLast = line;
    emit(line);
}

}  // namespace qorv::e2e
