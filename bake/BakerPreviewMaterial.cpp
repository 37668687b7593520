// The preview material: the destination materials are filled with the files the last
// bake wrote, so the low meshes show the baked maps without hand-built materials.

#include "bake/BakerSceneObjects.h"

#include "app/WindowSystem.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassNormal.h"
#include "bake/engine/BakerState.h"
#include "core/FileSystem.h"
#include "core/Resource.h"
#include "material/MatField.h"
#include "material/Material.h"
#include "material/MaterialAnimator.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTextureMode.h"
#include "material/MaterialTypes.h"
#include "scene/Scene.h"

#include <string>
#include <vector>

namespace qorv {

namespace {

// The fields that can take a UDIM texture set; their textures are gathered across the
// tiles before the sets are made.
enum BakerPreviewList : size_t {
    // The values index BakerPreviewWork::lists, so PreviewListCount, which sizes that array, must
    // stay last.
    PreviewNormal,
    PreviewHeight,
    PreviewReflectivity,
    PreviewRoughness,
    PreviewGloss,
    PreviewAlbedo,
    PreviewOcclusion,
    PreviewEmissive,
    PreviewHeat,
    PreviewFluorescence,
    PreviewAlpha,
    PreviewListCount
};

using BakerPreviewTextures = SmartReference<TextureResource>;

// Shared by all fills of one applyPreviewMaterial call: the texture lists grow from tile to tile,
// and the flag limits the call to one bake request.
struct BakerPreviewWork {
    std::vector<BakerPreviewTextures> lists[PreviewListCount];
    bool bakeRequested = false;
};

// The textures one fill found, by map.
struct BakerPreviewFound {
    // Not owned; set only together with `normal`, for the flip and space settings the texture was
    // baked with.
    const BakerPassNormal* normalPass = nullptr;
    BakerPreviewTextures normal, albedoMetal, metalness, roughness, albedo, specular, gloss, occlusion, emissive,
        transparency, alphaMask, height;
};

// One fill of one material with the maps of one name or tile. In UDIM mode a fill with `final`
// false only gathers textures in the shared lists, and one with `final` true turns the gathered
// lists into texture sets.
class BakerPreviewFill {
public:
    BakerPreviewFill(BakerSceneObject& project, BakerPreviewWork& work, Material& material, bool final)
        : mProject(project), mWork(work), mMaterial(material), mFinal(final) {}

    // Looks the maps up, asks for a bake if a wanted one is missing, looks again and then writes
    // the slots. A map still missing the second time leaves its texture null.
    void run(const std::string& basePath, const std::string& name) {
        mMissing = false;
        lookUp(basePath, name);
        if (mMissing) {
            // The flag is shared across materials and tiles, so four tiles without files cause one
            // bake, not four. The second lookup runs even when an earlier fill made the request.
            if (!mWork.bakeRequested) {
                mWork.bakeRequested = true;
                mProject.bake(BakerSceneObject::BakeRequest{1, 0, 1, 1});
            }
            lookUp(basePath, name);
        }
        fillSlots();
    }

private:
    // Null has two meanings here: a map that is unlisted or unticked is not wanted and leaves
    // mMissing alone, while a wanted map without a path or a loadable texture sets it and so leads
    // to a bake.
    BakerPreviewTextures findBaked(const char* mapName, const std::string& basePath, const std::string& name) {
        BakerPass* pass = mProject.findMap(mapName);
        if (!pass || !BakerSceneObject::listed(*pass) || !BakerSceneObject::ticked(*pass))
            return nullptr;
        // In tile mode 0 the name is left out, so every material resolves to the same file for a
        // map; in the other modes the material or tile name goes into the path.
        const bool single = mProject.tileMode == 0;
        const std::string path = BakerState::getPath(
            FileSystem::makeAbsolutePath((single ? basePath : mProject.outputPath).c_str()), pass->map.suffix,
            single ? std::string() : name, (uint8_t)mProject.tileMode, (uint8_t)mProject.tileAppend,
            (uint8_t)mProject.tileSeparator);
        if (path.empty()) {
            mMissing = true;
            return nullptr;
        }
        // A texture already held under this path is reused; a resource of another type there is
        // passed over and the texture is requested below.
        if (Resource* existing = Resource::get(path.c_str()))
            if (existing->getType() == TextureResource::kType)
                return BakerPreviewTextures(static_cast<TextureResource*>(existing));
        BakerPreviewTextures texture = mProject.getTexture(path, pass->map.sRGB != 0);
        if (!texture)
            mMissing = true;
        return texture;
    }

