#include "platform/linux/frames/LinuxView.h"

#include "app/Preferences.h"
#include "gui/DragDrop.h"
#include "gui/GUI.h"
#include "lantrix/LantrixTestSupport.h"
#include "platform/linux/fake/FakeWindowing.h"
#include "platform/linux/frames/LinuxApplication.h"
#include "platform/linux/frames/LinuxWindow.h"
#include "platform/linux/frames/UIFrameLinux.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <csignal>
#include <functional>

namespace qorv::platform {
namespace {

using test::FakeWindowing;

std::vector<std::string> sDropped;
bool recordDrop(const char* path)
{
    sDropped.emplace_back(path);
    return true;
}

class LinuxViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lantrix::resetState();
        UIFrame::ForceUpdate = 0;
        sDropped.clear();
    }

    void TearDown() override
    {
        UIFrame::setModalFrame(nullptr);
        UIFrame::destroyAll();
        DragDrop::clear();
        GUIRoot::setFileDropHandler(nullptr);
        UIFrame::ForceUpdate = 0;
        Preferences::Global.reset();
        Lantrix::resetState();
    }

    UIFrameLinux* makeFrame(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        UIFrameDesc desc;
        desc.x = x;
        desc.y = y;
        desc.width = w;
        desc.height = h;
        desc.frameBar = false;
        return dynamic_cast<UIFrameLinux*>(UIFrame::create(desc));
    }

    FakeWindowing fake;
    qorv::test::RecordingServices services;
};

// Looks at the frames when the logic half of the tick starts.
class TickWatcher : public qorv::test::RecordingServices {
public:
    std::vector<bool> pressedAtUpdate;
    void tickClock() override
    {
        RecordingServices::tickClock();
        for (UIFrame* frame : UIFrame::getFrames())
            pressedAtUpdate.push_back(frame->getInput().keys[Input::A].pressed);
    }
};

TEST_F(LinuxViewTest, TickFinalisesInputThenRunsTheProgramThenPreparesInput)
{
    TickWatcher watcher;
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrameLinux* hidden = makeFrame(600, 100, 200, 200);
    UIFrame::updateAll();
    hidden->setHidden(true);
    for (UIFrame* frame : UIFrame::getFrames()) {
        frame->getInput().keys[Input::A].down = true;
        frame->getGPUTimer().cpuSeconds = 5.0;
    }
    main->setActive();

    LinuxView::update();

    EXPECT_EQ(watcher.pressedAtUpdate, (std::vector<bool>{true, true}));  // finalised before update
    const std::vector<std::string> expected = {
        "tickClock", "updateFrames", "mainFrameDisabled", "cleanShaderTransactions", "requestSelectedComposite",
        "updateAnimation", "updateEditor", "processEvents", "processRecomposites", "processEvents", "updateScene",
        "updateRayTracing", "historyCheck", "updateLocatorStatus",
        // the application is active: viewports render
        "beginViewportTimer", "pushProfileGroup Viewports", "beginShaderTransaction", "pushProfileGroup Update",
        "updateViewports 1", "popProfileGroup", "endShaderTransaction", "waitForShaderCompileJobs 7",
        "renderViewportScenes", "popProfileGroup", "endViewportTimer",
        // then the background
        "updateAutoSave", "timelinePlaying", "processBakes"};
    EXPECT_EQ(watcher.calls, expected);
    // Every frame's input was prepared for the next tick, hidden or not.
    for (UIFrame* frame : UIFrame::getFrames()) {
        EXPECT_FALSE(frame->getInput().keys[Input::A].pressed);
        EXPECT_TRUE(frame->getInput().previousKeys[Input::A].down);
    }
    // Only the visible frame tried to render: its timer was cleared and bracketed the
    // attempt (no image to draw into here).
    EXPECT_LT(main->getGPUTimer().cpuSeconds, 1.0);
    EXPECT_EQ(hidden->getGPUTimer().cpuSeconds, 5.0);
}

