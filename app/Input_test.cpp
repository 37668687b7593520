/*
 * Tests the per-frame input record on its own, mostly by writing held states into it and running
 * ticks. In each tick finalize compares the record with the previous one to find edges, movement
 * and the end of a scroll, the test reads the result, and prepare stores the state as the new
 * previous one. Other tests cover names, stylus tilt, polling and shortcuts. The platform queries
 * and the UserKeys table are shared by the whole process, so the tests that set them also reset
 * them.
 */
#include "app/Input.h"

#include "app/InputCommand.h"
#include "app/KeyBind.h"
#include "app/UserKeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Sixty ticks make one second, which the scroll tests rely on when they count ticks.
constexpr double kTick = 1.0 / 60.0;

// One tick as the application runs it: finalize, (the tick reads), prepare.
struct Ticker {
    // The braces zero the record, so the first tick is compared with a state in which nothing is
    // held and the pointer is at 0, 0.
    Input input{};
    void tick(double step = kTick) { input.finalize(step); }
    // Has to follow each tick() before the next one. Otherwise the old edges stay set and the next
    // finalize compares with a state that is one tick too old.
    void end() { input.prepare(); }
};

TEST(InputTest, NewRecordIsAllZero)
{
    Input input{};
    EXPECT_EQ(input.wheelTimer, 0.0);
    EXPECT_FALSE(input.mouse.left.down);
    EXPECT_EQ(input.text[0], '\0');
    for (const auto& key : input.keys)
        EXPECT_FALSE(key.down || key.pressed || key.released);
}

// A tick keeps every motion in order; past the trail's room the first ones stay and the
// last slot follows the pointer, so the trail still ends where the pointer is.
TEST(InputTest, TheMotionTrailKeepsTheTicksMotionsUntilItEnds)
{
    Ticker t;
    // Five motions more than the trail can hold, enough to show that the last slot is overwritten
    // repeatedly and not just once.
    const uint32_t extra = 5;
    for (uint32_t i = 0; i < Input::kMotionTrail + extra; ++i) {
        t.input.mouse.x = int32_t(i);
        // Mouse and stylus get the same number, so a slot that mixed two motions would be noticed.
        t.input.stylus.pressure = float(i);
        t.input.recordMotion();
    }
    ASSERT_EQ(t.input.motionCount, Input::kMotionTrail);
    // The bound leaves out the last slot, which no longer holds its first motion. For a trail of N
    // slots, slot N - 1 takes motion N - 1 and then each later one up to N + 4.
    for (uint32_t i = 0; i + 1 < Input::kMotionTrail; ++i)
        EXPECT_EQ(t.input.motionTrail[i].x, int32_t(i));
    EXPECT_EQ(t.input.motionTrail[Input::kMotionTrail - 1].x, int32_t(Input::kMotionTrail + extra - 1));
    EXPECT_EQ(t.input.motionTrail[Input::kMotionTrail - 1].stylus.pressure, float(Input::kMotionTrail + extra - 1));
    t.tick();
    EXPECT_EQ(t.input.motionCount, Input::kMotionTrail) << "the tick reads them";
    t.end();
    // The trail is emptied by prepare, not by finalize, so the tick has time to read it.
    EXPECT_EQ(t.input.motionCount, 0u);
}

// Only the down flag is written here. The edges have to come from finalize, which compares it with
// the state that prepare saved.
TEST(InputTest, KeyEdgesAcrossTicks)
{
    Ticker t;
    // Held for three ticks: pressed only in the first, down in every one.
    t.input.keys[Input::A].down = true;
    t.tick();
    EXPECT_TRUE(t.input.keys[Input::A].pressed);
    EXPECT_TRUE(t.input.keys[Input::A].down);
    EXPECT_FALSE(t.input.anyReleased);
    t.end();
    for (int i = 0; i < 2; ++i) {
        t.tick();
        EXPECT_FALSE(t.input.keys[Input::A].pressed);
        EXPECT_TRUE(t.input.keys[Input::A].down);
        t.end();
    }
    // Let go: released once, and anyReleased for that tick only.
    t.input.keys[Input::A].down = false;
    t.tick();
    EXPECT_TRUE(t.input.keys[Input::A].released);
    EXPECT_TRUE(t.input.anyReleased);
    t.end();
    t.tick();
    EXPECT_FALSE(t.input.keys[Input::A].released);
    EXPECT_FALSE(t.input.anyReleased);
}

