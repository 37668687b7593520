/*
 * Turns a layer's gloss, roughness or advanced settings into a small packed record for the
 * microsurface shaders. Each data class registers its fields with their ranges; the matching
 * subroutine creates that data in createNewLayerData, names the shader entry in build and packs
 * the values in bindParams. Gloss and roughness share one entry and one 8-byte layout, told apart
 * by a flag bit, while the advanced map has its own entry and 16 bytes. A change to the order or
 * size of the words has to be matched in the shader.
 */
#include "material/subroutines/SRMicrosurface.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/SceneRenderer.h"

#include <algorithm>

namespace qorv {

namespace {

// The null ends the list. The four names line up with srpack::index(channel, 4) in the bindParams
// methods, so a new name needs that count raised too.
const char* const kMicrosurfaceChannels[] = {"R", "G", "B", "A", nullptr};
// Position matters: SRMicrosurfaceAdvancedMap::bindParams treats index 1 as roughness.
const char* const kModes[] = {"Smoothness", "Roughness", nullptr};
// Tells the shared gloss shader that the record holds a roughness.
constexpr uint32_t kRoughnessBit = 0x10000000u;

void addMicrosurfaceEntry(const MaterialSubroutine& s, ShaderResourceDesc& desc, const char* name,
              const std::vector<std::string>& functions)
{
    // The entry is stored first and filled in place, so createDefines works on the element that
    // stays in desc.
    desc.subroutines.push_back({});
    desc.subroutines.back().name = name;
    s.createDefines(desc.subroutines.back(), functions);
}

}  // namespace

SRMicrosurfaceGlossMapData::SRMicrosurfaceGlossMapData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Gloss Map", map, "material_microsurface_glossMap", materialTextureDesc(false), 5,
                                  false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kMicrosurfaceChannels, "material_microsurface_glossMapChannel"), true, false,
             true, false, true);
    addField(new MatFieldFloat("Gloss", gloss, "material_microsurface_gloss", 0.0f, 1.0f, 1.0f), true, false, true,
             false, true);
    addField(new MatFieldBool("Invert", invert, "material_microsurface_glossInvert"), true, false, false, false, true);
    // The lambda captures nothing and casts the object it is handed, so it may be registered on
    // this class only. It replaces the current gloss, 0.7 at first, with 1.
    onNewTexture(*this, "Gloss Map",
                 [](MaterialSubroutineData& d) { static_cast<SRMicrosurfaceGlossMapData&>(d).gloss = 1.0f; });
    // Both strings must stay equal to the names given to addField above, since the link is made by
    // name.
    LinkChannelFieldToTextureField(fields, "Gloss Map", "Channel");
}

SRMicrosurfaceRoughnessMapData::SRMicrosurfaceRoughnessMapData(MaterialSubroutine* owner)
    : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Roughness Map", map, "material_microsurface_roughnessMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kMicrosurfaceChannels, "material_microsurface_roughnessMapChannel"), true, false,
             true, false, true);
    addField(new MatFieldFloat("Roughness", roughness, "material_microsurface_roughness", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    // The part after the semicolon makes this name differ from the plain Invert of the gloss data.
    addField(new MatFieldBool("Invert;roughness", invert, "material_microsurface_roughnessInvert"), true, false,
             false, false, true);
    onNewTexture(*this, "Roughness Map",
                 [](MaterialSubroutineData& d) { static_cast<SRMicrosurfaceRoughnessMapData&>(d).roughness = 1.0f; });
    LinkChannelFieldToTextureField(fields, "Roughness Map", "Channel");
}

SRMicrosurfaceAdvancedMapData::SRMicrosurfaceAdvancedMapData(MaterialSubroutine* owner)
    : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Microsurface Map", map, "material_microsurface_advancedMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kMicrosurfaceChannels, "material_microsurface_advancedChannel"), true, false,
             true, false, true);
    addField(new MatFieldEnum("Mode", mode, kModes, "material_microsurface_advancedMode"), true, false, true, false,
             true);
    addField(new MatFieldFloat("Maximum", maximum, "material_microsurface_advancedMax", 0.0f, 1.0f, 1.0f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Minimum", minimum, "material_microsurface_advancedMin", 0.0f, 1.0f, 1.0f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Exponent", exponent, "material_microsurface_advancedExp", 0.1f, 8.0f, 2.0f), true,
             false, true, false, true);
    addField(new MatFieldFloat("Horizon Smoothing", horizonSmoothing, "material_microsurface_advancedHoriz", 0.0f,
                               1.0f, 0.7f),
             true, false, true, false, false);
    // No onNewTexture callback is registered in this class, so a new map leaves minimum, maximum
    // and exponent as they were.
    LinkChannelFieldToTextureField(fields, "Microsurface Map", "Channel");
}