TEST_F(LinuxViewTest, InactiveApplicationSkipsViewportsUnlessForced)
{
    makeFrame(100, 100, 400, 300);
    fake.focused = 0;
    EXPECT_FALSE(LinuxView::isActive());
    UIFrame::ForceUpdate = 2;
    EXPECT_TRUE(LinuxView::isActive());
    EXPECT_TRUE(LinuxView::isActive());
    EXPECT_FALSE(LinuxView::isActive());
    EXPECT_EQ(UIFrame::ForceUpdate, 0);

    LinuxView::update();
    EXPECT_FALSE(services.called("beginViewportTimer"));
    EXPECT_TRUE(services.called("processBakes"));
}

TEST_F(LinuxViewTest, NewlyFocusedOnlyOnTheTickTheWindowBecomesKey)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrameLinux* other = makeFrame(600, 100, 200, 200);
    UIFrame::updateAll();
    main->setActive();
    LinuxView::update();
    EXPECT_FALSE(other->getNewlyFocused());
    other->setActive();
    LinuxView::update();
    EXPECT_TRUE(other->getNewlyFocused());
    EXPECT_FALSE(main->getNewlyFocused());
    LinuxView::update();
    EXPECT_FALSE(other->getNewlyFocused());
}

TEST_F(LinuxViewTest, MouseEventsWriteTheInputRecord)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    LinuxView* view = main->getView();
    Input& input = main->getInput();

    view->mouseDown(200.7, 150.2);
    EXPECT_EQ(input.mouse.x, 200);
    EXPECT_EQ(input.mouse.y, 150);
    EXPECT_TRUE(input.mouse.left.down && input.mouse.left.pressed);
    // No pen: pressure follows the left button from the event after the press on.
    EXPECT_EQ(input.stylus.pressure, 0.0f);
    view->mouseMoved(201, 150);
    EXPECT_EQ(input.stylus.pressure, 1.0f);
    view->mouseUp(200, 150);
    EXPECT_TRUE(input.mouse.left.released);
    EXPECT_FALSE(input.mouse.left.down);

    struct Case {
        void (LinuxView::*down)(double, double);
        void (LinuxView::*up)(double, double);
        Input::ButtonState Input::MouseState::*button;
    };
    const Case cases[] = {{&LinuxView::rightMouseDown, &LinuxView::rightMouseUp, &Input::MouseState::right},
                          {&LinuxView::otherMouseDown, &LinuxView::otherMouseUp, &Input::MouseState::middle}};
    for (const Case& c : cases) {
        (view->*c.down)(10, 10);
        EXPECT_TRUE((input.mouse.*c.button).down);
        EXPECT_TRUE((input.mouse.*c.button).pressed);
        (view->*c.up)(10, 10);
        EXPECT_FALSE((input.mouse.*c.button).down);
        EXPECT_TRUE((input.mouse.*c.button).released);
    }

    view->mouseMoved(450, 100);
    EXPECT_TRUE(input.outsideView);
    EXPECT_EQ(input.stylus.pressure, 0.0f);
    view->mouseMoved(400, 300);  // the far edges still count as inside
    EXPECT_FALSE(input.outsideView);
    view->mouseMoved(-1, 5);
    EXPECT_TRUE(input.outsideView);

    // A view whose frame let go ignores events.
    view->prepareDestroy();
    view->mouseMoved(5, 5);
    EXPECT_EQ(input.mouse.x, -1);
    main->prepareDestroy();
}

TEST_F(LinuxViewTest, CloseRequestOnlyMarksTheFrame)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    main->getWindow()->windowShouldClose();
    EXPECT_TRUE(main->getCloseRequested());
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_TRUE(fake.windows.front()->shown);
}

TEST_F(LinuxViewTest, CloseRequestsCloseOtherFramesAndQuitFromTheMainFrame)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrameLinux* other = makeFrame(600, 100, 200, 200);
    UIFrame::updateAll();
    ASSERT_EQ(UIFrame::getFrames().size(), 2u);

    other->getWindow()->windowShouldClose();
    LinuxApplication::handleCloseRequests();
    UIFrame::updateAll();
    EXPECT_EQ(UIFrame::getFrames().size(), 1u);
    EXPECT_FALSE(services.called("endProcess 0"));

    // Nothing requested: nothing happens.
    LinuxApplication::handleCloseRequests();
    EXPECT_FALSE(services.called("endProcess 0"));

    main->setPlacement(150, 160, 500, 400, false);
    main->getWindow()->windowShouldClose();
    LinuxApplication::handleCloseRequests();
    EXPECT_FALSE(main->getCloseRequested());
    // The quit command ran: placement kept, the process ended.
    EXPECT_TRUE(services.called("endProcess 0"));
    EXPECT_EQ(Preferences::Global.windowX, 150);
}

