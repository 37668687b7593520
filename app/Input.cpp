/*
 * Turns raw keyboard, mouse and stylus state into per-tick edges, mouse deltas and an
 * end-of-scroll signal, and answers shortcut and name queries on top of it. A tick runs in a fixed
 * order: prepare() saves the current state as the previous one and clears what lasts one tick,
 * then events or poll() change the current state, and finalize() compares the two. A release that
 * comes too soon is held over to the next prepare(), so a short tap is still seen as held for one
 * tick. The platform queries are shared by all Input objects.
 */
#include "app/Input.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"
#include "core/Timer.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace qorv {

namespace {

// The index is the key number, so the order must follow the key numbering in Input. keyMap()
// inverts this table, so a renamed key changes both directions at once.
constexpr std::string_view kKeyNames[Input::kKeyCount] = {
    "Nil", "Escape", "~", "Tab", "Capslock", "Shift", "Ctrl", "Alt", "Cmd", "Space",
    "-", "=", "Backspace", "[", "]", "\\", ";", "'", "Return", ",", ".", "/",
    "Ins", "Del", "Home", "End", "PageUp", "PageDown", "Up", "Down", "Left", "Right",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "Num=", "Num/", "Num*", "Num+", "Num-", "Num.",
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == Input::kKeyCount);

constexpr std::string_view kMouseButtonNames[] = {"None", "LMB", "MMB", "RMB"};
// These names differ from the key names: "Control" is a modifier here, while the key is called
// "Ctrl", so each lookup knows only its own spelling.
constexpr std::string_view kModifierNames[Input::kModifierCount] = {"Shift", "Control", "Alt", "Meta"};

using NameMap = std::unordered_map<std::string_view, uint32_t>;

// Built on the first call and kept. The string views used as map keys stay valid because they
// point at string literals. Key 0 is left out, since a failed lookup returns 0 anyway.
const NameMap& keyMap()
{
    static const NameMap map = [] {
        NameMap m;
        for (uint32_t key = 1; key < Input::kKeyCount; ++key)
            m.emplace(kKeyNames[key], key);
        return m;
    }();
    return map;
}

const NameMap& mouseButtonMap()
{
    static const NameMap map = {{"LMB", Input::LMB}, {"MMB", Input::MMB}, {"RMB", Input::RMB}};
    return map;
}

const NameMap& modifierMap()
{
    static const NameMap map = {
        {"Shift", Input::ModShift}, {"Control", Input::ModControl}, {"Alt", Input::ModAlt}, {"Meta", Input::ModMeta}};
    return map;
}

// Exact, case-sensitive match; 0 means not found, so no map may hold a real entry with the value
// 0.
uint32_t lookUp(const NameMap& map, std::string_view name)
{
    auto found = map.find(name);
    return found == map.end() ? 0u : found->second;
}

// While these are null, the platform functions below report every key and button as up.
Input::PlatformQuery sKeyQuery = nullptr;
Input::PlatformQuery sMouseButtonQuery = nullptr;

}  // namespace

// 1 for an upright stylus, falling to 0 as it leans over: tiltX 0.3 and tiltY 0.4 give a lean of
// 0.5 and a result of 0.5. A lean of 1 or more is cut off at 0.
float Input::StylusState::tilt() const
{
    float lean = std::sqrt(tiltX * tiltX + tiltY * tiltY);
    return lean < 1.0f ? 1.0f - lean : 0.0f;
}

// Edges are only added here, never cleared, so those already set by keyEvent() survive even when
// the two states look alike. buttonPrepare() clears them in the next tick.
void Input::buttonEdge(const ButtonState& previous, ButtonState& current)
{
    current.pressed = current.pressed || (current.down && !previous.down);
    current.released = current.released || (!current.down && previous.down);
    anyReleased = anyReleased || current.released;
}

void Input::buttonPrepare(ButtonState& state)
{
    state.pressed = false;
    state.released = false;
}

void Input::finalize() { finalize(AppClock::Step); }

