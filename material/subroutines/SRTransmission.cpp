/*
 * Describes the transmission part of a material: which fields the editor shows, which shader
 * pieces each pass pulls in, and which bytes and uniforms those shaders read. The data classes
 * register their fields in their constructors; the matching subroutine classes append shader
 * entries in build, set per-pass parameters in bindUniforms, and pack a layer's values into a
 * binary record in bindParams. Each record starts with the same 8 mask bytes, and the derived
 * build methods finish by running the base one. Record offsets and flag bits are a contract with
 * the shaders, so a change to either has to be made on both sides.
 */
#include "material/subroutines/SRTransmission.h"

#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/AlbedoRecord.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <algorithm>
#include <cstring>

namespace qorv {

using namespace matrecord;
using namespace srpack;
using namespace srpass;
using namespace rux::literals;

namespace {

const char* const kTransmissionChannels[] = {"R", "G", "B", "A", nullptr};
const float kTransmissionWhite[3] = {1.0f, 1.0f, 1.0f};
const float kScatterDefault[3] = {1.0f, 0.25f, 0.125f};

// Replaces a field's change callback: update the dependent fields, then the data's own
// change handling.
void onChangeUpdate(SRTransmissionRefractionData* data, const char* name)
{
    // The lookup goes by the field's title, so a title that matches nothing leaves the field
    // without this hook and raises no error. Call it only after the field has been added.
    MatField* field = data->getField(name);
    if (!field)
        return;
    ControlCallback callback;
    // The lambda keeps a plain pointer to the data, so the callback must not run after the data is
    // gone.
    callback = [data]() {
        data->updateEnabled();
        data->onFieldChange();
    };
    field->onChange = callback;
}

// The refraction texture's size terms shared by refraction and thin surface: the pixel
// size, and the LOD scale (mip count - 4) and bias (output size over texture size - 1).
void bindBackground(const RenderState* state, uint64_t texture, uint64_t pixelSize, uint64_t lodScaleBias)
{
    // Without a state or a refraction texture nothing is bound here, neither the texture nor its
    // size terms.
    rux::Texture* background = state ? state->refractionTexture : nullptr;
    if (!background)
        return;
    const rux::TextureDesc& desc = background->getDesc();
    rux::Render::setParamTex(texture, background);
    // The max with 1 keeps a zero-sized description from dividing by zero. A 2048 x 1024 texture
    // gives (1/2048, 1/1024).
    const float size[2] = {1.0f / float(std::max<uint16_t>(desc.width, 1)),
                           1.0f / float(std::max<uint16_t>(desc.height, 1))};
    rux::Render::setParam2f(pixelSize, size);
    // A zero name means the caller has no use for the LOD terms.
    if (lodScaleBias) {
        const rux::Rect view = rux::Render::getViewRect();
        const float output = float(std::max(view.width, view.height));
        const float largest = float(std::max<uint16_t>(std::max(desc.width, desc.height), 1));
        // Both terms use the longer side. For a 1024 x 512 texture with 11 mips and a 2048 x 1024
        // view, this gives a scale of 11 - 4 = 7 and a bias of 2048 / 1024 - 1 = 1; when the
        // longer sides match, the bias is 0.
        const float lod[2] = {float(desc.mipLevels) - 4.0f, output / largest - 1.0f};
        rux::Render::setParam2f(lodScaleBias, lod);
    }
}

void bindViewProjection(const RenderState* state, uint64_t name)
{
    SkyLighting sky;
    skyLighting(state, sky);  // identity without a sky
    float m[16];
    // The result is used whether or not skyLighting found a sky, which is why its return value is
    // ignored here.
    rux::Mat::multiply(rux::Mat::getViewProj(), sky.litViewInverse, m);
    rux::Render::setParam44f(name, m);
}

}  // namespace

// ---- SRTransmission

void SRTransmissionData::initTransmissionBase(bool offerStrictNormals)
{
    // The titles double as lookup keys: "Mask Map" and "Channel;Mask" are repeated in the link
    // call at the end, and getDeprecatedField returns both fields by title. Rename them in all of
    // these places together.
    auto* map = new MatFieldTextures("Mask Map", maskMap, "material_transmission_maskMap", materialTextureDesc(false),
                                     kFieldLoadFlags, false);
    addField(map, false, false, true, false, true);
    addField(new MatFieldEnum("Channel;Mask", maskChannel, kTransmissionChannels, "material_transmission_maskChannel"), true, false,
             true, false, true);
    addField(new MatFieldFloat("Mask", mask, "material_transmission_mask", 0, 1, 1), true, false, true, false, true);
    addField(new MatFieldBool("Invert;Mask", invertMask, "material_transmission_maskInvert"), false, false, false,
             false, true);
    addField(new MatFieldBool("Use Albedo Alpha", useAlbedoAlpha, "material_transmission_maskUseAlbedoAlpha"), true,
             false, false, false, true);
    // When the field is not offered, strictNormals keeps its default of false, so writeBase leaves
    // bit 27 clear.
    if (offerStrictNormals)
        addField(new MatFieldBool("Strict Normals", strictNormals, "material_transmission_strictNormals"), true, false,
                 true, false, false);
    setOneOnMap(this, map, &mask, false);
    LinkChannelFieldToTextureField(fields, "Mask Map", "Channel;Mask");
}

void SRTransmission::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // The deform pass gets no mask code, only the TRANSMISSION define that all passes share.
    if (pass != kDeform) {
        add(desc, "transmissivity/transmissivityBase");
        // This follows what the class offers, not what a layer has chosen. The layer's own choice
        // travels in bit 27 of the record's first word.
        if (mStrictNormals)
            define(desc, "WithStrictNormals");
    }
    define(desc, "TRANSMISSION");
}