    // Some maps stand in for others: albedo, specular and gloss are looked up only when the metal
    // albedo, metalness and roughness gave no texture. fillSlots relies on this, as it never sees
    // metalness with specular or roughness with gloss.
    void lookUp(const std::string& basePath, const std::string& name) {
        BakerPreviewFound f;
        auto find = [&](const char* map) { return findBaked(map, basePath, name); };
        // The first kind found wins. The casts hold only while both names belong to normal passes.
        if ((f.normal = find("Normals")))
            f.normalPass = static_cast<const BakerPassNormal*>(mProject.findMap("Normals"));
        else if ((f.normal = find("Normals (Object)")))
            f.normalPass = static_cast<const BakerPassNormal*>(mProject.findMap("Normals (Object)"));
        f.albedoMetal = find("Albedo (Metal)");
        f.metalness = find("Metalness");
        f.roughness = find("Roughness");
        if (!f.albedoMetal)
            f.albedo = find("Albedo");
        if (!f.metalness)
            f.specular = find("Specular");
        if (!f.roughness)
            f.gloss = find("Gloss");
        f.occlusion = find("Ambient Occlusion");
        f.emissive = find("Emissive");
        f.transparency = find("Transparency");
        f.alphaMask = find("Alpha Mask");
        f.height = find("Height");
        // Replaced as a whole, so nothing from the lookup before the bake remains.
        mFound = f;
    }

    // The slot's subroutine; the named one is plugged in only when the slot is empty.
    MaterialSubroutine* slotSubroutine(uint32_t slot, const char* displayName) {
        // A null displayName leaves an empty slot empty and returns null, which fillField and
        // setBool accept.
        MaterialSubroutine* subroutine = mMaterial.getSubroutine(slot);
        if (!subroutine && displayName) {
            mMaterial.setSubroutine(displayName, slot, nullptr, true);
            mMaterial.getAnimator().verifyActiveSubRoutines();
            subroutine = mMaterial.getSubroutine(slot);
        }
        return subroutine;
    }

    // Replaces the slot's subroutine by the named class.
    MaterialSubroutine* plug(uint32_t slot, const char* displayName) {
        // Drops whatever the slot held, with its settings, even if it was of the same class. Use
        // the returned pointer, not one fetched before the call.
        mMaterial.setSubroutine(displayName, slot, nullptr, true);
        mMaterial.getAnimator().verifyActiveSubRoutines();
        return mMaterial.getSubroutine(slot);
    }

    // Does nothing when the subroutine, texture or field is absent or the field takes no textures,
    // so a caller can offer one texture to several field names and let the subroutine's own fields
    // decide.
    void fillField(MaterialSubroutine* subroutine, const char* field, const BakerPreviewTextures& texture,
                   BakerPreviewList list) {
        if (!subroutine || !field || !texture)
            return;
        MatField* target = subroutine->getField(field, 0);
        if (!target || target->getType() != MatField::kTextures)
            return;
        auto* textures = static_cast<MatFieldTextures*>(target);
        const MaterialTextureMode mode = mMaterial.getTextureMode();
        if (mode == MaterialTextureMode::UV) {
            textures->setTexture(texture, true);
        } else if (mode == MaterialTextureMode::UDIM) {
            // With two tiles, the gathering fills push two textures and a final fill builds the
            // set from both. If no set can be made, the field keeps its textures.
            if (!mFinal)
                mWork.lists[list].push_back(texture);
            else if (SmartReference<TextureResourceSet> set = TextureResourceSet::createAndScan(mWork.lists[list]))
                textures->setTextures(set, true);
        }
    }

    // Silent when the subroutine is null or lacks a bool field of this name.
    static void setBool(MaterialSubroutine* subroutine, const char* field, bool value) {
        if (MatField* target = subroutine ? subroutine->getField(field, 0) : nullptr)
            if (target->getType() == MatField::kBool)
                static_cast<MatFieldBool*>(target)->value = value;
    }

