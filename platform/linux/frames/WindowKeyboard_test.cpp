// Windows of the program on a real X server without a window manager: one that took the
// keyboard (a menu) gives it back to the window it took it from when it is destroyed or
// hidden, or the main window counts as inactive and stops drawing; a keyboard the user
// moved elsewhere meanwhile stays there. A tooltip lets the pointer through to the
// window beneath.
#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/ProgressWindow.h"
#include "platform/linux/SDLTestSupport.h"
#include "platform/linux/X11Display.h"
#include "platform/linux/frames/Windowing.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qorv::platform {
namespace {

using test::pumpUntil;

std::unique_ptr<NativeWindow> openWindow(const char* title, int32_t x)
{
    WindowRequest request;
    request.rect = DesktopRect{x, 40, 200, 150};
    request.title = title;
    request.vulkan = false;
    std::unique_ptr<NativeWindow> window = windowing()->createWindow(request);
    if (window)
        window->show();
    return window;
}

void aWindowThatTookTheKeyboardGivesItBack()
{
    ASSERT_TRUE(startSDLWindowing());
    struct Case {
        const char* name;
        bool hide;            // else destroyed
        bool userMovesFocus;  // the keyboard went to a third window meanwhile
    };
    const Case cases[] = {
        {"destroyed", false, false},
        {"hidden", true, false},
        {"keyboard moved elsewhere meanwhile", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NativeWindow> main = openWindow("main", 20);
        std::unique_ptr<NativeWindow> other = openWindow("other", 500);
        ASSERT_TRUE(main && other);
        main->raise(true);
        ASSERT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));

        std::unique_ptr<NativeWindow> menu = openWindow("menu", 250);
        ASSERT_TRUE(menu);
        menu->raise(true);
        ASSERT_TRUE(pumpUntil([&] { return menu->hasKeyboardFocus(); }));
        if (c.userMovesFocus) {
            SDL_SetWindowInputFocus(SDL_GetWindowFromID(other->id()));
            ASSERT_TRUE(pumpUntil([&] { return other->hasKeyboardFocus(); }));
        }
        if (c.hide)
            menu->hide();
        else
            menu.reset();

        if (c.userMovesFocus) {
            pumpUntil([] { return false; }, 10);
            EXPECT_TRUE(other->hasKeyboardFocus());
        } else {
            EXPECT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
        }
        menu.reset();
        other.reset();
        main.reset();
        pumpUntil([] { return false; }, 2);
    }
}

TEST(WindowKeyboardDesktopTest, AWindowThatTookTheKeyboardGivesItBack)
{
    test::runInsideXvfb(aWindowThatTookTheKeyboardGivesItBack, "800x600x24", "", 120.0, "the keyboard handback is not tested");
}

