// The project's linked materials: linking and unlinking by name, relinking, and reading
// a newly linked material's own textures into the input maps.
#include "texproject/LayerProject.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialTextureMode.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <algorithm>
#include <mutex>

namespace qorv {

namespace {

constexpr int32_t kMaterialLinksGloss = 4;
constexpr int32_t kMaterialLinksRoughness = 5;

// Null when the project has no owner, and also when the owner is in no scene, so callers must test
// the result.
Scene* materialLinksSceneOf(const LayerProject& project) { return project.owner ? project.owner->scene : nullptr; }

// The live projects. Guarded because a material may be released by the last job that
// held it, off the main thread; the projects themselves stay main-thread objects.
std::mutex gMaterialLinksRegistryMutex;
// Non-owning pointers: a project is listed from joinMaterialLinkRegistry until
// releaseMaterialLinks, which has to run before the project goes, or the hook below would follow a
// dangling pointer.
std::vector<LayerProject*> gMaterialLinksRegistry;

// Installed as Material::DestroyedHook. It compares addresses alone and drops the dying material
// from linkedMaterials of each listed project. The entry in linkedMaterialNames stays, so the link
// survives by name and cleanLinkedMaterials can find a material of that name again.
void materialLinksForgetMaterial(const Material& material)
{
    std::lock_guard<std::mutex> lock(gMaterialLinksRegistryMutex);
    for (LayerProject* project : gMaterialLinksRegistry) {
        std::vector<const Material*>& linked = project->linkedMaterials;
        linked.erase(std::remove(linked.begin(), linked.end(), &material), linked.end());
    }
}

}  // namespace

void LayerProject::joinMaterialLinkRegistry()
{
    std::lock_guard<std::mutex> lock(gMaterialLinksRegistryMutex);
    Material::DestroyedHook = &materialLinksForgetMaterial;
    gMaterialLinksRegistry.push_back(this);
}

// Unlinks first and locks afterwards: std::mutex is not recursive and the destroyed hook takes the
// same one, so a material destroyed by the unlinking while the lock was held here would deadlock.
void LayerProject::releaseMaterialLinks()
{
    if (!linkedMaterials.empty()) {
        MaterialLinker linker = makeMaterialLinker();
        // Walks a copy, so the loop stays valid if the hook takes an entry out of linkedMaterials
        // meanwhile.
        for (const Material* material : std::vector<const Material*>(linkedMaterials))
            linker.unlinkMaterial(material, false);
    }
    std::lock_guard<std::mutex> lock(gMaterialLinksRegistryMutex);
    linkedMaterials.clear();
    gMaterialLinksRegistry.erase(std::remove(gMaterialLinksRegistry.begin(), gMaterialLinksRegistry.end(), this),
                                 gMaterialLinksRegistry.end());
}

bool LayerProject::hasLinkedMaterial(const std::string& materialName) const
{
    return std::find(linkedMaterialNames.begin(), linkedMaterialNames.end(), materialName) !=
           linkedMaterialNames.end();
}

// Links are a matter of names: another material object with a linked name counts as linked too.
// Null never does.
bool LayerProject::hasLinkedMaterial(const Material* material) const
{
    return material && hasLinkedMaterial(material->name);
}

// Returns false for null or for a name already linked, and changes nothing then. Otherwise the
// order is: both lists, tile layout, meshes, optional reading of the material's own textures, and
// last the project's textures going into the material.
bool LayerProject::linkMaterial(const Material* material, int32_t flags)
{
    if (!material || hasLinkedMaterial(material))
        return false;
    linkedMaterialNames.push_back(material->name);
    // The pointer may be listed although the name was not: a material linked as "A" and then
    // renamed "B" passes the name check above, and must not be stored twice.
    if (std::find(linkedMaterials.begin(), linkedMaterials.end(), material) == linkedMaterials.end())
        linkedMaterials.push_back(material);
    // "Multiple Texture Sets" gives the new material its tile before the textures go in.
    if (options.tmode == kTileModeMultipleSets)
        syncTileLayout();
    gatherLinkedMeshes(kUseFinal, false);
    // Has to come before the linker below. linkInputs reads the textures the material holds now,
    // which a fresh link clears, and it may add or remove channels, so channels.word() is the
    // final mask only afterwards.
    if (flags & kLinkInputs) {
        linkInputs(material);
        setUIDirty();
    }
    MaterialLinker linker = makeMaterialLinker();
    if (flags & kLinkFresh) {
        linker.clearTextures(material, inEditorScene());
        linker.linkMaterial(material, channels.word(), inEditorScene());
    } else {
        linker.assignTextures(material, channels.word(), inEditorScene(), false);
    }
    return true;
}

// Any material with the linked name will do, and true means that at least one list shrank. With
// clear set, the textures are taken out of the material passed in, not out of a linked one that
// merely shares its name.
bool LayerProject::unlinkMaterial(const Material* material, bool clear)
{
    if (!material)
        return false;
    const size_t names = linkedMaterialNames.size(), pointers = linkedMaterials.size();
    linkedMaterialNames.erase(std::remove(linkedMaterialNames.begin(), linkedMaterialNames.end(), material->name),
                              linkedMaterialNames.end());
    // Matching by pointer as well as by name catches a material renamed since it was linked, and
    // one for which a namesake was passed.
    const std::string& unlinked = material->name;
    linkedMaterials.erase(std::remove_if(linkedMaterials.begin(), linkedMaterials.end(),
                                         [&](const Material* m) { return m == material || (m && m->name == unlinked); }),
                          linkedMaterials.end());
    if (names == linkedMaterialNames.size() && pointers == linkedMaterials.size())
        return false;
    // Links are unique by name, so one unlink takes every texture this project put in.
    if (clear)
        makeMaterialLinker().unlinkMaterial(material, inEditorScene());
    if (options.tmode == kTileModeMultipleSets)
        syncTileLayout();
    // The material's meshes leave the project with it.
    gatherLinkedMeshes(kUseFinal, false);
    setUIDirty();
    return true;
}

// Looks every linked name up in the scene and rebuilds both lists in the old order. Names the
// scene no longer has are dropped. Without a scene nothing can be looked up, so the lists stay as
// they are.
void LayerProject::cleanLinkedMaterials()
{
    Scene* scene = materialLinksSceneOf(*this);
    if (!scene)
        return;
    std::vector<std::string> kept;
    std::vector<const Material*> materials;
    for (const std::string& materialName : linkedMaterialNames)
        if (const Material* material = scene->materials.get(materialName.c_str())) {
            kept.push_back(materialName);
            materials.push_back(material);
        }
    // The pointers are compared too: if the scene now holds a new object under an old name, the
    // count of names is unchanged but linkedMaterials must still be replaced.
    if (kept.size() == linkedMaterialNames.size() && materials == linkedMaterials)
        return;
    linkedMaterialNames = std::move(kept);
    linkedMaterials = std::move(materials);
    setUIDirty();
}

void LayerProject::relinkMaterials(bool force)
{
    MaterialLinker linker = makeMaterialLinker();
    for (const Material* material : std::vector<const Material*>(linkedMaterials))
        if (material)
            linker.assignTextures(material, channels.word(), inEditorScene(), force);
}

void LayerProject::linkInputs(const Material* material)
{
    if (!material)
        return;
    makeMaterialLinker().linkInputs(material);
    // Effects are gathered in copies and applied once after the loop, so several sources cause a
    // single setProjectOptions call.
    ProjectOptions changed = options;
    ChannelBitmask wanted = channels;
    const UDIMTile tile = options.tmode == kTileModeMultipleSets ? getTileForMaterial(material) : UDIMTile{0, 0};
    for (const MaterialLinker::InputSource& source : MaterialLinker::inputMapSources(material)) {
        InputMap& slot = inputMaps[source.inputMap];
        // A map the project already has for the tile is the project's own choice.
        if (slot.enabled) {
            // Maps load on demand, so the slot is loaded before it is asked for this tile.
            // Skipping a source skips its effect as well: a map that is kept changes neither
            // workflow nor channels.
            slot.loadJustInTime();
            if (slot.getLoadedMap(tile))
                continue;
        }
        // Gloss and roughness replace each other, so the last source to name one wins. With
        // channel 5 present, kUseGloss leaves wanted with 4 and without 5, and the loop at the end
        // adds 4, then removes 5.
        switch (source.effect) {
        case MaterialLinker::InputSource::kUseGloss:
            wanted.set(kMaterialLinksRoughness, false);
            wanted.set(kMaterialLinksGloss);
            break;
        case MaterialLinker::InputSource::kUseRoughness:
            wanted.set(kMaterialLinksGloss, false);
            wanted.set(kMaterialLinksRoughness);
            break;
        case MaterialLinker::InputSource::kMetalnessWorkflow: changed.wflow = MaterialLinker::kWorkflowMetalness; break;
        case MaterialLinker::InputSource::kSpecularWorkflow: changed.wflow = MaterialLinker::kWorkflowSpecular; break;
        case MaterialLinker::InputSource::kParallax: changed.useh2p = true; break;
        case MaterialLinker::InputSource::kNone: break;
        }
        SmartReference<TextureResource> texture(source.texture);
        // Only the multiple-sets mode fills a single tile. The scan for further tiles needs both
        // project and material in UDIM mode; a UDIM project with a plain material gets a set made
        // from the one texture.
        if (options.tmode == kTileModeMultipleSets)
            setInputMap(source.inputMap, texture, tile);
        else if (options.tmode == kTileModeUDIM && material->getTextureMode() == MaterialTextureMode::UDIM)
            setInputMap(source.inputMap, TextureResourceSet::createAndScan(texture));
        else
            setInputMap(source.inputMap, TextureResourceSet::create(texture));
    }
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (wanted.has(c) && !channels.has(c))
            addChannel(c);
        else if (!wanted.has(c) && channels.has(c))
            removeChannel(c);
    // Follows the channel changes because setProjectOptions limits its relinking to the channels
    // present at that moment.
    setProjectOptions(changed);
    finalizeChannelList();
}

}  // namespace qorv