void SRTransmission::bindParams(SceneRenderer*, Binder& binder, const RenderState*, uint32_t,
                                const MaterialSubroutineData* data)
{
    // Data of another type is skipped before anything is reserved, so the binder stays untouched.
    // The other bindParams methods keep the same order.
    const auto* d = dynamic_cast<const SRTransmissionData*>(data);
    if (!d)
        return;
    writeBase(binder, *d, reserve(binder, 8));
}

void SRTransmission::writeBase(Binder& binder, const SRTransmissionData& d, uint8_t* r)
{
    // Word 0 holds the mask texture and channel, with strict normals in bit 27 and albedo alpha in
    // bit 28. The flags are ORed in, so the texture word must not use those bits itself.
    putWord(r, 0, textureWord(binder, d.maskMap, index(d.maskChannel, 4)) | (d.strictNormals ? 1u << 27 : 0u) |
                      (d.useAlbedoAlpha ? 1u << 28 : 0u));
    // The invert switch is folded into the scalar at offset 4, so it takes no flag bit in word 0.
    putWord(r, 4, invertedScalar(d.mask, d.invertMask, 1.0f));
}

// ---- SRTransmissionRefraction

SRTransmissionRefractionData::SRTransmissionRefractionData(MaterialSubroutine* owner, bool strictNormals)
    : SRTransmissionData(owner)
{
    addField(new MatFieldTextures("Depth Map", depthMap, "material_refraction_depthMap", materialTextureDesc(true),
                                  kFieldLoadFlags, false),
             false, false, true, true, true);
    addField(new MatFieldBool("Use Albedo", useAlbedo, "material_refraction_tintColorUseAlbedo"), true, false, false,
             false, true);
    addField(new MatFieldFloat("Depth (cm)", depth, "material_refraction_depth", 0, 1000, 3), false, false, true, true,
             true);
    addField(new MatFieldColor("Tint", tint, "material_refraction_tintColor", 2), true, true, true, false, true);
    auto* scatterMapField = new MatFieldTextures("Scatter Map", scatterMap, "material_refraction_scatterMap",
                                                 materialTextureDesc(true), kFieldLoadFlags, false);
    addField(scatterMapField, true, false, true, false, true);
    addField(new MatFieldFloat("Scatter;v2", scatter, "material_refraction_scatter", 0, 1, 1), false, false, true, true,
             true);
    addField(new MatFieldColor("Scatter Color", scatterColor, "material_refraction_scatterColor", 14), true, true,
             true, false, true);
    addField(new MatFieldFloat("Scatter Anisotropy", scatterAnisotropy, "material_refraction_anisotropy", -1, 1, 1),
             true, false, true, false, true);
    addField(new MatFieldFloat("Roughness Bias", roughnessBias, "material_refraction_roughnessBias", -1, 1, 1), true,
             false, true, false, true);
    addField(new MatFieldFloat("Distortion Limit", distortionLimit, "material_refraction_squash", 0, 1, 1.5f), true,
             false, true, false, true);
    // The shared mask fields go in here, ahead of the refractive index fields, so the order of
    // these calls is the order in which the fields are added.
    initTransmissionBase(strictNormals);
    addField(new MatFieldBool("Derive Refractive Index from Reflectivity", deriveIndex,
                              "material_refraction_indexUseReflectivity"),
             true, false, true, false, true);
    auto* indexMapField = new MatFieldTextures("Refractive Index Map", indexMap, "material_refraction_indexMap",
                                               materialTextureDesc(false), kFieldLoadFlags, false);
    addField(indexMapField, false, false, true, false, true);
    addField(new MatFieldEnum("Channel;index", indexChannel, kTransmissionChannels, ""), true, false, true, false, true);
    addField(new MatFieldFloat("Refractive Index", index, "material_refraction_index", 1, 5, 2), true, false, true,
             false, true);
    setOneOnMap(this, scatterMapField, &scatter, true);
    setOneOnMap(this, indexMapField, &index, false);
    LinkChannelFieldToTextureField(fields, "Refractive Index Map", "Channel;index");
    // These two fields decide which others are enabled, so both get the hook. It has to follow the
    // addField calls above, because it finds the fields by title.
    onChangeUpdate(this, "Depth (cm)");
    onChangeUpdate(this, "Derive Refractive Index from Reflectivity");
    // Sets the starting state: with the defaults, a depth of 0 disables the scatter fields and
    // deriveIndex disables the index fields.
    updateEnabled();
}