TEST(InputTest, PressAndReleaseBetweenTwoTicksShowsBothEdges)
{
    Ticker t;
    // Event handlers mark the edges themselves; finalize must keep them.
    Input::ButtonState& key = t.input.keys[Input::Space];
    // The key ends up as it started, so comparing it with the previous tick would find no change.
    // The two marked edges are the only trace of the press.
    key.down = true;
    key.pressed = true;
    key.down = false;
    key.released = true;
    t.tick();
    EXPECT_TRUE(key.pressed);
    EXPECT_TRUE(key.released);
    EXPECT_FALSE(key.down);
    EXPECT_TRUE(t.input.anyReleased);

    // The same for a mouse click inside one tick.
    t.end();
    // The values are down, pressed and released, in that order.
    t.input.mouse.left = {false, true, true};
    t.tick();
    EXPECT_TRUE(t.input.mouse.left.pressed);
    EXPECT_TRUE(t.input.mouse.left.released);
}

// Goes through keyEvent, which puts off a release that follows a press in the same tick. A tap is
// therefore seen as down in the first tick and as released in the second, while a key held from
// before is released at once.
TEST(InputTest, KeyEventsBetweenTicks)
{
    // Each row: the events before the first tick, then (down, pressed, released) in
    // that tick and in the next.
    struct Tick {
        bool down, pressed, released;
    };
    // The double tap merges into one press and one release. A held key that is let go and pressed
    // again within a tick shows all three flags together, as it really was released and is down
    // again.
    const struct {
        const char* name;
        std::vector<bool> events;  // true press, false release
        bool heldBefore;           // the key was down in the tick before
        Tick first, second;
    } cases[] = {
        {"press", {true}, false, {true, true, false}, {true, false, false}},
        {"tap", {true, false}, false, {true, true, false}, {false, false, true}},
        {"double tap", {true, false, true, false}, false, {true, true, false}, {false, false, true}},
        {"auto-repeat of a held key", {true, true}, true, {true, false, false}, {true, false, false}},
        {"release of a held key", {false}, true, {false, false, true}, {false, false, false}},
        {"release and press again", {false, true}, true, {true, true, true}, {true, false, false}},
        {"release without press", {false}, false, {false, false, false}, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ticker t;
        // Presses the key in a full tick of its own, so the row's events find it held with no
        // release waiting.
        if (c.heldBefore) {
            t.input.keyEvent(Input::Return, true);
            t.tick();
            t.end();
        }
        for (bool down : c.events)
            t.input.keyEvent(Input::Return, down);
        for (const Tick& expected : {c.first, c.second}) {
            t.tick();
            const Input::ButtonState& key = t.input.keys[Input::Return];
            EXPECT_EQ(key.down, expected.down);
            EXPECT_EQ(key.pressed, expected.pressed);
            EXPECT_EQ(key.released, expected.released);
            // Only one key is ever touched in a row, so anyReleased must agree with that key's own
            // flag.
            EXPECT_EQ(t.input.anyReleased, expected.released);
            t.end();
        }
    }

    // Out-of-range keys are ignored; losing the key window drops a pending release so
    // the key is released once, at the next finalize.
    Ticker t;
    t.input.keyEvent(Input::Nil, true);
    // kKeyCount is one past the last key; storing it would write outside the table.
    t.input.keyEvent(Input::kKeyCount, true);
    t.input.keyEvent(Input::Tab, true);
    // This release follows a press in the same tick, so it is put off. unpressAll must cancel it
    // as well as let go of the key.
    t.input.keyEvent(Input::Tab, false);
    t.input.unpressAll();
    t.tick();
    EXPECT_FALSE(t.input.keys[Input::Nil].down);
    EXPECT_TRUE(t.input.keys[Input::Tab].pressed);
    EXPECT_FALSE(t.input.keys[Input::Tab].down);
    t.end();
    t.tick();
    // Had the delayed release survived unpressAll, Tab would be reported as released here.
    EXPECT_FALSE(t.input.keys[Input::Tab].released);
}

// Sets one value of each kind, runs a full tick and then looks at what prepare left behind: held
// states stay, one-tick values go, and the previous copies are filled.
TEST(InputTest, PrepareKeepsHeldStatesAndClearsOneTickValues)
{
    Ticker t;
    t.input.keys[Input::B].down = true;
    t.input.mouse.right.down = true;
    t.input.mouse.x = 40;
    t.input.mouse.y = 30;
    t.input.mouse.wheel = 20;
    t.input.text[0] = 'q';
    t.input.text[1] = '\0';
    t.input.stylus.pressure = 0.5f;
    t.input.stylusButtons[2].pressed = true;
    t.input.outsideView = true;
    t.tick();
    t.end();

    EXPECT_TRUE(t.input.keys[Input::B].down);
    EXPECT_FALSE(t.input.keys[Input::B].pressed);
    EXPECT_TRUE(t.input.mouse.right.down);
    EXPECT_FALSE(t.input.mouse.right.pressed);
    // Wheel movement and text are amounts that belong to one tick. If they stayed, the next tick
    // would act on them again.
    EXPECT_EQ(t.input.mouse.wheel, 0);
    EXPECT_EQ(t.input.text[0], '\0');
    // The copies made here are what the next finalize measures edges and movement against.
    EXPECT_EQ(t.input.previousMouse.x, 40);
    EXPECT_TRUE(t.input.previousKeys[Input::B].down);
    EXPECT_TRUE(t.input.previousOutsideView);
    EXPECT_FLOAT_EQ(t.input.previousStylus.pressure, 0.5f);
    // Stylus button edges are not the tick's to clear.
    EXPECT_TRUE(t.input.stylusButtons[2].pressed);
    EXPECT_TRUE(t.input.previousStylusButtons[2].pressed);
}

// The first tick measures from the zeroed record, so the pointer at 10, 5 moves by 10, 5. The
// second goes from there to 7, 9, which gives -3 and 4.
TEST(InputTest, MovementIsMeasuredFromThePreviousTick)
{
    Ticker t;
    t.input.mouse.x = 10;
    t.input.mouse.y = 5;
    t.tick();
    EXPECT_EQ(t.input.mouse.dx, 10);
    EXPECT_EQ(t.input.mouse.dy, 5);
    t.end();
    t.input.mouse.x = 7;
    t.input.mouse.y = 9;
    t.tick();
    EXPECT_EQ(t.input.mouse.dx, -3);
    EXPECT_EQ(t.input.mouse.dy, 4);
}

// Runs ticks until scrollEnded shows; returns the tick count, or -1.
int ticksUntilScrollEnds(Ticker& t, int limit)
{
    for (int i = 1; i <= limit; ++i) {
        t.tick();
        // Read before end(), while the tick's results are still there.
        const bool ended = t.input.scrollEnded;
        t.end();
        if (ended)
            return i;
    }
    return -1;
}

TEST(InputTest, ScrollGestureEndsOneSecondAfterTheLastWheelMovement)
{
    Ticker t;
    t.tick();  // the clock moves the fresh timer below zero
    t.end();
    t.input.mouse.wheel = 10;
    t.tick();
    EXPECT_FALSE(t.input.scrollEnded);
    // The tick that sees the wheel move sets the timer to a full second and takes nothing off yet,
    // so the value can be compared exactly.
    EXPECT_EQ(t.input.wheelTimer, 1.0);
    t.end();
    const int ticks = ticksUntilScrollEnds(t, 200);
    // One second at 60 ticks ends after about 60. Adding up 1/60 in floating point may move the
    // crossing by a tick, hence the range.
    EXPECT_GE(ticks, 59);
    EXPECT_LE(ticks, 61);
    // Once only.
    EXPECT_EQ(ticksUntilScrollEnds(t, 120), -1);
}

TEST(InputTest, ScrollGestureEndsEarlyOnPresses)
{
    // Each press is a function without captures that sets a held flag; finalize has to find the
    // edge by itself.
    struct Case {
        const char* what;
        void (*press)(Input&);
    };
    const Case cases[] = {
        {"left click", [](Input& in) { in.mouse.left.down = true; }},
        {"right click", [](Input& in) { in.mouse.right.down = true; }},
        {"key press", [](Input& in) { in.keys[Input::K].down = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ticker t;
        t.input.mouse.wheel = 30;
        t.tick();
        t.end();
        // Ten quiet ticks use up about 0.17 of the second. The gesture is then still open, and the
        // end seen below can only come from the press.
        for (int i = 0; i < 10; ++i) {
            t.tick();
            ASSERT_FALSE(t.input.scrollEnded);
            t.end();
        }
        c.press(t.input);
        t.tick();
        EXPECT_TRUE(t.input.scrollEnded);
        // A timer below zero means that no gesture is open, so the same scroll can't end a second
        // time.
        EXPECT_LT(t.input.wheelTimer, 0.0);
    }
}

// A zeroed timer is not below zero and so counts as an open gesture. The very first click
// therefore reports an end although the wheel never moved.
TEST(InputTest, FirstClickOfANewRecordEndsAScroll)
{
    Ticker t;
    t.input.mouse.left.down = true;
    t.tick();
    EXPECT_TRUE(t.input.scrollEnded);
    // A key press with no gesture open ends nothing.
    Ticker k;
    // One empty tick takes the timer below zero, which closes the gesture a new record starts
    // with.
    k.tick();
    k.end();
    k.input.keys[Input::Q].down = true;
    k.tick();
    EXPECT_FALSE(k.input.scrollEnded);
}

TEST(InputTest, WheelScrollEndedOnlyClosesAnOpenGesture)
{
    Input input{};
    input.wheelTimer = 0.4;
    input.wheelScrollEnded();
    EXPECT_TRUE(input.scrollEnded);
    EXPECT_EQ(input.wheelTimer, -1.0);
    // The flag is cleared by hand so that the second call can be judged: with the timer at -1 it
    // must leave the flag alone.
    input.scrollEnded = false;
    input.wheelScrollEnded();
    EXPECT_FALSE(input.scrollEnded);
}

TEST(InputTest, ModifiersReadTheirKeys)
{
    // On this platform "Control" is the Ctrl key and "Meta" the Super key (Cmd slot).
    const struct {
        Input::Key key;
        uint32_t index;
    } cases[] = {{Input::Shift, 0}, {Input::Ctrl, 1}, {Input::Alt, 2}, {Input::Cmd, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Input::getKeyName(c.key)));
        Input input{};
        input.keys[c.key].down = true;
        input.keys[c.key].pressed = true;
        // Runs one past the last modifier, so index 4 must give false for each key. The others
        // make sure that a key stands for its own modifier and no other.
        for (uint32_t index = 0; index < 5; ++index) {
            EXPECT_EQ(input.isModifierDown(index, true), index == c.index);
            EXPECT_EQ(input.isModifierDown(index, false), index == c.index);
        }
        // With the edge gone but the key still down, only the test that accepts held keys passes.
        // The second argument of isModifierDown chooses between the two.
        input.keys[c.key].pressed = false;
        EXPECT_TRUE(input.isModifierDown(c.index, true));
        EXPECT_FALSE(input.isModifierDown(c.index, false));
    }
    Input input{};
    input.keys[Input::Ctrl].down = true;
    EXPECT_TRUE(input.isControlModDown(true));
    EXPECT_FALSE(input.isMetaModDown(true));
    input.keys[Input::Cmd].down = true;
    EXPECT_TRUE(input.isMetaModDown(true));
}

// unpressAll only lets go of the keys and buttons. The release edges appear when the next finalize
// compares them with the previous tick, so code that waits for a release still gets one.
TEST(InputTest, UnpressAllReleasesAtTheNextFinalize)
{
    Ticker t;
    t.input.keys[Input::W].down = true;
    t.input.mouse.middle.down = true;
    t.tick();
    t.end();
    t.input.unpressAll();
    t.tick();
    EXPECT_TRUE(t.input.keys[Input::W].released);
    EXPECT_TRUE(t.input.mouse.middle.released);
    EXPECT_FALSE(t.input.mouse.anyPressed());
}

// Stand for the live keyboard and mouse. They are static because the query functions below capture
// nothing and must reach them by name.
bool sLiveKeys[Input::kKeyCount];
bool sLiveButtons[4];

TEST(InputTest, PollTakesTheLivePlatformState)
{
    // The queries index the arrays without a check of their own, so Input has to refuse numbers
    // outside the tables before it calls them.
    Input::setPlatformQueries([](uint32_t key) { return sLiveKeys[key]; },
                              [](uint32_t button) { return sLiveButtons[button]; });
    sLiveKeys[Input::F5] = true;
    sLiveButtons[Input::RMB] = true;
    Input input{};
    // Held in the record but not on the platform; poll must let it go, not merely add the keys
    // that are down.
    input.keys[Input::G].down = true;
    input.poll();
    EXPECT_TRUE(input.keys[Input::F5].down);
    EXPECT_FALSE(input.keys[Input::F5].pressed);  // edges untouched
    EXPECT_FALSE(input.keys[Input::G].down);
    EXPECT_TRUE(input.mouse.right.down);
    EXPECT_FALSE(input.mouse.left.down);

    // Values outside the tables never reach the platform.
    EXPECT_FALSE(Input::platformKeyPressed(Input::kKeyCount));
    // The largest value catches a range test that would turn negative or wrap around.
    EXPECT_FALSE(Input::platformKeyPressed(0xFFFFFFFFu));
    EXPECT_FALSE(Input::platformMousePressed(4));
    EXPECT_FALSE(Input::platformMousePressed(Input::None));
    EXPECT_TRUE(Input::platformMousePressed(Input::RMB));

    // The queries are static and would otherwise stay in place for later tests. With none set, a
    // key reads as up even though its entry in sLiveKeys is still true.
    Input::setPlatformQueries(nullptr, nullptr);
    EXPECT_FALSE(Input::platformKeyPressed(Input::F5));
}

// Looking a name up must give back the number it came from, which also means that no two keys may
// share a name.
TEST(InputTest, KeyNamesRoundTrip)
{
    for (uint32_t key = 1; key < Input::kKeyCount; ++key) {
        const std::string_view name = Input::getKeyName(key);
        ASSERT_FALSE(name.empty()) << key;
        EXPECT_EQ(Input::getKeyFromName(name), key) << name;
    }
    // Fixes the numbers themselves, which the round trip can't notice if they move. The runs are
    // unbroken: F1 to F12 is 32 to 43, the digits 44 to 53 and the letters 54 to 79.
    const struct {
        uint32_t key;
        const char* name;
    } known[] = {
        {0, "Nil"}, {1, "Escape"}, {2, "~"}, {8, "Cmd"}, {15, "\\"}, {18, "Return"}, {31, "Right"},
        {32, "F1"}, {43, "F12"}, {44, "0"}, {53, "9"}, {54, "A"}, {79, "Z"}, {80, "Num="}, {85, "Num."},
    };
    for (const auto& k : known)
        EXPECT_EQ(Input::getKeyName(k.key), k.name);
    EXPECT_EQ(Input::getKeyName(86), "");
}

// Tries each name in all three lookups, where 0 means not found. "Shift" and "Alt" are both a key
// and a modifier, while "Ctrl" is only a key and "Control" only a modifier. Case matters.
TEST(InputTest, NameLookupsAreExact)
{
    const struct {
        const char* name;
        uint32_t key, button, modifier;
    } cases[] = {
        {"Escape", Input::Escape, 0, 0},
        {"Nil", 0, 0, 0},
        {"esc", 0, 0, 0},
        {"escape", 0, 0, 0},
        {"LMB", 0, Input::LMB, 0},
        {"RMB", 0, Input::RMB, 0},
        {"lmb", 0, 0, 0},
        {"None", 0, 0, 0},
        {"Shift", Input::Shift, 0, Input::ModShift},
        {"Control", 0, 0, Input::ModControl},
        {"Alt", Input::Alt, 0, Input::ModAlt},
        {"Meta", 0, 0, Input::ModMeta},
        {"Ctrl", Input::Ctrl, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Input::getKeyFromName(c.name), c.key);
        EXPECT_EQ(Input::getMouseButtonFromName(c.name), c.button);
        EXPECT_EQ(Input::getModifierFromName(c.name), c.modifier);
    }
    EXPECT_EQ(Input::getMouseButtonName(Input::MMB), "MMB");
    EXPECT_EQ(Input::getMouseButtonName(4), "");
    // Takes the modifier's index, not its bit, so 1 is Control and 4 is already out of range.
    EXPECT_EQ(Input::getModifierName(1), "Control");
    EXPECT_EQ(Input::getModifierName(4), "");
}

// The tilt value is 1 minus the length of the tilt vector, and never less than 0. For 0.3, 0.4 the
// length is 0.5 and the result 0.5; for 1, 1 the length is about 1.41 and the result 0.
TEST(InputTest, StylusTilt)
{
    const struct {
        float x, y, tilt;
    } cases[] = {{0, 0, 1}, {0.6f, 0.8f, 0}, {1, 1, 0}, {0.3f, 0.4f, 0.5f}, {-0.6f, 0, 0.4f}};
    for (const auto& c : cases) {
        Input::StylusState s;
        s.tiltX = c.x;
        s.tiltY = c.y;
        EXPECT_NEAR(s.tilt(), c.tilt, 1e-6f) << c.x << ", " << c.y;
    }
}

// Installs three shortcuts for each test: Control+C, Meta+J and the middle mouse button. The table
// is cleared on both sides, so neither earlier bindings nor these leak into another test.
class InputShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserKeys::clear();
        InputCommandMetadata editable;
        editable.userEditable = true;
        UserKeys::setDefaultHotkey(kCopy, InputCommand(InputCommand::TypeKey, Input::ModControl, Input::C), editable);
        UserKeys::setDefaultHotkey(kMeta, InputCommand(InputCommand::TypeKey, Input::ModMeta, Input::J), editable);
        UserKeys::setDefaultHotkey(kPick, InputCommand(InputCommand::TypeMouse, 0, Input::MMB), editable);
    }
    void TearDown() override { UserKeys::clear(); }

    static constexpr KeyBind kCopy{"test_copy"};
    static constexpr KeyBind kMeta{"test_meta"};
    static constexpr KeyBind kPick{"test_pick"};
    // Never registered, so looking it up finds no command.
    static constexpr KeyBind kUnbound{"test_nothing"};
};

