/*
 * Passes keyboard input that reaches the suggestion menu on to its callbacks: three keys are
 * tested in a fixed order, and typed text goes to onText.
 */
#include "scene/SearchMenu.h"

#include "app/Input.h"
#include "app/KeyBind.h"

namespace qorv {

bool SearchMenu::focusedInputKey(const Input& input)
{
    static const KeyBind kBackspace("backspace"), kReturn("return"), kEscape("escape");
    // Points at the member itself, so a matched key with an unset callback still differs from no
    // match.
    Function<void()>* action = nullptr;
    if (input.hasShortcut(kBackspace, true, true, true))
        action = &onBackspace;
    else if (input.hasShortcut(kReturn, true, true, true))
        action = &onReturn;
    else if (input.hasShortcut(kEscape, true, true, true))
        action = &onEscape;
    if (!action)
        return false;
    // Copy: the callback may close the pop-up that owns this menu.
    if (Function<void()> run = *action)
        run();
    return true;
}

void SearchMenu::focusedInputText(const char* text)
{
    if (onText && text)
        onText(text);
}

}  // namespace qorv
