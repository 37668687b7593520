/*
 * Describes the hair reflection lobe to the shader system and supplies its values. A layer's
 * settings live in SRHairData, made by createNewLayerData; build picks the shader functions for a
 * pass, bindUniforms sets the values shared by a whole pass, and bindParams packs one layer into a
 * 48-byte record. What sets the secondary lobe apart here is its highlight shift, so isSecondary
 * has to give the same answer when the data is created and when it is packed. build and
 * bindUniforms run the SRReflection versions first and then add to them.
 */
#include "material/subroutines/SRReflectionHair.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

constexpr float kHairReflectionDegrees = 0.017453292f;
const char* const sChannels[] = {"R", "G", "B", "A", nullptr};

// Use the returned reference before the next entry is added, since growing the container can move
// its elements. The callers below fill each entry at once.
ShaderResourceDesc::Subroutine& addHairReflectionEntry(ShaderResourceDesc& desc, const char* name)
{
    desc.subroutines.push_back({});
    desc.subroutines.back().name = name;
    return desc.subroutines.back();
}

}  // namespace

SRHairData::SRHairData(MaterialSubroutine* owner, bool secondaryFlag) : SRReflectionData(owner), secondary(secondaryFlag)
{
    addField(new MatFieldTextures("Radial Roughness Map", radialRoughnessMap, "material_hair_radialRoughnessMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, sChannels, "material_hair_radialRoughnessChannel"), true, false,
             true, false, true);
    // On the primary lobe this field does not exist: highlightShift keeps its initial 2.0 and
    // bindParams leaves it out of the record.
    if (secondary)
        addField(new MatFieldFloat("Highlight Shift", highlightShift, "material_hair_highlightShift", -10.0f, 10.0f,
                                   1.0f),
                 true, false, true, false, true);
    addField(new MatFieldFloat("Radial Roughness", radialRoughness, "material_hair_radialRoughness", 0.0f, 1.0f, 1.0f),
             true, false, true, false, true);
    addField(new MatFieldBool("Invert;roughness", invert, "material_hair_radialRoughnessInvert"), true, false, false,
             false, true);
    addField(new MatFieldTextures("Direction Map", directionMap, "material_hair_directionMap",
                                  materialTextureDesc(false), 5, false),
             true, false, true, false, true);
    addField(new MatFieldBool("Scale & Bias", scaleBias, "material_hair_directionMapScaleBias"), false, false, true,
             false, true);
    addField(new MatFieldBool("Swap X/Y Direction", swapXY, "material_reflectionAniso_swapXYDir"), true, false, true,
             false, true);
    addField(new MatFieldFloat("Anisotropy Direction", direction, "material_reflectionAniso_direction", 0.0f, 180.0f,
                               1.0f),
             true, false, true, false, true);
    LinkChannelFieldToTextureField(fields, "Radial Roughness Map", "Channel");
}

SRReflectionHair::SRReflectionHair(const Init& init) : SRReflection(init)
{
    defaultDirection = loadLookupTexture("data/texture/flatdirection.dds", materialTextureDesc(false), 0);
    npLUT = loadLookupTexture("data/texture/bcsdf/NpLUT.dds", materialTextureDesc(false), 0);
}

SmartReference<MaterialSubroutineData> SRReflectionHair::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRHairData(this, isSecondary()));
}

// Only the first angle needs a sine call; the other two follow from the double-angle formulas,
// each step doubling the last. For 2 degrees the angles are 2, 4 and 8, with sines of about 0.035,
// 0.070 and 0.139. c[0] is a non-negative root, so the input must stay within -90 to 90;
// bindParams holds it to -10 to 10.
void SRReflectionHair::alphaScaleFromAlpha(float degrees, float s[3], float c[3])
{
    s[0] = std::sin(degrees * kHairReflectionDegrees);
    // Rounding could push the squared sine just past 1, and the max keeps the root from becoming
    // NaN.
    c[0] = std::sqrt(std::max(1.0f - s[0] * s[0], 0.0f));
    for (int i = 0; i < 2; ++i) {
        s[i + 1] = (c[i] + c[i]) * s[i];
        c[i + 1] = c[i] * c[i] - s[i] * s[i];
    }
}

