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

}  // namespace gallery
}  // namespace qorv