void SRTransmissionRefractionData::updateEnabled()
{
    // Scattering needs a depth to act over. This method only switches fields on and off; it resets
    // no values, and bindParams writes scatter and its color whatever the depth is.
    const bool scatterOn = depth > 0.0f;
    for (const char* name : {"Scatter;v2", "Scatter Map", "Scatter Color", "Scatter Anisotropy"})
        if (MatField* f = getField(name))
            f->setEnabled(scatterOn);
    for (const char* name : {"Refractive Index Map", "Channel;index", "Refractive Index"})
        if (MatField* f = getField(name))
            f->setEnabled(!deriveIndex);
}

void SRTransmissionRefractionData::finalize()
{
    // legacy exists only if getDeprecatedField was asked for one of the old volume names.
    // Resetting it below means a second finalize does not convert again.
    if (legacy) {
        // Depth becomes the inverse of the scaled density. A density of 2 gives d = 0.1 and a
        // depth of 10; with an old scatter of 0.5 the new scatter is 0.05. A density of 0.01 would
        // give 2000 and is capped at 1000, the field's maximum.
        const float d = legacy->density * 0.05f;
        // With no density or no absorption the depth keeps its current value, and the test also
        // prevents a division by zero. Scatter is replaced in either case.
        if (d > 0.0f && legacy->absorption > 0.0f)
            depth = std::min(1.0f / d, 1000.0f);
        scatter = sane(d * legacy->scatter, 0.0f, 1.0f, 0.0f);
        // The old field was built on a value inside this struct, so the two are dropped together.
        legacy.reset();
        mLegacyField = nullptr;
    }
    // The conversion assigns depth directly, without going through a field's change callback, so
    // the enabled states have to be worked out again.
    updateEnabled();
}

bool SRTransmissionRefractionData::getVolumetricHint() const
{
    // Scatter per unit of depth. A depth of 10 with scatter 0.05 gives 0.005 and counts as
    // volumetric; scatter 0.0005 over a depth of 1000 gives 0.0000005 and does not. A depth of 0
    // skips the division and gives false.
    const float density = depth > 0.0f ? scatter / depth : 0.0f;
    return density >= 0.000001f;
}

MatField* SRTransmissionRefractionData::legacyField(const char* name, float& value)
{
    // A field that is never added to the set: it only carries the old value in.
    mLegacyField = new MatFieldFloat(name, value, "", -FLT_MAX, FLT_MAX, 1);
    // The member holds one field at a time: the next old name replaces it and finalize clears it.
    // Use the returned pointer before either happens.
    return mLegacyField.get();
}

