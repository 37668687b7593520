#include "platform/linux/SDLDesktop.h"

#include "platform/linux/DesktopBox.h"
#include "platform/linux/X11Display.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

namespace qorv::platform {

namespace {

// The hand cursors SDL does not have, 16 × 16 with the hot spot at the centre:
// 'X' black, '.' white, anything else transparent.
const char* const kOpenHand[16] = {
    "       XX       ",
    "   XX X..XXX    ",
    "  X..XX..X..X   ",
    "  X..XX..X..X X ",
    "   X..X..X..XX.X",
    "   X..X..X..X..X",
    " XX X.......X..X",
    "X..XX..........X",
    "X...X.........X ",
    " X............X ",
    "  X...........X ",
    "  X..........X  ",
    "   X.........X  ",
    "    X.......X   ",
    "     X......X   ",
    "     X......X   ",
};
const char* const kClosedHand[16] = {
    "                ",
    "                ",
    "                ",
    "                ",
    "    XX XX XX    ",
    "   X..X..X..XX  ",
    "   X........X.X ",
    "    X..........X",
    "   XX..........X",
    "  X............X",
    "  X...........X ",
    "  X...........X ",
    "   X.........X  ",
    "    X.......X   ",
    "     X......X   ",
    "     X......X   ",
};

SDL_Cursor* makeCursor(const char* const* rows)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < 16; ++y) {
        uint8_t* row = pixels + y * surface->pitch;
        for (int x = 0; x < 16; ++x) {
            const char c = rows[y][x];
            const uint8_t value = c == '.' ? 255 : 0;
            row[x * 4 + 0] = value;
            row[x * 4 + 1] = value;
            row[x * 4 + 2] = value;
            row[x * 4 + 3] = (c == 'X' || c == '.') ? 255 : 0;
        }
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, 8, 8);
    SDL_FreeSurface(surface);
    return cursor;
}

SDL_Cursor* cursorFor(CursorShape shape)
{
    static SDL_Cursor* sCursors[11] = {};
    const int index = (int)shape;
    if (index < 0 || index > 10)
        return nullptr;
    if (sCursors[index])
        return sCursors[index];
    switch (shape) {
    case CursorShape::Arrow: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW); break;
    case CursorShape::IBeam: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM); break;
    case CursorShape::Crosshair: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR); break;
    case CursorShape::Hand: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND); break;
    case CursorShape::SizeWE: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEWE); break;
    case CursorShape::SizeNS: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENS); break;
    case CursorShape::SizeNESW: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENESW); break;
    case CursorShape::SizeNWSE: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZENWSE); break;
    case CursorShape::No: sCursors[index] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_NO); break;
    case CursorShape::ClosedHand: sCursors[index] = makeCursor(kClosedHand); break;
    case CursorShape::OpenHand: sCursors[index] = makeCursor(kOpenHand); break;
    }
    return sCursors[index];
}

}  // namespace

bool startVideo()
{
    static int sState = 0;  // 0 not tried, 1 running, -1 unavailable
    if (sState == 0) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const bool any = (display && *display) || (wayland && *wayland);
        // Only an X display named: trying the other drivers prints their own errors.
        if (!(wayland && *wayland) && !std::getenv("SDL_VIDEODRIVER"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        sState = any && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 ? 1 : -1;
        // When the display server does not answer SDL falls back to a driver without
        // a screen (offscreen); windows there are never seen.
        const char* driver = sState == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
        if (sState == 1 && !(driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            sState = -1;
        }
        if (sState == 1 && std::strcmp(driver, "x11") == 0)
            installErrorHandler();
    }
    return sState == 1;
}

int32_t showMessageBox(const char* title, const char* text, const char* const* buttons, int32_t count,
                       int32_t escapeIndex, const char** error)
{
    if (error)
        *error = "";
    if (count < 1 || count > 3)
        return -1;
    // Without a display the box helper fails in ways that look like an answer.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!(display && *display) && !(wayland && *wayland)) {
        if (error)
            *error = "no display";
        return -1;
    }
    // The desktop's box first: SDL's choice between its own X11 box and zenity follows
    // the fonts the X server happens to have.
    if (const int32_t chosen = showDesktopBox(title, text, buttons, count, escapeIndex); chosen >= 0)
        return chosen;
    SDL_MessageBoxButtonData data[3] = {};
    for (int32_t i = 0; i < count; ++i) {
        data[i].buttonid = i;
        data[i].text = buttons[i];
        if (i == 0)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i == escapeIndex)
            data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.title = title;
    box.message = text;
    box.numbuttons = count;
    box.buttons = data;
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        if (error)
            *error = SDL_GetError();
        return -1;
    }
    // A box closed without a button (its window closed, or Escape as some SDL versions
    // report it) takes the Escape answer.
    return chosen >= 0 && chosen < count ? chosen : escapeIndex;
}

void setCursor(CursorShape shape)
{
    if (!startVideo())
        return;
    if (SDL_Cursor* cursor = cursorFor(shape))
        SDL_SetCursor(cursor);
}

void showCursor(bool show)
{
    if (startVideo())
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool getGlobalMouse(int32_t& x, int32_t& y)
{
    if (!startVideo())
        return false;
    // Ask the X server itself: SDL's global state follows raw motion events, which
    // synthetic pointer motion (and our own warps) do not always produce, so it can
    // lag a move behind.
    if (queryPointer(x, y))
        return true;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
    return true;
}

void warpGlobalMouse(int32_t x, int32_t y)
{
    if (startVideo())
        SDL_WarpMouseGlobal(x, y);
}

void handKeyboardBack(SDL_Window* leaving, uint32_t fromId, bool evenWithNone)
{
    SDL_Window* previous = fromId != 0 ? SDL_GetWindowFromID(fromId) : nullptr;
    if (!leaving || !previous || previous == leaving || (SDL_GetWindowFlags(previous) & SDL_WINDOW_SHOWN) == 0)
        return;
    // The server's answer where there is one: SDL's own record lags behind the handbacks
    // of menus closing in one tick and names nobody once the window that had it is gone.
    KeyboardHolder holder;
    if (!queryKeyboardHolder(leaving, previous, holder)) {
        const SDL_Window* sdlHolder = SDL_GetKeyboardFocus();
        holder.first = sdlHolder == leaving;
        holder.second = sdlHolder == previous;
        holder.nobody = sdlHolder == nullptr;
    }
    if (holder.first || holder.second || (evenWithNone && holder.nobody))
        SDL_SetWindowInputFocus(previous);
}

}  // namespace qorv::platform
