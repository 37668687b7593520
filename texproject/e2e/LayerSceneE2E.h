#pragma once

// What the layer window programs over the editor's scene (the scene run and the random
// operations run) share: their texture project and the program's tick steps for it.
//
// Main thread only.

#include "core/Function.h"

#include <cstdint>

namespace qorv {
class Editor;
class LayerProject;
class PainterSceneObject;
}  // namespace qorv

namespace qorv::e2e {

constexpr int32_t kLayerSceneAlbedo = 2;
constexpr const char* kLayerSceneProject = "Texture Project 1";

// A texture project of 64 x 64 texels named kLayerSceneProject in the editor's scene,
// with the fill layers "Red" (bottom, red albedo) and "Green" (green albedo) and the
// albedo as its active channel, selected in the editor and as the selected project.
// `prepare` sets what else the project needs before it joins the scene; `link` runs
// once it is in the scene, before its layers are added.
PainterSceneObject& addRedGreenProject(Editor& editor, const Function<void(LayerProject&)>& prepare,
                                       const Function<void(PainterSceneObject&)>& link);

// The scene's project by its name after a step back made the scene's objects anew;
// null when it has none.
PainterSceneObject* findLayerSceneProject(Editor& editor);

// As the program's tick: the selected project's check for changes its tree's hash
// shows, the editor, its events, the composites, the events again, the scene.
void tickLayerScene(Editor& editor);

}  // namespace qorv::e2e