TEST_F(LinuxViewTest, HangupIsAQuitSignal)
{
    LinuxApplication::prepareProcess();
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        LinuxApplication::clearQuitSignal();
        raise(signal);
        EXPECT_TRUE(LinuxApplication::quitSignalled()) << signal;
    }
    LinuxApplication::clearQuitSignal();
}

TEST_F(LinuxViewTest, DroppedFilesReachTheFrameUnderThePointer)
{
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    GUIRoot::setFileDropHandler(&recordDrop);
    fake.setMouseFrame(300, 250);

    UIFrame::setModalFrame(main);
    EXPECT_FALSE(main->getView()->performDragOperation({"/a.lqscene"}));
    EXPECT_TRUE(sDropped.empty());
    EXPECT_EQ(UIFrame::ForceUpdate, 0);
    UIFrame::setModalFrame(nullptr);

    EXPECT_TRUE(main->getView()->performDragOperation({"/a.lqscene", "/b.fbx"}));
    EXPECT_EQ(sDropped, (std::vector<std::string>{"/a.lqscene", "/b.fbx"}));
    EXPECT_EQ(UIFrame::ForceUpdate, 2);  // the next two ticks render even when inactive
    EXPECT_FALSE(DragDrop::isDragging());
    EXPECT_TRUE(main->getInput().mouse.left.released);

    // Outside every frame the drop goes nowhere.
    sDropped.clear();
    fake.setMouseFrame(1500, 900);
    main->getView()->performDragOperation({"/c.lqscene"});
    EXPECT_TRUE(sDropped.empty());
}

TEST_F(LinuxViewTest, FilesOpenedBeforeTheMainViewBecomeTheBootScene)
{
    LinuxApplication::openFiles({"/first.lqscene", "/second.lqscene"});
    EXPECT_EQ(Lantrix::getSceneToLoad(), "/second.lqscene");

    Lantrix::resetState();
    makeFrame(100, 100, 400, 300);
    LinuxApplication::openFiles({"/third.lqscene"});
    EXPECT_EQ(Lantrix::getSceneToLoad(), "");  // went to the view, which has no editor yet
}

TEST_F(LinuxViewTest, PlatformQuitRunsTheProgramsQuitCommand)
{
    // No frames: the platform may end the process.
    EXPECT_EQ(LinuxApplication::applicationShouldTerminate(), LinuxApplication::TerminateReply::Now);

    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrame::setModalFrame(main);
    EXPECT_EQ(LinuxApplication::applicationShouldTerminate(), LinuxApplication::TerminateReply::Cancel);
    EXPECT_FALSE(services.called("endProcess 0"));
    UIFrame::setModalFrame(nullptr);

    main->setPlacement(150, 160, 500, 400, false);
    EXPECT_EQ(LinuxApplication::applicationShouldTerminate(), LinuxApplication::TerminateReply::Cancel);
    EXPECT_TRUE(main->getInput().anyReleased);
    EXPECT_EQ(services.exitStatus, 0);
    // The quit command kept the window placement.
    EXPECT_EQ(Preferences::Global.windowX, 150);
    EXPECT_EQ(Preferences::Global.windowWidth, 500);
    EXPECT_EQ(Preferences::Global.windowHeight, 400);
}

