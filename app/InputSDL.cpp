/*
 * Translates SDL keyboard, text, mouse button and wheel events into the Input record, and answers
 * its queries about the live device state. One table relates SDL key codes to the key numbers in
 * both directions; a second one relates modifier masks to keys. handleEvent takes modifiers from
 * the mask carried by each key event and the other keys from the key code. A flag shared by all
 * records links a key-down to the text event that follows it. install must run before Input's live
 * queries can report anything held.
 */
#include "app/InputSDL.h"

#include "app/Input.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace qorv::InputSDL {

namespace {

// Several rows may name the same key, but a key code should occur once: lookups stop at the first
// match. Row order therefore decides which key code is returned for a key.
struct KeyRow {
    SDL_Keycode keycode;
    Input::Key key;
};

// The first row of each key is its main key code; later rows are other keys that count
// as the same key.
constexpr KeyRow kKeyRows[] = {
    {SDLK_ESCAPE, Input::Escape},
    {SDLK_BACKQUOTE, Input::Tilde},
    {SDLK_TAB, Input::Tab},
    {SDLK_CAPSLOCK, Input::Capslock},
    {SDLK_LSHIFT, Input::Shift},
    {SDLK_RSHIFT, Input::Shift},
    {SDLK_LCTRL, Input::Ctrl},
    {SDLK_RCTRL, Input::Ctrl},
    {SDLK_LALT, Input::Alt},
    {SDLK_RALT, Input::Alt},
    {SDLK_LGUI, Input::Cmd},
    {SDLK_RGUI, Input::Cmd},
    {SDLK_SPACE, Input::Space},
    {SDLK_MINUS, Input::Minus},
    {SDLK_EQUALS, Input::Equals},
    {SDLK_BACKSPACE, Input::Backspace},
    {SDLK_LEFTBRACKET, Input::LeftBracket},
    {SDLK_RIGHTBRACKET, Input::RightBracket},
    {SDLK_BACKSLASH, Input::Backslash},
    {SDLK_SEMICOLON, Input::Semicolon},
    {SDLK_QUOTE, Input::Quote},
    {SDLK_RETURN, Input::Return},
    {SDLK_KP_ENTER, Input::Return},
    {SDLK_COMMA, Input::Comma},
    {SDLK_PERIOD, Input::Period},
    {SDLK_SLASH, Input::Slash},
    {SDLK_INSERT, Input::Ins},
    {SDLK_DELETE, Input::Del},
    {SDLK_HOME, Input::Home},
    {SDLK_END, Input::End},
    {SDLK_PAGEUP, Input::PageUp},
    {SDLK_PAGEDOWN, Input::PageDown},
    {SDLK_UP, Input::Up},
    {SDLK_DOWN, Input::Down},
    {SDLK_LEFT, Input::Left},
    {SDLK_RIGHT, Input::Right},
    {SDLK_F1, Input::F1},
    {SDLK_F2, Input::F2},
    {SDLK_F3, Input::F3},
    {SDLK_F4, Input::F4},
    {SDLK_F5, Input::F5},
    {SDLK_F6, Input::F6},
    {SDLK_F7, Input::F7},
    {SDLK_F8, Input::F8},
    {SDLK_F9, Input::F9},
    {SDLK_F10, Input::F10},
    {SDLK_F11, Input::F11},
    {SDLK_F12, Input::F12},
    {SDLK_0, Input::Digit0},
    {SDLK_1, Input::Digit1},
    {SDLK_2, Input::Digit2},
    {SDLK_3, Input::Digit3},
    {SDLK_4, Input::Digit4},
    {SDLK_5, Input::Digit5},
    {SDLK_6, Input::Digit6},
    {SDLK_7, Input::Digit7},
    {SDLK_8, Input::Digit8},
    {SDLK_9, Input::Digit9},
    {SDLK_KP_0, Input::Digit0},
    {SDLK_KP_1, Input::Digit1},
    {SDLK_KP_2, Input::Digit2},
    {SDLK_KP_3, Input::Digit3},
    {SDLK_KP_4, Input::Digit4},
    {SDLK_KP_5, Input::Digit5},
    {SDLK_KP_6, Input::Digit6},
    {SDLK_KP_7, Input::Digit7},
    {SDLK_KP_8, Input::Digit8},
    {SDLK_KP_9, Input::Digit9},
    {SDLK_a, Input::A},
    {SDLK_b, Input::B},
    {SDLK_c, Input::C},
    {SDLK_d, Input::D},
    {SDLK_e, Input::E},
    {SDLK_f, Input::F},
    {SDLK_g, Input::G},
    {SDLK_h, Input::H},
    {SDLK_i, Input::I},
    {SDLK_j, Input::J},
    {SDLK_k, Input::K},
    {SDLK_l, Input::L},
    {SDLK_m, Input::M},
    {SDLK_n, Input::N},
    {SDLK_o, Input::O},
    {SDLK_p, Input::P},
    {SDLK_q, Input::Q},
    {SDLK_r, Input::R},
    {SDLK_s, Input::S},
    {SDLK_t, Input::T},
    {SDLK_u, Input::U},
    {SDLK_v, Input::V},
    {SDLK_w, Input::W},
    {SDLK_x, Input::X},
    {SDLK_y, Input::Y},
    {SDLK_z, Input::Z},
    {SDLK_KP_EQUALS, Input::NumEquals},
    {SDLK_KP_DIVIDE, Input::NumDivide},
    {SDLK_KP_MULTIPLY, Input::NumMultiply},
    {SDLK_KP_PLUS, Input::NumPlus},
    {SDLK_KP_MINUS, Input::NumMinus},
    {SDLK_KP_PERIOD, Input::NumPeriod},
};

// A mask such as KMOD_SHIFT covers the left and right key, so Shift counts as held while either
// one is down.
struct ModifierRow {
    uint16_t mask;
    Input::Key key;
};

// Capslock is listed too, but KMOD_CAPS tells whether the lock is on, not whether the key is being
// held.
constexpr ModifierRow kModifierRows[] = {
    {KMOD_SHIFT, Input::Shift},
    {KMOD_CTRL, Input::Ctrl},
    {KMOD_ALT, Input::Alt},
    {KMOD_GUI, Input::Cmd},
    {KMOD_CAPS, Input::Capslock},
};

// Tells which keys are driven by the modifier mask. Unlike Input::isModifierKey this includes
// Capslock, so the two are not interchangeable.
bool isModifierKey(uint32_t key)
{
    for (const ModifierRow& row : kModifierRows)
        if (row.key == key)
            return true;
    return false;
}

// Text typed by a held key's auto-repeat is not taken, as on a fresh press only.
bool sLastKeyDownRepeated = false;

void appendText(Input& input, const char* utf8)
{
    // Keeps shortcuts out of the typed text. Shift is not tested, since it is needed for capitals
    // and symbols.
    if (input.keys[Input::Ctrl].down || input.keys[Input::Alt].down || input.keys[Input::Cmd].down)
        return;
    // Appends after what earlier text events of the tick left, so the buffer must be terminated on
    // entry. The loop stops at 127 characters to leave room for the terminator.
    size_t length = std::strlen(input.text);
    for (const char* p = utf8; *p && length < sizeof(input.text) - 1; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Keeps printable ASCII only. All bytes of a multi-byte UTF-8 character are above 127, so
        // "é" is dropped whole and leaves no stray byte.
        if (c >= 32 && c <= 126)
            input.text[length++] = static_cast<char>(c);
    }
    input.text[length] = '\0';
}

// Returns a pointer into the given record, or null for buttons it has no place for, such as the
// side buttons.
Input::ButtonState* mouseButtonState(Input& input, uint8_t sdlButton)
{
    switch (mouseButtonFromSDL(sdlButton)) {
    case Input::LMB: return &input.mouse.left;
    case Input::MMB: return &input.mouse.middle;
    case Input::RMB: return &input.mouse.right;
    default: return nullptr;
    }
}

bool liveKeyDown(uint32_t key)
{
    // Modifiers are answered from SDL's modifier state and never reach the scancode search below.
    for (const ModifierRow& row : kModifierRows)
        if (row.key == key)
            return (SDL_GetModState() & row.mask) != 0;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    if (!state)
        return false;
    // Goes through all rows of the key, so Return is down when either the main or the keypad Enter
    // is held.
    for (const KeyRow& row : kKeyRows) {
        if (row.key != key)
            continue;
        // The keyboard state is indexed by physical scancode, so the key code is first translated
        // through the current layout. A key code without a place on it gives SDL_SCANCODE_UNKNOWN
        // and is skipped.
        const SDL_Scancode scancode = SDL_GetScancodeFromKey(row.keycode);
        if (scancode > SDL_SCANCODE_UNKNOWN && scancode < count && state[scancode])
            return true;
    }
    return false;
}

bool liveMouseButtonDown(uint32_t button)
{
    static constexpr int kSDLButtons[] = {0, SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
    // Slot 0 of the table is only a filler to let the button number serve as index. It must not
    // reach SDL_BUTTON, which shifts by the number minus one.
    if (button == Input::None || button > Input::RMB)
        return false;
    // The global state also covers buttons held while the pointer is outside the application's
    // windows.
    return (SDL_GetGlobalMouseState(nullptr, nullptr) & SDL_BUTTON(kSDLButtons[button])) != 0;
}

}  // namespace

uint32_t keyFromKeycode(int32_t keycode)
{
    for (const KeyRow& row : kKeyRows)
        if (row.keycode == keycode)
            return row.key;
    return Input::Nil;
}

// Not a full inverse of keyFromKeycode: the keypad Enter maps to Return, and Return maps back to
// SDLK_RETURN.
int32_t keycodeFromKey(uint32_t key)
{
    if (key == Input::Nil || key >= Input::kKeyCount)
        return SDLK_UNKNOWN;
    for (const KeyRow& row : kKeyRows)
        if (row.key == key)
            return row.keycode;
    return SDLK_UNKNOWN;
}

uint32_t mouseButtonFromSDL(uint8_t button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return Input::LMB;
    case SDL_BUTTON_MIDDLE: return Input::MMB;
    case SDL_BUTTON_RIGHT: return Input::RMB;
    default: return Input::None;
    }
}

