/*
 * Turns a project's channel numbers into material slots and puts fitting subroutines there. The
 * channel table in `getChannelSlotLink` drives the rest: adding, clearing and masking all ask it
 * for a slot, and adding also takes the kind and settings from it. Slot changes do not rebuild the
 * material; they report a changed flag, which the caller gathers and hands to
 * `finalizeSubroutinesForChannels`, where the empty slots are filled and one build is made.
 * `linkPreview` shows the whole order: clear, add, set textures, finalize. The call record is
 * static and so shared by every linker.
 */
#include "material/MaterialLinker.h"

#include "material/Material.h"
#include "material/MaterialSubroutine.h"

#include <utility>

namespace qorv {

std::vector<MaterialLinker::Call> MaterialLinker::sCalls;

namespace {

// Material slots a project channel can feed.
enum LinkerSlot : uint32_t {
    // These numbers index the rows of `MaterialSubroutine::ClassNames` and are the bit positions
    // of the slot masks, so they have to agree with the material's own slot numbering.
    kLinkerSlotDisplacement = 0,
    kLinkerSlotSurface = 1,
    kLinkerSlotAlbedo = 2,
    kLinkerSlotDiffusion = 3,
    kLinkerSlotTransmission = 4,
    kLinkerSlotReflection = 5,
    kLinkerSlotMicrosurface = 6,
    kLinkerSlotReflectivity = 7,
    kLinkerSlotEmission = 11,
    kLinkerSlotOcclusion = 12,
    kLinkerSlotTransparency = 13,
};

}  // namespace

// Tangent handedness, parallax and tile mode take their plain defaults here, and the texture
// functions stay unset.
MaterialLinker::MaterialLinker(const LayerProject* project, uint32_t channelWord, uint32_t workflow)
    : MaterialLinker(project, ProjectOptions{channelWord, workflow, false, false, kTileModeSingle})
{
}

MaterialLinker::MaterialLinker(const LayerProject* project, const ProjectOptions& options, ProjectTextures textures)
    : mProject(project), mOptions(options), mTextures(std::move(textures))
{
    // Keeps bits 0 to 23 (mask 0xFFFFFF), so a stray high bit in the project's word never counts
    // as a channel.
    mOptions.channels &= (1u << kChannelCount) - 1;
}

// Const although it appends, because the list is static and not part of the linker. The entry
// keeps raw pointers and holds no reference, so it does not keep the project or material alive.
void MaterialLinker::record(const char* operation, const Material* material, uint32_t channels, bool fireEvents,
                            bool force) const
{
    if (!material)
        return;
    Call call;
    call.operation = operation;
    call.project = mProject;
    call.material = material;
    call.channels = channels;
    call.fireEvents = fireEvents;
    call.force = force;
    sCalls.push_back(std::move(call));
}

namespace {

// A link of the table: slot, kind, field and fallbacks; settings are added after.
MaterialLinker::ChannelSlotLink makeChannelLink(uint32_t slot, const char* subroutine, const char* field,
                                                std::vector<std::string> fallbacks = {})
{
    MaterialLinker::ChannelSlotLink link;
    link.slot = slot;
    link.subroutineName = subroutine;
    link.fieldName = field;
    link.fallbackFieldNames = std::move(fallbacks);
    return link;
}

// The base layer's data of the slot's subroutine, or null.
MaterialSubroutineData* linkerSlotData(const Material* material, uint32_t slot)
{
    // Null at either step gives null, which lets callers skip writing settings for a slot that is
    // empty or whose subroutine has no data for layer 0.
    MaterialSubroutine* subroutine = material ? material->getSubroutine(slot) : nullptr;
    return subroutine ? subroutine->getLayerData(0) : nullptr;
}

// The display name of a subroutine's class in its slot's row, or "".
std::string linkerDisplayNameOf(const MaterialSubroutine& subroutine, uint32_t slot)
{
    // The class tables are indexed by slot, so `kNoSlot` (16) must not reach them.
    if (slot > 15)
        return {};
    // A row ends at its first null or after 8 entries; the bound is tested first so that a full
    // row is not read past its end.
    for (uint32_t i = 0; i < 8 && MaterialSubroutine::ClassNames[slot][i]; ++i)
        if (subroutine.getClassName() == MaterialSubroutine::ClassNames[slot][i])
            return MaterialSubroutine::ClassDisplayNames[slot][i];
    return {};
}

// Puts the kind into the slot without rebuilding; true when the slot's subroutine changed.
bool linkerSetSlot(Material* material, const char* displayName, uint32_t slot)
{
    bool changed = false;
    // The final false leaves the build to the caller, so changing several slots costs one build
    // instead of one for each.
    material->setSubroutine(displayName, slot, &changed, false);
    return changed;
}

}  // namespace

MaterialLinker::ChannelSlotLink MaterialLinker::getChannelSlotLink(int32_t channel, const Material* material) const
{
    const bool metalness = mOptions.workflow == kWorkflowMetalness;
    const bool specular = mOptions.workflow == kWorkflowSpecular;
    ChannelSlotLink link;
    switch (channel) {
    case 1:
        link = makeChannelLink(kLinkerSlotSurface, "Normals", "Normal Map");
        link.boolValues["Flip Y"] = mOptions.leftHandedTangents;
        break;
    case 2: link = makeChannelLink(kLinkerSlotAlbedo, "Albedo", "Albedo Map"); break;
    case 3:
    case 6:
        // The choice depends on the channels the project has, not just the one asked for. Under
        // the metalness workflow, a project with 3 and 6 gets "Adv. Metalness" for both, so the
        // two links agree on the kind in their shared slot and each sets its own value. With 6
        // alone it is plain "Metalness". Under the specular workflow channel 6 matches no branch
        // and keeps `kNoSlot`.
        if (specular && channel == 3) {
            link = makeChannelLink(kLinkerSlotReflectivity, "Specular", "Specular Map", {"Metalness Map"});
            link.floatValues["Intensity"] = 1.0f;
        } else if (metalness && has(3)) {
            if (channel == 3) {
                link = makeChannelLink(kLinkerSlotReflectivity, "Adv. Metalness", "Specular Map");
                link.floatValues["Specular"] = 0.04f;
            } else {
                link = makeChannelLink(kLinkerSlotReflectivity, "Adv. Metalness", "Metalness Map");
                link.floatValues["Metalness"] = 1.0f;
            }
        } else if (metalness && has(6)) {
            link = makeChannelLink(kLinkerSlotReflectivity, "Metalness", "Metalness Map", {"Specular Map"});
            link.floatValues["Metalness"] = 1.0f;
        }
        break;
    case 4:
        // Both channels feed the Microsurface slot with different kinds. When the project has
        // channel 5, channel 4 returns that link unchanged, so linking both leaves "Roughness" in
        // place whatever the order. The recursion is one level deep.
        if (has(5))
            return getChannelSlotLink(5, material);
        link = makeChannelLink(kLinkerSlotMicrosurface, "Gloss", "Gloss Map");
        link.floatValues["Gloss"] = 1.0f;
        break;
    case 5:
        link = makeChannelLink(kLinkerSlotMicrosurface, "Roughness", "Roughness Map");
        link.floatValues["Roughness"] = 1.0f;
        break;
    case 7:
        link = makeChannelLink(kLinkerSlotOcclusion, "Occlusion", "Occlusion Map");
        link.floatValues["Occlusion"] = 1.0f;
        break;
    case 8: link = makeChannelLink(kLinkerSlotOcclusion, "Occlusion", "Cavity Map"); break;
    case 9:
        link = makeChannelLink(kLinkerSlotTransparency, "Dither", "Alpha Map");
        link.floatValues["Alpha"] = 1.0f;
        link.enumValues["Channel"] = 0;
        break;
    case 10:
        // Either form uses the Displacement slot, so the option changes the kind, field and
        // settings but not the slot mask.
        if (mOptions.heightAsParallax) {
            link = makeChannelLink(kLinkerSlotDisplacement, "Parallax", "Height Map", {"Height Map", "Displacement Map"});
            link.floatValues["Depth"] = 0.01f;
        } else {
            link = makeChannelLink(kLinkerSlotDisplacement, "Height", "Displacement Map",
                                   {"Height Map", "Displacement Map"});
            link.floatValues["Scale"] = 0.05f;
            link.boolValues["Generate Normals"] = false;
        }
        break;
    case 13:
        link = makeChannelLink(kLinkerSlotEmission, "Emissive", "Emissive Map",
                               {"Emissive Map", "Heat Map", "Fluorescence Map"});
        link.floatValues["Intensity"] = 1.0f;
        break;
    case 14:
        link = makeChannelLink(kLinkerSlotTransmission, "Subsurface Scattering", "Scatter Map");
        link.colorValues["Scatter Color"] = {1.0f, 1.0f, 1.0f, 1.0f};
        break;
    case 15: link = makeChannelLink(kLinkerSlotTransmission, "Subsurface Scattering", "Mask Map"); break;
    case 16:
        link = makeChannelLink(kLinkerSlotReflection, "Anisotropic", "Direction Map");
        link.floatValues["Anisotropy"] = 1.0f;
        link.floatValues["Anisotropy Direction"] = 0.0f;
        break;
    case 17:
        link = makeChannelLink(kLinkerSlotTransmission, "Subsurface Scattering", "Fuzz Map");
        link.floatValues["Fuzz"] = 1.0f;
        break;
    case 18:
        link = makeChannelLink(kLinkerSlotDiffusion, "Microfiber", "Sheen Map");
        link.floatValues["Sheen"] = 1.0f;
        break;
    case 19:
        link = makeChannelLink(kLinkerSlotDiffusion, "Microfiber", "Roughness Map");
        link.floatValues["Sheen Roughness"] = 1.0f;
        break;
    case 21: link = makeChannelLink(kLinkerSlotTransmission, "Refraction", "Depth Map"); break;
    case 22:
        link = makeChannelLink(kLinkerSlotReflection, "Glint", "Glint Map");
        link.floatValues["Glint Intensity"] = 1.0f;
        break;
    case 23:
        link = makeChannelLink(kLinkerSlotReflection, "Glint", "Roughness Map");
        link.floatValues["Glint Roughness"] = 0.5f;
        break;
    default: break;
    }
    // A transmission channel keeps a fitting Transmission subroutine the material has.
    MaterialSubroutine* transmission = material ? material->getSubroutine(kLinkerSlotTransmission) : nullptr;
    // Only the kind's name is replaced; slot, field and settings stay as the table gave them.
    // Channel 21 is left out and so asks for "Refraction" whatever the slot holds.
    if (transmission && (channel == 14 || channel == 15 || channel == 17)) {
        // Channel 14 keeps the present kind only if it has a "Scatter Map" field, channel 17 only
        // if it has "Fuzz"; channel 15 has no condition and keeps any kind.
        const char* needed = channel == 14 ? "Scatter Map" : channel == 17 ? "Fuzz" : nullptr;
        if (!needed || transmission->getField(needed, 0))
            link.subroutineName = linkerDisplayNameOf(*transmission, kLinkerSlotTransmission);
    }
    return link;
}

uint32_t MaterialLinker::getChannelSubroutineSlot(int32_t channel) const
{
    // A null material is enough because the material can alter the kind's name but never the slot.
    return getChannelSlotLink(channel, nullptr).slot;
}

uint32_t MaterialLinker::getChannelSubroutineSlotMask(uint32_t channels) const
{
    // Channels sharing a slot collapse into one bit: 7 and 8 (word 0x180) both feed slot 12 and
    // give 0x1000.
    uint32_t mask = 0;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        if ((channels >> channel) & 1u)
            mask |= 1u << getChannelSubroutineSlot(int32_t(channel));
    return mask;
}

bool MaterialLinker::addSubroutinesForChannel(Material* material, int32_t channel) const
{
    if (!material)
        return false;
    // Passing the material lets a fitting Transmission subroutine survive, since its own name is
    // then set again.
    const ChannelSlotLink link = getChannelSlotLink(channel, material);
    if (link.slot == kNoSlot)
        return false;
    const bool changed = linkerSetSlot(material, link.subroutineName.c_str(), link.slot);
    // Fetched after the slot was set, because the settings belong to the subroutine that is there
    // now.
    MaterialSubroutine* subroutine = material->getSubroutine(link.slot);
    MaterialSubroutineData* data = subroutine ? subroutine->getLayerData(0) : nullptr;
    if (data) {
        for (const auto& [name, value] : link.floatValues)
            data->setValueFloat(name.c_str(), value);
        for (const auto& [name, value] : link.boolValues)
            data->setValueBool(name.c_str(), value);
        for (const auto& [name, value] : link.colorValues)
            data->setValueColor(name.c_str(), value.data());
        for (const auto& [name, value] : link.enumValues)
            data->setValueEnum(name.c_str(), value);
        // Runs once, after all the settings are in.
        subroutine->finalize(0);
    }
    return changed;
}

bool MaterialLinker::addSubroutinesForChannels(Material* material, uint32_t channels) const
{
    bool changed = false;
    // Ascending order matters where channels share a slot but want different kinds: with 16 and 22
    // the slot first gets "Anisotropic", then "Glint", so the higher channel decides.
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        if ((channels >> channel) & 1u)
            changed |= addSubroutinesForChannel(material, int32_t(channel));
    return changed;
}

bool MaterialLinker::clearSubroutinesForChannels(Material* material, uint32_t channels) const
{
    if (!material)
        return false;
    bool changed = false;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
        if (!((channels >> channel) & 1u))
            continue;
        const uint32_t slot = getChannelSubroutineSlot(int32_t(channel));
        // Channels that feed nothing, such as 0 or 11, are skipped here because 16 is not a slot
        // that can be emptied.
        if (slot != kNoSlot)
            changed |= linkerSetSlot(material, "None", slot);
    }
    return changed;
}

