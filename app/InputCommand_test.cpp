/*
 * Checks the shortcut value from its bit layout up to its behaviour in a simulated tick, together
 * with the command id hash. Most tests are tables of cases run through one loop, so a new case is
 * normally one more row. The matching tests either write key states straight into an Input record
 * or feed it key events between prepare and finalize; the first way leaves no modifiers recorded
 * at the press, the second does, and applied takes a different path for each.
 */
#include "app/InputCommand.h"

#include "app/Input.h"
#include "app/KeyBind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qorv {
namespace {

// Pins exact hash values, so that a change to the algorithm shows up even if it is consistent with
// itself. Each id goes through the free function and the KeyBind constructor, which must agree.
TEST(KeyBindTest, HashKnownAnswers)
{
    const struct {
        const char* id;
        uint64_t hash;
    } cases[] = {
        {"lmb", 0x12577e191db58590ull},
        {"escape", 0x32f90844a302d946ull},
        {"", 0xcbf29ce484222325ull},
        {"file_save_scene", 0x7db0f1129265dd9aull},
        // Bytes above 127 enter unsigned; sign extension would give 0x080d7307b4cc3001.
        {"\xC3\xA9", 0x0ac21707b7181e01ull},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hashCommandId(c.id), c.hash) << c.id;
        EXPECT_EQ(KeyBind(c.id).hash, c.hash) << c.id;
    }
    // Stops the build, not just the test run, if the constructor can no longer be evaluated in a
    // constant expression.
    static_assert(KeyBind("lmb").hash == 0x12577e191db58590ull, "hashed at compile time");
    // A null id is accepted and hashes like the empty id in the table.
    EXPECT_EQ(KeyBind(nullptr).hash, 0xcbf29ce484222325ull);
}

// Reads each pair of file texts, checks the unpacked fields, then writes both forms back. The
// saved texts have their own columns because the trip normalises: "Meta+Alt+Control+Shift" returns
// in bit order, "Shift+Shift" collapses to one flag, and the unknown word "Hyper" disappears.
// Lookups are case-sensitive, so "control" adds no modifier and "return" leaves the command
// unbound.
TEST(InputCommandTest, FileAndDisplayForms)
{
    const struct {
        const char* modifiers;
        const char* action;
        uint32_t type, mods, code;
        const char* display;
        const char* savedModifiers;  // the file form written back
        const char* savedAction;
    } cases[] = {
        {"Control", "C", 1, 2, Input::C, "Ctrl+C", "Control", "C"},
        {"Shift+Control", "L", 1, 3, Input::L, "Shift+Ctrl+L", "Shift+Control", "L"},
        {"Meta+Alt+Control+Shift", "F2", 1, 15, Input::F2, "Shift+Ctrl+Alt+Super+F2", "Shift+Control+Alt+Meta", "F2"},
        {"Shift+Shift", "A", 1, 1, Input::A, "Shift+A", "Shift", "A"},
        {"Alt+Hyper", "A", 1, 4, Input::A, "Alt+A", "Alt", "A"},
        {"+Alt++", "Num+", 1, 4, Input::NumPlus, "Alt+Num+", "Alt", "Num+"},
        {"control", "A", 1, 0, Input::A, "A", "", "A"},
        {"", "Return", 1, 0, Input::Return, "Return", "", "Return"},
        {"Meta", "\\", 1, 8, Input::Backslash, "Super+\\", "Meta", "\\"},
        {"", "LMB", 2, 0, Input::LMB, "LMB", "", "LMB"},
        {"Shift", "RMB", 2, 1, Input::RMB, "Shift+RMB", "Shift", "RMB"},
        {"", "", 0, 0, 0, "", "", ""},
        {"Shift+Alt", "", 0, 5, 0, "Shift+Alt", "Shift+Alt", ""},
        {"", "Nil", 0, 0, 0, "", "", ""},
        {"", "return", 0, 0, 0, "", "", ""},
        {"", "None", 0, 0, 0, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.modifiers) + " | " + c.action);
        InputCommand command;
        command.fromJSONString(c.modifiers, c.action);
        EXPECT_EQ(command.type(), c.type);
        EXPECT_EQ(command.modifiers(), c.mods);
        EXPECT_EQ(command.code(), c.code);
        // Modifiers alone do not bind: "Shift+Alt" without an action keeps mods 5 but has code 0.
        EXPECT_EQ(command.isBound(), c.type != 0);
        EXPECT_EQ(command.toString(), c.display);
        // The action starts with leftover text to prove that it is replaced, even by an empty
        // name; modifiers starts empty because names are appended to it.
        std::string modifiers = "", action = "stale";
        command.toJSONString(modifiers, action);
        EXPECT_EQ(modifiers, c.savedModifiers);
        EXPECT_EQ(action, c.savedAction);
    }
}