// Maps old field titles to where their values go now. It is more than a lookup, since some names
// change the data as a side effect, so call it only while loading. An unknown name gives null.
MatField* SRTransmissionRefractionData::getDeprecatedField(const char* name)
{
    if (!name)
        return nullptr;
    // The old alpha map lands in the mask map, but is read inverted and without albedo tinting, so
    // both switches are set along with the redirect.
    if (std::strcmp(name, "Alpha Map") == 0) {
        useAlbedo = false;
        invertMask = true;
        return getField("Mask Map");
    }
    if (std::strcmp(name, "Channel") == 0)
        return getField("Channel;Mask");
    if (std::strcmp(name, "Anisotropy") == 0)
        return getField("Scatter Anisotropy");
    const bool isDensity = std::strcmp(name, "Density") == 0;
    const bool isAbsorption = std::strcmp(name, "Absorption") == 0;
    const bool isScatter = std::strcmp(name, "Scatter") == 0;
    if (!isDensity && !isAbsorption && !isScatter)
        return nullptr;
    // The three old names share one struct, created by whichever comes first. Those that never
    // come keep their defaults: absorption 1, density 0 and scatter 0.
    if (!legacy)
        legacy = std::make_unique<LegacyVolume>();
    return legacyField(name, isDensity ? legacy->density : (isAbsorption ? legacy->absorption : legacy->scatter));
}

void SRTransmissionRefraction::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Picks the entries for the pass. refractionBase goes in after the pass's own variant, and the
    // base class adds the mask code after the switch.
    switch (pass) {
    case kLight:
        add(desc, "transmission/scatterRefraction");
        add(desc, "transmission/refraction");
        add(desc, "transmissivity/refractionRaster");
        add(desc, "transmissivity/refractionBase");
        break;
    case 1:
    case 2:
        add(desc, "transmissivity/refraction");
        add(desc, "transmissivity/refractionBase");
        break;
    case 11:
    case 12:
    case 13:
        add(desc, "transmission/sampleRefraction");
        add(desc, "transmissivity/refraction");
        add(desc, "transmissivity/refractionBase");
        break;
    case 15:
    case 17:
        add(desc, "transmission/sampleRefraction");
        add(desc, "transmissivity/refractionHybrid");
        add(desc, "transmissivity/refractionBase");
        break;
    // Export takes the shared base without any of the pass variants.
    case kExport:
        add(desc, "transmissivity/refractionBase");
        break;
    case kDeform:
        break;
    default:
        add(desc, "transmissivity/refractionRaster");
        add(desc, "transmissivity/refractionBase");
        break;
    }
    SRTransmission::build(pass, desc);
}

void SRTransmissionRefraction::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    if (pass != kLight)
        return;
    SkyLighting sky;
    if (skyLighting(state, sky)) {
        // Nine coefficients of four floats each, hence 36. Without a sky the parameter is not set
        // here at all.
        float sh[36];
        scaledSH(sky.sh, sky.brightness, sh);
        rux::Render::setParam4f("uRefractionSH"_sp, sh, 9);
    }
    bindBackground(state, "tRefractionBackground"_sp, "uRefractionPixelSize"_sp, "uRefractionLodScaleBias"_sp);
    bindViewProjection(state, "uRefractionViewProjection"_sp);
    // The low 8 bits of the frame's random number become a value from 0 to 1 inclusive: 51 gives
    // 0.2. Without a state it is 0.
    rux::Render::setParam1f("uRefractionDither"_sp, state ? float(state->frameRandom & 0xffu) / 255.0f : 0.0f);
}

