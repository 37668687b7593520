#pragma once

// The bake project's link to a texture project: the baked map files become the texture
// project's input maps, per material tile or UDIM tile, and "(New Project)" in the link
// list makes a texture project that matches the bake project's outputs. The baker and
// the texture project sit side by side; this library joins them and fills the baker's
// hooks at start-up.
//
// Main thread only.

#include <cstdint>
#include <string>

namespace qorv {

class BakerSceneObject;
class LayerProject;

// The input map a bake map feeds: the input map whose name it carries ("Ambient
// Occlusion", "Normals" and "Normals (Object)" name input maps 0, 2 and 3; "Albedo
// (Metal)" feeds "Albedo"); -1 for a map that feeds none.
int32_t bakerInputMapOfMap(const std::string& mapName);
// Hands the linked texture project the map files of the last bake and asks for a full
// recomposite; nothing without a valid link.
void pushBakerMapsToTextureProject(BakerSceneObject& project);
// A new texture project object sized and tiled like the bake project's outputs, named
// after its output file, added to the scene and announced; its object id (0 when the
// bake project has no scene).
uint64_t createTextureProjectForBaker(BakerSceneObject& project);
// Fills the baker's push and new-project hooks.
void registerBakerTextureProjectLink();

}  // namespace qorv
