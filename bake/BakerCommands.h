#pragma once

// The commands through which a user starts bakes: adding a bake project (its maps from
// the default preset) and baking every project of the open scene.

namespace qorv {

class Scene;
class SceneObject;

// "Bake Project <n>" under the open scene's root with the default map choice, selected
// alone; null without an open scene.
SceneObject* addBakeProjectCommand();
// Queues a bake of every bake project of the scene (depth first); the number of
// projects whose bake was queued.
int bakeAllProjects(Scene& scene);
// The same for the open scene.
void bakeAllProjectsCommand();
// Gives the status bar the bake queue: progress, pause, cancel and its bake button.
void registerBakerStatusBar();
// Lets the editor's changes, undo and redo re-bake the interactive projects they concern,
// holds automatic re-bakes back after a scene was loaded, reloads the quick loaders'
// changed files on focus and keeps the material swap's materials through "Clear Unused".
// Call once, after the hooks it extends are installed.
void registerBakerEditorHooks();

}  // namespace qorv
