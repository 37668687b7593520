#pragma once

// The sub-meshes the mask painter draws below an object, depth first, and the brush's
// frame its shaders test them in.

#include <vector>

namespace qorv {

struct vec3;

class Material;
class SceneObject;
class SubMeshSceneObject;

// Every sub-mesh below `root`; with `skipCages`, none inside a custom cage (the cage is
// not what the masks paint); with a material, only that material's.
std::vector<SubMeshSceneObject*> bakerPaintSubMeshes(const SceneObject& root, bool skipCages,
                                                     const Material* material);

// The model matrix carried into a brush's frame, where the brush is the unit sphere at
// the origin: (model point - centre) / radius. The radius must not be 0.
void bakerBrushMatrix(const float* model, const vec3& centre, float radius, float out[16]);

}  // namespace qorv
