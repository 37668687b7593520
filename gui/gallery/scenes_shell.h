#pragma once

// The shell windows' scenes of gui_gallery (see scenes_shell.cpp).

#include "core/SmartReference.h"

#include <cstdint>
#include <map>
#include <string>

namespace qorv {

class Control;
class GUIRoot;

namespace gallery {

bool isShellScene(const std::string& name);
// The frame size the scene needs, in points; other names leave the sizes.
void sceneSize(const std::string& name, int32_t& width, int32_t& height);
// Builds a shell scene into root and names its controls; false for other names.
bool buildShellScene(const std::string& name, GUIRoot* root, std::map<std::string, SmartReference<Control>>& named);
// Every tick, and at quit (before the windows are hidden).
void shellSceneTick();
void shellSceneQuit();

}  // namespace gallery
}  // namespace qorv