void SRTransmissionRefraction::bindParams(SceneRenderer* /*renderer*/, Binder& binder, const RenderState* state,
                                          uint32_t /*layer*/, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTransmissionRefractionData*>(data);
    if (!d)
        return;
    // One reservation covers the whole record: mask 0-7, index 8-15, packed roughness and
    // distortion 16, thickness 20, tint 24-35, depth 36-43, scatter 44-63. Reserving again for the
    // base would split it.
    uint8_t* r = reserve(binder, 64);
    writeBase(binder, *d, r);
    // 0 tells the shader to derive the index. It cannot be mistaken for a real one, because an
    // entered index is held at 1 or more.
    putFloat(r, 8, d->deriveIndex ? 0.0f : std::max(1.0f, sane(d->index, 1.0f, 5.0f, 1.5f)));
    putWord(r, 12, textureWord(binder, d->indexMap, index(d->indexChannel, 4)));
    const float bias = sane(d->roughnessBias, -1.0f, 1.0f, 0.0f);
    const float limit = sane(d->distortionLimit, 0.0f, 1.0f, 0.1f);
    // Both values are stored turned round: a bias of 0.25 is packed as -0.25, and a distortion
    // limit of 0.1 as 0.9.
    putWord(r, 16, Binder::packedVec2(-bias, sane(1.0f - limit, 0.0f, 1.0f, 0.9f)));
    float thickness = 0.0f;
    if (state && state->meshWorldBounds.isValid()) {
        const vec3 e = state->meshWorldBounds.max - state->meshWorldBounds.min;
        // Estimates the thickness as 0.8 of the mean side of the mesh's world bounds. A 3 x 6 x 9
        // box gives 0.8 * 18 / 3 = 4.8. Missing or invalid bounds leave it at 0.
        thickness = sane(0.8f * (e.x + e.y + e.z) / 3.0f, 0.0f, FLT_MAX, 0.0f);
    }
    putFloat(r, 20, thickness);
    float tint[3];
    for (int i = 0; i < 3; ++i)
        tint[i] = sane(d->tint[i], 0.0f, FLT_MAX, 1.0f);
    // The sign of red carries the albedo switch, which works because the tint is limited to 0 and
    // up. A tint of (0.5, 1, 1) with the switch on is written as (-0.5, 1, 1).
    if (d->useAlbedo)
        tint[0] = -tint[0];
    putFloat(r, 24, tint[0]);
    putFloat(r, 28, tint[1]);
    putFloat(r, 32, tint[2]);
    // The field is in centimeters and goes with unit argument 1; the millimeter depth of the
    // subsurface classes uses 0. Mixing them up would scale the depth wrongly.
    putFloat(r, 36, sane(d->depth, 0.0f, 1000.0f, 0.0f) / unitFactor(state, 1));
    putWord(r, 40, textureWord(binder, d->depthMap, -1));
    // The color fills offsets 44 to 55, with the scatter amount passed along as its scale, so
    // scatter has no slot of its own.
    putColor(r, 44, d->scatterColor, kTransmissionWhite, sane(d->scatter, 0.0f, 1.0f, 0.0f));
    // The limit is tighter than the field's -1 to 1, so a setting of 1 is written as 0.99.
    putFloat(r, 56, sane(d->scatterAnisotropy, -0.99f, 0.99f, 0.0f));
    putWord(r, 60, textureWord(binder, d->scatterMap, -1));
}

SmartReference<MaterialSubroutineData> SRTransmissionRefraction::createNewLayerData(bool firstLayer)
{
    // Handing on the class's own answer keeps the "Strict Normals" field in step with the
    // WithStrictNormals define that build adds.
    return layerData<SRTransmissionRefractionData>(*this, firstLayer, offersStrictNormals());
}

// ---- SRTransmissionThinSurface

SRTransmissionThinSurfaceData::SRTransmissionThinSurfaceData(MaterialSubroutine* owner, bool strictNormals)
    : SRTransmissionData(owner)
{
    addField(new MatFieldTextures("Translucency Map", translucencyMap, "material_thinsurface_transMap",
                                  materialTextureDesc(true), kFieldLoadFlags, false),
             false, false, true, true, true);
    addField(new MatFieldColor("Color", color, "material_thinsurface_transColor", 14), true, true, true, false, true);
    addField(new MatFieldBool("Use Albedo", useAlbedo, "material_thinsurface_useAlbedo"), true, false, true, false,
             true);
    addField(new MatFieldFloat("Scatter", scatter, "material_thinsurface_scatter", 0, 1, 1), true, false, true, false,
             true);
    initTransmissionBase(strictNormals);
}

void SRTransmissionThinSurface::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // The light pass and the sampling passes put a transmission entry ahead of the transmissivity
    // one. The remaining passes, deform aside, need only the latter.
    if (pass == kLight) {
        add(desc, "transmission/lightThinSurface");
        add(desc, "transmissivity/thinSurface");
    } else if ((pass >= 11 && pass <= 15) || pass == 17) {
        add(desc, "transmission/sampleThinSurface");
        add(desc, "transmissivity/thinSurface");
    } else if (pass != kDeform) {
        add(desc, "transmissivity/thinSurface");
    }
    SRTransmission::build(pass, desc);
}

void SRTransmissionThinSurface::bindUniforms(MaterialPass pass, const RenderState* state,
                                             const MaterialSubroutineData*)
{
    if (pass != kLight)
        return;
    bindBackground(state, "tThinSurfaceBackground"_sp, "uThinSurfacePixelSize"_sp, "uThinSurfaceLodScaleBias"_sp);
    bindViewProjection(state, "uThinSurfaceViewProjection"_sp);
    // This name is put together at run time, so it is hashed here rather than through the _sp
    // literal used for the fixed names.
    const std::string ditherName = pname("uThinSurfaceDither");
    rux::Render::setParam1f(rux::hashShaderParamName(ditherName.c_str()),
                            state ? float(state->frameRandom & 0xffu) / 255.0f : 0.0f);
    SkyLighting sky;
    if (skyLighting(state, sky)) {
        float sh[36];
        // Takes the sky's diffuse coefficients, where refraction takes the plain set.
        scaledSH(sky.diffuseSH, sky.brightness, sh);
        rux::Render::setParam4f("uThinSurfaceSH"_sp, sh, 9);
    }
}

