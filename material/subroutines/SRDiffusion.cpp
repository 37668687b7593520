/*
 * Implements the diffuse lighting classes: unlit, Lambertian, microfiber and shadow catcher. For a
 * given pass, build picks the shader entries and defines, bindUniforms sets the sky lighting and
 * shared tables, and bindParams packs the values of one layer. The derived classes call
 * SRDiffusion::build first, so the common define is there before their own additions. Much of the
 * control flow is a choice by pass: light passes get a lighting entry, traced hits a sampling
 * entry, and the deform pass gets no diffuse code from the unlit, microfiber and shadow catcher
 * classes. Sky values come through skyLighting, and are left unset when it reports none.
 */
#include "material/subroutines/SRDiffusion.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/AlbedoRecord.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qorv {

using namespace matrecord;
using namespace srpack;
using namespace srpass;
using namespace rux::literals;

namespace {

// The sky's lighting scaled by its brightness, under the name the diffuse shaders read.
void bindSkySH(const RenderState* state, uint64_t name)
{
    SkyLighting sky;
    if (!skyLighting(state, sky))
        return;
    // Nine coefficients of four floats each make the 36 values, which is why the count passed
    // below is 9.
    float sh[36];
    scaledSH(sky.sh, sky.brightness, sh);
    rux::Render::setParam4f(name, sh, 9);
}

void bindDiffusionTexture(uint64_t name, const SmartReference<TextureResource>& texture)
{
    // A texture that didn't load is skipped, so the name is left as it was instead of being
    // dereferenced through null.
    if (texture)
        rux::Render::setParamTex(name, &texture->getTexture());
}

// Keeps the low 8 bits of the frame's random number, giving whole values from 0 to 255: 0x1234
// becomes 52. Without a state it is 0.
float dither(const RenderState* state) { return state ? float(state->frameRandom & 0xffu) : 0.0f; }

}  // namespace

// ---- SRDiffusion

void SRDiffusion::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Marks the shader as having a diffusion class in every pass but the deform pass.
    if (pass != kDeform)
        define(desc, "DIFFUSION");
}

SmartReference<MaterialSubroutineData> SRDiffusion::createNewLayerData(bool firstLayer)
{
    // The base class has no settings of its own, so it creates no special layer data and leaves
    // the choice to MaterialSubroutine.
    return MaterialSubroutine::createNewLayerData(firstLayer);
}

// ---- SRDiffusionUnlit

void SRDiffusionUnlit::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    SRDiffusion::build(pass, desc);
    if (pass == kDeform)
        return;
    // Only the light pass needs an entry, while the define below is set in every pass that gets
    // this far.
    if (pass == kLight)
        add(desc, "diffusion/lightUnlit");
    define(desc, "DiffusionUnlit");
}

// ---- SRDiffusionLambertian

void SRDiffusionLambertian::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    SRDiffusion::build(pass, desc);
    // The chain adds at most one thing per pass. Prepasses get just a define asking for albedo
    // output, and traced hits share the sampling entry that the shadow catcher also uses.
    if (prepassGroup(pass))
        define(desc, "DiffusionWantsPrepassAlbedoOutput");
    else if (pass == kLight)
        add(desc, "diffusion/lightLambertian");
    else if (rayTracedHit(pass) || hybridHit(pass))
        add(desc, "diffusion/sampleLambertian");
}

void SRDiffusionLambertian::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    // The Lambertian entry reads the sky's diffuse lighting in the light pass alone, so other
    // passes skip the work.
    if (pass == kLight)
        bindSkySH(state, "uDiffuseSH"_sp);
}

// ---- SRDiffusionMicrofiber

SRDiffusionMicrofiberData::SRDiffusionMicrofiberData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    // Static, so the array outlives the constructor that hands it to the field. The null ends the
    // list, and the four names match the limit of 4 used when bindParams packs the channel.
    static const char* const channels[] = {"R", "G", "B", "A", nullptr};
    auto* map = new MatFieldTextures("Sheen Map", sheenMap, "material_diffusionMicrofiber_SheenMap",
                                     materialTextureDesc(true), kFieldLoadFlags, false);
    addField(map, true, false, true, false, true);
    addField(new MatFieldFloat("Sheen", sheen, "material_diffusionMicrofiber_Sheen", 0, 1, 1), false, false, true,
             true, true);
    addField(new MatFieldColor("Sheen Color", sheenColor, "material_diffusionMicrofiber_SheenColor", 18), true, true,
             true, false, true);
    addField(new MatFieldFloat("Sheen Tint", sheenTint, "material_diffusionMicrofiber_SheenTint", 0, 1, 1), true,
             false, true, false, true);
    auto* roughMap = new MatFieldTextures("Roughness Map", roughnessMap, "material_diffusionMicrofiber_RoughnessMap",
                                          materialTextureDesc(false), kFieldLoadFlags, false);
    addField(roughMap, false, false, true, false, true);
    addField(new MatFieldEnum("Channel;roughness", roughnessChannel, channels,
                              "material_diffusionMicrofiber_RoughnessChannel"),
             true, false, true, false, true);
    addField(new MatFieldFloat("Sheen Roughness", sheenRoughness, "material_diffusionMicrofiber_SheenRoughness", 0, 1,
                               1),
             true, false, true, false, true);
    addField(new MatFieldBool("Invert;roughness", invertRoughness, "material_diffusionMicrofiber_SheenRoughnessInvert"),
             false, false, false, false, true);
    addField(new MatFieldBool("Use Microsurface", useMicrosurface, "material_diffusionMicrofiber_UseMicrosurface"),
             true, false, false, false, true);
    // The links come last because they need fields that already exist: two take the map fields
    // made above, and the channel link finds its pair by name, so the strings must match those
    // given to addField.
    setOneOnMap(this, map, &sheen, false);
    setOneOnMap(this, roughMap, &sheenRoughness, false);
    LinkChannelFieldToTextureField(fields, "Roughness Map", "Channel;roughness");
}

