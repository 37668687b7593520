#pragma once

// The program's own commands that the platform reaches: the file menu's quit. The main
// menu window itself arrives with the commands subsystem.
//
// Main thread only.

namespace qorv {

class Control;

class MainMenu {
public:
    // Asks to save changes; unless cancelled stores the main window placement (when
    // "rememberDimensions" is on), writes the preferences, clears the auto-save lock and
    // quits with status 0. False when the user cancelled (the program keeps running).
    static bool onFileQuit(Control* control, void* user);

    // The save prompt before an action that would lose the open scene's changes
    // ("Quit", "quitting"). True when the action may go on: no changes, prompts off,
    // "No", or the scene was saved. Headless runs answer "Yes"; a scene that was never
    // saved then needs a file panel, which headless answers with cancel, so the action
    // is cancelled rather than the changes lost.
    static bool askSaveChanges(const char* title, const char* verb);
};

}  // namespace qorv
