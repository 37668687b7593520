#pragma once

// Maps SDL's keyboard and mouse events and live state onto the per-frame input record.
//
// Keys are matched by what the key produces in the user's layout (SDL key codes), so a
// binding for "Z" follows the key labelled Z. Keypad digits and keypad Enter count as
// the main digits and Return; the keypad operators are the "Num" keys. Modifier keys
// are taken from SDL's modifier state: Shift, Ctrl, Alt, Super (held in the "Cmd" slot
// of the key table, the "Meta" modifier of bindings) and the Caps Lock state.
//
// Pointer motion is not handled here: it needs the view's size and scale.
// Main thread only.

#include <cstdint>

union SDL_Event;

namespace qorv {

class Input;

namespace InputSDL {

// The key of Input::Key an SDL key code stands for; Input::Nil for none.
uint32_t keyFromKeycode(int32_t keycode);
// The main SDL key code of a key; 0 (SDLK_UNKNOWN) for Nil and out-of-range values.
int32_t keycodeFromKey(uint32_t key);
// SDL's button number (1 left, 2 middle, 3 right) as Input::MouseButton; None otherwise.
uint32_t mouseButtonFromSDL(uint8_t button);
// Presses or releases the Shift, Ctrl, Alt, Cmd (Super) and Capslock keys to match an
// SDL modifier mask, through Input::keyEvent.
void applyModifiers(Input& input, uint16_t keymod);
// Writes one keyboard, text, mouse button or wheel event into input; false for other
// events, which are left to the caller.
bool handleEvent(Input& input, const SDL_Event& event);
// Makes Input::poll and the platform queries read SDL's live keyboard and global mouse
// state. SDL's video subsystem must be initialised for them to report anything.
void install();

}  // namespace InputSDL
}  // namespace qorv
