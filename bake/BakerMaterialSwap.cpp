/*
 * Switches the sub-meshes of given meshes between source materials and result materials, where a
 * result is either one shared material or a material named after its source plus a suffix. A
 * record from sub-mesh id to source name is what makes the way back possible, since a shared
 * result says nothing about its source. setAssignments fills that record while swapping, and the
 * find methods consult it before they fall back on the material currently worn. Because the record
 * holds names, material renames must be passed on to renameMaterial, and the record can be stored
 * and read back with the mode and the shared name.
 */
#include "bake/BakerMaterialSwap.h"

#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// Must equal the length of BakerMaterialSwap::Suffix: the comparison below and the cut in
// findSourceMaterial both rely on it.
constexpr size_t kBakerSwapSuffixLength = 6;

bool bakerSwapEndsWithSuffix(const std::string& name) {
    // The size test keeps the subtraction from wrapping for names shorter than the suffix.
    return name.size() >= kBakerSwapSuffixLength &&
           name.compare(name.size() - kBakerSwapSuffixLength, kBakerSwapSuffixLength, BakerMaterialSwap::Suffix) == 0;
}

// An existing material of that name, else a new empty one stored under it.
SmartReference<Material> bakerSwapMaterialNamed(Scene& scene, const std::string& name) {
    if (Material* existing = scene.materials.get(name.c_str()))
        return SmartReference<Material>(existing);
    return scene.materials.create(name.c_str(), nullptr, true, false);
}

// Visits direct children only; sub-meshes nested deeper are not reached, and null meshes are
// skipped.
template <class Visit>
void bakerSwapEachSubMesh(const std::vector<MeshSceneObject*>& meshes, Visit visit) {
    for (MeshSceneObject* mesh : meshes) {
        if (!mesh)
            continue;
        for (const SmartReference<SceneObject>& child : mesh->children)
            if (child && child->getType() == SubMeshSceneObject::kType)
                visit(static_cast<SubMeshSceneObject*>(child.get()));
    }
}

}  // namespace

// While a shared name is set, only that exact name counts as a result; a suffixed name does not.
bool BakerMaterialSwap::isResultName(const std::string& name) const {
    return mSharedResultName.empty() ? bakerSwapEndsWithSuffix(name) : name == mSharedResultName;
}

bool BakerMaterialSwap::hasResultMaterial(const SubMeshSceneObject* subMesh) const {
    const Material* material = subMesh ? subMesh->getMaterial() : nullptr;
    return material && isResultName(material->name);
}

SmartReference<Material> BakerMaterialSwap::findResultMaterial(Scene& scene, const SmartReference<Material>& source,
                                                                bool create) const {
    // The shared name is tried before the source is looked at, so a sub-mesh without a source
    // still gets a result.
    if (!mSharedResultName.empty())
        return bakerSwapMaterialNamed(scene, mSharedResultName);
    if (!source)
        return nullptr;
    // A material that already carries the suffix is its own result, which keeps suffixes from
    // piling up.
    if (bakerSwapEndsWithSuffix(source->name))
        return source;
    const std::string name = source->name + Suffix;
    if (Material* existing = scene.materials.get(name.c_str()))
        return SmartReference<Material>(existing);
    if (!create)
        return nullptr;
    SmartReference<Material> result = scene.materials.create(name.c_str(), nullptr, true, false);
    if (!result)
        return nullptr;
    // The result shades like its source; the baked maps are its values.
    static constexpr uint32_t kCopiedSlots[] = {SlotDiffusion,    SlotTransmission, SlotReflection, SlotMicrosurface,
                                                SlotReflectivity, SlotEmission,     SlotTransparency};
    // Only the kind of each subroutine is carried over, not its values; a slot that is empty in
    // the source is passed on as null. The build comes after the loop so that it sees all slots
    // set.
    for (uint32_t slot : kCopiedSlots) {
        const MaterialSubroutine* kind = source->getSubroutine(slot);
        const std::string display = kind ? kind->getClassDisplayName() : std::string();
        result->setSubroutine(display.empty() ? nullptr : display.c_str(), slot, nullptr, false);
    }
    result->build();
    return result;
}

