#pragma once

// The list of search suggestions under the scene window's search bar. While it has the
// keyboard, typing and the Backspace, Return and Escape keys go back to the search bar
// through the callbacks.
//
// Main thread only.

#include "core/Function.h"
#include "gui/Menu.h"

#include <string>

namespace qorv {

class SearchMenu : public Menu {
public:
    SearchMenu() : Menu(false) {}

    // True when Backspace, Return or Escape matched (its callback runs when set).
    bool focusedInputKey(const Input& input) override;
    void focusedInputText(const char* text) override;

    Function<void(const std::string&)> onText;
    Function<void()> onBackspace, onReturn, onEscape;
};

}  // namespace qorv
