#pragma once

// What the texture box and the image windows ask of the editor: windows by id, the
// scene's change counter and the request for an undo step. The editor's window registry
// installs its own functions; until it does (and in tests) windows registered here are
// shown and hidden through their hidden flag.
//
// Main thread only.

#include "core/Function.h"
#include "core/SmartReference.h"

namespace qorv {

class Control;
class Scene;

namespace UIServices {

// Keeps a window under an id (replacing an earlier one); null forgets the id.
void registerWindow(const char* id, const SmartReference<Control>& window);
Control* findWindow(const char* id);
bool isWindowVisible(const char* id);
void showWindow(const char* id);
void hideWindow(const char* id);
// Drops every registered window (at exit and between tests).
void clearWindows();

// The open scene, or null.
Scene* getScene();
// Advances the open scene's change counter.
void advanceChangeCounter();
// Asks the editor to push an undo state at its next history check.
void requestHistoryCheck();

// Replacements the editor installs (empty: the behaviour above).
extern Function<bool(const char*)> isWindowVisibleHook;
extern Function<void(const char*)> showWindowHook;
extern Function<void(const char*)> hideWindowHook;
extern Function<void()> requestHistoryCheckHook;

}  // namespace UIServices
}  // namespace qorv