// A menu opened from a menu opened from a menu: picking an item in the last one closes
// it first and the others in the frames' order, so a menu can close while the one it
// opened is still up. The keyboard still ends with the main window, however the
// closes fall between pumps.
void aChainOfMenusClosedOutOfOrderGivesTheKeyboardBack()
{
    ASSERT_TRUE(startSDLWindowing());
    struct Case {
        const char* name;
        int order[3];       // menus 0..2 (2 opened last), in the order they go
        bool pumpBetween;   // the desktop's focus events arrive between the closes
        bool hide;          // else destroyed
        bool progress;      // the pick opens and closes a progress window first
    };
    const Case cases[] = {
        {"last, first, middle; pumped", {2, 0, 1}, true, false, false},
        {"last, first, middle; hidden", {2, 0, 1}, true, true, false},
        {"last, first, middle; no pumps", {2, 0, 1}, false, false, false},
        {"first, middle, last", {0, 1, 2}, true, false, false},
        {"last, middle, first", {2, 1, 0}, false, true, false},
        {"after a progress window; last, first, middle", {2, 0, 1}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<NativeWindow> main = openWindow("main", 20);
        ASSERT_TRUE(main);
        main->raise(true);
        ASSERT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
        std::unique_ptr<NativeWindow> menus[3];
        for (int i = 0; i < 3; ++i) {
            menus[i] = openWindow("menu", 240 + 60 * i);
            ASSERT_TRUE(menus[i]);
            menus[i]->raise(true);
            ASSERT_TRUE(pumpUntil([&] { return menus[i]->hasKeyboardFocus(); }));
        }
        if (c.progress) {
            std::unique_ptr<ProgressWindow> progress = ProgressWindow::create("progress", 200, 60);
            ASSERT_TRUE(progress);
            pumpUntil([&] { return SDL_GetKeyboardFocus() == SDL_GetWindowFromID(progress->windowId()); }, 20);
        }
        for (int index : c.order) {
            if (c.hide)
                menus[index]->hide();
            menus[index].reset();
            if (c.pumpBetween)
                pumpUntil([] { return false; }, 3);
        }
        EXPECT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
        main.reset();
        pumpUntil([] { return false; }, 2);
    }
}

TEST(WindowKeyboardDesktopTest, AChainOfMenusClosedOutOfOrderGivesTheKeyboardBack)
{
    test::runInsideXvfb(aChainOfMenusClosedOutOfOrderGivesTheKeyboardBack, "800x600x24", "", 120.0,
                        "the keyboard handback is not tested");
}

// A window brought to the front without asking for the keyboard (a tooltip over the
// main window): without a window manager SDL gives every window it maps the keyboard,
// and the main window would lose its keys to the tooltip, then to nobody once the
// tooltip hides.
void aWindowShownWithoutFocusLeavesTheKeyboard()
{
    ASSERT_TRUE(startSDLWindowing());
    std::unique_ptr<NativeWindow> main = openWindow("main", 20);
    ASSERT_TRUE(main);
    main->raise(true);
    ASSERT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));

    WindowRequest request;
    request.rect = DesktopRect{250, 40, 120, 30};
    request.title = "tooltip";
    request.passesPointer = true;  // made as the GUI makes its tooltips
    request.vulkan = false;
    std::unique_ptr<NativeWindow> tooltip = windowing()->createWindow(request);
    ASSERT_TRUE(tooltip);
    tooltip->show();
    tooltip->raise(false);
    SDL_Window* mainWindow = SDL_GetWindowFromID(main->id());
    SDL_Window* tooltipWindow = SDL_GetWindowFromID(tooltip->id());
    KeyboardHolder holder;
    ASSERT_TRUE(queryKeyboardHolder(mainWindow, tooltipWindow, holder));
    EXPECT_TRUE(holder.first);
    EXPECT_FALSE(holder.second);

    tooltip->hide();
    pumpUntil([] { return false; }, 5);
    EXPECT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
    tooltip.reset();
    main.reset();
    pumpUntil([] { return false; }, 2);
}

TEST(WindowKeyboardDesktopTest, AWindowShownWithoutFocusLeavesTheKeyboard)
{
    test::runInsideXvfb(aWindowShownWithoutFocusLeavesTheKeyboard, "800x600x24", "", 120.0,
                        "the keyboard handback is not tested");
}

