#pragma once

// Keyboard, mouse and stylus state of one UI frame.
//
// The frame's event handlers write raw states into the record as events arrive; once
// per tick `finalize` derives the edges (pressed, released), the movement and the end
// of a scroll gesture; the GUI, tools and editor read it; `prepare` then clears the
// one-tick flags and copies the current state to the previous state.
//
// The record is a plain fixed-size value without allocation; a value-initialised
// record (`Input input{};`) is all zero. It knows nothing of the windowing library:
// the platform layer maps its events onto the key table below (app/InputSDL.h) and
// supplies the live keyboard and mouse state through setPlatformQueries.
//
// Main thread only.

#include <cstdint>
#include <string_view>

namespace qorv {

struct KeyBind;

class Input {
public:
    // One key, mouse button or stylus button.
    struct ButtonState {
        bool down = false;      // held now
        bool pressed = false;   // went down during this tick (sticky until prepare)
        bool released = false;  // went up during this tick (sticky until prepare)
    };

    struct MouseState {
        ButtonState left, middle, right;
        int32_t x = 0, y = 0;    // view points, origin at the view's bottom-left corner
        int32_t dx = 0, dy = 0;  // movement since the previous tick (set by finalize)
        int32_t wheel = 0;       // this tick's vertical scroll, 10 units per notch
        // When each button (index: MouseButton) last went down, by the press event's own
        // time in seconds on a monotonic clock, 0 when not known. A slow
        // tick handles a press long after it was made: double clicks are judged by these.
        double pressSeconds[4] = {};

        // Any of the three buttons is held.
        bool anyPressed() const { return left.down || middle.down || right.down; }
    };

    // Passed by value to painting code.
    struct StylusState {
        int32_t type = 0;        // 0 no stylus, 1 pen, 2 eraser
        float pressure = 0.0f;   // 0..1
        float rotation = 0.0f;   // degrees, as the platform reports
        float tiltX = 0.0f;      // -1..1
        float tiltY = 0.0f;      // -1..1

        // 1 for a pen held upright, 0 when fully tilted.
        float tilt() const;
    };

    // The key table. Values are stored in the hotkey files (as names) and index `keys`.
    enum Key : uint32_t {
        Nil = 0, Escape, Tilde, Tab, Capslock, Shift, Ctrl, Alt, Cmd, Space,
        Minus, Equals, Backspace, LeftBracket, RightBracket, Backslash, Semicolon, Quote,
        Return, Comma, Period, Slash, Ins, Del, Home, End, PageUp, PageDown,
        Up, Down, Left, Right,
        F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
        Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
        A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
        NumEquals, NumDivide, NumMultiply, NumPlus, NumMinus, NumPeriod,
        KeyCount  // 86
    };
    static constexpr uint32_t kKeyCount = KeyCount;

    enum MouseButton : uint32_t { None = 0, LMB = 1, MMB = 2, RMB = 3 };

    // Modifier flags as stored in a binding. The modifier index of each is its bit
    // number: 0 Shift, 1 Control, 2 Alt, 3 Meta.
    enum Modifiers : uint32_t { ModShift = 1, ModControl = 2, ModAlt = 4, ModMeta = 8 };
    static constexpr uint32_t kModifierCount = 4;

    // The key whose state each modifier reads, by modifier index. On this platform
    // "Control" is the Ctrl key and "Meta" the Super key, which the key table holds in
    // its "Cmd" slot.
    static constexpr Key kModifierKeys[kModifierCount] = {Shift, Ctrl, Alt, Cmd};

    // ---- The record (field order is part of the contract) ----
    MouseState mouse;
    bool outsideView = false;  // the last mouse event lay outside the frame's size
    MouseState previousMouse;
    bool previousOutsideView = false;
    ButtonState stylusButtons[8];  // bit 0 to bit 7 of the platform's button mask
    float stylusX = 0.0f, stylusY = 0.0f;  // view points, unrounded
    bool inProximity = false;
    StylusState stylus;
    ButtonState previousStylusButtons[8];
    float previousStylusX = 0.0f, previousStylusY = 0.0f;
    bool previousInProximity = false;
    StylusState previousStylus;
    // Some key or mouse button was released during this tick. The editor's undo history
    // closes a step when it sees it.
    bool anyReleased = false;
    ButtonState keys[kKeyCount];
    char text[128] = {};  // printable characters typed this tick, at most 127
    ButtonState previousKeys[kKeyCount];
    double wheelTimer = 0.0;  // seconds until a scroll gesture ends; negative: none open
    bool scrollEnded = false;  // a scroll gesture ended during this tick
    // Keys that went down and up again within this tick: they stay `down` until prepare,
    // so the tick's logic sees the press (and any chord it belongs to), and show their
    // release in the next tick.
    bool releaseNextTick[kKeyCount] = {};
    // The modifiers held when each key went down during this tick (bit i: kModifierKeys[i]),
    // with kPressModifiersKnown set once keyEvent saw the press. A slow tick can take two
    // chords typed one after the other (Ctrl+Alt+1, then Ctrl+Alt+Shift+F1): judged by
    // the modifiers held at the tick's end, the first would carry the second's Shift and
    // be lost.
    static constexpr uint8_t kPressModifiersKnown = 0x80;
    uint8_t pressModifiers[kKeyCount] = {};
    // Every pointer motion of this tick in arrival order, the last one at mouse.x/y, each
    // with the stylus as it was then. A slow tick takes many motion events, and tools
    // that trace the pointer's path (a brush stroke, a lasso) would otherwise see only
    // the straight line to the last of them. A tick with more motions than the trail
    // holds keeps the first ones and the latest.
    struct MotionSample {
        int32_t x = 0, y = 0;
        StylusState stylus;
    };
    static constexpr uint32_t kMotionTrail = 64;
    MotionSample motionTrail[kMotionTrail] = {};
    uint32_t motionCount = 0;

