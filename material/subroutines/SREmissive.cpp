/*
 * Supplies the emissive slot's three forms: a coloured map with glow, heat from a temperature map,
 * and fluorescence lit by the sky. The data constructors declare the editable fields, build names
 * the shader entry, bindUniforms sets what all layers share, and bindParams reserves a record and
 * lets packRecord fill it. The first word of each record joins the texture reference with a
 * clearcoat flag taken from the base layer. The packRecord methods work from their arguments
 * alone, so they need no binder or device.
 */
#include "material/subroutines/SREmissive.h"

#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/MaterialRenderer.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "render/SkyBoxResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>

namespace qorv {


namespace {

// No emissive shader entry is added in this pass; see SREmissive::build.
constexpr MaterialPass kDeformPass = 18;
// Colour components beyond the half-float range mean nothing to the shaders.
constexpr float kColorMax = 65504.0f;

// Returns bit 28 set or clear, to be joined by OR with the texture word, which must therefore
// leave that bit free. The cast is to the shared data base class, so one helper serves all three
// forms. If layer 0 has no emissive data, the layer's own setting is used.
uint32_t clearcoatBit(const MaterialSubroutine& sub, const SREmissiveData& data)
{
    // One value for every layer: the base layer's decides.
    const auto* base = dynamic_cast<const SREmissiveData*>(sub.getLayerData(0));
    return (base ? base->underClearcoat : data.underClearcoat) ? 1u << 28 : 0u;
}

}  // namespace

// Called from each derived constructor and not from the base one, which would run first and put
// this field ahead of all others. The caller thus picks its place and line break; the map form
// sets it between Intensity and Glow.
void SREmissiveData::initEmissiveBase(bool lineBreak)
{
    addField(new MatFieldBool("Under Clearcoat", underClearcoat, "material_emissive_underCoat"), lineBreak, false,
             true, false, false);
}

SREmissiveMapData::SREmissiveMapData(MaterialSubroutine* owner) : SREmissiveData(owner)
{
    addField(new MatFieldTextures("Emissive Map", map, "material_emissiveMap_emissive", materialTextureDesc(true), 5,
                                  false),
             false, false, true, true, true);
    addField(new MatFieldColor("Color", color, "material_emissiveMap_color", 13), true, true, true, false, true);
    // The range 0 to 10 is repeated in packRecord, so change both together. The heat and
    // fluorescent fields follow the same rule.
    addField(new MatFieldFloat("Intensity", intensity, "material_emissiveMap_intensity", 0.0f, 10.0f, 3.0f), true,
             false, true, false, true);
    initEmissiveBase(false);
    addField(new MatFieldColor("Glow", glow, "material_emissiveMap_glowColor", 13), true, false, true, false, true);
}

SREmissiveHeatData::SREmissiveHeatData(MaterialSubroutine* owner) : SREmissiveData(owner)
{
    addField(new MatFieldTextures("Heat Map", map, "material_emissiveHeat_heat", materialTextureDesc(false), 5,
                                  false),
             true, false, true, false, true);
    addField(new MatFieldFloat("Intensity", intensity, "material_emissiveHeat_intensity", 0.0f, 10.0f, 3.0f), true,
             false, true, false, true);
    addField(new MatFieldFloat("Temperature (K)", temperature, "material_emissiveHeat_temperature", 0.0f, 10000.0f,
                               2.0f),
             true, false, true, false, true);
    addField(new MatFieldFloat("Minimum Temperature (K)", minimumTemperature, "material_emissiveHeat_minTemperature",
                               0.0f, 10000.0f, 2.0f),
             true, false, true, false, true);
    initEmissiveBase(true);
}

SREmissiveFluorescentData::SREmissiveFluorescentData(MaterialSubroutine* owner) : SREmissiveData(owner)
{
    addField(new MatFieldTextures("Fluorescence Map", map, "material_fluorescent_color", materialTextureDesc(true), 5,
                                  false),
             false, false, true, true, true);
    addField(new MatFieldColor("Color", color, "material_fluorescent_color", 13), true, true, true, false, true);
    addField(new MatFieldFloat("Strength", strength, "material_fluorescent_strength", 0.0f, 50.0f, 3.0f), true, false,
             true, false, true);
    initEmissiveBase(true);
}

SREmissive::SREmissive(const Init& init, const char* fallbackTexture) : MaterialSubroutine(init)
{
    mFallback = loadDeviceTexture(fallbackTexture, materialTextureDesc(false), 0, false);
}

void SREmissive::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == kDeformPass)
        return;
    ShaderResourceDesc::Subroutine entry;
    // The name comes from the derived class, so one build serves all three forms.
    entry.name = entryName();
    desc.subroutines.push_back(entry);
}

// ---------------------------------------------------------------- map

SmartReference<MaterialSubroutineData> SREmissiveMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SREmissiveMapData(this));
}

// Layout: texture word at 0, glow at 4, colour at 16, with three floats for each colour. Intensity
// is folded into both colours and has no place of its own in the record.
void SREmissiveMap::packRecord(const SREmissiveMapData& data, uint32_t renderer, uint32_t textureWord, uint8_t* out)
{
    static const float kColor[3] = {1, 1, 1}, kGlow[3] = {0, 0, 0};
    // These two renderers get the plain colours: with intensity 3 the factor k is 3 elsewhere but
    // 1 here.
    const bool unscaled = renderer == uint32_t(MaterialRenderer::PaintFill) ||
                          renderer == uint32_t(MaterialRenderer::WebExport);
    const float k = unscaled ? 1.0f : srpack::sane(data.intensity, 0.0f, 10.0f, 1.0f);
    srpack::putWord(out, 0, textureWord);
    srpack::putColor(out, 4, data.glow, kGlow, k, kColorMax);
    srpack::putColor(out, 16, data.color, kColor, k, kColorMax);
}