// Brings the five mask-driven keys in line with the given mask. It runs on each key event, so a
// modifier that changed while the window got no events is corrected by the next key; repeating a
// held one adds no press edge.
void applyModifiers(Input& input, uint16_t keymod)
{
    for (const ModifierRow& row : kModifierRows)
        input.keyEvent(row.key, (keymod & row.mask) != 0);
}

// Returns whether the event type is one handled here, not whether the record changed: an unknown
// key or an extra mouse button still gives true.
bool handleEvent(Input& input, const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        // SDL updates its modifier state before it reports the modifier key itself, so
        // the mask already holds the new state of a Shift, Ctrl, Alt or Super press.
        applyModifiers(input, event.key.keysym.mod);
        const uint32_t key = keyFromKeycode(event.key.keysym.sym);
        // Runs after the modifiers, so that a press is recorded with the right ones. Mask-driven
        // keys are left out: letting go of the left Shift while the right one is held would
        // otherwise release Shift.
        if (key != Input::Nil && !isModifierKey(key))
            input.keyEvent(key, down);
        // Only key-downs set the flag, because the text event to be judged follows the key-down
        // that produced it.
        if (down)
            sLastKeyDownRepeated = event.key.repeat != 0;
        return true;
    }
    case SDL_TEXTINPUT:
        if (!sLastKeyDownRepeated)
            appendText(input, event.text.text);
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        Input::ButtonState* state = mouseButtonState(input, event.button.button);
        if (!state)
            return true;
        // A click that starts and ends within one tick leaves pressed and released both set and
        // down false; a query for a new press still sees it, a query for a held button does not.
        if (event.type == SDL_MOUSEBUTTONDOWN) {
            state->down = true;
            state->pressed = true;
        } else {
            state->down = false;
            state->released = true;
        }
        return true;
    }
    case SDL_MOUSEWHEEL: {
        float delta = event.wheel.preciseY;
        // SDL marks reversed scrolling with this direction, and negating restores the usual sign:
        // a flipped -1.0 counts as +10.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            delta = -delta;
        // Adds up over the events of a tick, so two notches upward give 20.
        input.mouse.wheel += static_cast<int32_t>(delta * 10.0f);
        return true;
    }
    default:
        return false;
    }
}

void install() { Input::setPlatformQueries(&liveKeyDown, &liveMouseButtonDown); }

}  // namespace qorv::InputSDL