void SRTransmissionThinSurface::bindParams(SceneRenderer* /*renderer*/, Binder& binder, const RenderState* /*state*/,
                                           uint32_t /*layer*/, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTransmissionThinSurfaceData*>(data);
    if (!d)
        return;
    // Layout of the 28 bytes: mask 0-7, color 8-19, translucency texture and albedo flag 20,
    // scatter 24.
    uint8_t* r = reserve(binder, 28);
    writeBase(binder, *d, r);
    putColor(r, 8, d->color, kTransmissionWhite, 1.0f);
    // Flag bits are counted per word: bit 27 means use albedo here, but strict normals in word 0.
    putWord(r, 20, textureWord(binder, d->translucencyMap, -1) | (d->useAlbedo ? 1u << 27 : 0u));
    putFloat(r, 24, sane(d->scatter, 0.0f, 1.0f, 0.5f));
}

SmartReference<MaterialSubroutineData> SRTransmissionThinSurface::createNewLayerData(bool firstLayer)
{
    return layerData<SRTransmissionThinSurfaceData>(*this, firstLayer, offersStrictNormals());
}

// ---- subsurface

void SRTransmissionSubsurfaceData::initSubsurfaceBase()
{
    auto* scatterMapField = new MatFieldTextures("Scatter Map", scatterMap, "material_subsurface_scattermap",
                                                 materialTextureDesc(true), kFieldLoadFlags, false);
    addField(scatterMapField, true, false, true, false, true);
    addField(new MatFieldFloat("Scatter Depth (mm)", scatterDepth, "material_subsurface_scatterdepth", 0, 100, 4),
             false, false, true, true, true);
    addField(new MatFieldColor("Scatter Color", scatterColor, "material_subsurface_scattercolor", 14), true, true, true,
             false, true);
    // A virtual call made while a derived constructor's body is running. It reaches that class's
    // override, and the class's members are already initialized, so binding a field to them works.
    // The scatter class's "Anisotropy" lands between the scatter and fuzz fields this way.
    initSubsurfaceAdvanced();
    auto* fuzzMapField = new MatFieldTextures("Fuzz Map", fuzzMap, "material_subsurface_fuzzmap",
                                              materialTextureDesc(true), kFieldLoadFlags, false);
    addField(fuzzMapField, true, false, true, false, true);
    addField(new MatFieldFloat("Fuzz", fuzz, "material_subsurface_fuzz", 0, 1, 1), false, false, true, true, true);
    addField(new MatFieldColor("Fuzz Color", fuzzColor, "material_subsurface_fuzzColor", 17), true, true, true, false,
             true);
    addField(new MatFieldBool("Mask Fuzz with Gloss", maskFuzzWithGloss, "material_subsurface_fuzzMaskWithGloss"),
             false, false, false, false, false);
    addField(new MatFieldBool("Use Translucency", useTranslucency, "material_subsurface_useTranslucency"), true, false,
             true, false, true);
    setOneOnMap(this, scatterMapField, &scatterDepth, false);
    setOneOnMap(this, fuzzMapField, &fuzz, false);
    // False matches the constructor of SRTransmissionSubsurface, which does not offer strict
    // normals either.
    initTransmissionBase(false);
}

SRTransmissionSubsurfaceDiffusionData::SRTransmissionSubsurfaceDiffusionData(MaterialSubroutine* owner)
    : SRTransmissionSubsurfaceData(owner)
{
    initSubsurfaceBase();
}

SRTransmissionSubsurfaceScatterData::SRTransmissionSubsurfaceScatterData(MaterialSubroutine* owner)
    : SRTransmissionSubsurfaceData(owner)
{
    initSubsurfaceBase();
}

void SRTransmissionSubsurfaceScatterData::initSubsurfaceAdvanced()
{
    addField(new MatFieldFloat("Anisotropy", anisotropy, "material_subsurface_aniso", -1, 1, 1), true, false, true,
             false, true);
}