// Older text called the sheen settings "Fuzz". Each old name leads to the current field, so the
// value is read as if the new name had been used; anything else gives null.
MatField* SRDiffusionMicrofiberData::getDeprecatedField(const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "Fuzz") == 0)
        return getField("Sheen");
    if (std::strcmp(name, "Fuzz Color") == 0)
        return getField("Sheen Color");
    if (std::strcmp(name, "Fuzz Map") == 0)
        return getField("Sheen Map");
    return nullptr;
}

SRDiffusionMicrofiber::SRDiffusionMicrofiber(const Init& init) : SRDiffusion(init)
{
    // All four textures share one description, made without the flag that the coloured Sheen Map
    // gets, since the lookup tables hold numbers and not colours.
    const rux::TextureDesc table = materialTextureDesc(false, true);
    sheenAlbedoLUT = loadDeviceTexture("data/texture/sheenalbedo.dds", table, 0, true);
    ltcMatrix = loadDeviceTexture("data/texture/ltc/MicrofiberMatrix.dds", table, 8, true);
    ltcMagnitudeFresnel =
        loadDeviceTexture("data/texture/ltc/MicrofiberMagnitudeFresnel.dds", table, 8, true);
    white = loadDeviceTexture("data/texture/white.tga", table, 0, true);
}

// Builds the sample directions once, on the first call, and returns the same table from then on.
// Each sample has four floats: sqrt(u), sqrt(1 - u), cos(phi) and sin(phi). The first two are the
// sine and cosine of the polar angle, which spreads directions over the hemisphere in proportion
// to the cosine.
const float* SRDiffusionMicrofiber::sampleTable()
{
    static const struct Table {
        float v[kSampleCount * 4];
        Table()
        {
            for (uint32_t k = 0; k < kSampleCount; ++k) {
                uint32_t r = 0;
                // Mirrors the low 16 bits of k, so that neighbouring samples land far apart around
                // the circle: k = 1 becomes 32768, about half a turn.
                for (uint32_t bit = 0; bit < 16; ++bit)
                    r |= ((k >> bit) & 1u) << (15 - bit);
                // For k = 1, u is 0.03125 and the first two floats are about 0.177 and 0.984. A k
                // above 32 would make 1 - u negative and its square root NaN, so this divisor and
                // kSampleCount have to change together.
                const double u = double(k) / 32.0;
                const double phi = 2.0 * M_PI * (double(r) / 65535.0);
                v[4 * k + 0] = float(std::sqrt(u));
                v[4 * k + 1] = float(std::sqrt(1.0 - u));
                v[4 * k + 2] = float(std::cos(phi));
                v[4 * k + 3] = float(std::sin(phi));
            }
        }
    } table;
    return table.v;
}

void SRDiffusionMicrofiber::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    SRDiffusion::build(pass, desc);
    if (pass == kDeform)
        return;
    if (prepassGroup(pass))
        define(desc, "DiffusionWantsPrepassAlbedoOutput");
    else if (pass == kLight)
        add(desc, "diffusion/lightMicrofiber");
    else if (rayTracedHit(pass) || hybridHit(pass))
        add(desc, "diffusion/sampleMicrofiber");
    else if (pass == kExport)
        add(desc, "diffusion/exportMicrofiber");
    // The sheen entry goes into every pass but deform, after the pass's own entry if it has one.
    add(desc, "sheen/sheenMap");
}

void SRDiffusionMicrofiber::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    // Bound before the pass check, because passes other than the light pass also get microfiber
    // entries; the rest of the bindings serve the light pass only.
    bindDiffusionTexture("tMicrofiberSheenAlbedoLUT"_sp, sheenAlbedoLUT);
    if (pass != kLight)
        return;
    bindSkySH(state, "uDiffuseSH"_sp);
    SkyLighting sky;
    if (skyLighting(state, sky)) {
        // The sky can have a brightness without a reflection cube. The brightness is set either
        // way, and the cube only when it exists.
        if (sky.reflection)
            rux::Render::setParamTex("tSheenReflectionCubeMap"_sp, sky.reflection);
        rux::Render::setParam1f("uSheenReflectionBrightness"_sp, sky.brightness);
    }
    rux::Render::setParam1f("uSheenDither"_sp, dither(state));
    rux::Render::setParam4f("uSheenRands"_sp, sampleTable(), kSampleCount);
    bindDiffusionTexture("tMicrofiberLTCMatrix"_sp, ltcMatrix);
    bindDiffusionTexture("tMicrofiberLTCMagnitudeFresnel"_sp, ltcMagnitudeFresnel);
}

