/*
 * Gives everything the viewer export animates one flat number, and answers questions about an
 * element by that number. setupSceneIndex walks the scene and fills the lists; the numbers then
 * run through imported nodes, free objects, linked objects, materials and export meshes, in that
 * order. The find methods turn a pointer into its number by comparing addresses, while the getters
 * and predicates test which range a number falls in and subtract that range's base.
 * ViewerAnimationLinks ties a scene object to the imported records of the model above it, which
 * decides whether it counts as free or linked. Meshes, rigs and model roots are held as plain
 * pointers, so they must outlive the index, and set-up must come before any lookup.
 */
#include "io/viewer/AnimatedSceneGlobalIndex.h"

#include "anim/AnimationSet.h"
#include "anim/ImportedAnimationSet.h"
#include "anim/Timeline.h"
#include "core/Log.h"
#include "io/ExternalSceneObject.h"
#include "io/viewer/ViewerExportMesh.h"
#include "material/Material.h"
#include "scene/BackdropSceneObject.h"
#include "scene/FogSceneObject.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TurntableSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>

namespace qorv {

namespace {

// Pairs of entries: the property path first, then the name the viewer uses for it, so entries must
// be added and removed two at a time. The array size comes from kChannelPairs: too many entries
// fail to compile, but too few leave null pointers at the end, and the constructor would then
// build strings from null.
const char* const kGlobalIndexChannels[AnimatedSceneGlobalIndex::kChannelPairs * 2] = {
    "GlossGlossGloss", "Gloss",
    "GlossGlossHorizon Smoothing", "GlossHorizonSmoothing",
    "AlbedoColorColorR", "AlbedoR",
    "AlbedoColorColorG", "AlbedoG",
    "AlbedoColorColorB", "AlbedoB",
    "Subsurface ScatterSubsurface ScatterScatter Depth (mm)", "SubsurfaceScatterDepth",
    "Subsurface ScatterScatter ColorScatter ColorR", "SubsurfaceScatterR",
    "Subsurface ScatterScatter ColorScatter ColorG", "SubsurfaceScatterG",
    "Subsurface ScatterScatter ColorScatter ColorB", "SubsurfaceScatterB",
    "Subsurface ScatterSubsurface ScatterTranslucency", "SubsurfaceScatterTranslucency",
    "Subsurface ScatterTranslucency ColorTranslucency ColorR", "SubsurfaceScatterTranslucencyR",
    "Subsurface ScatterTranslucency ColorTranslucency ColorG", "SubsurfaceScatterTranslucencyG",
    "Subsurface ScatterTranslucency ColorTranslucency ColorB", "SubsurfaceScatterTranslucencyB",
    "Subsurface ScatterSubsurface ScatterTranslucency Depth (mm)", "SubsurfaceScatterTranslucencyDepth",
    "Subsurface ScatterSubsurface ScatterTranslucency Scatter", "SubsurfaceScatterTranslucencyScatter",
    "Subsurface ScatterSubsurface ScatterFuzz", "SubsurfaceScatterFuzz",
    "Subsurface ScatterFuzz ColorFuzz ColorR", "SubsurfaceScatterR",
    "Subsurface ScatterFuzz ColorFuzz ColorG", "SubsurfaceScatterG",
    "Subsurface ScatterFuzz ColorFuzz ColorB", "SubsurfaceScatterB",
    "SpecularSpecularIntensity", "SpecularIntensity",
    "SpecularColorColorR", "SpecularR",
    "SpecularColorColorG", "SpecularG",
    "SpecularColorColorB", "SpecularB",
    "SpecularSpecularFresnel", "SpecularFresnel",
    "SpecularFresnel ColorFresnel ColorR", "SpecularFresnelR",
    "SpecularFresnel ColorFresnel ColorG", "SpecularFresnelG",
    "SpecularFresnel ColorFresnel ColorB", "SpecularFresnelB",
    "EmissiveColorColorR", "EmissiveR",
    "EmissiveColorColorG", "EmissiveG",
    "EmissiveColorColorB", "EmissiveB",
    "EmissiveEmissiveIntensity", "EmissiveIntensity",
    "EmissiveGlowGlowR", "EmissiveGlowR",
    "EmissiveGlowGlowG", "EmissiveGlowG",
    "EmissiveGlowGlowB", "EmissiveGlowB",
    "DitherDitherUse Albedo Alpha", "DitherUseAlbedoAlpha",
    "DitherDitherAlpha", "DitherAlpha",
    "MainMainTexture Tiling", "TextureTiling",
    "MainMainTile U", "TileU",
    "MainMainOffset U", "OffsetU",
    "MainMainTile V", "TileV",
    "MainMainOffset V", "OffsetV",
    "MainMainFilter", "MainFilter",
    "CutoutCutoutUse Albedo Alpha", "CutoutUseAlbedoAlpha",
    "CutoutCutoutAlpha", "CutoutAlpha",
    "CutoutCutoutThreshold", "CutoutThreshold",
    "GGXGGXSecondary Gloss", "GGXSecondaryGloss",
    "GGXGGXSecondary Intensity", "GGXSecondaryIntensity",
    "GGXSecondary Intensity ColorSecondary Intensity ColorR", "GGXSecondaryIntensityR",
    "GGXSecondary Intensity ColorSecondary Intensity ColorG", "GGXSecondaryIntensityG",
    "GGXSecondary Intensity ColorSecondary Intensity ColorB", "GGXSecondaryIntensityB",
    "GGXGGXSecondary Fresnel", "GGXSecondaryIntensityFresnel",
    "GGXSecondary Fresnel ColorSecondary Fresnel ColorR", "GGXSecondaryIntensityFresnelR",
    "GGXSecondary Fresnel ColorSecondary Fresnel ColorG", "GGXSecondaryIntensityFresnelG",
    "GGXSecondary Fresnel ColorSecondary Fresnel ColorB", "GGXSecondaryIntensityFresnelB",
    "AddAddUse Albedo Alpha", "AddUseAlbedoAlpha",
    "AddAddAlpha", "AddAlpha",
    // The tint's green and blue follow the R, G, B naming of every other colour.
    "AddTintTintR", "AddTintR",
    "AddTintTintG", "AddTintG",
    "AddTintTintB", "AddTintB",
    "AddAddInclude Diffuse", "AddIncludeOffset",
    "OcclusionOcclusionOcclusion", "Occlusion",
    "OcclusionOcclusionDiffuse Cavity", "OcclusionDiffuseCavity",
    "OcclusionOcclusionSpecular Cavity", "OcclusionSpecularCavity",
};

// Without a scene or a timeline the default one stands in, so getAnimationCycle can read a frame
// rate and range without testing for null.
const Timeline& globalIndexTimeline(const Scene* scene)
{
    // Static because a reference to it is returned and has to stay valid after the call.
    static const Timeline sDefault;
    return scene && scene->timeline ? *scene->timeline : sDefault;
}

// Compares addresses, not contents: two materials with equal settings are still two elements, each
// with its own number.
template <class T>
bool globalIndexContains(const std::vector<SmartReference<T>>& list, const T* item)
{
    return std::any_of(list.begin(), list.end(), [item](const SmartReference<T>& r) { return r.get() == item; });
}

}  // namespace

// ---- what the animator keeps implicitly --------------------------------------------------

ExternalSceneObject* ViewerAnimationLinks::rootModel(const SceneObject& object)
{
    // The walk starts at the object itself, so a model is its own root. With one model nested
    // inside another, the nearest one wins.
    for (const SceneObject* o = &object; o; o = o->parent)
        if (o->getType() == ExternalSceneObject::kType)
            return const_cast<ExternalSceneObject*>(static_cast<const ExternalSceneObject*>(o));
    return nullptr;
}

// Null unless the object's animator is linked and a model stands at or above it. A result that is
// not null therefore proves that object.animator exists, which externalObjectIndex and skeleton
// rely on when they read linkIndex without a test of their own.
ImportedAnimationSet* ViewerAnimationLinks::parentModelImportedSet(const SceneObject& object)
{
    if (!object.animator || !object.animator->isLinked())
        return nullptr;
    ExternalSceneObject* model = rootModel(object);
    return model ? &model->importedAnimationSet() : nullptr;
}

// Leaves index untouched when it returns false. The number is a position in the model's clips, not
// a global index, and it is not checked here against the size of a clip.
bool ViewerAnimationLinks::externalObjectIndex(const SceneObject& object, uint32_t& index)
{
    if (!parentModelImportedSet(object))
        return false;
    index = object.animator->linkIndex;
    return true;
}

// Looks in clip 0 whatever clip is selected. An unlinked object, a model without clips and a link
// index past the end of clip 0 all give null, and findFreeAndLinkedObjects then files the object
// as free.
ImportedObjectAnimation* ViewerAnimationLinks::importedObjectAnimation(const SceneObject& object)
{
    ImportedAnimationSet* set = parentModelImportedSet(object);
    ImportedAnimation* first = set ? set->getAnimation(0) : nullptr;
    // The animator is tested again because this line also runs when set is null, which can mean
    // that there is no animator at all.
    const uint32_t index = object.animator ? object.animator->linkIndex : 0;
    return first && index < first->objects.size() ? &first->objects[index] : nullptr;
}

AnimationDeformerSkeleton* ViewerAnimationLinks::skeleton(const SceneObject& object)
{
    ImportedAnimationSet* set = parentModelImportedSet(object);
    if (!set)
        return nullptr;
    // The cast relies on the kind asked for: only a kSkeletonDeformer request may be treated as a
    // skeleton.
    return static_cast<AnimationDeformerSkeleton*>(set->getAnimationDeformer(object.animator->linkIndex, kSkeletonDeformer));
}

// Tells whether an object that is hidden now could be shown at another time. A linked object
// counts at once, without a look at its keys; any other needs at least one key on its "Visible"
// property.
bool ViewerAnimationLinks::hasDynamicVisibility(const SceneObject& object)
{
    if (!object.animator)
        return false;
    if (object.animator->isLinked())
        return true;
    const AnimatedProperty* visible = object.animator->properties.findAnimatedProperty("Visible", nullptr, true);
    return visible && visible->sequence.numKeyFrames() > 0;
}

// An object is hidden as soon as it or any ancestor is, through either the hidden member or the
// FlagHidden bit.
bool ViewerAnimationLinks::hiddenInTree(const SceneObject& object)
{
    for (const SceneObject* o = &object; o; o = o->parent)
        if (o->hidden || (o->flags & SceneObject::FlagHidden))
            return true;
    return false;
}

// ---- set-up --------------------------------------------------------------------------------

AnimatedSceneGlobalIndex::AnimatedSceneGlobalIndex()
    : channelNames(std::begin(kGlobalIndexChannels), std::end(kGlobalIndexChannels))
{
}

// Run it once, on a fresh index: the steps append to their lists and none of them clears one. The
// flat list must come first because the object, node and rig steps read it. The scene's own
// materials and rigs are collected before the additional ones, so they get the lower numbers and
// the later steps add only what is not there yet.
void AnimatedSceneGlobalIndex::setupSceneIndex(Scene* newScene, std::vector<ViewerExportMesh>& meshes,
                                               const std::map<std::string, SmartReference<Material>>& materialMap)
{
    // Kept after set-up because getAnimationCycle reads its timeline and isSceneRoot compares
    // against its root.
    scene = newScene;
    std::vector<SmartReference<SceneObject>> all;
    getAllSceneObjects(scene, all);
    findFreeAndLinkedObjects(freeObjects, linkedObjects, all);
    findImportedObjects(importedNodes, all);
    findSkinningRigs(rigs, rigSets, all);
    findUsedMaterials(scene, materials);
    registerAdditionalMeshes(meshes, additionalMeshes);
    registerAdditionalMaterials(materialMap, materials);
    registerAdditionalSkinningRigs(meshes, rigs, rigSets);
    Log::info("---------------------------------------------------------");
    Log::info("Consolidating virtual scene for export..");
    Log::info("%i animation nodes", int(importedNodes.size()));
    Log::info("%i scene objects", int(freeObjects.size() + linkedObjects.size()));
    Log::info("%i used materials", int(materials.size()));
    Log::info("%i used raw meshes", int(additionalMeshes.size()));
    Log::info("%i total elements", int(total()));
    Log::info("---------------------------------------------------------");
}

// Depth first with an explicit stack, so a deep scene does not use up the call stack. A parent
// comes out before its children, but siblings come out last to first: a root with children A and B
// gives root, B, A. The free, linked, node and rig lists inherit this order, so a change here
// renumbers the export.
void AnimatedSceneGlobalIndex::getAllSceneObjects(Scene* scene, std::vector<SmartReference<SceneObject>>& out)
{
    if (!scene || !scene->root)
        return;
    std::vector<SceneObject*> stack{scene->root.get()};
    while (!stack.empty()) {
        SceneObject* object = stack.back();
        stack.pop_back();
        out.emplace_back(object);
        for (const SmartReference<SceneObject>& child : object->children)
            stack.push_back(child.get());
    }
}

// Puts each object in exactly one of the two lists, so every scene object has one number of its
// own. What counts is whether a record is found in clip 0, not just whether the animator is
// linked.
bool AnimatedSceneGlobalIndex::findFreeAndLinkedObjects(std::vector<SmartReference<SceneObject>>& freeList,
                                                        std::vector<SmartReference<SceneObject>>& linkedList,
                                                        const std::vector<SmartReference<SceneObject>>& all)
{
    for (const SmartReference<SceneObject>& object : all)
        (ViewerAnimationLinks::importedObjectAnimation(*object) ? linkedList : freeList).push_back(object);
    return true;
}

// Works in two passes. The first makes one record per object of clip 0 for every model, with no
// linked object yet. The second finds the scene objects tied to those records. They cannot be
// merged, since a linked object could be reached before the records of every model exist.
bool AnimatedSceneGlobalIndex::findImportedObjects(std::vector<ImportedObjectAnimationData>& records,
                                                   const std::vector<SmartReference<SceneObject>>& all)
{
    for (const SmartReference<SceneObject>& object : all) {
        if (object->getType() != ExternalSceneObject::kType)
            continue;
        const ImportedAnimation* first =
            static_cast<ExternalSceneObject*>(object.get())->importedAnimationSet().getAnimation(0);
        // A model without clips adds no imported nodes; the model itself is still numbered as a
        // scene object.
        if (!first)
            continue;
        // Clip 0 sets the number of nodes for the whole model. Other clips are later read at the
        // same objectIndex, which is why the getters check it against the size of the clip at
        // hand.
        for (uint32_t k = 0; k < first->objects.size(); ++k)
            records.push_back({object.get(), SmartReference<SceneObject>(), k});
    }
    for (const SmartReference<SceneObject>& object : all) {
        const ImportedAnimationSet* set = ViewerAnimationLinks::parentModelImportedSet(*object);
        uint32_t index = 0;
        if (!set || !ViewerAnimationLinks::externalObjectIndex(*object, index))
            continue;
        // Both the set and the index have to match, because object 2 of one model and object 2 of
        // another share the same index. If several scene objects link to the same record, the last
        // one in the list is kept. Records without a match keep a null linkedObject.
        for (ImportedObjectAnimationData& record : records)
            if (&static_cast<ExternalSceneObject*>(record.modelRoot)->importedAnimationSet() == set &&
                record.objectIndex == index)
                record.linkedObject = object;
    }
    return true;
}

// Several objects may lead to the same rig; registerSkinningRig keeps the first and drops the
// rest. The rig's imported set is stored beside it.
bool AnimatedSceneGlobalIndex::findSkinningRigs(std::vector<AnimationDeformerSkeleton*>& rigList,
                                                std::vector<ImportedAnimationSet*>& rigSetList,
                                                const std::vector<SmartReference<SceneObject>>& all)
{
    for (const SmartReference<SceneObject>& object : all)
        if (AnimationDeformerSkeleton* rig = ViewerAnimationLinks::skeleton(*object))
            registerSkinningRig(rigList, rigSetList, rig, ViewerAnimationLinks::parentModelImportedSet(*object));
    return true;
}

// Collects a material when a sub-mesh using it is visible or could become visible, so that an
// object animated from hidden to shown does not lack its material. Each material is listed once,
// in the order the tree first reaches it. A missing scene is not an error and adds nothing.
bool AnimatedSceneGlobalIndex::findUsedMaterials(Scene* walked, std::vector<SmartReference<Material>>& used)
{
    if (!walked || !walked->root)
        return true;
    struct Walk {
        static void visit(SceneObject* object, std::vector<SmartReference<Material>>& used)
        {
            if (object->getType() == SubMeshSceneObject::kType &&
                (!ViewerAnimationLinks::hiddenInTree(*object) || ViewerAnimationLinks::hasDynamicVisibility(*object))) {
                Material* material = static_cast<SubMeshSceneObject*>(object)->getMaterial();
                if (material && !globalIndexContains(used, material))
                    used.emplace_back(material);
            }
            // Children are visited even below a hidden object, since a child may have dynamic
            // visibility of its own.
            for (const SmartReference<SceneObject>& child : object->children)
                visit(child.get(), used);
        }
    };
    Walk::visit(walked->root.get(), used);
    return true;
}

// Stores addresses of the elements of meshes, so that vector must not grow, shrink or be moved
// while the index is in use. Meshes with a borrowed rig get no element.
bool AnimatedSceneGlobalIndex::registerAdditionalMeshes(std::vector<ViewerExportMesh>& meshes,
                                                        std::vector<ViewerExportMesh*>& additional)
{
    for (ViewerExportMesh& mesh : meshes)
        if (!mesh.rigBorrowed)
            additional.push_back(&mesh);
    return true;
}

// Adds materials from the map that the walk did not find, for example those used only by hidden
// sub-meshes. They follow the walked ones in order of their map key, and null entries are skipped.
bool AnimatedSceneGlobalIndex::registerAdditionalMaterials(const std::map<std::string, SmartReference<Material>>& map,
                                                           std::vector<SmartReference<Material>>& used)
{
    for (const auto& [name, material] : map)
        if (material && !globalIndexContains(used, material.get()))
            used.push_back(material);
    return true;
}

// Adds rigs that a mesh carries but no linked scene object led to. The imported set comes from the
// model above the mesh's scene object, so a mesh that is not inside a model contributes no rig.
bool AnimatedSceneGlobalIndex::registerAdditionalSkinningRigs(std::vector<ViewerExportMesh>& meshes,
                                                              std::vector<AnimationDeformerSkeleton*>& rigList,
                                                              std::vector<ImportedAnimationSet*>& rigSetList)
{
    for (ViewerExportMesh& mesh : meshes) {
        if (mesh.rigBorrowed || !mesh.rig || !mesh.sceneObject)
            continue;
        if (ExternalSceneObject* model = ViewerAnimationLinks::rootModel(*mesh.sceneObject))
            registerSkinningRig(rigList, rigSetList, mesh.rig, &model->importedAnimationSet());
    }
    return true;
}

// The two lists run in parallel: rigSetList[r] is the set that rigList[r] came from, so they may
// only grow together and here. A null or already listed rig is ignored and still returns true, so
// the result does not tell whether something was added.
bool AnimatedSceneGlobalIndex::registerSkinningRig(std::vector<AnimationDeformerSkeleton*>& rigList,
                                                   std::vector<ImportedAnimationSet*>& rigSetList,
                                                   AnimationDeformerSkeleton* rig, ImportedAnimationSet* set)
{
    if (!rig || std::find(rigList.begin(), rigList.end(), rig) != rigList.end())
        return true;
    rigList.push_back(rig);
    rigSetList.push_back(set);
    return true;
}

// ---- lookups -------------------------------------------------------------------------------

bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(const ImportedObjectAnimation* animation, uint32_t& out) const
{
    if (!animation)
        return false;
    // Searches all clips, not only clip 0, so the records of one node in different clips give the
    // same number. The match is by address: the pointer must refer to a record inside the set, as
    // a copy of one is not found.
    for (uint32_t i = 0; i < importedNodes.size(); ++i) {
        const ImportedObjectAnimationData& record = importedNodes[i];
        const ImportedAnimationSet& set = static_cast<ExternalSceneObject*>(record.modelRoot)->importedAnimationSet();
        for (const ImportedAnimation& clip : set.animations)
            if (record.objectIndex < clip.objects.size() && &clip.objects[record.objectIndex] == animation) {
                out = i;
                return true;
            }
    }
    Log::warn("!AnimatedSceneGlobalIndex::findGlobalSceneIndex for object animation %s", animation->realName.c_str());
    return false;
}

// Returns the object's own number in the free or linked range. A linked object can also be the
// linkedObject of an imported node, but that node's number is never returned here; use the
// overload for object animations to get it.
bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(const SceneObject* object, uint32_t& out) const
{
    for (uint32_t k = 0; k < freeObjects.size(); ++k)
        if (freeObjects[k].get() == object) {
            out = freeBase() + k;
            return true;
        }
    for (uint32_t k = 0; k < linkedObjects.size(); ++k)
        if (linkedObjects[k].get() == object) {
            out = linkedBase() + k;
            return true;
        }
    Log::warn("!AnimatedSceneGlobalIndex::findGlobalSceneIndex for object %s", object ? object->name.c_str() : "(null)");
    return false;
}

// Gives the same numbers as findGlobalSceneIndex for the same object; only the logged warning
// differs. On failure out is left as it was.
bool AnimatedSceneGlobalIndex::findGlobalIndex(const SceneObject* object, uint32_t& out) const
{
    for (uint32_t k = 0; k < freeObjects.size(); ++k)
        if (freeObjects[k].get() == object) {
            out = freeBase() + k;
            return true;
        }
    for (uint32_t k = 0; k < linkedObjects.size(); ++k)
        if (linkedObjects[k].get() == object) {
            out = linkedBase() + k;
            return true;
        }
    Log::warn("AnimatedSceneGlobalIndex::findGlobalIndex - Can't findGlobalIndex for so %s out of %i",
              object ? object->name.c_str() : "(null)", int(freeObjects.size()));
    return false;
}

// Unlike the object lookups, this one and the mesh lookup below fail without a warning.
bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(const Material* material, uint32_t& out) const
{
    for (uint32_t k = 0; k < materials.size(); ++k)
        if (materials[k].get() == material) {
            out = materialBase() + k;
            return true;
        }
    return false;
}

bool AnimatedSceneGlobalIndex::findGlobalSceneIndex(const Mesh* mesh, uint32_t& out) const
{
    for (uint32_t k = 0; k < additionalMeshes.size(); ++k)
        if (additionalMeshes[k]->mesh.get() == mesh) {
            out = additionalBase() + k;
            return true;
        }
    return false;
}

// Returns the position in rigs, which is a numbering apart from the global index. A rig that is
// not listed, null included, gives -1 in out and false, so out is written in either case.
bool AnimatedSceneGlobalIndex::findSkinningRigIndex(const AnimationDeformerSkeleton* rig, int32_t& out) const
{
    const auto at = std::find(rigs.begin(), rigs.end(), rig);
    out = at == rigs.end() ? -1 : int32_t(at - rigs.begin());
    return out >= 0;
}

// ---- getters -------------------------------------------------------------------------------

const AnimationSet* AnimatedSceneGlobalIndex::modelAnimationSet(uint32_t i) const
{
    if (!isImportedNode(i) || !importedNodes[i].modelRoot)
        return nullptr;
    return &static_cast<ExternalSceneObject*>(importedNodes[i].modelRoot)->animations;
}

// The clip the model has selected now, so the answer changes with the selection. The selected
// animation is first translated into an imported clip number; a negative one means there is no
// such clip and gives null. The set needs no null test, because modelAnimationSet has already
// checked the same conditions.
ImportedAnimation* AnimatedSceneGlobalIndex::getImportedAnimation(uint32_t i) const
{
    const AnimationSet* set = modelAnimationSet(i);
    if (!set)
        return nullptr;
    const int clip = set->getImportedAnimationIndex(int(set->selectedAnimation));
    if (clip < 0)
        return nullptr;
    return getImportedObjectAnimationSet(i)->getAnimation(uint32_t(clip));
}

// The node's record in the selected clip, while the overload below takes a fixed clip. Names and
// parents are read from clip 0 so that they do not depend on the selection; timing uses the
// selected clip. Null when the clip has fewer objects than the node's index asks for.
ImportedObjectAnimation* AnimatedSceneGlobalIndex::getImportedObjectAnimation(uint32_t i) const
{
    ImportedAnimation* clip = getImportedAnimation(i);
    const uint32_t index = isImportedNode(i) ? importedNodes[i].objectIndex : 0;
    return clip && index < clip->objects.size() ? &clip->objects[index] : nullptr;
}

ImportedObjectAnimation* AnimatedSceneGlobalIndex::getImportedObjectAnimation(uint32_t i, uint32_t clipIndex) const
{
    ImportedAnimationSet* set = getImportedObjectAnimationSet(i);
    ImportedAnimation* clip = set ? set->getAnimation(clipIndex) : nullptr;
    const uint32_t index = isImportedNode(i) ? importedNodes[i].objectIndex : 0;
    return clip && index < clip->objects.size() ? &clip->objects[index] : nullptr;
}

ImportedAnimationSet* AnimatedSceneGlobalIndex::getImportedObjectAnimationSet(uint32_t i) const
{
    if (!isImportedNode(i) || !importedNodes[i].modelRoot)
        return nullptr;
    return &static_cast<ExternalSceneObject*>(importedNodes[i].modelRoot)->importedAnimationSet();
}

SceneObject* AnimatedSceneGlobalIndex::getImportedLinkedObject(uint32_t i) const
{
    return isImportedNode(i) ? importedNodes[i].linkedObject.get() : nullptr;
}

SceneObject* AnimatedSceneGlobalIndex::getModelRoot(uint32_t i) const
{
    return isImportedNode(i) ? importedNodes[i].modelRoot : nullptr;
}

// The ranges include their base and exclude the next one: if linkedBase() is 5, element 4 can be
// free but element 5 is the first linked object. An empty list gives two equal bases, and the test
// is then false for every number.
bool AnimatedSceneGlobalIndex::isFreeObject(uint32_t i) const
{
    return i >= freeBase() && i < linkedBase();
}

bool AnimatedSceneGlobalIndex::isLinkedObject(uint32_t i) const
{
    return i >= linkedBase() && i < materialBase();
}

// Warns only for numbers past the range. A number below freeBase() belongs to an imported node and
// returns null silently even when warn is set.
SceneObject* AnimatedSceneGlobalIndex::getFreeObject(uint32_t i, bool warn) const
{
    if (isFreeObject(i))
        return freeObjects[i - freeBase()].get();
    if (warn && i >= linkedBase())
        Log::warn("AnimatedSceneGlobalIndex::getFreeObject %i exceeds max", int(i - freeBase()));
    return nullptr;
}

SceneObject* AnimatedSceneGlobalIndex::getLinkedObject(uint32_t i, bool warn) const
{
    if (isLinkedObject(i))
        return linkedObjects[i - linkedBase()].get();
    if (warn && i >= materialBase())
        Log::warn("AnimatedSceneGlobalIndex::getLinkedObject %i exceeds max", int(i - linkedBase()));
    return nullptr;
}

// Null for imported nodes, even those with a linked scene object. The type predicates build on
// this, so a mesh tied to a node answers isMesh under its own linked number and not under the
// node's number, which keeps it from being counted twice.
SceneObject* AnimatedSceneGlobalIndex::freeOrLinked(uint32_t i) const
{
    if (SceneObject* object = getFreeObject(i, false))
        return object;
    return getLinkedObject(i, false);
}

// Unlike freeOrLinked, this also resolves an imported node to its linked object, so two numbers
// can lead to the same object. Null for materials, export meshes and nodes without a linked
// object.
SceneObject* AnimatedSceneGlobalIndex::getSceneObject(uint32_t i, bool) const
{
    if (isImportedNode(i))
        return importedNodes[i].linkedObject.get();
    return freeOrLinked(i);
}

ViewerExportMesh* AnimatedSceneGlobalIndex::getAdditionalExportedMesh(uint32_t i, bool) const
{
    return isAdditionalMesh(i) ? additionalMeshes[i - additionalBase()] : nullptr;
}

Material* AnimatedSceneGlobalIndex::getMaterialResource(uint32_t i) const
{
    return i >= materialBase() && i < additionalBase() ? materials[i - materialBase()].get() : nullptr;
}

// Null for imported nodes: their keys are in the imported records, reached through
// getImportedObjectAnimation.
AnimatedPropertySet* AnimatedSceneGlobalIndex::getObjectAnimatedProperties(uint32_t i, bool) const
{
    SceneObject* object = freeOrLinked(i);
    return object && object->animator ? &object->animator->properties : nullptr;
}

AnimatedPropertySet* AnimatedSceneGlobalIndex::getMaterialAnimatedProperties(uint32_t i) const
{
    Material* material = getMaterialResource(i);
    return material ? &material->getAnimator().propertySet() : nullptr;
}

// An export mesh has no properties of its own and lends those of its scene object. The pointer is
// the same set that the object's own element returns, so a change through one shows up in the
// other.
AnimatedPropertySet* AnimatedSceneGlobalIndex::getAdditionalExportedMeshAnimatedProperties(uint32_t i, bool) const
{
    ViewerExportMesh* mesh = getAdditionalExportedMesh(i, false);
    if (!mesh || !mesh->sceneObject || !mesh->sceneObject->animator)
        return nullptr;
    return &mesh->sceneObject->animator->properties;
}

// Never null; an unknown number gives "ERROR" and a warning. Other than for the fixed texts, the
// pointer refers to the owner's string, so it is valid only while that record, object or mesh
// exists and keeps its name.
const char* AnimatedSceneGlobalIndex::getOriginalPartName(uint32_t i) const
{
    if (const ImportedObjectAnimation* record = getImportedObjectAnimation(i, 0))
        return record->realName.c_str();
    if (SceneObject* object = freeOrLinked(i))
        return object->name.c_str();
    if (getMaterialResource(i))
        return "Material";
    if (ViewerExportMesh* mesh = getAdditionalExportedMesh(i, false))
        return mesh->name.c_str();
    Log::warn("AnimatedSceneGlobalIndex::getOriginalPartName No object %i?", int(i));
    return "ERROR";
}

// Imported nodes take their parent from the records of clip 0, export meshes from the scene object
// they belong to, and scene objects from the scene tree. A material has no parent and gives false
// with a warning. For a root record the result is true but out is not written, so the caller has
// to set it beforehand.
bool AnimatedSceneGlobalIndex::parentIndex(uint32_t i, uint32_t& out) const
{
    if (const ImportedObjectAnimation* record = getImportedObjectAnimation(i, 0)) {
        ImportedAnimationSet* set = getImportedObjectAnimationSet(i);
        // A record found in clip 0 implies that both the set and the clip exist, so neither is
        // tested again.
        ImportedAnimation* first = set->getAnimation(0);
        // A root record is its own parent: it has no parent to number.
        if (record->parentIndex < first->objects.size() && &first->objects[record->parentIndex] != record) {
            const ImportedObjectAnimation& parent = first->objects[record->parentIndex];
            // The parent is looked up by its position in the clip. The warning reports a parent
            // whose stored nodeIndex differs from that position; the number found is used all the
            // same.
            if (findGlobalSceneIndex(&parent, out) && record->parentIndex != parent.nodeIndex)
                Log::warn("AnimatedSceneGlobalIndex::parentIndexparent - global index %i original %i-%i?", int(out),
                          int(record->parentIndex), int(parent.nodeIndex));
        }
        return true;
    }
    if (ViewerExportMesh* mesh = getAdditionalExportedMesh(i, false))
        return findGlobalIndex(mesh->sceneObject, out);
    SceneObject* object = getSceneObject(i, false);
    if (!object) {
        Log::warn("AnimatedSceneGlobalIndex::parentIndex - Can't get parentIndex for object %i?", int(i));
        return false;
    }
    if (object->parent)
        return findGlobalIndex(object->parent, out);
    // An object without a parent, such as the scene root, gets its own number, and false tells the
    // caller that this is not a real parent.
    out = i;
    return false;
}

// Chooses between two clocks: an imported node with a record in the selected clip uses the frame
// rate and range of that clip, and everything else uses the scene timeline. A node whose selected
// animation has no imported clip, or whose clip lacks its record, also falls through to the
// timeline.
bool AnimatedSceneGlobalIndex::getAnimationCycle(uint32_t i, uint32_t& startFrame, uint32_t& endFrame,
                                                 double& startTime, double& endTime, double& fps) const
{
    if (isImportedNode(i)) {
        ImportedAnimation* clip = getImportedAnimation(i);
        const AnimationSet* set = modelAnimationSet(i);
        if (getImportedObjectAnimation(i)) {
            if (!clip || !set) {
                Log::warn("AnimatedSceneGlobalIndex::getAnimationCycle - imported object %i has no associated eso?",
                          int(i));
                return false;
            }
            fps = clip->fps;
            set->getSelectedAnimationFrames(int(set->selectedAnimation), startFrame, endFrame);
            startTime = clip->frameTime(startFrame);
            endTime = clip->frameTime(endFrame);
            return true;
        }
    }
    const Timeline& timeline = globalIndexTimeline(scene);
    fps = timeline.fps;
    startFrame = timeline.selectedStart;
    endFrame = timeline.selectedEnd;
    startTime = startFrame * (1.0 / fps);
    // The end frame is part of the range, so the time runs to the end of that frame. With 30 fps
    // and frames 0 to 29, startTime is 0 and endTime is 30 * (1 / 30) = 1 second.
    endTime = (endFrame + 1) * (1.0 / fps);
    return true;
}

// ---- predicates ----------------------------------------------------------------------------

namespace {

// Accepts null, so the predicates can pass on a failed lookup and answer false for numbers outside
// their range.
bool globalIndexHasType(const SceneObject* object, uint32_t type) { return object && object->getType() == type; }

}  // namespace

// Meshes, sub-meshes, lights and cameras may be linked to a model; the other kinds are
// free objects only.
bool AnimatedSceneGlobalIndex::isMesh(uint32_t i) const
{
    return globalIndexHasType(freeOrLinked(i), MeshSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isSubMeshRenderable(uint32_t i) const
{
    return globalIndexHasType(freeOrLinked(i), SubMeshSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isLight(uint32_t i) const
{
    return globalIndexHasType(freeOrLinked(i), LightSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isCamera(uint32_t i) const
{
    return globalIndexHasType(freeOrLinked(i), CameraSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isBackdrop(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), BackdropSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isFog(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), FogSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isGroup(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), GroupSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isRenderSettings(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), RenderSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isSkyBox(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), SkyBoxSceneObject::kType);
}

bool AnimatedSceneGlobalIndex::isTurnTable(uint32_t i) const
{
    return globalIndexHasType(getFreeObject(i, false), TurntableSceneObject::kType);
}

// Every element in the material range has an animator property set, so a result that is not null
// is enough to identify one.
bool AnimatedSceneGlobalIndex::isMaterial(uint32_t i) const
{
    return getMaterialAnimatedProperties(i) != nullptr;
}

// True when the nearest model, searched from the object upwards, is the object itself. Objects
// inside a model find the model instead and give false.
bool AnimatedSceneGlobalIndex::isAnimatedModelRoot(uint32_t i) const
{
    SceneObject* object = getSceneObject(i, false);
    return object && ViewerAnimationLinks::rootModel(*object) == object;
}

bool AnimatedSceneGlobalIndex::isSceneRoot(uint32_t i) const
{
    SceneObject* object = getSceneObject(i, false);
    return object && scene && object == scene->root.get();
}

bool AnimatedSceneGlobalIndex::isAdditionalMesh(uint32_t i) const
{
    return i >= additionalBase() && i < total();
}

// Takes the first pair whose path matches exactly, including case and spaces: "AlbedoColorColorR"
// gives "AlbedoR". Null means that the path has no viewer name, so callers have to test for it.
// The pointer refers to a string in channelNames and lasts as long as that list is unchanged.
const char* AnimatedSceneGlobalIndex::viewerChannelName(const std::string& path) const
{
    for (size_t k = 0; k + 1 < channelNames.size(); k += 2)
        if (channelNames[k] == path)
            return channelNames[k + 1].c_str();
    return nullptr;
}

}  // namespace qorv