SRTransmissionSubsurface::SRTransmissionSubsurface(const Init& init) : SRTransmission(init, false)
{
    // Stands in for the scatter buffer when the light pass runs without a scatter texture.
    black = loadDeviceTexture("data/texture/black.tga", materialTextureDesc(false, true), 0, true);
}

void SRTransmissionSubsurface::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (prepassGroup(pass) || (pass >= 4 && pass <= 9) || pass == 19 || pass == 21 || pass == 23)
        add(desc, "transmissivity/subsurfaceRaster");
    // Returns before subsurfaceBase is added, so the deform pass still gets the define from the
    // base class but none of that code.
    if (pass == kDeform) {
        SRTransmission::build(pass, desc);
        return;
    }
    if (pass == kExport)
        add(desc, "transmissivity/subsurfaceExport");
    add(desc, "transmissivity/subsurfaceBase");
    SRTransmission::build(pass, desc);
}

void SRTransmissionSubsurface::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    if (!state)
        return;
    if ((pass >= 11 && pass <= 15) || pass == 17)
        rux::Render::setParam1i("uSubsurfaceEnabled"_sp, lightingSwitch(state));
    if (pass == kLight || pass == kScatter) {
        rux::Render::setParam1f("uNearPlane"_sp, state->view ? state->view->nearPlane : 0.1f);
        // The same factor that writeSubsurface divides by for the traced renderers. The others get
        // their depth in plain millimeters and have this uniform for the conversion.
        rux::Render::setParam1f("uMillimeterScale"_sp, 1.0f / unitFactor(state, 0));
    }
    if (pass == kScatter) {
        SkyLighting sky;
        if (skyLighting(state, sky)) {
            float sh[36];
            scaledSH(sky.sh, sky.brightness, sh);
            rux::Render::setParam4f("uScatterSH"_sp, sh, 9);
        }
        float m[16];
        // Bound with or without a sky, unlike the coefficients above; sky then still holds the
        // identity from skyLighting.
        rux::Mat::multiply(rux::Mat::getView(), sky.lightTransformInverse, m);
        rux::Render::setParam44f("uScatterViewSkyMatrix"_sp, m);
        rux::Render::setParam44f("uProjectionMatrix"_sp, rux::Mat::getProjection());
    }
    if (pass == kLight) {
        // Prefers the state's scatter texture, then the black one. If neither exists the parameter
        // is left alone.
        rux::Texture* scatter = state->scatterTexture ? state->scatterTexture : (black ? &black->getTexture() : nullptr);
        if (scatter)
            rux::Render::setParamTex("tScatterBuffer"_sp, scatter);
        rux::Render::setParam1i("uScatterUseAlbedo"_sp, state->componentShadingFlags & 1);
    }
}

int32_t SRTransmissionSubsurface::lightingSwitch(const RenderState* state)
{
    // Missing state or options count as on. Only bounces 0 and 1 follow the view's switch: in view
    // 24 with lpdA off, bounce 1 gives 0 and bounce 2 gives 1.
    if (!state || !state->options || state->bounce > 1)
        return 1;
    const ComponentModeOptions& o = state->options->componentOptions;
    // The three option names differ only in letter case or one letter, so check them closely when
    // editing.
    switch (state->options->componentViewMode) {
    case 22:
        return o.lpDA ? 1 : 0;
    case 24:
        return o.lpdA ? 1 : 0;
    case 25:
        return o.lpDdA ? 1 : 0;
    default:
        return 1;
    }
}

void SRTransmissionSubsurface::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state,
                                          uint32_t, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTransmissionSubsurfaceData*>(data);
    if (!d)
        return;
    writeSubsurface(renderer, binder, state, *d, reserve(binder, 44));
}