// Follows Control+C from its first tick into the next, where it is still held, and then adds a
// modifier that doesn't belong to it.
TEST_F(InputShortcutTest, NewPressAndHeldTests)
{
    Ticker t;
    t.input.keys[Input::Ctrl].down = true;
    t.input.keys[Input::C].down = true;
    t.tick();
    EXPECT_TRUE(t.input.hasNewShortcut(kCopy, false, false, true));
    EXPECT_TRUE(t.input.hasShortcut(kCopy, true, true, true));
    EXPECT_TRUE(t.input.hasModifiers(kCopy));
    t.end();
    t.tick();
    // Both keys are still down, but neither was pressed in this tick, so only the test that
    // accepts held keys passes.
    EXPECT_FALSE(t.input.hasNewShortcut(kCopy, false, false, true));
    EXPECT_TRUE(t.input.hasShortcut(kCopy, true, true, true));
    // An extra modifier fails the exact test, but not the test without modifiers.
    t.input.keys[Input::Shift].down = true;
    EXPECT_FALSE(t.input.hasShortcut(kCopy, true, true, true));
    // The last argument decides whether modifiers are compared at all. With false, Shift+Ctrl+C
    // still counts as C being held.
    EXPECT_TRUE(t.input.hasShortcut(kCopy, true, true, false));
    EXPECT_FALSE(t.input.hasModifiers(kCopy));
    // Even with the most lenient arguments a bind without a command must not match.
    EXPECT_FALSE(t.input.hasShortcut(kUnbound, true, true, false));
}

TEST_F(InputShortcutTest, MetaIsTheSuperKey)
{
    // No tick is run: the held tests read the down flags directly, so setting them is enough.
    Input input{};
    input.keys[Input::J].down = true;
    input.keys[Input::Ctrl].down = true;
    // Ctrl must not stand in for Super, although both are used for shortcuts.
    EXPECT_FALSE(input.hasShortcut(kMeta, true, true, true));
    input.keys[Input::Ctrl].down = false;
    input.keys[Input::Cmd].down = true;
    EXPECT_TRUE(input.hasShortcut(kMeta, true, true, true));
}

TEST_F(InputShortcutTest, MouseButtonsUseTheirOwnHeldFlag)
{
    Ticker t;
    t.input.mouse.middle.down = true;
    t.tick();
    t.end();
    // In this second tick the button is held but no longer freshly pressed, which is what tells
    // the two flags below apart.
    t.tick();
    // The first flag accepts held keys and the second held mouse buttons, so the first has no
    // effect on a mouse binding.
    EXPECT_FALSE(t.input.hasShortcut(kPick, true, false, true));  // not pressed this tick
    EXPECT_TRUE(t.input.hasShortcut(kPick, false, true, true));   // held
}

}  // namespace
}  // namespace qorv