    // ---- Per-tick cycle ----

    // Start of tick: edges, movement and the scroll gesture, with the application
    // clock's step of this tick.
    void finalize();
    // The same with an explicit clock step in seconds.
    void finalize(double step);
    // End of tick: current state becomes the previous state; one-tick flags cleared.
    void prepare();
    // A motion event moved the pointer to mouse.x/y with the current stylus state: adds
    // it to the trail.
    void recordMotion();

    // Derives current.pressed / current.released from the two states (never clears
    // them: an event handler may have set both within one tick) and raises anyReleased.
    void buttonEdge(const ButtonState& previous, ButtonState& current);
    static void buttonPrepare(ButtonState& state);

    // A key event from the platform. A press sets `pressed` when the key was up (an
    // auto-repeat adds no edge); a release sets `released`, except that a key pressed
    // during this tick, and a modifier (Shift, Ctrl, Alt, Cmd) let go after another key
    // was pressed or a mouse button went down or up in this tick, stay `down` until the
    // tick ends and are released in the next one: a key or chord typed faster than one
    // tick is still seen whole, and a Ctrl-drag let go on a slow tick ends as one.
    void keyEvent(uint32_t key, bool down);
    // Shift, Ctrl, Alt or Cmd.
    static bool isModifierKey(uint32_t key);
    // Some key other than this one went down during this tick.
    bool anyOtherKeyPressed(uint32_t key) const;
    // A mouse button went down or up during this tick.
    bool anyMouseButtonEdge() const;

    // Releases every key and the three mouse buttons (edges follow at the next
    // finalize). Used when the frame's window stops being the key window.
    void unpressAll();
    // Sets `down` of the mouse buttons and every key from the live platform state; the
    // edges are not touched.
    void poll();
    // Ends an open scroll gesture now.
    void wheelScrollEnded();

    // The modifier's key is held (held true) or went down this tick (held false).
    // Any index other than 0..3 gives false.
    bool isModifierDown(uint32_t modifierIndex, bool held) const;
    // The modifiers held when the key went down in this tick (bit i: kModifierKeys[i]);
    // false when the tick saw no press of it through keyEvent.
    bool modifiersAtPress(uint32_t key, uint32_t& mask) const;
    bool isShiftModDown(bool held) const { return isModifierDown(0, held); }
    bool isControlModDown(bool held) const { return isModifierDown(1, held); }
    bool isAltModDown(bool held) const { return isModifierDown(2, held); }
    bool isMetaModDown(bool held) const { return isModifierDown(3, held); }

    // ---- Shortcut queries (bindings come from UserKeys: user first, then default) ----

    // The command's binding is active: a key tests `down` when keyHeld, else `pressed`;
    // a mouse button likewise by buttonHeld; with withModifiers the four modifiers held
    // must equal the binding's exactly. An unbound command is never active.
    bool hasShortcut(const KeyBind& bind, bool keyHeld, bool buttonHeld, bool withModifiers) const;
    // Same operation; callers pass false for the held flags to ask for a new press.
    bool hasNewShortcut(const KeyBind& bind, bool keyHeld, bool buttonHeld, bool withModifiers) const;
    // Only the exact modifier test of the command's binding.
    bool hasModifiers(const KeyBind& bind) const;

    // ---- Live platform state ----

    // False for None and values above 3 / for Nil and values above 85.
    static bool platformMousePressed(uint32_t button);
    static bool platformKeyPressed(uint32_t key);
    // Queries of the live state, installed by the platform layer (null: nothing held).
    using PlatformQuery = bool (*)(uint32_t);
    static void setPlatformQueries(PlatformQuery keyDown, PlatformQuery mouseButtonDown);

    // ---- Names (used by the hotkey files) ----

    // Out-of-range values give the empty text.
    static std::string_view getKeyName(uint32_t key);
    static std::string_view getMouseButtonName(uint32_t button);
    static std::string_view getModifierName(uint32_t modifierIndex);
    // Exact, case-sensitive lookups; unknown names (and "Nil") give 0. The modifier
    // lookup returns the flag value (Shift 1, Control 2, Alt 4, Meta 8).
    static uint32_t getKeyFromName(std::string_view name);
    static uint32_t getMouseButtonFromName(std::string_view name);
    static uint32_t getModifierFromName(std::string_view name);
};

}  // namespace qorv