    // A slot for which no map was found keeps what the material already had.
    void fillSlots() {
        const BakerPreviewFound& f = mFound;
        if (f.normal) {
            MaterialSubroutine* surface = slotSubroutine(SlotSurface, "Normals");
            fillField(surface, "Normal Map", f.normal, PreviewNormal);
            if (f.normalPass) {
                const bool leftHanded = mProject.tangentOrientation == 1;
                setBool(surface, "Flip X", f.normalPass->flipX != 0);
                // A left-handed tangent orientation inverts the flag: flipY 0 gives true and flipY
                // 1 gives false, while right-handed passes flipY through.
                setBool(surface, "Flip Y", (f.normalPass->flipY != 0) != leftHanded);
                setBool(surface, "Flip Z", f.normalPass->flipZ != 0);
                setBool(surface, "Object Space", f.normalPass->objectSpace != 0);
            }
        }
        if (f.height) {
            // No name is given, so a height map fills a displacement the material already has but
            // never adds one.
            MaterialSubroutine* displacement = slotSubroutine(SlotDisplacement, nullptr);
            fillField(displacement, "Displacement Map", f.height, PreviewHeight);
            fillField(displacement, "Height Map", f.height, PreviewHeight);
        }

        // True selects the metalness workflow. The metal albedo alone is enough for it, but a
        // metalness or specular texture, when found, decides instead: metal albedo with specular
        // gives false.
        bool metalnessChoice = f.albedoMetal != nullptr;
        if (f.metalness || f.specular) {
            metalnessChoice = f.metalness && !f.specular;
            if (metalnessChoice) {
                MaterialSubroutine* reflectivity = mMaterial.getSubroutine(SlotReflectivity);
                // Either metalness class is kept with its other settings; an empty slot or another
                // class is replaced.
                const std::string kind = reflectivity ? reflectivity->getClassDisplayName() : std::string();
                if (kind != "Metalness" && kind != "Adv. Metalness")
                    reflectivity = plug(SlotReflectivity, "Metalness");
                fillField(reflectivity, "Metalness Map", f.metalness, PreviewReflectivity);
            } else {
                fillField(plug(SlotReflectivity, "Specular"), "Specular Map", f.specular, PreviewReflectivity);
            }
        }
        if (f.gloss && !metalnessChoice)
            fillField(plug(SlotMicrosurface, "Gloss"), "Gloss Map", f.gloss, PreviewGloss);
        else if (f.gloss || f.roughness)
            fillField(plug(SlotMicrosurface, "Roughness"), "Roughness Map", f.roughness, PreviewRoughness);

        // The metal albedo is used only in the metalness workflow; a metalness map found without
        // it goes with the plain albedo.
        const BakerPreviewTextures& albedo = metalnessChoice && f.albedoMetal ? f.albedoMetal : f.albedo;
        if (albedo)
            fillField(slotSubroutine(SlotAlbedo, "Albedo"), "Albedo Map", albedo, PreviewAlbedo);
        if (f.occlusion)
            fillField(slotSubroutine(SlotOcclusion, "Occlusion"), "Occlusion Map", f.occlusion, PreviewOcclusion);
        if (f.emissive) {
            MaterialSubroutine* emission = slotSubroutine(SlotEmission, "Emission");
            // The three fields get the same texture but gather it in separate lists, so a UDIM set
            // does not receive a tile once per field.
            fillField(emission, "Emissive Map", f.emissive, PreviewEmissive);
            fillField(emission, "Heat Map", f.emissive, PreviewHeat);
            fillField(emission, "Fluorescence Map", f.emissive, PreviewFluorescence);
        }
        // The alpha mask takes precedence over transparency when both were baked.
        if (const BakerPreviewTextures& alpha = f.alphaMask ? f.alphaMask : f.transparency) {
            MaterialSubroutine* cutout = slotSubroutine(SlotTransparency, "Cutout");
            fillField(cutout, "Alpha Map", alpha, PreviewAlpha);
            if (MatField* channel = cutout ? cutout->getField("Channel", 0) : nullptr)
                if (channel->getType() == MatField::kEnum)
                    static_cast<MatFieldEnum*>(channel)->setValue(0);
        }
    }

    BakerSceneObject& mProject;
    BakerPreviewWork& mWork;
    Material& mMaterial;
    bool mFinal;
    bool mMissing = false;
    BakerPreviewFound mFound;
};

}  // namespace

// `user` must be the project, passed as an untyped pointer. The cursor is pushed after the null
// check, so each push meets its pop.
void BakerSceneObject::onApplyPreviewMaterial(Control*, void* user) {
    auto* project = static_cast<BakerSceneObject*>(user);
    if (!project)
        return;
    WindowSystem::pushMouseCursor(9);
    project->applyPreviewMaterial();
    WindowSystem::popMouseCursor();
}

void BakerSceneObject::applyPreviewMaterial() {
    if (!checkValidOutputPath(true))
        return;
    fixDuplicateMaterialIDs();
    const std::vector<Material*> destinations = findDestinationMaterials();
    std::vector<Material*> sources;
    if (geometryMode == 1)
        sources = findSourceMaterials();

    // Lives for the whole call, so the lists and the bake flag carry over from fill to fill.
    BakerPreviewWork work;
    if (tileMode != 2) {
        for (size_t i = 0; i < destinations.size(); ++i) {
            Material* material = destinations[i];
            // In geometry mode 1 destination i takes the name of source i, but only if both lists
            // are equally long. With three destinations and two sources the pairing is unclear, so
            // each uses its own name.
            const std::string name =
                geometryMode == 1 && sources.size() == destinations.size() ? sources[i]->name : material->name;
            BakerPreviewFill(*this, work, *material, false).run(outputPath, name);
        }
    } else {
        for (Material* material : destinations) {
            material->setTextureMode(MaterialTextureMode::UDIM);
            // All tiles are gathered before the first final fill; a set made while gathering would
            // hold only the tiles seen so far.
            for (const UDIMBakeTile& tile : udimTiles)
                BakerPreviewFill(*this, work, *material, false).run(outputPath, tile.tile.toString());
            for (const UDIMBakeTile& tile : udimTiles)
                BakerPreviewFill(*this, work, *material, true).run(outputPath, tile.tile.toString());
        }
    }
}

}  // namespace qorv