SmartReference<Material> BakerMaterialSwap::findResultMaterial(const SubMeshSceneObject* subMesh) const {
    if (!subMesh || !subMesh->scene)
        return nullptr;
    SmartReference<Material> source(subMesh->getMaterial());
    auto recorded = mSourceNames.find(subMesh->id);
    // The recorded source goes before the worn material, which may already be a result. If the
    // scene no longer has a material of the recorded name, the worn one is used.
    if (recorded != mSourceNames.end())
        if (Material* named = subMesh->scene->materials.get(recorded->second.c_str()))
            source = SmartReference<Material>(named);
    return findResultMaterial(*subMesh->scene, source, true);
}

// The name comes from the record, or else is derived from the worn material. A material of that
// name is created if the scene has none.
SmartReference<Material> BakerMaterialSwap::findSourceMaterial(const SubMeshSceneObject* subMesh) const {
    if (!subMesh || !subMesh->scene)
        return nullptr;
    std::string name;
    auto recorded = mSourceNames.find(subMesh->id);
    if (recorded != mSourceNames.end() && !recorded->second.empty()) {
        name = recorded->second;
    } else if (const Material* current = subMesh->getMaterial()) {
        name = current->name;
        if (!mSharedResultName.empty()) {
            // A shared name holds no trace of the source, so without a record a fixed name has to
            // do.
            if (name == mSharedResultName)
                name = "Default";
        } else if (bakerSwapEndsWithSuffix(name)) {
            // An 11-character name made of "Stone" and the suffix is cut back to "Stone". A name
            // that is only the suffix becomes empty and gives null below.
            name.resize(name.size() - kBakerSwapSuffixLength);
        }
    }
    if (name.empty())
        return nullptr;
    return bakerSwapMaterialNamed(*subMesh->scene, name);
}

// A null material leaves the sub-mesh as it is. The direct write to the renderable bypasses
// setMaterial, so notify has no effect there.
void BakerMaterialSwap::applyMaterial(SubMeshSceneObject* subMesh, const SmartReference<Material>& material,
                                      bool viaSetMaterial, bool notify) {
    if (!subMesh || !material)
        return;
    if (viaSetMaterial)
        subMesh->setMaterial(material, !notify);
    else
        subMesh->renderable.material = material;
}

void BakerMaterialSwap::setAssignments(Assignment assignment, const std::vector<MeshSceneObject*>& meshes) {
    // Only leaving Source starts a new record. Applying Result again must keep the old one,
    // because the sub-meshes then wear results and their sources could not be read from them.
    const bool freshRecord = mAssignment == Source && assignment != Source;
    if (freshRecord)
        mSourceNames.clear();
    bakerSwapEachSubMesh(meshes, [&](SubMeshSceneObject* subMesh) {
        if (assignment == Result) {
            // The name must be recorded before the swap: findResultMaterial reads the record, and
            // afterwards the sub-mesh wears the result.
            const Material* current = subMesh->getMaterial();
            if (freshRecord && current && !bakerSwapEndsWithSuffix(current->name))
                mSourceNames[subMesh->id] = current->name;
            applyMaterial(subMesh, findResultMaterial(subMesh), true, true);
        } else if (assignment == Source) {
            applyMaterial(subMesh, findSourceMaterial(subMesh), true, true);
            // Read after the swap, so the record follows the material really worn, including one
            // found by fallback.
            if (const Material* now = subMesh->getMaterial())
                if (!bakerSwapEndsWithSuffix(now->name))
                    mSourceNames[subMesh->id] = now->name;
        }
    });
    mAssignment = assignment;
}