// Typed faster than the ticks run, "1.5", Return, Ctrl+Z and Ctrl+S arrive between two
// ticks. The GUI hands a tick's keys to the focused field before its text and runs one
// tick's hotkeys in menu order, so a key pressed after text or after another key waits
// for the next tick: the field gets its text before the Return that commits it, and
// the undo runs before the save, through the real event loop.
TEST_F(LinuxViewTest, KeysAndTextReachTheTicksInTheOrderTyped)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct Watcher : qorv::test::RecordingServices {
        std::vector<std::string> ticks;  // what each tick saw: its text, then "<key>"s
        void tickClock() override
        {
            RecordingServices::tickClock();
            const Input& input = UIFrame::getMainFrame()->getInput();
            std::string seen = input.text;
            for (const Input::Key key : {Input::Return, Input::Z, Input::S})
                if (input.keys[key].pressed)
                    seen += "<" + std::string(Input::getKeyName(key)) + ">";
            if (!seen.empty())
                ticks.push_back(seen);
        }
    } watcher;
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrame::updateAll();
    main->setActive();
    const uint32_t window = main->getWindow()->native().id();

    auto key = [&](SDL_Keycode code, bool down, uint16_t mod = KMOD_NONE) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = code;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    };
    for (const char c : std::string("1.5")) {
        key(SDL_Keycode(c), true);
        SDL_Event text{};
        text.type = SDL_TEXTINPUT;
        text.text.windowID = window;
        text.text.text[0] = c;
        SDL_PushEvent(&text);
        key(SDL_Keycode(c), false);
    }
    key(SDLK_RETURN, true);
    key(SDLK_RETURN, false);
    key(SDLK_LCTRL, true, KMOD_LCTRL);
    for (const SDL_Keycode code : {SDLK_z, SDLK_s}) {
        key(code, true, KMOD_LCTRL);
        key(code, false, KMOD_LCTRL);
    }
    key(SDLK_LCTRL, false);

    LinuxApplication::applicationDidFinishLaunching();
    for (int turn = 0; turn < 600 && watcher.ticks.size() < 6; ++turn)
        LinuxApplication::runOnce();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_EQ(watcher.ticks, (std::vector<std::string>{"1", ".", "5", "<Return>", "<Z>", "<S>"}));
}

// Ctrl+S then Shift+F typed within one slow tick (as xdotool or a fast hand does:
// ctrl, s, s up, ctrl up, shift, f, f up, shift up). Each key is seen with its own
// chord's modifiers: the Shift of the second chord must not reach the S, or the save
// would run as Save As.
TEST_F(LinuxViewTest, AModifierTypedAfterAKeyWaitsForTheNextTick)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct ChordWatcher : qorv::test::RecordingServices {
        std::vector<std::string> ticks;  // "<key>" with the modifiers held, per press
        void tickClock() override
        {
            RecordingServices::tickClock();
            const Input& input = UIFrame::getMainFrame()->getInput();
            for (const Input::Key key : {Input::S, Input::F})
                if (input.keys[key].pressed)
                    ticks.push_back(std::string(input.keys[Input::Ctrl].down ? "ctrl+" : "") +
                                    (input.keys[Input::Shift].down ? "shift+" : "") + std::string(Input::getKeyName(key)));
        }
    } watcher;
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrame::updateAll();
    main->setActive();
    const uint32_t window = main->getWindow()->native().id();

    auto key = [&](SDL_Keycode code, bool down, uint16_t mod) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = code;
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    };
    key(SDLK_LCTRL, true, KMOD_LCTRL);
    key(SDLK_s, true, KMOD_LCTRL);
    key(SDLK_s, false, KMOD_LCTRL);
    key(SDLK_LCTRL, false, KMOD_NONE);
    key(SDLK_LSHIFT, true, KMOD_LSHIFT);
    key(SDLK_f, true, KMOD_LSHIFT);
    key(SDLK_f, false, KMOD_LSHIFT);
    key(SDLK_LSHIFT, false, KMOD_NONE);

    LinuxApplication::applicationDidFinishLaunching();
    for (int turn = 0; turn < 600 && watcher.ticks.size() < 2; ++turn)
        LinuxApplication::runOnce();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_EQ(watcher.ticks, (std::vector<std::string>{"ctrl+S", "shift+F"}));
}