void SREmissiveMap::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState*, uint32_t,
                               const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SREmissiveMapData*>(data);
    // Tested before the reserve, so data of another class leaves the binder as it was.
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    // A null renderer is treated as Raster, which means the intensity is applied.
    const MaterialRenderer kind = renderer ? renderer->getMaterialRenderer() : MaterialRenderer::Raster;
    packRecord(*d, uint32_t(kind), binder.textures(d->map.get(), -1) | clearcoatBit(*this, *d), out);
}

// ---------------------------------------------------------------- heat

SREmissiveHeat::SREmissiveHeat(const Init& init) : SREmissive(init, "data/texture/white.tga")
{
    mSpectrum = loadDeviceTexture("data/texture/planckian_locus_mireds.tga", materialTextureDesc(true), 0, false);
}

SmartReference<MaterialSubroutineData> SREmissiveHeat::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SREmissiveHeatData(this));
}

// Four 4-byte values: texture word, lower temperature, upper temperature, scaled intensity.
void SREmissiveHeat::packRecord(const SREmissiveHeatData& data, uint32_t textureWord, uint8_t* out)
{
    const float t = srpack::sane(data.temperature, 0.0f, 10000.0f, 2000.0f);
    const float tMin = srpack::sane(data.minimumTemperature, 0.0f, 10000.0f, 0.0f);
    srpack::putWord(out, 0, textureWord);
    // Keeps the lower end from passing the upper one. A temperature of 1500 with a minimum of 2000
    // writes 1500 twice, so the range shrinks to a point and never runs backwards.
    srpack::putFloat(out, 4, std::min(tMin, t));
    srpack::putFloat(out, 8, t);
    // The factor 25 is applied after the range check, so the field's 0 to 10 becomes 0 to 250 in
    // the record.
    srpack::putFloat(out, 12, srpack::sane(data.intensity, 0.0f, 10.0f, 1.0f) * 25.0f);
}

// The spectrum is the same for every layer, so it is bound as a uniform and takes no room in the
// layer record.
void SREmissiveHeat::bindUniforms(MaterialPass, const RenderState*, const MaterialSubroutineData*)
{
    sruniform::setTexture("tEmissiveHeatSpectrum", lookupTexture(mSpectrum.get()));
}

void SREmissiveHeat::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SREmissiveHeatData*>(data);
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    // Heat is a single value per texel, so channel 0 is picked; the map and fluorescent forms pass
    // -1 because they read a colour.
    packRecord(*d, binder.textures(d->map.get(), 0) | clearcoatBit(*this, *d), out);
}

// ---------------------------------------------------------------- fluorescent

SmartReference<MaterialSubroutineData> SREmissiveFluorescent::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SREmissiveFluorescentData(this));
}

void SREmissiveFluorescent::packRecord(const SREmissiveFluorescentData& data, uint32_t textureWord, uint8_t* out)
{
    static const float kColor[3] = {0.4f, 1.0f, 0.05f};
    srpack::putWord(out, 0, textureWord);
    // Strength is multiplied into the colour on the way out, so the record holds just the texture
    // word and three floats.
    srpack::putColor(out, 4, data.color, kColor, srpack::sane(data.strength, 0.0f, 50.0f, 2.0f), kColorMax);
}

// Reduces each of the nine coefficients to one number, with the third component counting most and
// the fourth ignored. Components (1, 1, 1) at brightness 2 give 2 * 0.9 = 1.8; the third alone
// gives 1.2, the first alone 0.2.
void SREmissiveFluorescent::sphereWeights(const float coefficients[9][4], float brightness, float out[9])
{
    for (int i = 0; i < 9; ++i)
        out[i] = brightness * (0.1f * coefficients[i][0] + 0.2f * coefficients[i][1] + 0.6f * coefficients[i][2]);
}

void SREmissiveFluorescent::bindUniforms(MaterialPass, const RenderState* state, const MaterialSubroutineData*)
{
    // The sky's nine coefficients come from its lighting encoding; a render without a
    // sky (or before the sky can give them) binds no fluorescent light.
    float coefficients[9][4] = {};
    float brightness = 0.0f;
    if (state && state->skyResource) {
        // When skyCoefficients is set it replaces the direct read and must fill both the
        // coefficients and the brightness. Whatever it leaves alone stays 0.
        if (skyCoefficients) {
            skyCoefficients(state->skyResource, coefficients, brightness);
        } else {
            // The pointer to the first element stands for the whole block of 9 x 4 floats.
            state->skyResource->getSphere().getScaledCoefficients(1, 1, 1, 1, &coefficients[0][0]);
            brightness = state->skyResource->getBrightness();
        }
    }
    float weights[9];
    sphereWeights(coefficients, brightness, weights);
    // Uploaded even when all weights are 0, so values from an earlier draw with a sky do not
    // linger.
    sruniform::setFloats("uFluorescentSphere", weights, 1, 9);
}

void SREmissiveFluorescent::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                       const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SREmissiveFluorescentData*>(data);
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    packRecord(*d, binder.textures(d->map.get(), -1) | clearcoatBit(*this, *d), out);
}

}  // namespace qorv