void SRDiffusionMicrofiber::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                       const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDiffusionMicrofiberData*>(data);
    if (!d)
        return;
    static const float kWhite[3] = {1.0f, 1.0f, 1.0f};
    // The record takes 32 bytes: scaled sheen colour at 0, tint at 12, sheen map at 16, roughness
    // map at 20 and roughness at 24. The last four bytes are not written and stay zero, as the
    // binder clears what it reserves.
    uint8_t* r = reserve(binder, 32);
    // Sheen has no slot of its own, as it is passed as the scale of the colour: a sheen of 0.5
    // with colour (1, 0.5, 0) stores (0.5, 0.25, 0).
    putColor(r, 0, d->sheenColor, kWhite, sane(d->sheen, 0.0f, 1.0f, 1.0f));
    putFloat(r, 12, sane(d->sheenTint, 0.0f, 1.0f, 0.5f));
    putWord(r, 16, textureWord(binder, d->sheenMap, -1));
    // The microsurface switch shares the map's word at bit 27, so that bit has to stay clear in
    // what textureWord returns.
    putWord(r, 20, textureWord(binder, d->roughnessMap, index(d->roughnessChannel, 4)) |
                       (d->useMicrosurface ? 1u << 27 : 0u));
    putWord(r, 24, invertedScalar(d->sheenRoughness, d->invertRoughness, 0.5f));
}

SmartReference<MaterialSubroutineData> SRDiffusionMicrofiber::createNewLayerData(bool firstLayer)
{
    return layerData<SRDiffusionMicrofiberData>(*this, firstLayer);
}

// ---- SRDiffusionShadowCatcher

SRDiffusionShadowCatcherData::SRDiffusionShadowCatcherData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addField(new MatFieldBool("Sky Shadow", skyShadow, ""), true, false, true, false, true);
    addField(new MatFieldBool("Indirect Shadow", indirectShadow, ""), true, false, true, false, true);
}

void SRDiffusionShadowCatcher::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    SRDiffusion::build(pass, desc);
    if (pass == kDeform)
        return;
    // Light passes shade the catcher directly. The four traced passes need two entries, Lambertian
    // sampling plus the catcher's own code, and the parameter entry after this chain goes into
    // every pass but deform.
    if (pass == kLight)
        add(desc, "diffusion/lightShadowCatcher");
    else if (pass == 11 || pass == 12 || pass == 14 || pass == 15) {
        add(desc, "diffusion/sampleLambertian");
        add(desc, "albedo/shadowCatcher");
    }
    add(desc, "albedo/shadowCatcherParams");
}

void SRDiffusionShadowCatcher::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    if (!state)
        return;
    // The path tracer's and the hybrid's traced first hits.
    if (pass == 11 || pass == 15) {
        // The sky render mode rides in the fourth float (0, a plain colour, until the
        // render state carries the sky's settings). The sky's own shadow-catcher
        // bindings (cube, lighting, matrices) come with the sky resource.
        const float background[4] = {state->backgroundColor[0], state->backgroundColor[1], state->backgroundColor[2],
                                     0.0f};
        rux::Render::setParam4f("uShadowCatcherBackground"_sp, background);
        // With backdrops in the scene, the image rendered so far serves as the backdrop, and the
        // projection lets the shader find its place in it. The matrix is the one current at this
        // call, so the camera must be set up before binding.
        if (state->sceneHasBackdrops) {
            if (state->outputColor)
                rux::Render::setParamTex("tShadowCatcherBackdrop"_sp, state->outputColor);
            rux::Render::setParam44f("uShadowCatcherBackdropProjection"_sp, rux::Mat::getProjection());
        }
    } else if ((pass == 12 || pass == 14) && state->outputColor) {
        rux::Render::setParamTex("tShadowCatcherBackground"_sp, state->outputColor);
    }
    SkyLighting sky;
    if (skyLighting(state, sky))
        state->skyLightFactor = std::min(sky.brightness, 1.0f);
}

void SRDiffusionShadowCatcher::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                          const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDiffusionShadowCatcherData*>(data);
    if (!d)
        return;
    uint8_t* r = reserve(binder, 4);
    // Sky shadow is bit 0 and indirect shadow bit 1, so both together give 3.
    putWord(r, 0, (d->skyShadow ? 1u : 0u) | (d->indirectShadow ? 2u : 0u));
}

SmartReference<MaterialSubroutineData> SRDiffusionShadowCatcher::createNewLayerData(bool firstLayer)
{
    return layerData<SRDiffusionShadowCatcherData>(*this, firstLayer);
}

}  // namespace qorv
