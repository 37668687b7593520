// Materials from suffix-named texture sets (rock_albedo.png, rock_nrm.png ...).

#include "core/FileSystem.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/MatField.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/TextureSetNames.h"

#include <cstring>

namespace qorv {

namespace {

// Fills a material's texture fields from image files whose name suffixes tell which map each one
// is. createFromTextures finds or makes the material, then importSuffixedTextures takes a plan
// from TextureSetNames and works through its records slot by slot. For each record it picks or
// installs a subroutine, loads the images and puts them in the record's field, then sets the
// channel. Work is done on layer 0. The small helpers answer null for a missing piece, which makes
// the caller skip that step instead of failing the whole import.
MatFieldTextures* texturesField(MaterialSubroutine* sub, const char* name)
{
    MaterialSubroutineData* data = sub ? sub->getLayerData(0) : nullptr;
    return data ? data->fields.getAs<MatFieldTextures>(name, MatField::kTextures) : nullptr;
}

// A missing field, a field without a set, and a set made up of null entries are equally empty
// here, so a record may fill them even without replacing.
bool fieldHoldsTexture(MatFieldTextures* field)
{
    const TextureResourceSet* set = field ? field->getTextures() : nullptr;
    if (!set)
        return false;
    for (const auto& texture : set->getEntries())
        if (texture)
            return true;
    return false;
}

// The colour space comes from the record's target and overrides the default description. Null
// means the file gave no usable texture.
SmartReference<TextureResource> loadSetTexture(const std::string& path, bool sRGB)
{
    rux::TextureDesc desc = defaultCompositorTextureDesc();
    desc.sRGB = sRGB;
    SmartReference<Resource> resource = TextureResource::create(path.c_str(), desc, 0, false);
    // The type is compared before the static_cast below, which has no check of its own.
    if (!resource || resource->getType() != TextureResource::kType)
        return nullptr;
    return SmartReference<TextureResource>(static_cast<TextureResource*>(resource.get()));
}

// The subroutine a record's maps go into: the slot's own when it is of the target's
// class (a scatter subroutine also takes fuzz maps), else a new one of that class
// carrying the old one's settings. Null when the class cannot be made.
MaterialSubroutine* subroutineFor(Material* material, const MaterialFieldTarget& target)
{
    // The class is matched by name. For a slot 2 target of "SRAlbedoMap" and a slot holding
    // "SRAlbedoVertex", the block below reads "@Sub SRAlbedo = SRAlbedoMap" and swaps the class.
    MaterialSubroutine* current = material->getSubroutine(target.slot);
    if (current && (current->getClassName() == target.subroutine ||
                    (current->getClassName() == "SRTransmissionSubsurfaceScatter" &&
                     std::strcmp(target.subroutine, "SRDiffusionMicrofiber") == 0)))
        return current;
    // An unknown class is turned away before the text is applied, so the slot keeps what it had.
    if (!MaterialSubroutine::isClassName(target.subroutine))
        return nullptr;
    // The text reader swaps the class in, copying the old fields across.
    const std::string block =
        std::string("@Sub ") + MaterialSubroutine::SlotNames[target.slot] + " = " + target.subroutine + "\n@End\n";
    material->subroutineFromString(block.c_str(), 0, Material::CreateMissing | Material::ReplaceMismatched);
    // The slot is read again because the swap may have put another object there; the earlier
    // pointer must not be used from here on.
    MaterialSubroutine* installed = material->getSubroutine(target.slot);
    return installed && installed->getClassName() == target.subroutine ? installed : nullptr;
}

}  // namespace

void MaterialSet::importSuffixedTextures(Material* material, const char* path, bool replace)
{
    if (!material || !path)
        return;
    // The UDIM switch comes before the records, so that the subroutines below are told the new
    // mode.
    const TextureSetPlan plan = TextureSetNames::plan(path);
    if (plan.udim)
        material->setTextureMode(TextureModeUDIM);
    for (uint32_t slot = 0; slot < TextureSetPlan::kSlots; ++slot) {
        for (const TextureSetPlan::Record& record : plan.slots[slot]) {
            const MaterialFieldTarget& target = record.target;
            // A field that already holds a texture is left alone unless replacing.
            MaterialSubroutine* current = material->getSubroutine(target.slot);
            // Optional targets keep a texture they already have even when replacing. The test runs
            // per record, so an earlier record of this same plan can also block a later one for
            // the same field.
            if ((!replace || target.optional) && fieldHoldsTexture(texturesField(current, target.field)))
                continue;
            MaterialSubroutine* sub = subroutineFor(material, target);
            if (!sub)
                continue;
            sub->textureModeChanged(material->getTextureMode(), 0);
            if (MatFieldTextures* field = texturesField(sub, target.field)) {
                if (plan.udim) {
                    TextureResourceSet::TextureList tiles;
                    // Tiles that fail to load are left out and the rest still form the set.
                    for (const std::string& tile : record.paths)
                        if (SmartReference<TextureResource> texture = loadSetTexture(tile, target.sRGB))
                            tiles.push_back(texture);
                    field->setTextures(TextureResourceSet::createAndScan(tiles), true);
                } else if (!record.paths.empty()) {
                    field->setTexture(loadSetTexture(record.paths.front(), target.sRGB), true);
                }
            }
            MaterialSubroutineData* data = sub->getLayerData(0);
            // A channel past the end of the field's names falls back to 0: with four names, 3 is
            // kept and 5 becomes 0.
            if (auto* channel = data ? data->fields.getAs<MatFieldEnum>("Channel", MatField::kEnum) : nullptr)
                channel->setValue(record.channel < channel->names.size() ? int(record.channel) : 0);
        }
    }
    // Built once, after the last record, so the material is not rebuilt for each map.
    material->build();
}

SmartReference<Material> MaterialSet::createFromTextures(const char* name, const char* path, bool storeIt)
{
    if (!path)
        return nullptr;
    // The scope lasts until return, so it also covers the texture loads made by
    // importSuffixedTextures.
    FileSystem::ProjDirectoryScope projectFolder(FileSystem::getDirectoryOf(path).c_str());
    SmartReference<Material> material;
    // A stored material of the given name is updated in place, so those already holding it see the
    // new textures.
    if (name && storeIt)
        if (Material* existing = get(name))
            material = SmartReference<Material>(existing);
    if (!material) {
        const std::string derived = name ? std::string(name) : TextureSetNames::materialName(path);
        material = create(derived.c_str(), getTemplateMaterial().c_str(), storeIt, false);
    }
    // create gives null when the template text cannot be read, and that null is passed on to the
    // caller.
    if (material)
        importSuffixedTextures(material.get(), path, true);
    return material;
}

}  // namespace qorv
