#pragma once

// What the scene objects the ray tracers see (mesh objects, grooms) share about their
// bottom-level structure: the refresh that waits for the next ray-tracing update, and
// how a structure is refitted or made again. Included by those objects' sources only.
//
// A traceable object offers `rtUpdatePending`, `rtRebuildPending`, `scene`,
// `getRenderable()`, `getSubmeshRenderables(list, includeHidden)` and
// `updateAccelerationStructure(rebuild)`.
//
// Main thread only.

#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "scene/Scene.h"

#include <vector>

namespace qorv {

// Runs the refresh the object has waiting (a rebuild when one was asked for), then adds
// the structure's memory to the scene's figures.
template <class Traceable>
void runPendingRayTracingUpdate(Traceable& object)
{
    if (object.rtUpdatePending) {
        object.updateAccelerationStructure(object.rtRebuildPending);
        object.rtUpdatePending = false;
        object.rtRebuildPending = false;
    }
    const auto& structure = object.getRenderable().accelerationStructure;
    if (structure && object.scene)
        object.scene->statistics.rayTracingVideoMemory += structure->getMemoryUse();
}

// Brings the object's structure in line with its visible sub-meshes: none when none is
// visible, the old one refitted when no rebuild is asked for and the refit takes, else
// `create(list)` (called only then). False when one was wanted and could not be made.
template <class Traceable, class Create>
bool refreshAccelerationStructure(Traceable& object, bool rebuild, Create&& create)
{
    std::vector<const SubMeshRenderable*> list;
    object.getSubmeshRenderables(list, false);
    SmartReference<MeshAccelerationStructure>& structure = object.getRenderable().accelerationStructure;
    if (list.empty()) {
        structure = nullptr;
        return true;
    }
    if (structure && !rebuild && structure->update(list))
        return true;
    structure = nullptr;
    structure = create(list);
    return structure != nullptr;
}

}  // namespace qorv
