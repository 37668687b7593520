#pragma once

// What the texture project gives the scene model below it: the texture-project object
// kind for the scene file (the scene's type registry) and the recomposite after each
// scene undo step (Editor::HistoryAddedHook). The program calls it once at start-up,
// before a scene is read.

namespace qorv {

void registerTexProjectServices();

}  // namespace qorv
