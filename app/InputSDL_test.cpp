/*
 * Checks how SDL events and live modifier masks become the per-frame input record. The first tests
 * go through the tables for key codes, mouse buttons and modifiers. The later ones build events in
 * memory, pass them to handleEvent on a zeroed Input and run ticks: finalize works out the edges,
 * the test reads them, and prepare ends the tick. The order of events within a tick matters,
 * because it decides which modifiers a key press or a button release is seen with. The last test
 * uses the shared UserKeys table and clears it before and after.
 */
#include "app/InputSDL.h"

#include "app/Input.h"
#include "app/InputCommand.h"
#include "app/UserKeys.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <vector>

namespace qorv {
namespace {

// Several key codes may lead to one key, as with left and right Shift or Return and keypad Enter.
// SDL names letter keys by their lower-case character, so 'A' is no key code and must give Nil,
// just like keys without a slot such as F13.
TEST(InputSDLTest, KeycodeTable)
{
    const struct {
        SDL_Keycode keycode;
        uint32_t key;
    } cases[] = {
        {SDLK_ESCAPE, Input::Escape},      {SDLK_BACKQUOTE, Input::Tilde},
        {SDLK_TAB, Input::Tab},            {SDLK_CAPSLOCK, Input::Capslock},
        {SDLK_LSHIFT, Input::Shift},       {SDLK_RSHIFT, Input::Shift},
        {SDLK_LCTRL, Input::Ctrl},         {SDLK_RCTRL, Input::Ctrl},
        {SDLK_LALT, Input::Alt},           {SDLK_RALT, Input::Alt},
        {SDLK_LGUI, Input::Cmd},           {SDLK_RGUI, Input::Cmd},
        {SDLK_BACKSPACE, Input::Backspace}, {SDLK_DELETE, Input::Del},
        {SDLK_INSERT, Input::Ins},         {SDLK_RETURN, Input::Return},
        {SDLK_KP_ENTER, Input::Return},    {SDLK_QUOTE, Input::Quote},
        {SDLK_BACKSLASH, Input::Backslash}, {SDLK_PAGEDOWN, Input::PageDown},
        {SDLK_F1, Input::F1},              {SDLK_F12, Input::F12},
        {SDLK_0, Input::Digit0},           {SDLK_KP_7, Input::Digit7},
        {SDLK_a, Input::A},                {SDLK_z, Input::Z},
        {SDLK_KP_EQUALS, Input::NumEquals}, {SDLK_KP_DIVIDE, Input::NumDivide},
        {SDLK_KP_MULTIPLY, Input::NumMultiply}, {SDLK_KP_PLUS, Input::NumPlus},
        {SDLK_KP_MINUS, Input::NumMinus},  {SDLK_KP_PERIOD, Input::NumPeriod},
        {SDLK_UNKNOWN, Input::Nil},        {SDLK_F13, Input::Nil},
        {SDLK_PRINTSCREEN, Input::Nil},    {'A', Input::Nil},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InputSDL::keyFromKeycode(c.keycode), c.key) << SDL_GetKeyName(c.keycode);
}

// The round trip is only checked from key to code and back. The other direction can't hold for
// every code: SDLK_LSHIFT and SDLK_RSHIFT both give Shift, and keycodeFromKey can return just one
// of them.
TEST(InputSDLTest, EveryKeyHasAKeycodeThatMapsBack)
{
    // Starts at 1 because Nil is 0 and has no key code.
    for (uint32_t key = 1; key < Input::kKeyCount; ++key) {
        const int32_t keycode = InputSDL::keycodeFromKey(key);
        ASSERT_NE(keycode, SDLK_UNKNOWN) << Input::getKeyName(key);
        EXPECT_EQ(InputSDL::keyFromKeycode(keycode), key) << Input::getKeyName(key);
    }
    EXPECT_EQ(InputSDL::keycodeFromKey(Input::Nil), SDLK_UNKNOWN);
    // kKeyCount is the first value past the keys, so this catches a bounds test that is off by
    // one.
    EXPECT_EQ(InputSDL::keycodeFromKey(Input::kKeyCount), SDLK_UNKNOWN);
}

TEST(InputSDLTest, MouseButtonTable)
{
    EXPECT_EQ(InputSDL::mouseButtonFromSDL(SDL_BUTTON_LEFT), Input::LMB);
    EXPECT_EQ(InputSDL::mouseButtonFromSDL(SDL_BUTTON_MIDDLE), Input::MMB);
    EXPECT_EQ(InputSDL::mouseButtonFromSDL(SDL_BUTTON_RIGHT), Input::RMB);
    EXPECT_EQ(InputSDL::mouseButtonFromSDL(SDL_BUTTON_X1), Input::None);
    // SDL numbers its buttons from 1, so 0 must not slip through as the left button.
    EXPECT_EQ(InputSDL::mouseButtonFromSDL(0), Input::None);
}

TEST(InputSDLTest, ModifierTable)
{
    // Which binding modifier each SDL modifier satisfies: Ctrl is "Control", Super "Meta".
    const struct {
        uint16_t keymod;
        uint32_t modifiers;  // Input::Modifiers held afterwards
        bool capslock;
    } cases[] = {
        {KMOD_NONE, 0, false},
        {KMOD_LSHIFT, Input::ModShift, false},
        {KMOD_RSHIFT, Input::ModShift, false},
        {KMOD_LCTRL, Input::ModControl, false},
        {KMOD_RCTRL, Input::ModControl, false},
        {KMOD_LALT, Input::ModAlt, false},
        {KMOD_RALT, Input::ModAlt, false},
        {KMOD_LGUI, Input::ModMeta, false},
        {KMOD_RGUI, Input::ModMeta, false},
        {KMOD_CAPS, 0, true},
        {KMOD_NUM, 0, false},
        {KMOD_LCTRL | KMOD_RSHIFT | KMOD_CAPS, Input::ModControl | Input::ModShift, true},
    };
    for (const auto& c : cases) {
        // A failing row is identified by its mask in decimal, for example 64 for KMOD_LCTRL.
        SCOPED_TRACE(c.keymod);
        Input input{};
        input.keys[Input::Shift].down = true;  // stale state is overwritten
        InputSDL::applyModifiers(input, c.keymod);
        uint32_t held = 0;
        // The second argument accepts a key that is merely held. Each index becomes one bit, so
        // Shift (index 0) and Ctrl (index 1) together give 1 | 2 = 3, which must equal ModShift |
        // ModControl.
        for (uint32_t index = 0; index < Input::kModifierCount; ++index)
            if (input.isModifierDown(index, true))
                held |= 1u << index;
        EXPECT_EQ(held, c.modifiers);
        // Caps Lock is no binding modifier, so it adds nothing to the held mask and has to be
        // checked through its own key.
        EXPECT_EQ(input.keys[Input::Capslock].down, c.capslock);
    }
}

// Builds a key event as SDL would deliver it. The callers pass keymod as it stands after the
// event: pressing Ctrl carries KMOD_LCTRL, letting it go carries KMOD_NONE. A mask that disagrees
// with the key would test a sequence SDL doesn't send.
SDL_Event keyEvent(bool down, SDL_Keycode keycode, uint16_t keymod, bool repeat = false)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = keymod;
    return event;
}

SDL_Event textEvent(const char* text)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_TEXTINPUT;
    // Copies at most one byte less than the buffer holds. The memset above left that last byte
    // zero, so the text stays terminated even when it is cut.
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

// The first tick needs both the modifier and a fresh press of C; the second lets go of both and
// checks that the command stops applying at once.
TEST(InputSDLTest, ControlBindingIsPressedWithTheCtrlKey)
{
    Input input{};
    InputCommand copy;
    copy.fromJSONString("Control", "C");
    EXPECT_TRUE(InputSDL::handleEvent(input, keyEvent(true, SDLK_LCTRL, KMOD_LCTRL)));
    InputSDL::handleEvent(input, keyEvent(true, SDLK_c, KMOD_LCTRL));
    input.finalize(1.0 / 60);
    EXPECT_TRUE(copy.applied(input, false, false, true));
    // Ends the first tick, so the releases below are measured against keys that were already held.
    // Without it they would count as part of a tap and be put off by a tick.
    input.prepare();

    InputSDL::handleEvent(input, keyEvent(false, SDLK_LCTRL, KMOD_NONE));
    InputSDL::handleEvent(input, keyEvent(false, SDLK_c, KMOD_NONE));
    input.finalize(1.0 / 60);
    EXPECT_FALSE(input.keys[Input::Ctrl].down);
    EXPECT_TRUE(input.keys[Input::C].released);
    // Passing true for the held flags makes the test as lenient as it can be, and a released C
    // must still not apply.
    EXPECT_FALSE(copy.applied(input, true, true, true));
}

// Keys that go down and up between two ticks (a quick tap on a slow tick, or a test
// driver's chord) must still reach the tick's logic, modifiers included, and show their
// release in the next tick.
TEST(InputSDLTest, KeysTappedWithinOneTickAreSeen)
{
    struct Event {
        bool down;
        SDL_Keycode keycode;
        uint16_t keymod;
    };
    // Each row is fed in whole before the first finalize. In the Shift+Ctrl+Z row the modifiers go
    // up before Z does, yet the chord counts, because Z went down while both were held.
    const struct {
        const char* name;
        std::vector<Event> events;
        const char* modifiers;
        const char* action;
    } cases[] = {
        {"Return tapped", {{true, SDLK_RETURN, KMOD_NONE}, {false, SDLK_RETURN, KMOD_NONE}}, "", "Return"},
        {"Ctrl+C chord",
         {{true, SDLK_LCTRL, KMOD_LCTRL},
          {true, SDLK_c, KMOD_LCTRL},
          {false, SDLK_c, KMOD_LCTRL},
          {false, SDLK_LCTRL, KMOD_NONE}},
         "Control",
         "C"},
        {"Shift+Ctrl+Z, modifiers let go first",
         {{true, SDLK_LSHIFT, KMOD_LSHIFT},
          {true, SDLK_LCTRL, KMOD_LSHIFT | KMOD_LCTRL},
          {true, SDLK_z, KMOD_LSHIFT | KMOD_LCTRL},
          {false, SDLK_LSHIFT, KMOD_LCTRL},
          {false, SDLK_LCTRL, KMOD_NONE},
          {false, SDLK_z, KMOD_NONE}},
         "Shift+Control",
         "Z"},
        {"tapped twice", {{true, SDLK_F5, 0}, {false, SDLK_F5, 0}, {true, SDLK_F5, 0}, {false, SDLK_F5, 0}}, "", "F5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input{};
        InputCommand command;
        command.fromJSONString(c.modifiers, c.action);
        // Stops the row if the names were not understood. The checks below use command.code() as
        // an index into the keys and would say nothing about the intended key.
        ASSERT_TRUE(command.isBound());
        for (const Event& e : c.events)
            InputSDL::handleEvent(input, keyEvent(e.down, e.keycode, e.keymod));
        input.finalize(1.0 / 60);
        // By now every key of the row has been let go. The command applies only because a release
        // that follows a press in the same tick is put off until the next one.
        EXPECT_TRUE(command.applied(input, false, false, true));
        input.prepare();

        // The next tick: every key let go, the command's key released, nothing pressed.
        input.finalize(1.0 / 60);
        EXPECT_TRUE(input.keys[command.code()].released);
        EXPECT_TRUE(input.anyReleased);
        // Looks at all keys, not just the command's own, so that a modifier whose delayed release
        // got lost shows up as stuck.
        for (uint32_t key = 1; key < Input::kKeyCount; ++key) {
            EXPECT_FALSE(input.keys[key].down) << Input::getKeyName(key);
            EXPECT_FALSE(input.keys[key].pressed) << Input::getKeyName(key);
        }
        input.prepare();
        // A third tick shows that the delayed release lasts for one tick and isn't reported again.
        input.finalize(1.0 / 60);
        EXPECT_FALSE(input.keys[command.code()].released);
        EXPECT_FALSE(input.anyReleased);
    }
}

// A chord whose modifier went down in an earlier tick: letting go of the modifier right
// after the key keeps the chord; letting go of it before the key gives the bare key.
TEST(InputSDLTest, ModifierFromAnEarlierTickStaysForTheChord)
{
    struct Event {
        bool down;
        SDL_Keycode keycode;
        uint16_t keymod;
    };
    const struct {
        const char* name;
        std::vector<Event> events;  // in the tick after Ctrl went down
        bool chord;                 // Control+C applies, else the bare C
    } cases[] = {
        {"key, then Ctrl let go",
         {{true, SDLK_c, KMOD_LCTRL}, {false, SDLK_c, KMOD_LCTRL}, {false, SDLK_LCTRL, KMOD_NONE}},
         true},
        {"key held, Ctrl let go", {{true, SDLK_c, KMOD_LCTRL}, {false, SDLK_LCTRL, KMOD_NONE}}, true},
        {"Ctrl let go, then key", {{false, SDLK_LCTRL, KMOD_NONE}, {true, SDLK_c, KMOD_NONE}}, false},
    };
    // The two commands differ only in the modifier, so each row tells whether C was taken with
    // Ctrl or without it.
    InputCommand copy, bare;
    copy.fromJSONString("Control", "C");
    bare.fromJSONString("", "C");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input{};
        // Ctrl goes down in a tick of its own, which is closed before the row's events arrive. It
        // is then held without a fresh edge, unlike in the test above, where the whole chord falls
        // into one tick.
        InputSDL::handleEvent(input, keyEvent(true, SDLK_LCTRL, KMOD_LCTRL));
        input.finalize(1.0 / 60);
        input.prepare();
        for (const Event& e : c.events)
            InputSDL::handleEvent(input, keyEvent(e.down, e.keycode, e.keymod));
        input.finalize(1.0 / 60);
        EXPECT_EQ(copy.applied(input, false, false, true), c.chord);
        // Modifiers are compared exactly, so one of the two commands applies and the other
        // doesn't. Were Ctrl dropped too early, the bare C would fire in place of the chord.
        EXPECT_EQ(bare.applied(input, false, false, true), !c.chord);
        input.prepare();
        input.finalize(1.0 / 60);
        // Whether the release was put off or not, Ctrl is up by the following tick.
        EXPECT_FALSE(input.keys[Input::Ctrl].down);
    }
}

TEST(InputSDLTest, TypedText)
{
    Input input{};
    // A text event carries neither modifiers nor a repeat flag, so the key press before it decides
    // whether its text is taken. That is why each text event here follows a key event.
    InputSDL::handleEvent(input, keyEvent(true, SDLK_a, KMOD_LSHIFT));
    InputSDL::handleEvent(input, textEvent("A"));
    EXPECT_TRUE(input.keys[Input::A].down);
    EXPECT_STREQ(input.text, "A");
    // Non-ASCII bytes are dropped; an auto-repeat adds no text.
    InputSDL::handleEvent(input, keyEvent(true, SDLK_e, KMOD_NONE));
    // The first two bytes are one accented letter in UTF-8. Both are dropped and the plain x after
    // them is kept, which turns "A" into "Ax".
    InputSDL::handleEvent(input, textEvent("\xC3\xA9x"));
    EXPECT_STREQ(input.text, "Ax");
    // The repeat flag on this press is what makes the following "e" be ignored.
    InputSDL::handleEvent(input, keyEvent(true, SDLK_e, KMOD_NONE, true));
    InputSDL::handleEvent(input, textEvent("e"));
    EXPECT_STREQ(input.text, "Ax");
    // With Ctrl, Alt or Super held nothing is typed.
    for (uint16_t mod : {uint16_t(KMOD_LCTRL), uint16_t(KMOD_RALT), uint16_t(KMOD_LGUI)}) {
        InputSDL::handleEvent(input, keyEvent(true, SDLK_b, mod));
        InputSDL::handleEvent(input, textEvent("b"));
        EXPECT_STREQ(input.text, "Ax");
    }
}

// Six chunks of 30 offer 180 characters. Four fill 120, the fifth fits only in part with 7 more,
// and the sixth adds nothing, which gives 127.
TEST(InputSDLTest, TextStopsAt127Characters)
{
    Input input{};
    // A plain press without repeat or Ctrl, so that the text events after it are accepted.
    InputSDL::handleEvent(input, keyEvent(true, SDLK_x, KMOD_NONE));
    const std::string chunk(30, 'x');
    for (int i = 0; i < 6; ++i)
        InputSDL::handleEvent(input, textEvent(chunk.c_str()));
    EXPECT_EQ(std::strlen(input.text), 127u);
}

// A drag with Ctrl held, ended on a slow tick: the button's release and Ctrl's arrive in
// one tick. Ctrl let go after the button stays held for that tick (the drag ends as a
// Ctrl-drag) and is released in the next; let go before the button, it is up already.
TEST(InputSDLTest, ACtrlLetGoRightAfterTheButtonStillModifiesTheRelease)
{
    SDL_Event up;
    std::memset(&up, 0, sizeof(up));
    up.type = SDL_MOUSEBUTTONUP;
    up.button.button = SDL_BUTTON_LEFT;
    const struct {
        const char* name;
        bool ctrlFirst;
        bool heldAtRelease;
    } cases[] = {{"button, then Ctrl", false, true}, {"Ctrl, then button", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Input input{};
        InputSDL::handleEvent(input, keyEvent(true, SDLK_LCTRL, KMOD_LCTRL));
        // Sets the held state directly; finalize and prepare then make both the button and Ctrl
        // old holds before the releases arrive.
        input.mouse.left.down = true;
        input.finalize(1.0 / 60);
        input.prepare();
        if (c.ctrlFirst)
            InputSDL::handleEvent(input, keyEvent(false, SDLK_LCTRL, KMOD_NONE));
        InputSDL::handleEvent(input, up);
        if (!c.ctrlFirst)
            InputSDL::handleEvent(input, keyEvent(false, SDLK_LCTRL, KMOD_NONE));
        input.finalize(1.0 / 60);
        EXPECT_TRUE(input.mouse.left.released);
        // The release of the button must be seen with the modifiers that were held when it
        // happened, not with those left at the end of the tick.
        EXPECT_EQ(input.isControlModDown(true), c.heldAtRelease);
        input.prepare();
        input.finalize(1.0 / 60);
        EXPECT_FALSE(input.isControlModDown(true));
        // With Ctrl let go first, its release edge already showed in the tick before. With the
        // button first it was put off, so it shows here.
        EXPECT_EQ(input.keys[Input::Ctrl].released, c.heldAtRelease);
    }
}

TEST(InputSDLTest, MouseButtonsAndWheel)
{
    Input input{};
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    InputSDL::handleEvent(input, event);
    // The same record is reused with the button number still set. No finalize runs, so the edges
    // checked below come from handleEvent itself; unlike a key, a tapped button is up at once.
    event.type = SDL_MOUSEBUTTONUP;
    InputSDL::handleEvent(input, event);
    EXPECT_FALSE(input.mouse.right.down);
    EXPECT_TRUE(input.mouse.right.pressed);
    EXPECT_TRUE(input.mouse.right.released);

    // The button and wheel events share the storage of the union, so it is zeroed before its type
    // changes.
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = 1;
    event.wheel.preciseY = 1.0f;
    InputSDL::handleEvent(input, event);
    event.wheel.preciseY = 0.55f;
    InputSDL::handleEvent(input, event);
    event.wheel.preciseY = 1.0f;
    event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    InputSDL::handleEvent(input, event);
    // Wheel steps are counted in tenths and follow preciseY, not y, which stays 1 throughout. 1.0
    // gives 10, 0.55 gives 5 with the fraction dropped, and the flipped 1.0 gives -10, so the sum
    // is 5.
    EXPECT_EQ(input.mouse.wheel, 10 + 5 - 10);

    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(InputSDL::handleEvent(input, event));
}

// Every shortcut shipped in the default file must be typeable on a PC keyboard: its key
// has a key code, and it does not need the Super key, which desktops keep for themselves.
TEST(InputSDLTest, DefaultShortcutsAreReachable)
{
    UserKeys::clear();
    UserKeys::loadDefaultHotkeys();
    const auto rows = UserKeys::getAllKeybinds();
    // Without this, an empty table would pass, as the loop below would have nothing to check.
    ASSERT_GT(rows.size(), 150u);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const InputCommand command = row.command;
        // A command may be listed without a shortcut; there is nothing to type for it.
        if (!command.isBound())
            continue;
        EXPECT_EQ(command.modifiers() & Input::ModMeta, 0u);
        if (command.type() == InputCommand::TypeKey)
            EXPECT_NE(InputSDL::keycodeFromKey(command.code()), SDLK_UNKNOWN);
        else
            EXPECT_EQ(command.type(), uint32_t(InputCommand::TypeMouse));
    }
    UserKeys::clear();
}

}  // namespace
}  // namespace qorv