// Edges and mouse deltas come first, because the scroll part below has early returns and itself
// needs to know what was pressed.
void Input::finalize(double step)
{
    scrollEnded = false;

    bool anyKeyPressed = false;
    for (uint32_t key = 0; key < kKeyCount; ++key) {
        buttonEdge(previousKeys[key], keys[key]);
        anyKeyPressed = anyKeyPressed || keys[key].pressed;
    }
    buttonEdge(previousMouse.left, mouse.left);
    buttonEdge(previousMouse.middle, mouse.middle);
    buttonEdge(previousMouse.right, mouse.right);

    mouse.dx = mouse.x - previousMouse.x;
    mouse.dy = mouse.y - previousMouse.y;

    // A scroll gesture lasts until one second after the last wheel movement, or until
    // the first button or key press, whichever comes first.
    if (mouse.wheel != 0) {
        // Each wheel movement restarts the full second. Returning here means that a press in the
        // same tick does not end the gesture.
        wheelTimer = 1.0;
        return;
    }
    const bool buttonPressed = mouse.left.pressed || mouse.middle.pressed || mouse.right.pressed;
    if (buttonPressed && wheelTimer >= 0.0) {
        wheelScrollEnded();
        wheelTimer -= step;
        return;
    }
    // Ending the gesture sets the timer to -1, so the time check below cannot end it a second
    // time.
    if (wheelTimer > 0.0 && anyKeyPressed)
        wheelScrollEnded();
    // Ends on the tick that would use up the rest. With a step of 0.25 the ticks after the wheel
    // movement leave 0.75, 0.5 and 0.25, and the fourth one ends the gesture.
    if (wheelTimer > 0.0 && wheelTimer <= step)
        wheelScrollEnded();
    wheelTimer -= step;
}

void Input::prepare()
{
    // All copies must be taken before anything below is cleared or released, or finalize() would
    // compare against a state that never was.
    previousOutsideView = outsideView;
    previousMouse = mouse;
    for (int i = 0; i < 8; ++i)
        previousStylusButtons[i] = stylusButtons[i];
    previousStylusX = stylusX;
    previousStylusY = stylusY;
    previousInProximity = inProximity;
    previousStylus = stylus;
    for (uint32_t key = 0; key < kKeyCount; ++key)
        previousKeys[key] = keys[key];

    buttonPrepare(mouse.left);
    buttonPrepare(mouse.middle);
    buttonPrepare(mouse.right);
    for (uint32_t key = 0; key < kKeyCount; ++key) {
        buttonPrepare(keys[key]);
        pressModifiers[key] = 0;
        // Delivers the release that keyEvent() held back: a key tapped within one tick is pressed
        // and down in that tick and released in this one.
        if (releaseNextTick[key]) {
            releaseNextTick[key] = false;
            keys[key].down = false;
            keys[key].released = true;
        }
    }

    // Releases delivered in the loop above are not lost by this: their flag is still set, and
    // finalize() raises anyReleased again from it.
    anyReleased = false;
    text[0] = '\0';
    mouse.wheel = 0;
    motionCount = 0;
}

void Input::recordMotion()
{
    // Once the trail is full, the last slot is overwritten, so the final sample is still the
    // newest position. The mouse and stylus fields must be updated before the call.
    const uint32_t slot = motionCount < kMotionTrail ? motionCount++ : kMotionTrail - 1;
    motionTrail[slot] = MotionSample{mouse.x, mouse.y, stylus};
}

bool Input::isModifierKey(uint32_t key)
{
    for (Key modifier : kModifierKeys)
        if (modifier == key)
            return true;
    return false;
}

// The given key is left out, so that a modifier's own press does not count as a key it modifies.
bool Input::anyOtherKeyPressed(uint32_t key) const
{
    for (uint32_t other = 1; other < kKeyCount; ++other)
        if (other != key && keys[other].pressed)
            return true;
    return false;
}

bool Input::anyMouseButtonEdge() const
{
    for (const ButtonState* button : {&mouse.left, &mouse.middle, &mouse.right})
        if (button->pressed || button->released)
            return true;
    return false;
}

void Input::keyEvent(uint32_t key, bool down)
{
    if (key == Nil || key >= kKeyCount)
        return;
    ButtonState& state = keys[key];
    if (down) {
        // Only a fresh press of an ordinary key records modifiers; a repeated down event for a
        // held key leaves the record alone.
        if (!state.pressed && !state.down && !isModifierKey(key)) {
            // This marker bit tells a press without modifiers from no record at all.
            uint8_t mask = kPressModifiersKnown;
            // A modifier waiting for its held-back release still reads as down but has been let
            // go, so it is skipped. For Ctrl down, C down, Ctrl up, V down in one tick, C records
            // Ctrl and V does not.
            for (uint32_t bit = 0; bit < kModifierCount; ++bit)
                if (keys[kModifierKeys[bit]].down && !releaseNextTick[kModifierKeys[bit]])
                    mask = uint8_t(mask | (1u << bit));
            pressModifiers[key] = mask;
        }
        state.pressed = state.pressed || !state.down;
        state.down = true;
        // A new press cancels a waiting release, so down, up, down within one tick becomes a
        // single press that stays held.
        releaseNextTick[key] = false;
    } else if (state.pressed || (isModifierKey(key) && (anyOtherKeyPressed(key) || anyMouseButtonEdge()))) {
        // A modifier let go right after the key or click it modifies keeps it whole.
        releaseNextTick[key] = true;
    } else if (state.down) {
        // The key was pressed in an earlier tick, so its release can show at once. An up event for
        // a key that is not down changes nothing.
        state.down = false;
        state.released = true;
    }
}

