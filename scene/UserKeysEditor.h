#pragma once

// The hotkey editor window ("userkeys_editor"): the list of every user-editable key
// binding with its category and current key. Stand-in until the commands subsystem
// brings the editor itself: it keeps the rows and rebuilds them on `refresh`, which
// windows that register hotkeys while it is open call so the new commands show.
//
// Main thread only.

#include "app/UserKeys.h"
#include "gui/Window.h"

#include <vector>

namespace qorv {

class UserKeysEditor : public Window {
public:
    static constexpr const char* kId = "userkeys_editor";

    UserKeysEditor();
    // Rebuilds the rows from the binding tables, in their listing order.
    void refresh();
    const std::vector<KeybindUIData>& getRows() const { return mRows; }

    // The editor makes this window for its id.
    static void registerWithEditor();
    // Refreshes the editor's hotkey window when it is shown; nothing otherwise.
    static void refreshIfOpen();

private:
    std::vector<KeybindUIData> mRows;
};

}  // namespace qorv