void SRReflectionHair::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == srpass::kDeform)
        return;
    SRReflection::build(pass, desc);
    if (pass == srpass::kLight) {
        createDefines(addHairReflectionEntry(desc, "reflection/lightBCSDF"),
                      {"ReflectionBCSDFEnv", "ReflectionBCSDFLight", "ReflectionBCSDFPrecompute",
                       "ReflectionBCSDFPrecomputeMerge", "ReflectionBCSDFParams", "ReflectionGGXFresnel"});
    } else if (srpass::rayTracedHit(pass)) {
        createDefines(addHairReflectionEntry(desc, "reflection/sampleBCSDF"),
                      {"ReflectionBCSDFEvaluate", "ReflectionBCSDFSample", "ReflectionBCSDFPrecompute",
                       "ReflectionBCSDFPrecomputeMerge", "ReflectionGGXFresnel", "ReflectionBCSDFParams"});
    } else if (srpass::hybridHit(pass)) {
        createDefines(addHairReflectionEntry(desc, "reflection/hybridBCSDF"),
                      {"ReflectionBCSDFEvaluate", "ReflectionBCSDFSample", "ReflectionBCSDFPrecompute",
                       "ReflectionBCSDFPrecomputeMerge", "ReflectionGGXFresnel", "ReflectionBCSDFParams",
                       "ReflectionBCSDFLightApprox"});
    }
    // Passes that matched none of the branches above still get the parameter functions and the
    // define; kDeform alone has returned by now.
    createDefines(addHairReflectionEntry(desc, "reflection/paramsBCSDF"), {"ReflectionBCSDFParams"});
    desc.defines.emplace_back("REFLECTION_HAIR");
}

void SRReflectionHair::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data)
{
    SRReflection::bindUniforms(pass, state, data);
    // Without a state the seed is 0. The hybrid and light branches pass it on, while the ray
    // traced branch binds just the table.
    const int32_t seed = int32_t(state ? state->frameRandom : 0u);
    if (srpass::rayTracedHit(pass)) {
        sruniform::setTexture("tNpLUT", lookupTexture(npLUT.get()));
    } else if (srpass::hybridHit(pass)) {
        sruniform::setInt(pname("uBCSDF_Seed"), seed);
        sruniform::setTexture("tNpLUT", lookupTexture(npLUT.get()));
    } else if (pass == srpass::kLight) {
        const SkyReflection sky = readSkyReflection(state ? state->skyResource : nullptr);
        sruniform::setTexture("tBCSDFReflectionCubeMap", sky.cube);
        const float brightness = srpack::sane(sky.brightness, 0.0f, 65504.0f, 1.0f);
        sruniform::setFloats(pname("uBCSDF_ReflectionBrightness"), &brightness, 1);
        sruniform::setInt(pname("uBCSDF_Seed"), seed);
        sruniform::setTexture("tNpLUT", lookupTexture(npLUT.get()));
    }
}

void SRReflectionHair::bindParams(SceneRenderer*, Binder& binder, const RenderState* state, uint32_t,
                                  const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRHairData*>(data);
    // Reserved before the type check, so data of another type still takes up its 48 bytes.
    uint8_t* p = srpack::reserve(binder, 48);
    if (!d)
        return;
    // A missing state counts as a mesh that is not hair and writes 1.
    srpack::putWord(p, 0, state && state->meshIsHair ? 0u : 1u);
    // These are the sines and cosines of a zero angle, so the primary lobe is packed without any
    // tilt.
    float s[3] = {0.0f, 0.0f, 0.0f}, c[3] = {1.0f, 1.0f, 1.0f};
    if (isSecondary())
        alphaScaleFromAlpha(srpack::sane(d->highlightShift, -10.0f, 10.0f, 2.0f), s, c);
    for (int i = 0; i < 3; ++i) {
        srpack::putFloat(p, 4 + 4 * i, s[i]);
        srpack::putFloat(p, 16 + 4 * i, c[i]);
    }
    srpack::putWord(p, 28, srpack::textureWord(binder, d->radialRoughnessMap.get(), srpack::index(d->channel, 4)));
    // A roughness of 0.3 is packed as (-0.3, 1) with invert off and as (0.3, 0) with it on.
    const float r = srpack::sane(d->radialRoughness, 0.0f, 1.0f, 0.3f);
    // The pair with the factor 1 is the one written with the invert switch off.
    srpack::putWord(p, 32, d->invert ? Binder::packedVec2(r, 0.0f) : Binder::packedVec2(-r, 1.0f));
    srpack::putWord(p, 36, srpack::textureWord(binder, d->directionMap.get(), -1));
    // Bit 0 is scale and bias, bit 1 the swap: the defaults give 1, both switches on give 3.
    srpack::putWord(p, 40, uint32_t(d->scaleBias) | (uint32_t(d->swapXY) << 1));
    // The angle is packed as its cosine and sine, so 90 degrees becomes roughly (0, 1).
    const float angle = srpack::sane(d->direction, 0.0f, 180.0f, 0.0f) * kHairReflectionDegrees;
    srpack::putWord(p, 44, Binder::packedVec2(std::cos(angle), std::sin(angle)));
}

}  // namespace qorv
