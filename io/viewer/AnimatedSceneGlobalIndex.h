#pragma once

// One numbering of everything the viewer archive's animation can address: the nodes of
// imported model animation, the scene objects (free ones, then those driven by imported
// animation), the materials in use and the mesh pieces the mesh step made up (UDIM tile
// pieces). The same number is an element's position in the export animation, its
// "partIndex" in the scene document and its link index inside exported skinning rigs.
//
//   [0, imported)            imported nodes
//   next free-object count   scene objects not driven by imported animation
//   next linked count        scene objects driven by an imported node (a second number)
//   next material count     materials in use
//   next additional count   tile pieces of the mesh list
//
// Built once per export by setupSceneIndex, then only read. Lookups and getters never
// fail hard: an element outside the index gives false, null or -1 and a warning where
// the caller cannot tell. Main thread only.

#include "core/SmartReference.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qorv {

class AnimatedPropertySet;
class AnimationDeformerSkeleton;
class AnimationSet;
class ExternalSceneObject;
class ImportedAnimation;
class ImportedAnimationSet;
struct ImportedObjectAnimation;
class Material;
class Mesh;
class Scene;
class SceneObject;
struct ViewerExportMesh;

// What the viewer export asks of a scene object's animation that its animator keeps only
// implicitly: the model whose imported animation drives it, its record there, its skin.
namespace ViewerAnimationLinks {
// The nearest external model at or above the object; null when there is none.
ExternalSceneObject* rootModel(const SceneObject& object);
// The imported animation set of the model driving the object; null unless it is linked.
ImportedAnimationSet* parentModelImportedSet(const SceneObject& object);
// The record of the first take that drives the object; null unless it is linked.
ImportedObjectAnimation* importedObjectAnimation(const SceneObject& object);
// The record index in its model's takes (the animator's link index); valid while linked.
bool externalObjectIndex(const SceneObject& object, uint32_t& index);
// The skeleton deformer of the object's record; null when it has none.
AnimationDeformerSkeleton* skeleton(const SceneObject& object);
// Shown and hidden by animation: keys on "Visible", or imported animation.
bool hasDynamicVisibility(const SceneObject& object);
// Hidden by its own choice or through a hidden ancestor.
bool hiddenInTree(const SceneObject& object);
}  // namespace ViewerAnimationLinks

class AnimatedSceneGlobalIndex {
public:
    struct ImportedObjectAnimationData {
        SceneObject* modelRoot = nullptr;  // the external model holding the node
        SmartReference<SceneObject> linkedObject;
        uint32_t objectIndex = 0;  // the record's position in every take of the model
    };

    // The material channel pairs, path then viewer name.
    static constexpr uint32_t kChannelPairs = 63;

    AnimatedSceneGlobalIndex();

    void setupSceneIndex(Scene* scene, std::vector<ViewerExportMesh>& meshes,
                         const std::map<std::string, SmartReference<Material>>& materials);
    // Pre-order over the tree by a stack: the root, then the last child's subtree first.
    static void getAllSceneObjects(Scene* scene, std::vector<SmartReference<SceneObject>>& out);

    bool findFreeAndLinkedObjects(std::vector<SmartReference<SceneObject>>& freeObjects,
                                  std::vector<SmartReference<SceneObject>>& linkedObjects,
                                  const std::vector<SmartReference<SceneObject>>& all);
    bool findImportedObjects(std::vector<ImportedObjectAnimationData>& records,
                             const std::vector<SmartReference<SceneObject>>& all);
    bool findSkinningRigs(std::vector<AnimationDeformerSkeleton*>& rigs, std::vector<ImportedAnimationSet*>& rigSets,
                          const std::vector<SmartReference<SceneObject>>& all);
    bool findUsedMaterials(Scene* scene, std::vector<SmartReference<Material>>& used);
    bool registerAdditionalMeshes(std::vector<ViewerExportMesh>& meshes, std::vector<ViewerExportMesh*>& additional);
    bool registerAdditionalMaterials(const std::map<std::string, SmartReference<Material>>& materials,
                                     std::vector<SmartReference<Material>>& used);
    bool registerAdditionalSkinningRigs(std::vector<ViewerExportMesh>& meshes,
                                        std::vector<AnimationDeformerSkeleton*>& rigs,
                                        std::vector<ImportedAnimationSet*>& rigSets);
    bool registerSkinningRig(std::vector<AnimationDeformerSkeleton*>& rigs, std::vector<ImportedAnimationSet*>& rigSets,
                             AnimationDeformerSkeleton* rig, ImportedAnimationSet* set);

