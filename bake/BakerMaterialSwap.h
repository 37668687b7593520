#pragma once

// The low-to-low swap: in "Low to Low" the low meshes are both what is baked from and
// what is baked onto, so each destination sub-mesh switches between the material it
// had (its source) and a result material that shows the baked maps: "<source>_Baked",
// or one shared result material. The record of each sub-mesh's source survives
// saving, so switching back always finds it.
//
// Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class Material;
class MeshSceneObject;
class ReadBlock;
class Scene;
class SubMeshSceneObject;
class WriteBlock;

class BakerMaterialSwap {
public:
    enum Assignment : uint32_t { Source = 0, Result = 1 };
    static constexpr const char* Suffix = "_Baked";

    // Whether the sub-mesh's current material is a result material.
    bool hasResultMaterial(const SubMeshSceneObject* subMesh) const;
    // The result material of the sub-mesh's source (made when missing); null without a
    // sub-mesh.
    SmartReference<Material> findResultMaterial(const SubMeshSceneObject* subMesh) const;
    // The result material of a source: the shared one (always made when missing), the
    // source itself when it is one already, else "<source>_Baked", made with the
    // source's shading kinds only when `create` is set.
    SmartReference<Material> findResultMaterial(Scene& scene, const SmartReference<Material>& source, bool create) const;
    // The recorded source, else the one the current material's name implies; made
    // (empty) when the scene has none of that name. Null for no name.
    SmartReference<Material> findSourceMaterial(const SubMeshSceneObject* subMesh) const;
    // Switches every sub-mesh of the meshes; leaving Source takes a fresh record.
    void setAssignments(Assignment assignment, const std::vector<MeshSceneObject*>& meshes);
    // Replaces the sub-mesh's material: directly (no events) or through setMaterial.
    static void applyMaterial(SubMeshSceneObject* subMesh, const SmartReference<Material>& material,
                              bool viaSetMaterial, bool notify);
    void clearAssignments() { mSourceNames.clear(); }
    Assignment getAssignment() const { return mAssignment; }
    // A new shared name; sub-meshes showing the old shared material get the new result
    // of their recorded source.
    void setSharedResultMaterial(const std::string& name, const std::vector<MeshSceneObject*>& meshes);
    bool usingSharedResult() const { return !mSharedResultName.empty(); }
    const std::string& getSharedResultName() const { return mSharedResultName; }
    void renameMaterial(const std::string& oldName, const std::string& newName);
    // The names the swap relies on, so clean-ups of unused materials keep them.
    void listMaterials(std::vector<std::string>& out) const;
    const std::map<uint64_t, std::string>& sourceNames() const { return mSourceNames; }

    void write(WriteBlock& block) const;
    // Absent fields keep their values; the count is bounded by the bytes the ids and
    // names take, and a name running past its field ends the record there (logged).
    void read(const ReadBlock& block);

private:
    bool isResultName(const std::string& name) const;

    Assignment mAssignment = Source;
    std::map<uint64_t, std::string> mSourceNames;  // sub-mesh object id -> source material name
    std::string mSharedResultName;
};

}  // namespace qorv
