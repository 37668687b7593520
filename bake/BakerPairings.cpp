// The bake groups of a project: every high mesh of a group bakes onto every low mesh of
// the same group. Names matter only while model files are sorted into groups.

#include "bake/BakerSceneObjects.h"

#include "core/AxisBounds.h"
#include "core/Log.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// The traced view of a mesh object in the scene's traceable scene, or null. Hidden
// meshes have views too: a project bakes from hidden high meshes ("Use Hidden Meshes",
// on by default, and "Hide High" to see the low one), so the scene's whole record list
// is searched, not only what the viewport traces.
const TraceableMesh* bakerPairingTracedView(const Scene& scene, const MeshSceneObject& object) {
    const TraceableScene* traced = scene.getTraceableScene();
    return traced ? traced->findMesh(&object.getRenderable()) : nullptr;
}

// Appends the mesh objects below `start` in pre-order, hidden ones (and everything below
// them) only with useHidden; a destination's custom cages are not its meshes.
void bakerPairingMeshes(const SceneObject* start, bool useHidden, std::vector<MeshSceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : start->children) {
        if (!child || child->getType() == BakerDestinationCageSceneObject::kType || (!useHidden && child->hidden))
            continue;
        if (child->getType() == MeshSceneObject::kType)
            out.push_back(static_cast<MeshSceneObject*>(child.get()));
        bakerPairingMeshes(child.get(), useHidden, out);
    }
}

void bakerPairingAddSources(const Scene& scene, const SceneObject& owner, const std::vector<MeshSceneObject*>& meshes,
                            bool warnUntraced, BakerGroup& group) {
    for (MeshSceneObject* mesh : meshes) {
        if (const TraceableMesh* view = bakerPairingTracedView(scene, *mesh))
            group.sources.push_back(view);
        else if (warnUntraced)
            Log::warning("Bake group \"%s\": \"%s\" is hidden or not traced; show it to bake from it",
                         owner.parent ? owner.parent->name.c_str() : owner.name.c_str(), mesh->name.c_str());
    }
}

void bakerPairingDestination(const Scene* scene, BakerDestinationSceneObject& destination, bool useHidden,
                             bool lowToLow, bool warnUntraced, uint32_t tileMode, BakerGroup& group) {
    const size_t first = group.destinations.size();
    std::vector<MeshSceneObject*> lows;
    if (useHidden || !destination.hidden)
        bakerPairingMeshes(&destination, useHidden, lows);
    for (MeshSceneObject* low : lows)
        for (const SmartReference<SceneObject>& part : low->children)
            if (part && part->getType() == SubMeshSceneObject::kType)
                group.destinations.push_back(static_cast<SubMeshSceneObject*>(part.get()));
    destination.getBakeOffsetRange(group.offsetMin, group.offsetMax);
    group.excludeWhenIgnoringGroups = destination.excludeWhenIgnoringGroups;
    destination.addMasksTo(group, first, tileMode);
    // In "Low to Low" the low meshes are their own source.
    if (lowToLow) {
        if (scene)
            bakerPairingAddSources(*scene, destination, lows, warnUntraced, group);
        return;
    }
    if (const SceneObject* cage = destination.getCustomCage())
        bakerPairingMeshes(cage, true, group.cageMeshes);
}

// One working group per call: the sources and destinations directly below `start`
// accumulate in it; anything else is searched with a group of its own.
void bakerPairingVisit(const Scene& scene, const SceneObject* start, bool useHidden, bool lowToLow,
                       bool warnUntraced, uint32_t tileMode, std::vector<BakerGroup>& out) {
    BakerGroup group;
    for (const SmartReference<SceneObject>& child : start->children) {
        if (!child)
            continue;
        if (child->getType() == BakerDestinationSceneObject::kType) {
            // Mask textures are made on first use.
            bakerPairingDestination(&scene, static_cast<BakerDestinationSceneObject&>(*child), useHidden, lowToLow,
                                    warnUntraced, tileMode, group);
        } else if (child->getType() == BakerSourceSceneObject::kType && !lowToLow) {
            std::vector<MeshSceneObject*> highs;
            bakerPairingMeshes(child.get(), useHidden, highs);
            bakerPairingAddSources(scene, *child, highs, warnUntraced, group);
        } else if (child->getType() != BakerSourceSceneObject::kType || lowToLow) {
            bakerPairingVisit(scene, child.get(), useHidden, lowToLow, warnUntraced, tileMode, out);
        }
    }
    if (!group.destinations.empty())
        out.push_back(std::move(group));
}

}  // namespace

std::vector<BakerGroup> BakerSceneObject::findPairings(bool useHidden, bool lowToLow, bool warnUntraced) const {
    std::vector<BakerGroup> groups;
    if (scene)
        bakerPairingVisit(*scene, this, useHidden, lowToLow, warnUntraced, tileMode, groups);
    return groups;
}

BakerGroup BakerSceneObject::destinationGroup(BakerDestinationSceneObject& destination,
                                              const BakerMask* onlyMaterialOf) const {
    BakerGroup group;
    bakerPairingDestination(scene, destination, useHiddenMeshes, false, false, tileMode, group);
    if (!onlyMaterialOf)
        return group;
    BakerGroup kept = group;
    kept.destinations.clear();
    kept.offsetMasks.clear();
    kept.directionMasks.clear();
    for (size_t d = 0; d < group.destinations.size(); ++d) {
        if (group.destinations[d]->getMaterial() != onlyMaterialOf->material.get())
            continue;
        kept.destinations.push_back(group.destinations[d]);
        kept.offsetMasks.push_back(d < group.offsetMasks.size() ? group.offsetMasks[d] : nullptr);
        kept.directionMasks.push_back(d < group.directionMasks.size() ? group.directionMasks[d] : nullptr);
    }
    return kept;
}

void BakerSceneObject::pairingBounds(const std::vector<BakerGroup>& groups, float out[6]) {
    AxisBounds bounds;
    for (const BakerGroup& group : groups) {
        for (SubMeshSceneObject* destination : group.destinations)
            if (const MeshSceneObject* parent = destination->getParentMesh())
                bounds.grow(parent->getRenderable().worldBounds);
        for (const TraceableMesh* source : group.sources)
            if (const MeshRenderable* renderable = source->getRenderable())
                bounds.grow(renderable->worldBounds);
    }
    if (!bounds.isValid())
        return;
    const float values[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    std::copy(values, values + 6, out);
}

}  // namespace qorv