// Keys typed while tooltips come and go (the GUI shows one after the pointer rests on a
// control, at any moment of typing): each key goes to the window being typed into, none
// to a tooltip for the moment SDL gives it the keyboard, none to nobody.
void keysTypedWhileTooltipsComeAndGoReachTheMainWindow()
{
    ASSERT_TRUE(startSDLWindowing());
    std::unique_ptr<NativeWindow> main = openWindow("main", 20);
    ASSERT_TRUE(main);
    main->raise(true);
    ASSERT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
    WindowRequest request;
    request.rect = DesktopRect{250, 40, 120, 30};
    request.title = "tooltip";
    request.passesPointer = true;  // made as the GUI makes its tooltips
    request.vulkan = false;
    std::unique_ptr<NativeWindow> tooltip = windowing()->createWindow(request);
    ASSERT_TRUE(tooltip);

    // Nine keys in turn: a key pressed again within two milliseconds of its release
    // reads as a held key's repeat (SDL's guess), and synthetic keys sent while the
    // server is held arrive together.
    std::string typed;
    for (int i = 0; i < 17; ++i)
        typed += "asdfghjkl";
    const std::string log = test::makeTempFolder("keys") + "/xdotool.log";
    const pid_t typist = test::spawnProgram("xdotool", {"type", "--delay", "1", typed}, test::environmentWith({}), log);
    ASSERT_GT(typist, 0);
    int toMain = 0, toTooltip = 0, toNobody = 0, shows = 0;
    auto take = [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                if (event.key.windowID == main->id())
                    ++toMain;
                else if (event.key.windowID == tooltip->id())
                    ++toTooltip;
                else
                    ++toNobody;
            }
        }
    };
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(typist, &status, WNOHANG) != typist && std::chrono::steady_clock::now() < end) {
        tooltip->show();
        tooltip->raise(false);
        take();
        tooltip->hide();
        take();
        ++shows;
    }
    if (std::chrono::steady_clock::now() >= end)
        status = test::waitForProcess(typist, 0.0);
    pumpUntil([&] { take(); return toMain + toTooltip + toNobody >= int(typed.size()); }, 20);
    take();
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readWholeFile(log);
    EXPECT_GT(shows, 10) << "the tooltip came up too rarely to test anything";
    EXPECT_EQ(toTooltip, 0) << "of " << typed.size() << " keys over " << shows << " tooltips";
    EXPECT_EQ(toNobody, 0) << "of " << typed.size() << " keys over " << shows << " tooltips";
    EXPECT_EQ(toMain, int(typed.size())) << "over " << shows << " tooltips";
    EXPECT_TRUE(main->hasKeyboardFocus());
    tooltip.reset();
    main.reset();
    pumpUntil([] { return false; }, 2);
}

TEST(WindowKeyboardDesktopTest, KeysTypedWhileTooltipsComeAndGoReachTheMainWindow)
{
    if (!test::programOnPath("xdotool"))
        GTEST_SKIP() << "no xdotool: keys typed while tooltips show are not tested";
    test::runInsideXvfb(keysTypedWhileTooltipsComeAndGoReachTheMainWindow, "800x600x24", "", 120.0,
                        "keys typed while tooltips show are not tested");
}