// Only the down states are dropped; finalize() then reports the releases by comparing with the
// previous tick. Held-back releases are cancelled, or the next prepare() would report them once
// more.
void Input::unpressAll()
{
    for (uint32_t key = 0; key < kKeyCount; ++key) {
        keys[key].down = false;
        releaseNextTick[key] = false;
    }
    mouse.left.down = false;
    mouse.middle.down = false;
    mouse.right.down = false;
}

// Overwrites the down states and sets no edges, so finalize() has to run afterwards to produce
// them.
void Input::poll()
{
    mouse.left.down = platformMousePressed(LMB);
    mouse.middle.down = platformMousePressed(MMB);
    mouse.right.down = platformMousePressed(RMB);
    for (uint32_t key = 0; key < kKeyCount; ++key)
        keys[key].down = platformKeyPressed(key);
}

void Input::wheelScrollEnded()
{
    // A negative timer means that no gesture is active, so an ended one is not reported again.
    if (wheelTimer >= 0.0) {
        wheelTimer = -1.0;
        scrollEnded = true;
    }
}

bool Input::isModifierDown(uint32_t modifierIndex, bool held) const
{
    if (modifierIndex >= kModifierCount)
        return false;
    const ButtonState& state = keys[kModifierKeys[modifierIndex]];
    return held ? state.down : state.pressed;
}

// On false the mask is left untouched. True with a mask of 0 means that the key was pressed
// without modifiers.
bool Input::modifiersAtPress(uint32_t key, uint32_t& mask) const
{
    if (key >= kKeyCount || !keys[key].pressed || !(pressModifiers[key] & kPressModifiersKnown))
        return false;
    mask = pressModifiers[key] & ~uint32_t(kPressModifiersKnown);
    return true;
}

bool Input::hasShortcut(const KeyBind& bind, bool keyHeld, bool buttonHeld, bool withModifiers) const
{
    return UserKeys::getInputCommand(bind).applied(*this, keyHeld, buttonHeld, withModifiers);
}

bool Input::hasNewShortcut(const KeyBind& bind, bool keyHeld, bool buttonHeld, bool withModifiers) const
{
    return hasShortcut(bind, keyHeld, buttonHeld, withModifiers);
}

bool Input::hasModifiers(const KeyBind& bind) const
{
    return UserKeys::getInputCommand(bind).modifiersApplied(*this);
}

bool Input::platformMousePressed(uint32_t button)
{
    if (button == None || button > RMB || !sMouseButtonQuery)
        return false;
    return sMouseButtonQuery(button);
}

bool Input::platformKeyPressed(uint32_t key)
{
    if (key == Nil || key >= kKeyCount || !sKeyQuery)
        return false;
    return sKeyQuery(key);
}

// Passing null switches a query off again, after which its keys or buttons read as up.
void Input::setPlatformQueries(PlatformQuery keyDown, PlatformQuery mouseButtonDown)
{
    sKeyQuery = keyDown;
    sMouseButtonQuery = mouseButtonDown;
}

std::string_view Input::getKeyName(uint32_t key)
{
    return key < kKeyCount ? kKeyNames[key] : std::string_view();
}

// RMB is the last entry of the table, so larger numbers yield an empty name.
std::string_view Input::getMouseButtonName(uint32_t button)
{
    return button <= RMB ? kMouseButtonNames[button] : std::string_view();
}

std::string_view Input::getModifierName(uint32_t modifierIndex)
{
    return modifierIndex < kModifierCount ? kModifierNames[modifierIndex] : std::string_view();
}

uint32_t Input::getKeyFromName(std::string_view name) { return lookUp(keyMap(), name); }

uint32_t Input::getMouseButtonFromName(std::string_view name) { return lookUp(mouseButtonMap(), name); }

uint32_t Input::getModifierFromName(std::string_view name) { return lookUp(modifierMap(), name); }

}  // namespace qorv