TEST(InputCommandTest, PackedLayout)
{
    const InputCommand command(InputCommand::TypeKey, Input::ModShift | Input::ModAlt, Input::Z);
    // Shift is 1 and Alt is 4, so the modifier byte holds 5.
    EXPECT_EQ(command.value, 1u | (5u << 8) | (uint32_t(Input::Z) << 16));
    // The two sides of the bound limit: 0xFFFF fills the type and modifier bytes but has code 0,
    // while 0x10000 is code 1 and counts as bound even with type 0.
    EXPECT_FALSE(InputCommand(0xFFFFu).isBound());
    EXPECT_TRUE(InputCommand(0x10000u).isBound());
}

// The rows cover the first key code past the table (86), the largest code that fits, a mouse
// button above RMB, code 0 for both types, and an unknown type with a valid key code.
TEST(InputCommandTest, ValuesOutsideTheTablesNeverApply)
{
    Input input{};
    for (auto& key : input.keys)
        key = {true, true, false};
    input.mouse.left = input.mouse.middle = input.mouse.right = {true, true, false};
    // Everything is held, so only a value outside the tables can fail.
    const InputCommand cases[] = {
        InputCommand(InputCommand::TypeKey, 0, Input::kKeyCount),
        InputCommand(InputCommand::TypeKey, 0, 0xFFFF),
        InputCommand(InputCommand::TypeMouse, 0, 4),
        InputCommand(InputCommand::TypeMouse, 0, 0),
        InputCommand(3, 0, Input::A),
        InputCommand(InputCommand::TypeKey, 0, 0),
    };
    for (const InputCommand& command : cases) {
        // The modifier test stays off here. Shift, Ctrl, Alt and Cmd are down as well, so with it
        // on these bindings would fail for that reason and the range checks would go untested.
        EXPECT_FALSE(command.applied(input, true, true, false)) << std::hex << command.value;
        EXPECT_FALSE(command.applied(input, false, false, false)) << std::hex << command.value;
    }
    // The highest valid key (85) and button (3) must still apply, which catches a limit set one
    // too low.
    EXPECT_TRUE(InputCommand(InputCommand::TypeKey, 0, Input::NumPeriod).applied(input, true, true, false));
    EXPECT_TRUE(InputCommand(InputCommand::TypeMouse, 0, Input::RMB).applied(input, true, true, false));
}

