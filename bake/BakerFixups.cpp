// The bake project's settings pushed onto its meshes (tangents, shared materials, the
// low-to-low switch) and the commands that reshape them ("Add Bake Group").

#include "bake/BakerSceneObjects.h"

#include "bake/BakerQueue.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialEvents.h"
#include "material/MaterialSet.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// Keeps the order of first appearance and drops null and repeats, so callers pass their lookups'
// results unchecked.
template <class T>
void bakerFixupAddOnce(std::vector<T*>& list, T* item) {
    if (item && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

// Every sub-mesh below the project's sources (whole subtrees, hidden ones included).
void bakerFixupSourceSubMeshes(const SceneObject& start, bool belowSource, std::vector<SubMeshSceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : start.children) {
        if (!child)
            continue;
        // The flag is handed down and not back up: everything below a source counts, while a
        // destination beside it still starts from false.
        const bool inSource = belowSource || child->getType() == BakerSourceSceneObject::kType;
        if (inSource && child->getType() == SubMeshSceneObject::kType)
            out.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        bakerFixupSourceSubMeshes(*child, inSource, out);
    }
}

}  // namespace

// Goes from the paired sub-meshes to the meshes that own them, so a mesh with three sub-meshes
// appears once. Cage meshes are listed too and so get the same tangent settings and material
// assignments.
std::vector<MeshSceneObject*> BakerSceneObject::findDestinationMeshObjects() const {
    std::vector<MeshSceneObject*> meshes;
    for (const BakerGroup& group : findPairings(true, false)) {
        for (SubMeshSceneObject* destination : group.destinations)
            bakerFixupAddOnce(meshes, destination->getParentMesh());
        for (MeshSceneObject* cage : group.cageMeshes)
            bakerFixupAddOnce(meshes, cage);
    }
    return meshes;
}

std::vector<Material*> BakerSceneObject::findHighMaterials() const {
    std::vector<SubMeshSceneObject*> subMeshes;
    bakerFixupSourceSubMeshes(*this, false, subMeshes);
    std::vector<Material*> materials;
    for (SubMeshSceneObject* subMesh : subMeshes)
        bakerFixupAddOnce(materials, subMesh->getMaterial());
    return materials;
}

// Asks the swap for each sub-mesh's source instead of reading the material it shows, which may be
// a baked result at the moment.
std::vector<Material*> BakerSceneObject::findSourceMaterials() {
    std::vector<Material*> materials;
    for (const BakerGroup& group : findPairings(true, true))
        for (SubMeshSceneObject* destination : group.destinations)
            bakerFixupAddOnce(materials, materialSwap.findSourceMaterial(destination).get());
    return materials;
}

void BakerSceneObject::onFixMirroredTangents(Control*, void* user) {
    auto* project = static_cast<BakerSceneObject*>(user);
    if (!project)
        return;
    for (MeshSceneObject* mesh : project->findDestinationMeshObjects()) {
        if (!mesh->getMesh() || mesh->fixMirroredTangents == project->fixMirroredTangents)
            continue;
        mesh->setFixMirroredTangents(project->fixMirroredTangents);
    }
}

void BakerSceneObject::onChangeTangentInterpolation(Control*, void* user) {
    auto* project = static_cast<BakerSceneObject*>(user);
    // Only 0 and 1 are passed on; with a higher value the meshes keep the interpolation they have.
    if (!project || project->tangentCalculation > 1)
        return;
    for (MeshSceneObject* mesh : project->findDestinationMeshObjects())
        mesh->setTangentInterpolation((int32_t)project->tangentCalculation);
}

void BakerSceneObject::onChangeTangentSpace(Control* control, void* user) {
    auto* project = static_cast<BakerSceneObject*>(user);
    if (!project)
        return;
    // A tangentCalculation above 1 skips only this step; the tangent space below is still
    // assigned.
    onChangeTangentInterpolation(control, user);
    for (MeshSceneObject* mesh : project->findDestinationMeshObjects())
        mesh->assignTangentMode((int32_t)project->tangentSpace);
}

// Splits materials shared by low and high meshes by moving the high side to a copy. With "Metal"
// on both sides, the source sub-meshes get "Metal_high" and the low ones keep "Metal".
void BakerSceneObject::fixDuplicateMaterialIDs() {
    if (!scene)
        return;
    const std::vector<Material*> lows = findDestinationMaterials();
    const std::vector<Material*> highs = findHighMaterials();
    std::vector<SubMeshSceneObject*> sourceSubMeshes;
    bakerFixupSourceSubMeshes(*this, false, sourceSubMeshes);
    for (Material* shared : lows) {
        if (std::find(highs.begin(), highs.end(), shared) == highs.end())
            continue;
        // Held while sub-meshes drop it: the set may be its only other owner.
        const SmartReference<Material> keep(shared);
        const std::string copyName = shared->name + "_high";
        SmartReference<Material> copy(scene->materials.get(copyName.c_str()));
        // A material already in the set under that name is reused as it is; only otherwise is a
        // copy built from the shared material's text form.
        if (!copy) {
            const std::string text = shared->toString();
            copy = scene->materials.create(copyName.c_str(), text.c_str(), true, false);
        }
        if (!copy)
            continue;
        for (SubMeshSceneObject* subMesh : sourceSubMeshes) {
            if (subMesh->getMaterial() != shared)
                continue;
            subMesh->setMaterial(copy, false);
            Log::warning("Replaced %s material in High Poly Meshes with %s.", shared->name.c_str(), copy->name.c_str());
        }
    }
}

