// The progress window on a real X server without a window manager: it takes the
// keyboard when it opens and must hand it back when it closes, or the program counts as
// inactive and its frames stop drawing.
#include "platform/linux/ProgressWindow.h"

#include "platform/linux/ProcessTestSupport.h"
#include "platform/linux/SDLTestSupport.h"
#include "platform/linux/SDLDesktop.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>

namespace qorv::platform {
namespace {

using test::pumpUntil;

SDL_Window* openFocusedWindow(const char* title, int x)
{
    SDL_Window* window = SDL_CreateWindow(title, x, 40, 200, 150, SDL_WINDOW_BORDERLESS);
    if (window)
        SDL_SetWindowInputFocus(window);
    return window;
}

ProgressScene sceneOf(int32_t width, int32_t height)
{
    ProgressScene scene;
    scene.width = width;
    scene.height = height;
    scene.rows.push_back({{16, 32, 268, 16}, {16, 16, 268, 16}, "Compiling Shaders...", 0.5f});
    return scene;
}

struct FocusCase {
    const char* name;
    bool pumpWhileOpen;    // the window handled its events (and learnt it has the keyboard)
    bool userMovesFocus;   // meanwhile the keyboard went to another window
};

void keyboardGoesBackWhenTheWindowCloses()
{
    ASSERT_TRUE(startVideo());
    const FocusCase cases[] = {
        {"handled its events", true, false},
        {"closed before its focus event arrived", false, false},
        {"keyboard moved elsewhere meanwhile", true, true},
    };
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_Window* main = openFocusedWindow("main", 20);
        SDL_Window* other = SDL_CreateWindow("other", 300, 40, 100, 100, SDL_WINDOW_BORDERLESS);
        ASSERT_NE(main, nullptr);
        ASSERT_NE(other, nullptr);
        SDL_SetWindowInputFocus(main);
        ASSERT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == main; }));

        {
            const ProgressScene scene = sceneOf(300, 56);
            std::unique_ptr<ProgressWindow> progress = ProgressWindow::create("Please Wait...", 300, 56);
            ASSERT_NE(progress, nullptr);
            progress->draw(scene);
            SDL_Window* dialog = SDL_GetWindowFromID(progress->windowId());
            if (c.pumpWhileOpen) {
                // Opening it took the keyboard away from the main window.
                ASSERT_TRUE(pumpUntil([&] {
                    progress->pump(scene);
                    return SDL_GetKeyboardFocus() == dialog;
                }));
            }
            if (c.userMovesFocus) {
                SDL_SetWindowInputFocus(other);
                ASSERT_TRUE(pumpUntil([&] {
                    progress->pump(scene);
                    return SDL_GetKeyboardFocus() == other;
                }));
            }
        }

        if (c.userMovesFocus) {
            // Nothing takes the keyboard back from where the user put it.
            pumpUntil([] { return false; }, 10);
            EXPECT_EQ(SDL_GetKeyboardFocus(), other);
        } else {
            EXPECT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == main; }))
                << "keyboard focus: " << (SDL_GetKeyboardFocus() ? SDL_GetWindowTitle(SDL_GetKeyboardFocus()) : "none");
        }
        SDL_DestroyWindow(other);
        SDL_DestroyWindow(main);
        pumpUntil([] { return false; }, 2);
    }
}

TEST(ProgressWindowDesktopTest, KeyboardGoesBackWhenTheWindowCloses)
{
    test::runInsideXvfb(keyboardGoesBackWhenTheWindowCloses, "800x600x24", "", 120.0, "the progress window's focus is not tested");
}

}  // namespace
}  // namespace qorv::platform