MaterialRenderer SRTransmissionSubsurface::writeSubsurface(SceneRenderer* renderer, Binder& binder,
                                                           const RenderState* state,
                                                           const SRTransmissionSubsurfaceData& d, uint8_t* r)
{
    writeBase(binder, d, r);
    const MaterialRenderer kind = rendererOf(renderer);
    const bool traced = kind == MaterialRenderer::Hybrid || kind == MaterialRenderer::RayTraced;
    const float depthMM = sane(d.scatterDepth, 0.0f, 100.0f, 1.0f);
    // The traced renderers get the depth already converted and folded into the color's scale,
    // which frees offset 20. The others get an unscaled color and the millimeters at offset 20.
    // The shader side must read that offset according to the renderer.
    if (traced) {
        putColor(r, 8, d.scatterColor, kScatterDefault, depthMM / unitFactor(state, 0));
        putFloat(r, 20, 0.0f);
    } else {
        putColor(r, 8, d.scatterColor, kScatterDefault, 1.0f);
        putFloat(r, 20, depthMM);
    }
    // Bit 28 is set only for the renderers that are not traced, so "Use Translucency" has no
    // effect on a traced record.
    putWord(r, 24, textureWord(binder, d.scatterMap, -1) | (!traced && d.useTranslucency ? 1u << 28 : 0u));
    const float fuzz = sane(d.fuzz, 0.0f, 1.0f, 0.0f);
    const bool plain = kind == MaterialRenderer::PaintFill || kind == MaterialRenderer::WebExport;
    // A fuzz of 0.5 is written as 0.5 for paint fill and web export, and as 2 for the other
    // renderers.
    putColor(r, 28, d.fuzzColor, kTransmissionWhite, plain ? fuzz : fuzz * 4.0f);
    putWord(r, 40, textureWord(binder, d.fuzzMap, -1) | (d.maskFuzzWithGloss ? 1u << 27 : 0u));
    // Returned so that a caller can adjust the record for the renderer without asking again.
    return kind;
}

void SRTransmissionSubsurfaceDiffusion::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Tested first, so a prepass takes this branch whatever the number checks below would say.
    if (prepassGroup(pass)) {
        define(desc, "TransmissionIsDiffuse");
        add(desc, "transmission/prepassSubsurface");
    } else if (pass >= 1 && pass <= 3) {
        add(desc, "transmissivity/subsurfaceDiffusion");
    } else if (pass == kLight) {
        add(desc, "transmission/lightSubsurface");
    } else if (pass == kScatter) {
        add(desc, "transmission/scatterSubsurface");
    } else if ((pass >= 11 && pass <= 15) || pass == 17) {
        add(desc, "transmission/sampleSubsurfaceDiffusion");
        add(desc, "transmissivity/subsurfaceDiffusion");
    }
    SRTransmissionSubsurface::build(pass, desc);
}

SmartReference<MaterialSubroutineData> SRTransmissionSubsurfaceDiffusion::createNewLayerData(bool firstLayer)
{
    return layerData<SRTransmissionSubsurfaceDiffusionData>(*this, firstLayer);
}

void SRTransmissionSubsurfaceScatter::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (prepassGroup(pass)) {
        define(desc, "TransmissionIsDiffuse");
        add(desc, "transmission/prepassSubsurface");
    } else if (pass == 1 || pass == 2) {
        add(desc, "transmissivity/subsurfaceScatter");
    } else if (pass == 3) {
        // Pass 3 uses the diffusion code in this class too, as do the sampling passes from 14 on;
        // passes 1, 2 and 11 to 13 use the volumetric code.
        add(desc, "transmissivity/subsurfaceDiffusion");
    } else if (pass == kLight) {
        add(desc, "transmission/lightSubsurface");
    } else if (pass == kScatter) {
        add(desc, "transmission/scatterSubsurface");
    } else if (pass >= 11 && pass <= 13) {
        add(desc, "transmission/sampleSubsurfaceScatter");
        add(desc, "transmissivity/subsurfaceScatter");
    } else if (pass >= 14 && pass <= 17) {
        add(desc, "transmission/sampleSubsurfaceDiffusion");
        add(desc, "transmissivity/subsurfaceDiffusion");
    }
    SRTransmissionSubsurface::build(pass, desc);
}

void SRTransmissionSubsurfaceScatter::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state,
                                                 uint32_t, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRTransmissionSubsurfaceScatterData*>(data);
    if (!d)
        return;
    // The same 44 bytes as the shared record, so both subsurface classes keep one layout.
    uint8_t* r = reserve(binder, 44);
    // The path tracer's walk takes the phase function's anisotropy in place of the 0.
    if (writeSubsurface(renderer, binder, state, *d, r) == MaterialRenderer::RayTraced)
        putFloat(r, 20, sane(d->anisotropy, -0.99f, 0.99f, 0.0f));
}

SmartReference<MaterialSubroutineData> SRTransmissionSubsurfaceScatter::createNewLayerData(bool firstLayer)
{
    return layerData<SRTransmissionSubsurfaceScatterData>(*this, firstLayer);
}

}  // namespace qorv
