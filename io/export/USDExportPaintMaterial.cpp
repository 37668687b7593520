/*
 * Turns the output maps of a texture project into image files and plugs them into a fresh copy of
 * the painted material. configurePaintMaterial picks a free name, copies the material through its
 * text form, then writes each asset's image and walks its four components. usdPaintRowOf turns the
 * channel in a component into a constant row, and that row drives the edits to the copy. The
 * choice of row looks at the project's whole channel set, not just the asset at hand, so maps
 * handled one after another agree on the kind in a slot they share. The painted material is only
 * read.
 */
#include "io/export/USDExportScene.h"

#include "core/FileSystem.h"
#include "core/Log.h"
#include "core/SafeFileName.h"
#include "core/StringFormat.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "rux/src/TextureDesc.h"
#include "scene/Scene.h"

#include <cstring>

namespace qorv {

// Empty until something is installed, and calling an empty std::function throws, so test it before
// the call.
std::function<bool(const Scene&, const Material&, USDPaintSource&)> findUSDPaintSource;

namespace {

// Texture project channel numbers the conversion reads.
enum : uint32_t {
    // The values are also bit positions in channelSet and the numbers found in Asset::channels, so
    // they can't be renumbered here alone. Numbers absent from the list, such as 11, 12 and 21,
    // convert to nothing.
    kPaintNormal = 1,
    kPaintAlbedo = 2,
    kPaintSpecular = 3,
    kPaintGloss = 4,
    kPaintRoughness = 5,
    kPaintMetalness = 6,
    kPaintOcclusion = 7,
    kPaintCavity = 8,
    kPaintTransparency = 9,
    kPaintDisplacement = 10,
    kPaintEmissive = 13,
    kPaintScatter = 14,
    kPaintTransmissionMask = 15,
    kPaintFuzz = 17,
    kPaintSheen = 18,
    kPaintSheenRoughness = 19,
    kPaintGlint = 22,
    kPaintGlintRoughness = 23,
};

// Where a painted channel goes: the subroutine kind plugged into the slot, the texture
// field, the field that selects the image component (null: the field reads colour) and
// a value the kind needs set for the map to count.
struct UsdPaintRow {
    uint32_t slot;
    const char* kind;
    const char* field;
    const char* selector;
    const char* extraField;
    float extraValue;
};

// Each kind names the selector of each of its maps; the one linked to the map is set,
// so a packed file's component reaches the field that reads it.
const UsdPaintRow kUsdPaintNormal = {SlotSurface, "Normals", "Normal Map", nullptr, nullptr, 0.0f};
const UsdPaintRow kUsdPaintAlbedo = {SlotAlbedo, "Albedo", "Albedo Map", nullptr, nullptr, 0.0f};
const UsdPaintRow kUsdPaintSpecular = {SlotReflectivity, "Specular", "Specular Map", "Channel;specular", nullptr,
                                       0.0f};
// This row and the next put the same kind into the same slot but use different fields, selectors
// and extra values, so a project with both channels can apply one after the other without either
// undoing the other.
const UsdPaintRow kUsdPaintAdvancedSpecular = {SlotReflectivity, "Adv. Metalness", "Specular Map",
                                               "Channel;advMtlMask", "Specular", 0.04f};
const UsdPaintRow kUsdPaintAdvancedMetalness = {SlotReflectivity, "Adv. Metalness", "Metalness Map", "Channel",
                                                "Metalness", 1.0f};
const UsdPaintRow kUsdPaintMetalness = {SlotReflectivity, "Metalness", "Metalness Map", "Channel", nullptr, 0.0f};
// Gloss and Roughness are different kinds for one slot, which holds one at a time. usdPaintRowOf
// therefore drops the Gloss row as soon as the project has roughness.
const UsdPaintRow kUsdPaintGloss = {SlotMicrosurface, "Gloss", "Gloss Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintRoughness = {SlotMicrosurface, "Roughness", "Roughness Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintOcclusion = {SlotOcclusion, "Occlusion", "Occlusion Map", "Channel;occlusion", nullptr,
                                        0.0f};
const UsdPaintRow kUsdPaintCavity = {SlotOcclusion, "Occlusion", "Cavity Map", "Channel;cavity", nullptr, 0.0f};
const UsdPaintRow kUsdPaintTransparency = {SlotTransparency, "Cutout", "Alpha Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintHeight = {SlotDisplacement, "Height", "Displacement Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintParallax = {SlotDisplacement, "Parallax", "Height Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintEmissive = {SlotEmission, "Emissive", "Emissive Map", nullptr, nullptr, 0.0f};
const UsdPaintRow kUsdPaintScatter = {SlotTransmission, "Subsurface Scattering", "Scatter Map", nullptr, nullptr,
                                      0.0f};
const UsdPaintRow kUsdPaintTransmissionMask = {SlotTransmission, "Subsurface Scattering", "Mask Map", "Channel;Mask",
                                               nullptr, 0.0f};
const UsdPaintRow kUsdPaintFuzz = {SlotTransmission, "Subsurface Scattering", "Fuzz Map", nullptr, nullptr, 0.0f};
const UsdPaintRow kUsdPaintSheen = {SlotDiffusion, "Microfiber", "Sheen Map", nullptr, nullptr, 0.0f};
const UsdPaintRow kUsdPaintSheenRoughness = {SlotDiffusion, "Microfiber", "Roughness Map", "Channel;roughness",
                                             nullptr, 0.0f};
const UsdPaintRow kUsdPaintGlint = {SlotReflection, "Glint", "Glint Map", "Channel", nullptr, 0.0f};
const UsdPaintRow kUsdPaintGlintRoughness = {SlotReflection, "Glint", "Roughness Map", "Channel;roughness", nullptr,
                                             0.0f};

bool usdPaintHas(const USDPaintSource& source, uint32_t channel)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined; the
    // unassigned channel ~0u ends here as false.
    return channel < 32 && ((source.channelSet >> channel) & 1u);
}

// The row of a project channel, or null when it converts to nothing.
const UsdPaintRow* usdPaintRowOf(uint32_t channel, const USDPaintSource& source)
{
    switch (channel) {
    case kPaintNormal: return &kUsdPaintNormal;
    case kPaintAlbedo: return &kUsdPaintAlbedo;
    case kPaintSpecular:
    case kPaintMetalness:
        // The specular workflow has no use for metalness. In the metalness workflow a specular
        // channel moves both channels to the "Adv. Metalness" kind: with bits 3 and 6 set, channel
        // 3 feeds its "Specular Map" and channel 6 its "Metalness Map". With bit 6 alone, channel
        // 6 gets the plain "Metalness" kind.
        if (source.workflow == 1)
            return channel == kPaintSpecular ? &kUsdPaintSpecular : nullptr;
        if (source.workflow != 0)
            return nullptr;
        if (usdPaintHas(source, kPaintSpecular))
            return channel == kPaintSpecular ? &kUsdPaintAdvancedSpecular : &kUsdPaintAdvancedMetalness;
        return usdPaintHas(source, kPaintMetalness) ? &kUsdPaintMetalness : nullptr;
    case kPaintGloss: return usdPaintHas(source, kPaintRoughness) ? &kUsdPaintRoughness : &kUsdPaintGloss;
    case kPaintRoughness: return &kUsdPaintRoughness;
    case kPaintOcclusion: return &kUsdPaintOcclusion;
    case kPaintCavity: return &kUsdPaintCavity;
    case kPaintTransparency: return &kUsdPaintTransparency;
    // The option picks one of two kinds for the same slot, and both read a single component of the
    // map.
    case kPaintDisplacement: return source.heightAsParallax ? &kUsdPaintParallax : &kUsdPaintHeight;
    case kPaintEmissive: return &kUsdPaintEmissive;
    case kPaintScatter: return &kUsdPaintScatter;
    case kPaintTransmissionMask: return &kUsdPaintTransmissionMask;
    case kPaintFuzz: return &kUsdPaintFuzz;
    case kPaintSheen: return &kUsdPaintSheen;
    case kPaintSheenRoughness: return &kUsdPaintSheenRoughness;
    case kPaintGlint: return &kUsdPaintGlint;
    case kPaintGlintRoughness: return &kUsdPaintGlintRoughness;
    default: return nullptr;
    }
}

// The sRGB flag of the texture the painted material holds in a slot's field; off when
// there is none.
bool usdPaintSourceSRGB(const Material& painted, const UsdPaintRow& row)
{
    // Asks for the row's field in whatever kind the painted material has in that slot. An empty
    // slot, a field that gives no texture and a null texture all count as not sRGB.
    const MaterialSubroutine* s = painted.getSubroutine(row.slot);
    SmartReference<TextureResource> t;
    if (!s || !s->getValueTexture(row.field, t, 0) || !t)
        return false;
    return t->getDesc().sRGB;
}

}  // namespace

SmartReference<Material> configurePaintMaterial(const SmartReference<Material>& painted,
                                                const USDPaintSource& source, USDExportContext& context)
{
    if (!painted)
        return painted;
    Scene* scene = context.options.scene;
    MaterialSet* set = scene ? &scene->materials : nullptr;

    // A name no scene material holds; the painted material keeps its own.
    char buffer[1024];
    const std::string base = source.exportBase.empty() ? std::string("output") : source.exportBase;
    StringFormat::makeDuplicateName(
        base.c_str(), buffer, sizeof buffer,
        [&](const char* candidate) {
            // True means the candidate is free. The painted name is compared separately because
            // there may be no set to search, or the material may not be stored in it.
            return (!set || !set->get(candidate)) && painted->name != candidate;
        },
        false);
    const std::string name = buffer;

    const std::string text = painted->name.empty() ? std::string() : painted->toString();
    MaterialSet scratch;
    // Without a scene the local set does the creating; the reference returned keeps the copy alive
    // after that set is gone.
    SmartReference<Material> converted =
        (set ? *set : scratch).create(name.c_str(), text.empty() ? nullptr : text.c_str(), false, false);
    if (!converted) {
        Log::warning("USD export - the painted material \"%s\" could not be copied; it is written as it is",
                     painted->name.c_str());
        // Callers can get the painted material itself back, so the result is not always a separate
        // object to edit.
        return painted;
    }
    converted->name = name;

    // The name becomes part of file names: only in a form that stays in the folder.
    const std::string fileBase = safeFileName(name, "material");
    const std::string folder = context.resourcesFolder + "/";
    for (size_t i = 0; i < source.assets.size(); ++i) {
        const USDPaintSource::Asset& asset = source.assets[i];
        // Both an unset assetImage function and a null image skip the asset, before any folder or
        // file is made.
        SmartReference<Image> image = source.assetImage ? source.assetImage(i) : SmartReference<Image>();
        if (!image)
            continue;
        const std::string path =
            folder + fileBase + safeFileName(asset.suffix, "") + "." + safeFileName(asset.format, "png");
        // Checked here rather than before the loop, so a project that yields no image leaves no
        // empty folder behind.
        if (!FileSystem::folderExists(context.resourcesFolder.c_str()) &&
            !FileSystem::createFolder(context.resourcesFolder.c_str()))
            Log::warning("USD export - unable to create the resources folder \"%s\"",
                         context.resourcesFolder.c_str());
        // A failed write only warns, and the components below are still handled with this path.
        // The file is written even when none of its channels converts.
        if (!ImageLoader::writeFile(image.get(), path.c_str()))
            Log::warning("USD export - unable to write the painted map \"%s\"", path.c_str());

        rux::TextureDesc desc;
        desc.width = (uint16_t)image->getWidth();
        desc.height = (uint16_t)image->getHeight();
        desc.format = image->getFormat();
        desc.sRGB = false;
        // Types 3 and 4 pack separate channels into the components, so their textures stay
        // non-sRGB even when one of those channels is albedo.
        const bool packed = asset.type == 3 || asset.type == 4;
        for (uint32_t j = 0; j < 4; ++j) {
            // Unassigned components hold ~0u and get no row. A channel repeated over red, green
            // and blue simply applies its row three times.
            const UsdPaintRow* row = usdPaintRowOf(asset.channels[j], source);
            if (!row)
                continue;
            // Read from the painted material, not the copy, whose fields this loop is replacing.
            if (!packed)
                desc.sRGB = usdPaintSourceSRGB(*painted, *row);
            // Runs once per converted component with the same path, and the components of one map
            // are meant to end up with one shared texture.
            SmartReference<Resource> resource = TextureResource::create(path.c_str(), desc, 0, true);
            SmartReference<TextureResource> texture;
            // The cast is unchecked, so the resource type is tested first; anything else leaves
            // the texture null.
            if (resource && resource->getType() == TextureResource::kType)
                texture = static_cast<TextureResource*>(resource.get());
            // The kind must be in place before its fields are set. Two rows for one slot name the
            // same kind, which lets a second map join the first.
            converted->setSubroutine(row->kind, row->slot, nullptr, false);
            MaterialSubroutine* s = converted->getSubroutine(row->slot);
            if (!s)
                continue;
            s->setValueTexture(row->field, texture, 0);
            // j is the component index, 0 red to 3 alpha: roughness in the green of an occlusion,
            // roughness, metalness map sets "Channel" to 1. When a channel is repeated, the last
            // component wins.
            if (row->selector)
                s->setValueEnum(row->selector, (int)j, 0);
            if (row->extraField)
                s->setValueFloat(row->extraField, row->extraValue, 0);
        }
    }
    return converted;
}

}  // namespace qorv
