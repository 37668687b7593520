#include "platform/linux/frames/LinuxApplication.h"

#include "app/Input.h"
#include "app/InputSDL.h"
#include "app/WindowSystem.h"
#include "gui/UIFrame.h"
#include "platform/linux/frames/LinuxView.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/PointerBatch.h"
#include "platform/linux/frames/TickSchedule.h"
#include "platform/linux/frames/UIFrameLinux.h"
#include "platform/linux/frames/Windowing.h"

#include <SDL2/SDL.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <optional>

namespace qorv::platform {

namespace {

volatile std::sig_atomic_t sQuitSignal = 0;

void onQuitSignal(int) { sQuitSignal = 1; }

TickSchedule& schedule()
{
    static TickSchedule sSchedule(LinuxApplication::kTickPeriod);
    return sSchedule;
}

bool sTimerStarted = false;
uint64_t sTicks = 0;
bool sHeadlessQuitRequested = false;
bool sApplicationWasActive = true;

// Files of one drop, between the desktop's begin and complete events.
struct PendingDrop {
    bool open = false;
    uint32_t window = 0;
    std::vector<std::string> paths;
};
PendingDrop sDrop;

// The pointer, key and text events the next tick will read, and the first event held
// back for the tick after it (the queue stays closed behind it until then).
PointerBatch sPointerBatch;
std::optional<SDL_Event> sHeldEvent;

PointerBatch::Kind batchKind(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_MOUSEMOTION: return PointerBatch::Kind::Motion;
    case SDL_MOUSEBUTTONDOWN: return PointerBatch::Kind::Press;
    case SDL_MOUSEBUTTONUP: return PointerBatch::Kind::Release;
    case SDL_KEYDOWN:
        if (e.key.repeat)
            return PointerBatch::Kind::Other;
        if (Input::isModifierKey(InputSDL::keyFromKeycode(e.key.keysym.sym)))
            return PointerBatch::Kind::ModifierPress;
        return PointerBatch::Kind::KeyPress;
    case SDL_TEXTINPUT: return PointerBatch::Kind::Text;
    default: return PointerBatch::Kind::Other;
    }
}

double applicationMonotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A press is handled when its tick comes, on a loaded machine seconds after it was made;
// double clicks want the time it was made. SDL stamps each event in milliseconds of its
// own clock: the press's age is taken from that and counted back from now.
void recordPressTime(Input& input, const SDL_MouseButtonEvent& press)
{
    uint32_t index = Input::None;
    switch (press.button) {
    case SDL_BUTTON_LEFT: index = Input::LMB; break;
    case SDL_BUTTON_MIDDLE: index = Input::MMB; break;
    case SDL_BUTTON_RIGHT: index = Input::RMB; break;
    default: return;
    }
    const uint32_t age = SDL_GetTicks() - press.timestamp;  // unsigned: safe across the wrap
    input.mouse.pressSeconds[index] = applicationMonotonicSeconds() - double(age) * 1e-3;
}

LinuxView* viewFor(uint32_t windowID)
{
    LinuxWindow* window = LinuxWindow::fromID(windowID);
    return window ? window->getContentView() : nullptr;
}

// The view a key or text event goes to. The GUI hands keys to its focused control
// whichever frame they came through, so an event whose window is gone by the time it is
// read (a menu of search suggestions replaced by a new one as each letter is typed), or
// that came while no window had the keyboard for SDL (between one window's focus loss
// and the next one's gain), goes to the window that has the keyboard now, else the main
// window: dropped, a typed letter would be lost to the text being typed.
LinuxView* keyViewFor(uint32_t windowID)
{
    if (LinuxView* view = viewFor(windowID))
        return view;
    for (UIFrame* frame : UIFrame::getFrames())
        if (auto* own = dynamic_cast<UIFrameLinux*>(frame))
            if (own->getWindow() && own->getWindow()->native().hasKeyboardFocus() && own->getView())
                return own->getView();
    return UIFrameLinux::getMainView();
}

// An event's window-local point in its view's own points.
bool viewPoint(uint32_t windowID, int32_t x, int32_t y, LinuxView*& view, double& vx, double& vy)
{
    view = viewFor(windowID);
    if (!view || !view->getWindow())
        return false;
    const double height = view->getWindow()->native().getRect().height;
    ScreenSpace::windowToView(x, y, height, vx, vy);
    return true;
}

void requestQuit()
{
    if (LinuxApplication::applicationShouldTerminate() == LinuxApplication::TerminateReply::Now)
        if (program().quit)
            program().quit(0, true);
}

void deliverDrop()
{
    std::vector<std::string> paths;
    paths.swap(sDrop.paths);
    const uint32_t window = sDrop.window;
    sDrop = PendingDrop();
    if (paths.empty())
        return;
    if (LinuxView* view = viewFor(window))
        view->performDragOperation(paths);
    else
        LinuxApplication::openFiles(paths);
}

void dispatch(const SDL_Event& e)
{
    LinuxView* view = nullptr;
    double x = 0.0, y = 0.0;
    // Any event of the desktop (input, exposure, focus, size) may change what shows.
    if (e.type != SDL_SYSWMEVENT && e.type != SDL_POLLSENTINEL)
        LinuxView::noteChange();
    switch (e.type) {
    case SDL_QUIT:
        requestQuit();
        break;
    case SDL_WINDOWEVENT: {
        LinuxWindow* window = LinuxWindow::fromID(e.window.windowID);
        if (!window)
            break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: window->windowShouldClose(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: window->didResignKey(); break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: window->didMove(); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: window->didResize(); break;
        case SDL_WINDOWEVENT_EXPOSED: window->didExpose(); break;
        default: break;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (viewPoint(e.motion.windowID, e.motion.x, e.motion.y, view, x, y))
            view->mouseMoved(x, y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (!viewPoint(e.button.windowID, e.button.x, e.button.y, view, x, y))
            break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down && view->getUIFrame())
            recordPressTime(view->getUIFrame()->getInput(), e.button);
        switch (e.button.button) {
        case SDL_BUTTON_LEFT: down ? view->mouseDown(x, y) : view->mouseUp(x, y); break;
        case SDL_BUTTON_RIGHT: down ? view->rightMouseDown(x, y) : view->rightMouseUp(x, y); break;
        case SDL_BUTTON_MIDDLE: down ? view->otherMouseDown(x, y) : view->otherMouseUp(x, y); break;
        default: break;
        }
        break;
    }
    case SDL_MOUSEWHEEL:
        if ((view = viewFor(e.wheel.windowID)))
            view->keyOrWheelEvent(e);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if ((view = keyViewFor(e.key.windowID)))
            view->keyOrWheelEvent(e);
        break;
    case SDL_TEXTINPUT:
        if ((view = keyViewFor(e.text.windowID)))
            view->keyOrWheelEvent(e);
        break;
    case SDL_DROPBEGIN:
        sDrop = PendingDrop();
        sDrop.open = true;
        sDrop.window = e.drop.windowID;
        break;
    case SDL_DROPFILE:
        if (e.drop.file) {
            const bool single = !sDrop.open;
            if (single)
                sDrop.window = e.drop.windowID;
            sDrop.paths.emplace_back(e.drop.file);
            SDL_free(e.drop.file);
            if (single)
                deliverDrop();
        }
        break;
    case SDL_DROPTEXT:
        if (e.drop.file)
            SDL_free(e.drop.file);
        break;
    case SDL_DROPCOMPLETE:
        if (sDrop.open)
            deliverDrop();
        break;
    default:
        break;
    }
}

// Floating frames hide while another program has the keyboard.
void followActivation(Windowing& w)
{
    const bool active = w.applicationActive();
    if (active == sApplicationWasActive)
        return;
    sApplicationWasActive = active;
    const std::vector<UIFrame*>& frames = UIFrame::getFrames();
    for (size_t i = 1; i < frames.size(); ++i) {
        auto* frame = dynamic_cast<UIFrameLinux*>(frames[i]);
        if (!frame || frame->isHidden() || !frame->getWindow())
            continue;
        if (active)
            frame->getWindow()->orderFront();
        else
            frame->getWindow()->orderOut();
    }
}

void sleepFor(double seconds)
{
    if (seconds <= 0.0)
        return;
    timespec t{};
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
    nanosleep(&t, nullptr);  // a signal ends the wait early; the loop looks at it then
}

}  // namespace

void LinuxApplication::prepareProcess()
{
    // The program handles its quit signals itself, in the loop, through its quit path.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing a window only marks its frame's close request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // A click into an inactive window also reaches the view.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: waits end when a signal arrives
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The terminal that started the program closed: quit as on SIGTERM, so the
    // preferences and window placement are saved.
    sigaction(SIGHUP, &action, nullptr);
}

void LinuxApplication::handleCloseRequests()
{
    const std::vector<UIFrame*> frames = UIFrame::getFrames();  // the quit may change the list
    for (UIFrame* frame : frames) {
        auto* platformFrame = dynamic_cast<UIFrameLinux*>(frame);
        if (!platformFrame || !platformFrame->takeCloseRequest())
            continue;
        if (frame == UIFrame::getMainFrame())
            requestQuit();
        else
            UIFrame::close(frame);
    }
}

namespace {
Program sProgram;
}  // namespace

void setProgram(const Program& program) { sProgram = program; }
const Program& program() { return sProgram; }

bool LinuxApplication::quitSignalled() { return sQuitSignal != 0; }
void LinuxApplication::clearQuitSignal() { sQuitSignal = 0; }
uint64_t LinuxApplication::tickCount() { return sTicks; }

void LinuxApplication::applicationDidFinishLaunching()
{
    createMenu();
    if (program().init)
        program().init();
    // startUpdateLoop
    schedule().start(applicationMonotonicSeconds());
    sTimerStarted = true;
}

void LinuxApplication::run()
{
    applicationDidFinishLaunching();
    for (;;)
        runOnce();
}

bool LinuxApplication::runOnce()
{
    if (sQuitSignal) {
        sQuitSignal = 0;
        requestQuit();
    }
    const double wait = sTimerStarted ? schedule().waitTime(applicationMonotonicSeconds()) : 0.0;
    if (Windowing* w = windowing()) {
        SDL_Event event;
        const int ms = int(std::ceil(wait * 1000.0));
        if (sHeldEvent) {
            sleepFor(wait);  // the batch is closed until the tick has read it
        } else if (SDL_WaitEventTimeout(&event, ms)) {
            do {
                if (!sPointerBatch.admits(batchKind(event))) {
                    sHeldEvent = event;
                    break;
                }
                dispatch(event);
            } while (SDL_PollEvent(&event));
        }
        followActivation(*w);
        handleCloseRequests();
    } else {
        sleepFor(wait);
    }
    if (sQuitSignal)
        return false;  // the next turn routes it before any further tick

    if (!sTimerStarted || !schedule().due(applicationMonotonicSeconds()))
        return false;
    LinuxView::update();
    ++sTicks;
    schedule().fired(applicationMonotonicSeconds());
    sPointerBatch.ticked();
    if (sHeldEvent) {
        const SDL_Event held = *sHeldEvent;
        sHeldEvent.reset();
        sPointerBatch.admits(batchKind(held));
        dispatch(held);
    }

    if (WindowSystem::getHeadless() && !(program().isScripted && program().isScripted()) && sTicks >= kHeadlessTicks && !sHeadlessQuitRequested) {
        sHeadlessQuitRequested = true;
        requestQuit();
    }
    return true;
}

void LinuxApplication::openFiles(const std::vector<std::string>& paths)
{
    for (size_t i = 0; i < paths.size(); ++i) {
        if (LinuxView* view = UIFrameLinux::getMainView())
            view->openFile(paths[i].c_str());
        else
            if (program().setBootScene)
                program().setBootScene(paths[i].c_str());
    }
}

LinuxApplication::TerminateReply LinuxApplication::applicationShouldTerminate()
{
    UIFrame* main = UIFrame::getMainFrame();
    if (!UIFrame::isModalOpen() && main) {
        // A pending undo step is closed before the quit command looks at the changes.
        main->getInput().anyReleased = true;
        if (program().quitCommand)
            program().quitCommand();
        return TerminateReply::Cancel;
    }
    return UIFrame::isModalOpen() ? TerminateReply::Cancel : TerminateReply::Now;
}

}  // namespace qorv::platform