SRMicrosurfaceGlossMap::SRMicrosurfaceGlossMap(const Init& init) : MaterialSubroutine(init)
{
    // Held as a member only; bindParams takes its texture from the layer's map and does not use
    // this one.
    white = loadLookupTexture("data/texture/white.tga", materialTextureDesc(true), 0);
}

SmartReference<MaterialSubroutineData> SRMicrosurfaceGlossMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRMicrosurfaceGlossMapData(this));
}

void SRMicrosurfaceGlossMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // The deform pass gets no entry. SRMicrosurfaceRoughnessMap inherits this method, so the entry
    // name and function list below serve both classes.
    if (pass == srpass::kDeform)
        return;
    addMicrosurfaceEntry(*this, desc, "microsurface/glossMap",
             {"MicrosurfaceGlossMap", "MicrosurfaceGlossMapParams", "MicrosurfaceGlossMapMerge"});
}

void SRMicrosurfaceGlossMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                        const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRMicrosurfaceGlossMapData*>(data);
    // The bytes are reserved before the cast is checked, so the layer takes up the same space when
    // data is null or of another class; the record then keeps whatever reserve left in it.
    uint8_t* p = srpack::reserve(binder, 8);
    if (!d)
        return;
    // The invert option is folded into this word, as the record has no flag for it. The 0.7 equals
    // the field's default.
    srpack::putWord(p, 0, srpack::invertedScalar(d->gloss, d->invert, 0.7f));
    srpack::putWord(p, 4, srpack::textureWord(binder, d->map.get(), srpack::index(d->channel, 4)));
}

SmartReference<MaterialSubroutineData> SRMicrosurfaceRoughnessMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRMicrosurfaceRoughnessMapData(this));
}

void SRMicrosurfaceRoughnessMap::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                            const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRMicrosurfaceRoughnessMapData*>(data);
    uint8_t* p = srpack::reserve(binder, 8);
    if (!d)
        return;
    srpack::putWord(p, 0, srpack::invertedScalar(d->roughness, d->invert, 0.3f));
    // Same layout as the gloss record. The flag is ORed into bit 28, which textureWord has to
    // leave clear for gloss and roughness to stay distinct.
    srpack::putWord(p, 4,
                    srpack::textureWord(binder, d->map.get(), srpack::index(d->channel, 4)) | kRoughnessBit);
}

SRMicrosurfaceAdvancedMap::SRMicrosurfaceAdvancedMap(const Init& init) : MaterialSubroutine(init)
{
    white = loadLookupTexture("data/texture/white.tga", materialTextureDesc(true), 0);
}

SmartReference<MaterialSubroutineData> SRMicrosurfaceAdvancedMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRMicrosurfaceAdvancedMapData(this));
}

void SRMicrosurfaceAdvancedMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    addMicrosurfaceEntry(*this, desc, "microsurface/advancedMap",
             {"MicrosurfaceAdvancedMap", "MicrosurfaceAdvancedMapMerge", "MicrosurfaceAdvancedMapParams"});
}

void SRMicrosurfaceAdvancedMap::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState*, uint32_t,
                                           const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRMicrosurfaceAdvancedMapData*>(data);
    uint8_t* p = srpack::reserve(binder, 16);
    if (!d)
        return;
    srpack::putWord(p, 0, srpack::textureWord(binder, d->map.get(), srpack::index(d->channel, 4)));
    const float lo = srpack::sane(d->minimum, 0.0f, 1.0f, 0.0f);
    // A maximum below the minimum is raised to it, so the range does not go negative: minimum 0.6
    // with maximum 0.2 gives range 0.
    const float hi = std::min(std::max(srpack::sane(d->maximum, 0.0f, 1.0f, 1.0f), lo), 1.0f);
    const float range = hi - lo;
    const bool roughness = srpack::index(d->mode, 2) == 1;
    // The pair is a scale and a bias. Roughness uses those of 1 - (lo + range * t): with minimum
    // 0.2 and maximum 0.8, smoothness packs (0.6, 0.2) and roughness packs (-0.6, 0.8), which runs
    // from 0.8 down to 0.2.
    srpack::putWord(p, 4, roughness ? Binder::packedVec2(-range, 1.0f - lo) : Binder::packedVec2(range, lo));
    // The limits repeat those of the Exponent field; the fallback of 1 is the power that changes
    // nothing.
    srpack::putFloat(p, 8, srpack::sane(d->exponent, 0.1f, 8.0f, 1.0f));
    // A null renderer counts as not web, so the layer's own smoothing is written; web export gets
    // 0.
    const bool web = renderer && renderer->getMaterialRenderer() == MaterialRenderer::WebExport;
    srpack::putFloat(p, 12, web ? 0.0f : srpack::sane(d->horizonSmoothing, 0.0f, 1.0f, 0.0f));
}

}  // namespace qorv
