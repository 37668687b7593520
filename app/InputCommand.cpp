/*
 * Turns one packed shortcut into display text and file text, reads it back from file text, and
 * tests it against the input record. The text methods walk the modifier bits in ascending order,
 * so names come out in one fixed order however they were written. The test starts with the key or
 * button and looks at modifiers only once that is active.
 */
#include "app/InputCommand.h"

#include "app/Input.h"

#include <string_view>

namespace qorv {

namespace {

// What a PC keyboard prints on the keys behind the four modifier bits.
constexpr const char* kModifierDisplayNames[Input::kModifierCount] = {"Shift", "Ctrl", "Alt", "Super"};

// Nil and None are caught here because the name tables are also indexed by 0; an unbound command
// must give empty text, not the name of an empty slot.
std::string_view actionName(const InputCommand& command)
{
    switch (command.type()) {
    case InputCommand::TypeKey:
        return command.code() == Input::Nil ? std::string_view() : Input::getKeyName(command.code());
    case InputCommand::TypeMouse:
        return command.code() == Input::None ? std::string_view() : Input::getMouseButtonName(command.code());
    default:
        return {};
    }
}

}  // namespace

std::string InputCommand::toString() const
{
    std::string text;
    const uint32_t mods = modifiers();
    for (uint32_t bit = 0; bit < Input::kModifierCount; ++bit) {
        if (mods & (1u << bit)) {
            text += kModifierDisplayNames[bit];
            text += '+';
        }
    }
    // Each modifier added its own "+", so without an action the last one is cut: bits 0 and 2
    // build "Shift+Alt+" and return "Shift+Alt".
    if (type() == TypeNone) {
        if (!text.empty())
            text.pop_back();
        return text;
    }
    text += actionName(*this);
    return text;
}

// Appends to modifierText but overwrites action. The separator logic counts only names added by
// this call, so modifierText should arrive empty.
void InputCommand::toJSONString(std::string& modifierText, std::string& action) const
{
    const uint32_t mods = modifiers();
    bool first = true;
    for (uint32_t bit = 0; bit < Input::kModifierCount; ++bit) {
        if (mods & (1u << bit)) {
            if (!first)
                modifierText += '+';
            modifierText += Input::getModifierName(bit);
            first = false;
        }
    }
    action = actionName(*this);
}

void InputCommand::fromJSONString(const char* modifierText, const char* action)
{
    uint32_t mods = 0;
    if (modifierText) {
        std::string_view rest(modifierText);
        // Empty pieces add no flag: "+Alt++" splits into "", "Alt", "" and "", giving 4. On the
        // last piece plus is npos and substr takes the whole rest.
        for (;;) {
            const size_t plus = rest.find('+');
            mods |= Input::getModifierFromName(rest.substr(0, plus));
            if (plus == std::string_view::npos)
                break;
            rest.remove_prefix(plus + 1);
        }
    }
    uint32_t newType = TypeNone;
    uint32_t newCode = 0;
    // The action is looked up whole, never split, because a key name such as "Num+" contains the
    // separator itself.
    if (action) {
        if ((newCode = Input::getKeyFromName(action)) != 0)
            newType = TypeKey;
        else if ((newCode = Input::getMouseButtonFromName(action)) != 0)
            newType = TypeMouse;
    }
    *this = InputCommand(newType, mods, newCode);
}

bool InputCommand::modifiersApplied(const Input& input) const
{
    const uint32_t mods = modifiers();
    for (uint32_t bit = 0; bit < Input::kModifierCount; ++bit) {
        const bool wanted = (mods & (1u << bit)) != 0;
        // An extra modifier fails as a missing one does: a binding with Ctrl alone is refused at
        // bit 0 while Shift is also held.
        if (input.isModifierDown(bit, true) != wanted)
            return false;
    }
    return true;
}

bool InputCommand::applied(const Input& input, bool keyHeld, bool buttonHeld, bool withModifiers) const
{
    if (!isBound())
        return false;
    bool active = false;
    const uint32_t c = code();
    if (type() == TypeKey) {
        // Must precede the array access below, since a packed code can reach 65535.
        if (c >= Input::kKeyCount)
            return false;
        const Input::ButtonState& key = input.keys[c];
        active = keyHeld ? key.down : key.pressed;
    } else if (type() == TypeMouse) {
        const Input::ButtonState* button = nullptr;
        switch (c) {
        case Input::LMB: button = &input.mouse.left; break;
        case Input::MMB: button = &input.mouse.middle; break;
        case Input::RMB: button = &input.mouse.right; break;
        default: return false;
        }
        active = buttonHeld ? button->down : button->pressed;
    }
    if (active && withModifiers) {
        // A new key press is judged by the modifiers held when it went down.
        uint32_t atPress = 0;
        // Ctrl+Alt+1 stores 6. If Shift went down later in the same tick, the held state is 7 but
        // atPress is still 6, so the binding fires.
        if (type() == TypeKey && !keyHeld && input.modifiersAtPress(c, atPress))
            return atPress == (modifiers() & ((1u << Input::kModifierCount) - 1));
        // Held queries, mouse buttons and presses that keyEvent did not see are judged by the
        // modifiers down now.
        return modifiersApplied(input);
    }
    return active;
}

}  // namespace qorv