// A tooltip shows over the main window while the pointer rests on a control, and the
// click or wheel turn that follows is meant for that control: made over the tooltip it
// reaches the main window beneath. A window that takes the pointer (a menu) over the
// same place gets them itself, which shows the place is covered.
void clicksAndTheWheelOverATooltipReachTheWindowBeneath()
{
    // As the program has it: SDL drops a press that it reads within 10 ms of the
    // window's focus event, and a window manager focusing the window the press is on
    // sends the two together (on a loaded machine both are read in one go).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    ASSERT_TRUE(startSDLWindowing());
    std::unique_ptr<NativeWindow> main = openWindow("main", 20);
    ASSERT_TRUE(main);
    main->raise(true);
    ASSERT_TRUE(pumpUntil([&] { return main->hasKeyboardFocus(); }));
    const std::string log = test::makeTempFolder("pointer") + "/xdotool.log";
    for (const bool passes : {false, true}) {
        SCOPED_TRACE(passes ? "a tooltip" : "a window that takes the pointer");
        WindowRequest request;
        request.rect = DesktopRect{60, 80, 120, 40};
        request.title = "tooltip";
        request.vulkan = false;
        request.passesPointer = passes;
        std::unique_ptr<NativeWindow> over = windowing()->createWindow(request);
        ASSERT_TRUE(over);
        over->show();
        over->raise(false);
        ASSERT_TRUE(pumpUntil([&] { return over->isShown(); }));
        // Into the window on top (a new place each time: a synchronous move to where the
        // pointer already is waits for a motion that never comes); once the motion has
        // arrived, a left click and one turn of the wheel (a window manager still busy
        // with a window it has just mapped holds the pointer's buttons for a moment).
        uint32_t movedIn = 0, pressedIn = 0, releasedIn = 0, wheelIn = 0;
        int presses = 0;
        auto take = [&] {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_MOUSEMOTION) {
                    movedIn = event.motion.windowID;
                } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
                    pressedIn = event.button.windowID;
                    ++presses;
                } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
                    releasedIn = event.button.windowID;
                } else if (event.type == SDL_MOUSEWHEEL) {
                    wheelIn = event.wheel.windowID;
                }
            }
        };
        auto pointer = [&](const std::vector<std::string>& args, const uint32_t& until) {
            const pid_t mouse = test::spawnProgram("xdotool", args, test::environmentWith({}), log);
            ASSERT_GT(mouse, 0);
            const int status = test::waitForProcess(mouse, 30.0);
            ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::readWholeFile(log);
            for (int round = 0; round < 100 && until == 0; ++round) {
                take();
                if (until == 0)
                    SDL_WaitEventTimeout(nullptr, 50);
            }
        };
        pointer({"mousemove", "--sync", passes ? "130" : "110", "100"}, movedIn);
        pointer({"click", "1", "click", "4"}, wheelIn);
        const uint32_t want = passes ? main->id() : over->id();
        EXPECT_EQ(movedIn, want) << "main " << main->id() << ", on top " << over->id();
        EXPECT_EQ(presses, 1);
        EXPECT_EQ(pressedIn, want);
        EXPECT_EQ(releasedIn, want);
        EXPECT_EQ(wheelIn, want);
        over.reset();
        pumpUntil([] { return false; }, 2);
    }
    main.reset();
    pumpUntil([] { return false; }, 2);
}

// Under a window manager, as users have it (openbox; without it, on the bare server): a
// window it manages sits in a frame of the manager's, which would take the pointer over a
// tooltip whatever the tooltip's own input shape says. The same run covers the bare
// server's case, the tooltip's window being left to itself there too.
void clicksOverATooltipUnderAWindowManager()
{
    if (!test::programOnPath("openbox") || !test::programOnPath("xprop")) {
        clicksAndTheWheelOverATooltipReachTheWindowBeneath();
        return;
    }
    const std::string folder = test::makeTempFolder("manager");
    const pid_t manager = test::spawnProgram("openbox", {"--sm-disable"}, test::environmentWith({}), folder + "/openbox.log");
    ASSERT_GT(manager, 0);
    bool managed = false;
    for (int i = 0; i < 100 && !managed; ++i) {
        const std::string answer = folder + "/root.txt";
        const pid_t query = test::spawnProgram("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, test::environmentWith({}), answer);
        managed = query > 0 && test::waitForProcess(query, 10.0) == 0 &&
                  test::readWholeFile(answer).find("window id") != std::string::npos;
        if (!managed)
            SDL_Delay(50);
    }
    EXPECT_TRUE(managed) << test::readWholeFile(folder + "/openbox.log");
    if (managed)
        clicksAndTheWheelOverATooltipReachTheWindowBeneath();
    kill(manager, SIGTERM);
    test::waitForProcess(manager, 10.0);
}

TEST(WindowPointerDesktopTest, ClicksAndTheWheelOverATooltipReachTheWindowBeneath)
{
    if (!test::programOnPath("xdotool"))
        GTEST_SKIP() << "no xdotool: clicks over a tooltip are not tested";
    test::runInsideXvfb(clicksOverATooltipUnderAWindowManager, "800x600x24", "", 120.0,
                        "clicks over a tooltip are not tested");
}

}  // namespace
}  // namespace qorv::platform
