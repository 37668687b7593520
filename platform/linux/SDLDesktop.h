#pragma once

// Message boxes, the mouse cursor and the pointer through SDL's video layer, which is
// started on first use and kept for the life of the process.

#include <cstdint>

struct SDL_Window;

namespace qorv::platform {

// Whether SDL's video layer runs (starts it when needed); false without a display.
bool startVideo();

// Shows a modal message box with the buttons in the order given; Return picks the
// first, Escape the one at escapeIndex. Returns the index of the button chosen, or -1
// when no box could be shown (error set to SDL's message, valid until the next call).
int32_t showMessageBox(const char* title, const char* text, const char* const* buttons, int32_t count,
                       int32_t escapeIndex, const char** error);

// Shapes of the system cursor.
enum class CursorShape : int32_t {
    Arrow, IBeam, Crosshair, Hand, SizeWE, SizeNS, SizeNESW, SizeNWSE, ClosedHand, No, OpenHand
};
void setCursor(CursorShape shape);
void showCursor(bool show);
// Pointer position on the desktop (top-left origin); false without a display.
bool getGlobalMouse(int32_t& x, int32_t& y);
void warpGlobalMouse(int32_t x, int32_t y);

// A window that took the keyboard (a menu, the progress window) gives it back, as it
// goes, to the window it took it from (fromId). Without a window manager nothing else
// does: the focus falls to none, the program counts as inactive and its frames stop
// drawing. Only while the keyboard is with the leaving window, or with fromId because
// the leaving window's own focus event has not arrived yet; evenWithNone also when
// nobody holds it. A keyboard the user moved elsewhere stays there.
void handKeyboardBack(SDL_Window* leaving, uint32_t fromId, bool evenWithNone = false);

}  // namespace qorv::platform
