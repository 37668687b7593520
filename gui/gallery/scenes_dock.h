#pragma once

// The docking scene of gui_gallery (see scenes_dock.cpp).

#include "core/SmartReference.h"

#include <map>
#include <string>

namespace qorv {

class Control;
class GUIRoot;

namespace gallery {

// The workspace the dock scene loads and saves ("--workspace NAME").
void setDockWorkspace(const std::string& name);
// Loads the workspace through the editor into the frames, gives the main frame its
// title bar and names every tab "tab:ID" by its window's id.
void buildDockScene(GUIRoot* root, std::map<std::string, SmartReference<Control>>& named);
// At quit, before the frames go: saves the workspace from the live layout.
void dockSceneQuit();
// Once per tick: when the main frame's dock layout changed since the last report, prints
// {"dock":{"view":[W,H],"columns":[[X,W],...],"separators":[X,...]}} (window pixels, x
// from the frame's left edge; shown columns and separators in x order), so that a test
// acts on the layout the program holds rather than on guessed timing.
void dockSceneTick();

}  // namespace gallery
}  // namespace qorv
