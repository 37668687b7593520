#pragma once

// One shortcut packed into 32 bits, as the binding tables and the editor hold it:
//     bits 0-7   type: 0 none, 1 keyboard key, 2 mouse button
//     bits 8-15  modifiers: bit 0 Shift, 1 Control, 2 Alt, 3 Meta
//     bits 16-31 code: key number of Input::Key, or mouse button 1 LMB, 2 MMB, 3 RMB
// A value below 65536 (no code) is unbound: it never applies and never conflicts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qorv {

class Input;

struct InputCommand {
    enum Type : uint32_t { TypeNone = 0, TypeKey = 1, TypeMouse = 2 };

    uint32_t value = 0;

    constexpr InputCommand() = default;
    constexpr explicit InputCommand(uint32_t packed) : value(packed) {}
    constexpr InputCommand(uint32_t type, uint32_t modifiers, uint32_t code)
        : value((type & 0xFFu) | ((modifiers & 0xFFu) << 8) | ((code & 0xFFFFu) << 16)) {}

    constexpr uint32_t type() const { return value & 0xFFu; }
    constexpr uint32_t modifiers() const { return (value >> 8) & 0xFFu; }
    constexpr uint32_t code() const { return value >> 16; }
    constexpr bool isBound() const { return value >= 65536u; }

    constexpr bool operator==(const InputCommand& other) const { return value == other.value; }
    constexpr bool operator!=(const InputCommand& other) const { return value != other.value; }

    // Display text for menus and the hotkey editor: each held modifier's display name and
    // "+" ("Shift", "Ctrl", "Alt", "Super"), then the key or button name ("Ctrl+C").
    // Unbound values show the bare modifier names without a trailing "+", or nothing.
    std::string toString() const;
    // File form: appends the modifier names ("Shift+Control") to modifiers and sets
    // action to the key or button name (empty when unbound).
    void toJSONString(std::string& modifiers, std::string& action) const;
    // Sets this value from the two file texts (start from 0). Unknown modifier words are
    // ignored; an action that names no key or button leaves the value unbound.
    void fromJSONString(const char* modifiers, const char* action);

    // The four modifiers held in input are exactly the ones this binding names.
    bool modifiersApplied(const Input& input) const;
    // The shortcut is active in input: the key (button) is held when keyHeld
    // (buttonHeld), else it went down this tick; withModifiers adds the exact modifier
    // test. Unbound values and codes outside the key or button tables never apply.
    bool applied(const Input& input, bool keyHeld, bool buttonHeld, bool withModifiers) const;
};

struct InputCommandHash {
    size_t operator()(const InputCommand& command) const { return std::hash<uint32_t>()(command.value); }
};

// The cached display text of a binding.
struct AuxiliaryInputCommand {
    std::string display;
};

// What the binding tables know about a command besides its bindings.
struct InputCommandMetadata {
    // Listed in the hotkey editor, may get a user binding and is written to the user
    // file. False for the built-in common commands.
    bool userEditable = false;
    // The command lost its binding in a conflict; shown until cleared.
    bool conflict = false;
    // Registered at run time by another subsystem (workspace, render pass, plug-in).
    bool externalHotkey = false;
    std::string name;      // display name of an external command
    std::string category;  // editor grouping path ("Window/Workspace")
    std::string context;   // conflict scope; empty means global
};

}  // namespace qorv
