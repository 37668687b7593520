#pragma once

// What the scene objects the ray tracers see (mesh objects, grooms) share: the
// bookkeeping of their renderable's moves and motion, the refresh of their bottom-level
// structure that waits for the next ray-tracing update, and how a structure is refitted
// or made again. Included by those objects' sources only.
//
// A traceable object offers `rtUpdatePending`, `rtRebuildPending`, `scene`,
// `getRenderable()`, `getSubmeshRenderables(list, includeHidden)` and
// `updateAccelerationStructure(rebuild)`.
//
// Main thread only.

#include "render/MeshAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"

#include <vector>

namespace qorv {

// The renderable's bounds after its transforms or its local bounds changed.
inline void placeBounds(MeshRenderable& renderable)
{
    renderable.worldBounds = renderable.transform * renderable.localBounds;
    renderable.restBounds = renderable.restTransform * renderable.localBounds;
}

// A move of the object: the first since the last update, over a valid motion history,
// keeps the transform before it as the motion's start; the renderable takes the world
// transform and the rest pose (the animation's at time 0), and its bounds follow.
template <class Traceable>
void followWorldTransform(Traceable& object, MeshRenderable& renderable, bool historyValid, bool& moved)
{
    if (historyValid && !moved) {
        moved = true;
        renderable.previousTransform = renderable.transform;
    }
    renderable.transform = object.getWorldTransform();
    renderable.transformChanged = true;
    renderable.restTransform = object.animator ? object.animator->getWorldTransformAtTime(0) : renderable.transform;
    placeBounds(renderable);
}

// At the update: the hints report whether the object moved this frame and whether its
// history was valid; without both there is no motion (the previous transform is the
// current one). The next frame starts unmoved, over a valid history.
inline void closeMotionFrame(MeshRenderable& renderable, bool& moved, bool& historyValid, bool& motionHint,
                             bool& historyHint)
{
    motionHint = moved;
    historyHint = historyValid;
    const bool wasMoved = moved, wasValid = historyValid;
    moved = false;
    historyValid = true;
    if (!(wasMoved && wasValid))
        renderable.previousTransform = renderable.transform;
}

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
