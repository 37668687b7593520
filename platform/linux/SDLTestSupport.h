#pragma once

// Waiting on the desktop in tests that drive SDL windows on a real X server.

#include <SDL2/SDL.h>

#include <functional>

namespace qorv::test {

// Handles the desktop's events until the condition holds; false when it still does not
// after many rounds (each round ends with the next event or after 50 ms).
inline bool pumpUntil(const std::function<bool()>& condition, int rounds = 100)
{
    for (int i = 0; i < rounds; ++i) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        if (condition())
            return true;
        SDL_WaitEventTimeout(nullptr, 50);
    }
    return condition();
}

}  // namespace qorv::test
