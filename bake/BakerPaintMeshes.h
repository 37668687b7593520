#pragma once

// The sub-meshes the mask painter draws below an object, depth first.

#include <vector>

namespace qorv {

class Material;
class SceneObject;
class SubMeshSceneObject;

// Every sub-mesh below `root`; with `skipCages`, none inside a custom cage (the cage is
// not what the masks paint); with a material, only that material's.
std::vector<SubMeshSceneObject*> bakerPaintSubMeshes(const SceneObject& root, bool skipCages,
                                                     const Material* material);

}  // namespace qorv