void BakerSceneObject::onApplyLowToLowMats(BakerMaterialSwap::Assignment assignment) {
    materialSwap.setAssignments(assignment, findDestinationMeshObjects());
    // The preview follows the assignment, so it meets sub-meshes that already show their results.
    // Switching to Source leaves it out.
    if (assignment == BakerMaterialSwap::Result)
        onApplyPreviewMaterial(nullptr, this);
    // Raised only in bakeMode 1 while the auto-bake safety is off and no bake runs; otherwise the
    // flag keeps its value.
    if (bakeMode == 1 && !BakerQueue::getAutoBakeSafety() && !BakerQueue::inProgress())
        skipNextRebake = true;
}

namespace {

// Collects at any depth, parents before children, and goes on below a match. `start` itself is not
// tested.
void bakerFixupMembers(const SceneObject& start, uint32_t kind, std::vector<SceneObject*>& out) {
    for (const SmartReference<SceneObject>& child : start.children) {
        if (!child)
            continue;
        if (child->getType() == kind)
            out.push_back(child.get());
        bakerFixupMembers(*child, kind, out);
    }
}

}  // namespace

// A mode above 2 is refused and the old one stays. Only mode 1 removes the sources, and going back
// to 0 or 2 does not restore them.
void BakerSceneObject::setGeometryMode(uint32_t mode) {
    if (mode > 2)
        return;
    geometryMode = mode;
    if (mode != 1)
        return;
    // Collected before the removal, because removeChild changes the child lists this walk reads.
    std::vector<SceneObject*> sources;
    bakerFixupMembers(*this, BakerSourceSceneObject::kType, sources);
    for (SceneObject* source : sources) {
        // Holds the source while its parent lets go of it, since the parent's list may own the
        // last reference.
        const SmartReference<SceneObject> keep(source);
        if (source->parent)
            source->parent->removeChild(source);
    }
}

bool BakerSceneObject::anyBakeGroupHidden(uint32_t kind) const {
    std::vector<SceneObject*> members;
    bakerFixupMembers(*this, kind, members);
    return std::any_of(members.begin(), members.end(), [](const SceneObject* o) { return o->hidden; });
}

void BakerSceneObject::toggleBakeGroupVisibility(uint32_t kind) {
    // Decided once, before anything changes. With one of three groups hidden all three are shown;
    // the next call finds none hidden and hides all three.
    const bool show = anyBakeGroupHidden(kind);
    std::vector<SceneObject*> members;
    bakerFixupMembers(*this, kind, members);
    for (SceneObject* member : members)
        member->setHidden(!show, true);
}

// "High Meshes" picks the sources and other text the destinations. "Low" then selects the group
// objects themselves, the rest their direct children.
void BakerSceneObject::selectBakeMembers(const std::string& which) {
    SceneOutline* outline = nullptr;
    if (Editor::Main)
        if (SceneWindow* window = Editor::Main->getWindow<SceneWindow>("scene"))
            outline = window->getOutline();
    if (!outline)
        return;
    std::vector<SceneObject*> groups;
    bakerFixupMembers(*this, which == "High Meshes" ? BakerSourceSceneObject::kType : BakerDestinationSceneObject::kType,
                      groups);
    outline->select(nullptr, false, false);
    for (SceneObject* group : groups) {
        if (which == "Low") {
            outline->select(group, true, false);
            continue;
        }
        for (const SmartReference<SceneObject>& member : group->children)
            if (member)
                outline->select(member.get(), true, false);
    }
}

void BakerSceneObject::handleEvent(const Event* event) {
    if (dynamic_cast<const EventUDIMChange*>(event)) {
        updateTiles();
    } else if (const auto* resources = dynamic_cast<const EventResourceChange*>(event)) {
        // Reloaded models may bring new geometry, so a smoothed cage needs its vectors worked out
        // again.
        if (smoothCage && resources->modelsReloaded)
            generateBakeVectors(false);
    } else if (const auto* change = dynamic_cast<const EventMaterialChange*>(event)) {
        // An empty previousName means a change other than a rename. The set must return this very
        // material for its new name, so a rename in another scene leaves this record alone.
        if (!change->previousName.empty() && change->material && scene &&
            scene->materials.get(change->material->name.c_str()) == change->material)
            materialSwap.renameMaterial(change->previousName, change->material->name);
    }
}

void BakerSceneObject::onNewGroup(Control*, void* user) {
    if (auto* project = static_cast<BakerSceneObject*>(user))
        project->addBakeGroup("Bake Group");
}

}  // namespace qorv