    // ---- element to number; true when found
    bool findGlobalSceneIndex(const ImportedObjectAnimation* animation, uint32_t& out) const;
    bool findGlobalSceneIndex(const SceneObject* object, uint32_t& out) const;
    bool findGlobalIndex(const SceneObject* object, uint32_t& out) const;
    bool findGlobalSceneIndex(const Material* material, uint32_t& out) const;
    bool findGlobalSceneIndex(const Mesh* mesh, uint32_t& out) const;
    bool findSkinningRigIndex(const AnimationDeformerSkeleton* rig, int32_t& out) const;

    // ---- number to element; null (false) outside the element's range
    ImportedAnimation* getImportedAnimation(uint32_t i) const;
    ImportedObjectAnimation* getImportedObjectAnimation(uint32_t i) const;
    ImportedObjectAnimation* getImportedObjectAnimation(uint32_t i, uint32_t clip) const;
    ImportedAnimationSet* getImportedObjectAnimationSet(uint32_t i) const;
    SceneObject* getImportedLinkedObject(uint32_t i) const;
    SceneObject* getModelRoot(uint32_t i) const;
    SceneObject* getFreeObject(uint32_t i, bool warn) const;
    SceneObject* getLinkedObject(uint32_t i, bool warn) const;
    SceneObject* getSceneObject(uint32_t i, bool warn) const;
    ViewerExportMesh* getAdditionalExportedMesh(uint32_t i, bool warn) const;
    Material* getMaterialResource(uint32_t i) const;
    // Imported records carry no property set of their own here: their custom channels
    // are reached through getImportedObjectAnimation.
    AnimatedPropertySet* getObjectAnimatedProperties(uint32_t i, bool warn) const;
    AnimatedPropertySet* getMaterialAnimatedProperties(uint32_t i) const;
    AnimatedPropertySet* getAdditionalExportedMeshAnimatedProperties(uint32_t i, bool warn) const;
    // Valid as long as the element it names.
    const char* getOriginalPartName(uint32_t i) const;
    bool parentIndex(uint32_t i, uint32_t& out) const;
    bool getAnimationCycle(uint32_t i, uint32_t& startFrame, uint32_t& endFrame, double& startTime, double& endTime,
                           double& fps) const;

    // ---- predicates
    bool isMesh(uint32_t i) const;
    bool isSubMeshRenderable(uint32_t i) const;
    bool isLight(uint32_t i) const;
    bool isCamera(uint32_t i) const;
    bool isBackdrop(uint32_t i) const;
    bool isFog(uint32_t i) const;
    bool isGroup(uint32_t i) const;
    bool isRenderSettings(uint32_t i) const;
    bool isSkyBox(uint32_t i) const;
    bool isTurnTable(uint32_t i) const;
    bool isMaterial(uint32_t i) const;
    bool isAnimatedModelRoot(uint32_t i) const;
    bool isSceneRoot(uint32_t i) const;
    bool isAdditionalMesh(uint32_t i) const;
    bool isImportedNode(uint32_t i) const { return i < importedNodes.size(); }
    bool isFreeObject(uint32_t i) const;
    bool isLinkedObject(uint32_t i) const;

    // The viewer's name of a material property path, or null.
    const char* viewerChannelName(const std::string& path) const;

    uint32_t numImported() const { return uint32_t(importedNodes.size()); }
    uint32_t freeBase() const { return numImported(); }
    uint32_t linkedBase() const { return freeBase() + uint32_t(freeObjects.size()); }
    uint32_t materialBase() const { return linkedBase() + uint32_t(linkedObjects.size()); }
    uint32_t additionalBase() const { return materialBase() + uint32_t(materials.size()); }
    uint32_t total() const { return additionalBase() + uint32_t(additionalMeshes.size()); }

    // The skinning rigs to export, without duplicates, and the set each belongs to.
    std::vector<AnimationDeformerSkeleton*> rigs;
    std::vector<ImportedAnimationSet*> rigSets;
    std::vector<SmartReference<Material>> materials;
    std::vector<SmartReference<SceneObject>> freeObjects;
    std::vector<SmartReference<SceneObject>> linkedObjects;
    std::vector<ViewerExportMesh*> additionalMeshes;
    // kChannelPairs pairs: element 2k the path, 2k + 1 the viewer name.
    std::vector<std::string> channelNames;
    Scene* scene = nullptr;
    std::vector<ImportedObjectAnimationData> importedNodes;

private:
    SceneObject* freeOrLinked(uint32_t i) const;
    const AnimationSet* modelAnimationSet(uint32_t i) const;
};

}  // namespace qorv