// Tries one Shift+Ctrl binding against a missing modifier, an extra Alt, an extra Super and no
// modifiers at all. Only the exact pair may apply.
TEST(InputCommandTest, ExactModifiers)
{
    const InputCommand shiftCtrl(InputCommand::TypeKey, Input::ModShift | Input::ModControl, Input::S);
    const struct {
        bool shift, ctrl, alt, super;
        bool applies;
    } cases[] = {
        {true, true, false, false, true},
        {true, false, false, false, false},
        {true, true, true, false, false},
        {true, true, false, true, false},
        {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        Input input{};
        input.keys[Input::S] = {true, true, false};
        // Setting `down` directly bypasses keyEvent, so no modifiers are recorded for the press
        // and applied falls back to modifiersApplied. That is why both calls below expect the same
        // answer.
        input.keys[Input::Shift].down = c.shift;
        input.keys[Input::Ctrl].down = c.ctrl;
        input.keys[Input::Alt].down = c.alt;
        input.keys[Input::Cmd].down = c.super;
        EXPECT_EQ(shiftCtrl.applied(input, false, false, true), c.applies);
        EXPECT_EQ(shiftCtrl.modifiersApplied(input), c.applies);
        // With the modifier test off, the pressed key is enough in each row.
        EXPECT_TRUE(shiftCtrl.applied(input, false, false, false));
    }
}

// A slow tick takes several chords at once, each typed as modifiers down, key down and
// up, modifiers up. Each chord's command must fire by the modifiers held when its key
// went down, not by what the tick's other chords left held.
TEST(InputCommandTest, ChordsInOneTickKeepTheirOwnModifiers)
{
    const uint32_t ctrlAlt = Input::ModControl | Input::ModAlt;
    const InputCommand importBinding(InputCommand::TypeKey, ctrlAlt, Input::Digit1);
    const InputCommand probeBinding(InputCommand::TypeKey, ctrlAlt | Input::ModShift, Input::F1);
    const InputCommand plainBinding(InputCommand::TypeKey, 0, Input::Digit1);
    // Modifiers go down in list order and come up in reverse, around one press and release of the
    // key.
    struct Chord {
        std::vector<Input::Key> modifiers;
        Input::Key key;
    };
    // In the first row Digit1 goes down with mask 6 and F1 with mask 7, so both bindings fire
    // although Shift is still `down` at the end of the tick. The third row asks for more: Digit1
    // follows a finished chord whose modifiers are still shown as `down`, yet its press must count
    // as unmodified, so the plain binding fires and the import binding does not.
    const struct {
        const char* what;
        std::vector<Chord> chords;
        bool import, probe, plain;
    } cases[] = {
        {"fewer modifiers first", {{{Input::Ctrl, Input::Alt}, Input::Digit1}, {{Input::Ctrl, Input::Alt, Input::Shift}, Input::F1}}, true, true, false},
        {"more modifiers first", {{{Input::Ctrl, Input::Alt, Input::Shift}, Input::F1}, {{Input::Ctrl, Input::Alt}, Input::Digit1}}, true, true, false},
        {"the plain key after a chord", {{{Input::Ctrl, Input::Alt, Input::Shift}, Input::F1}, {{}, Input::Digit1}}, false, true, true},
        {"one chord", {{{Input::Ctrl, Input::Alt}, Input::Digit1}}, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Input input{};
        input.prepare();
        for (const Chord& chord : c.chords) {
            for (Input::Key modifier : chord.modifiers)
                input.keyEvent(modifier, true);
            input.keyEvent(chord.key, true);
            input.keyEvent(chord.key, false);
            for (auto it = chord.modifiers.rbegin(); it != chord.modifiers.rend(); ++it)
                input.keyEvent(*it, false);
        }
        // Runs after all events, as in a real tick; the bindings are queried only once the edges
        // are derived.
        input.finalize(1.0 / 60.0);
        EXPECT_EQ(importBinding.applied(input, false, false, true), c.import);
        EXPECT_EQ(probeBinding.applied(input, false, false, true), c.probe);
        EXPECT_EQ(plainBinding.applied(input, false, false, true), c.plain);
        // The next tick sees the releases and no press.
        input.prepare();
        input.finalize(1.0 / 60.0);
        // The held flags are false, so a key whose release was put off to this tick must not count
        // as a second press.
        EXPECT_FALSE(importBinding.applied(input, false, false, true));
        EXPECT_FALSE(probeBinding.applied(input, false, false, true));
    }
}

}  // namespace
}  // namespace qorv