void BakerMaterialSwap::setSharedResultMaterial(const std::string& name, const std::vector<MeshSceneObject*>& meshes) {
    const std::string old = mSharedResultName;
    // Set before the sweep, because findResultMaterial below resolves against the new name. The
    // name is kept even when the early return skips the sweep.
    mSharedResultName = name;
    if (old.empty() || old == name || mAssignment != Result || meshes.empty() || !meshes.front() ||
        !meshes.front()->scene)
        return;
    Scene& scene = *meshes.front()->scene;
    const Material* oldShared = scene.materials.get(old.c_str());
    if (!oldShared)
        return;
    bakerSwapEachSubMesh(meshes, [&](SubMeshSceneObject* subMesh) {
        // Only sub-meshes wearing the old shared material and having a recorded source are moved.
        // With an empty new name, a sub-mesh recorded as "Stone" gets the suffixed result of
        // "Stone".
        if (subMesh->getMaterial() != oldShared)
            return;
        auto recorded = mSourceNames.find(subMesh->id);
        if (recorded == mSourceNames.end())
            return;
        if (Material* source = scene.materials.get(recorded->second.c_str()))
            applyMaterial(subMesh, findResultMaterial(scene, SmartReference<Material>(source), true), true, true);
    });
}

void BakerMaterialSwap::renameMaterial(const std::string& oldName, const std::string& newName) {
    if (mSharedResultName == oldName)
        mSharedResultName = newName;
    // Several sub-meshes may share one source, so the loop goes through the whole record.
    for (auto& entry : mSourceNames)
        if (entry.second == oldName)
            entry.second = newName;
}

// Names repeat when sub-meshes share a source, and a listed result need not exist in the scene
// yet.
void BakerMaterialSwap::listMaterials(std::vector<std::string>& out) const {
    for (const auto& entry : mSourceNames) {
        out.push_back(entry.second);
        if (mSharedResultName.empty())
            out.push_back(entry.second + Suffix);
    }
    if (!mSharedResultName.empty())
        out.push_back(mSharedResultName);
}

void BakerMaterialSwap::write(WriteBlock& block) const {
    block.write("loloMode", (uint32_t)mAssignment);
    block.write("loloshr", mSharedResultName);
    const uint32_t count = (uint32_t)mSourceNames.size();
    block.write("loloACnt", count);
    // Ids and names go out as parallel arrays filled in one pass: the same index must mean the
    // same sub-mesh in both, as read pairs them that way.
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    ids.reserve(count);
    names.reserve(count);
    for (const auto& entry : mSourceNames) {
        ids.push_back(entry.first);
        names.push_back(entry.second);
    }
    block.write("loloIDs", ids.data(), count);
    block.write("loloMats", names.data(), count);
}

void BakerMaterialSwap::read(const ReadBlock& block) {
    uint32_t mode = mAssignment;
    if (block.read("loloMode", &mode)) {
        // The range is checked before the cast, so an unknown stored number never becomes an
        // Assignment.
        if (mode <= Result) {
            mAssignment = (Assignment)mode;
        } else {
            Log::warning("BakerMaterialSwap::read - unknown assignment %u; the source materials are kept", mode);
            mAssignment = Source;
        }
    }
    block.read("loloshr", &mSharedResultName);
    uint32_t count = 0;
    block.read("loloACnt", &count);
    if (count == 0)
        return;
    // Each entry takes 8 bytes of ids and at least 4 of names: a larger count is not this block's.
    const Serializer::FieldHeader* idField = block.findField("loloIDs");
    const Serializer::FieldHeader* nameField = block.findField("loloMats");
    // With a count of 3, 24 bytes of ids and 8 bytes of names, the room is min(3, 2) = 2 and the
    // record is dropped. A missing field counts as no room. This must precede the vectors, whose
    // size comes from the stored count.
    const uint64_t fits = std::min<uint64_t>(idField ? idField->size / 8 : 0, nameField ? nameField->size / 4 : 0);
    if (count > fits) {
        Log::warning("BakerMaterialSwap::read - %u source materials claimed, room for %llu; the record is dropped",
                     count, (unsigned long long)fits);
        return;
    }
    // Reading into temporaries leaves the record untouched if either array fails; the mode and
    // shared name read above stay in force.
    std::vector<uint64_t> ids(count);
    std::vector<std::string> names(count);
    if (!block.read("loloIDs", ids.data(), count) || !block.read("loloMats", names.data(), count)) {
        Log::warning("BakerMaterialSwap::read - the source material record does not read; it is dropped");
        return;
    }
    // A repeated id keeps its last name.
    for (uint32_t i = 0; i < count; ++i)
        mSourceNames[ids[i]] = names[i];
}

}  // namespace qorv