// The channel word is not read: which slots get filled depends only on what the material lacks.
// `changed` comes in with the result of earlier steps and is added to, so a change made before
// this call still leads to a build.
bool MaterialLinker::finalizeSubroutinesForChannels(Material* material, uint32_t, bool fillDefaults,
                                                    bool changed) const
{
    if (!material)
        return false;
    // Fills an empty slot with a kind and one float setting (none when `setting` is null).
    auto fillEmpty = [&](uint32_t slot, const char* kind, const char* setting, float value) {
        // An occupied slot is left alone, settings included, so a subroutine linked earlier keeps
        // its values and must be added before this runs.
        if (material->getSubroutine(slot))
            return;
        changed |= linkerSetSlot(material, kind, slot);
        if (MaterialSubroutineData* data = setting ? linkerSlotData(material, slot) : nullptr)
            data->setValueFloat(setting, value);
    };
    if (fillDefaults) {
        fillEmpty(kLinkerSlotDisplacement, "Height", "Scale", 0.01f);
        fillEmpty(kLinkerSlotOcclusion, "Occlusion", nullptr, 0.0f);
    }
    fillEmpty(kLinkerSlotAlbedo, "Albedo", nullptr, 0.0f);
    fillEmpty(kLinkerSlotDiffusion, "Lambertian", nullptr, 0.0f);
    fillEmpty(kLinkerSlotReflection, "GGX", nullptr, 0.0f);
    // Intensity 0 gives the slot a subroutine without adding specular strength that no channel
    // asked for.
    fillEmpty(kLinkerSlotReflectivity, "Specular", "Intensity", 0.0f);
    fillEmpty(kLinkerSlotMicrosurface, "Roughness", "Roughness", 1.0f);
    // On a material with no subroutines and `fillDefaults` set, seven slots are filled and still
    // only one build follows.
    if (changed)
        material->build();
    return changed;
}

void MaterialLinker::linkPreview(Material* material, uint32_t channels,
                                 const SmartReference<TextureResource>* textures) const
{
    if (!material)
        return;
    const uint32_t all = (1u << kChannelCount) - 1;
    // Clearing has to come before adding because channels share slots. For a preview of channel 8
    // alone, clearing channel 7 empties the Occlusion slot, and adding 8 then fills it again; the
    // other way round the previewed subroutine would be removed.
    bool changed = clearSubroutinesForChannels(material, all & ~channels);
    changed |= addSubroutinesForChannels(material, channels);
    // Needs the subroutines in place, since the texture fields belong to them. Force lets the
    // preview's textures replace any the fields already hold, and the returned slot mask is not
    // used.
    setTexturesForChannels(material, channels, textures, nullptr, true, false);
    finalizeSubroutinesForChannels(material, channels, true, changed);
}

}  // namespace qorv