// A quick drag whose motion events all arrive within one slow tick: the tick's input
// holds every one of them in order, with the button down, so the tools that trace a
// stroke's path see each (the tick's position alone is only the last).
TEST_F(LinuxViewTest, EveryMotionOfADragWithinOneTickReachesTheTicksInput)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct TrailWatcher : qorv::test::RecordingServices {
        std::vector<std::vector<int32_t>> ticks;  // x of each motion of a tick, button held
        void tickClock() override
        {
            RecordingServices::tickClock();
            const Input& input = UIFrame::getMainFrame()->getInput();
            if (input.motionCount == 0 || !input.mouse.left.down)
                return;
            std::vector<int32_t> xs;
            for (uint32_t i = 0; i < input.motionCount; ++i) {
                xs.push_back(input.motionTrail[i].x);
                EXPECT_EQ(input.motionTrail[i].y, input.mouse.y);
            }
            EXPECT_EQ(xs.back(), input.mouse.x);
            ticks.push_back(xs);
        }
    } watcher;
    UIFrameLinux* main = makeFrame(100, 100, 400, 300);
    UIFrame::updateAll();
    main->setActive();
    const uint32_t window = main->getWindow()->native().id();

    auto button = [&](bool down, int32_t x) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = 150;
        SDL_PushEvent(&event);
    };
    button(true, 100);
    const std::vector<int32_t> path = {104, 111, 120, 131, 144, 160};
    for (const int32_t x : path) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = window;
        motion.motion.state = SDL_BUTTON_LMASK;
        motion.motion.x = x;
        motion.motion.y = 150;
        SDL_PushEvent(&motion);
    }
    button(false, 160);

    LinuxApplication::applicationDidFinishLaunching();
    for (int turn = 0; turn < 600 && !main->getInput().mouse.left.released; ++turn)
        LinuxApplication::runOnce();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    EXPECT_EQ(watcher.ticks, (std::vector<std::vector<int32_t>>{path}));
}

// A clock the test moves: one tick period per call of tickAt.
double sNow = 0.0;
double testClock() { return sNow; }

class RedrawTest : public LinuxViewTest {
protected:
    void SetUp() override
    {
        LinuxViewTest::SetUp();
        LinuxView::setClock(&testClock);
        main = makeFrame(100, 100, 400, 300);
        UIFrame::updateAll();
        main->setActive();
    }
    void TearDown() override
    {
        LinuxView::setClock(nullptr);
        LinuxViewTest::TearDown();
    }

    // Runs ticks 1/60 s apart; returns how many rendered the viewports.
    int ticks(int count)
    {
        const auto drawn = [this] { return std::count(services.calls.begin(), services.calls.end(), "renderViewportScenes"); };
        const auto before = drawn();
        for (int i = 0; i < count; ++i) {
            sNow += 1.0 / 60.0;
            LinuxView::update();
        }
        return int(drawn() - before);
    }

    UIFrameLinux* main = nullptr;
};

TEST_F(RedrawTest, AnUnchangedPictureIsNotDrawnAgain)
{
    LinuxView::noteChange();
    EXPECT_GT(ticks(120), 0) << "the first ticks draw";
    const uint64_t drawn = LinuxView::drawnTicks();
    EXPECT_EQ(ticks(600), 0) << "ten seconds without a change";
    EXPECT_EQ(LinuxView::drawnTicks(), drawn);
    // The logic half kept running on every tick.
    EXPECT_GE(std::count(services.calls.begin(), services.calls.end(), "updateEditor"), 600);
}

TEST_F(RedrawTest, InputAChangeOrARefiningRenderDraws)
{
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    LinuxView* view = main->getView();
    const Case cases[] = {
        {"pointer motion", [view] { view->mouseMoved(120.0, 80.0); }},
        {"a key", [view] {
             SDL_Event e{};
             e.type = SDL_KEYDOWN;
             e.key.keysym.scancode = SDL_SCANCODE_A;
             view->keyOrWheelEvent(e);
         }},
        {"the program reports a change", [this] { ++services.stamp; }},
        {"files dropped", [view] { view->performDragOperation({"/a.obj"}); }},
    };
    ticks(120);
    ASSERT_EQ(ticks(120), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        const int drawn = ticks(1);
        EXPECT_EQ(drawn, 1) << "the tick after the change draws";
        // Drawing goes on for the settle time after the change, then stops.
        EXPECT_GT(ticks(120), 0);
        EXPECT_EQ(ticks(120), 0);
    }

    // A progressive render that is still refining draws on every tick until it is done.
    services.refining = true;
    EXPECT_EQ(ticks(300), 300);
    services.refining = false;
    ticks(120);
    EXPECT_EQ(ticks(120), 0);
}

}  // namespace
}  // namespace qorv::platform
