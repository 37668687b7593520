/*
 * Supplies the glint variant of the specular lobe with its lookup tables, its shader pieces and a
 * small parameter record per bound layer. The constructor fetches or loads the tables once a
 * render device exists, and the two dictionary textures are shared between instances through the
 * resource registry. When a material is drawn, build picks shader pieces by pass number,
 * bindUniforms attaches the tables, and bindParams packs the user's settings into 32 bytes in the
 * binder. The pass numbers tested in build and in bindUniforms have to agree, since one declares
 * what the other feeds.
 */
#include "material/subroutines/SRReflectionGlints.h"

#include "core/FileStream.h"
#include "core/Log.h"
#include "material/subroutines/ReflectionShared.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/TextureDesc.h"

#include <cmath>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

const char* const kDensityPath = "data/texture/glints/glintsPDF16f.bin";
const char* const kCumulativePath = "data/texture/glints/glintsCDF8.bin";

// The shape must match the files' layout: 64 texels by 1024 layers is 65536 texels, so the 0x80000
// density bytes give 8 per texel and the 0x40000 cumulative bytes give 4. A format with another
// texel size would break the pitches set in buildDictionaryTexture.
rux::TextureDesc tableDesc(uint8_t format, bool clampUV)
{
    rux::TextureDesc desc;
    desc.width = 64;
    desc.height = 1;
    desc.depth = SRReflectionGlints::kLayers;
    desc.type = rux::TEXTURE_2D_ARRAY;
    desc.mipLevels = 1;
    desc.format = format;
    desc.sRGB = false;
    desc.sampler.minifyFilter = desc.sampler.magnifyFilter = desc.sampler.mipFilter = 1;
    desc.sampler.wrap[0] = desc.sampler.wrap[1] = clampUV ? 0 : 1;
    desc.sampler.wrap[2] = 1;
    desc.sampler.maxAnisotropy = 1;
    desc.sampler.lodBias = 0.0f;
    // The full float range leaves the level of detail unclamped; with a single mip level there is
    // nothing further to select.
    desc.sampler.lodMin = -3.402823466e+38f;
    desc.sampler.lodMax = 3.402823466e+38f;
    return desc;
}

// Starts from the table settings and replaces only the size, the type and the third wrap mode, so
// a 16 x 16 x 16 volume clamps on all three axes and sampler changes in tableDesc reach it too.
rux::TextureDesc volumeDesc()
{
    rux::TextureDesc desc = tableDesc(24, true);
    desc.width = desc.height = desc.depth = 16;
    desc.type = rux::TEXTURE_3D;
    desc.sampler.wrap[2] = 0;
    return desc;
}

// The buffer's current size is the number of bytes requested, so the caller must size it first; an
// empty vector would read nothing. True means that the file could be opened, not that the buffer
// was filled.
bool readInto(const char* path, std::vector<uint8_t>& buffer)
{
    FileStream file;
    if (!file.open(path, 1))
        return false;
    file.read(buffer.data(), buffer.size());
    file.close();
    return true;
}

}  // namespace

// ---------------------------------------------------------------- data

SRReflectionGlintsData::SRReflectionGlintsData(MaterialSubroutine* owner) : SRReflectionData(owner)
{
    // Static because the fields are handed this pointer and may outlive the constructor call. The
    // null entry ends the list, and the four names before it match the limit of 4 used for channel
    // indices in bindParams.
    static const char* const channels[] = {"R", "G", "B", "A", nullptr};
    addField(new MatFieldTextures("Glint Map", glintMap, "material_glint_map_texture", materialTextureDesc(false), 5,
                                  false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", glintChannel, channels, "material_glint_map_channel"), true, false, true,
             false, true);
    addField(new MatFieldFloat("Glint Intensity", intensity, "material_glint_intensity", 0.0f, 1.0f, 1.0f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Glint Density", density, "material_glint_density", 0.0f, 1.0f, 1.0f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Glint Scale", scale, "material_glint_scale", 0.1f, 10.0f, 4.0f), true, false, true,
             false, true);
    addField(new MatFieldTextures("Roughness Map", roughnessMap, "material_glint_roughness_map",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;roughness", roughnessChannel, channels, "material_glint_roughness_channel"),
             true, false, true, false, true);
    addField(new MatFieldFloat("Glint Roughness", roughness, "material_glint_roughness", 0.0f, 1.0f, 1.0f), true,
             false, true, false, true);
    addField(new MatFieldBool("Invert;roughness", invertRoughness, "material_glint_roughness_invert"), false, false,
             false, false, true);
    addField(new MatFieldBool("Use Microsurface", useMicrosurface, "material_glint_use_microsurface"), true, false,
             false, false, false);
    // The link is made by label, so it has to follow the addField calls and repeat their text
    // exactly. The suffix in "Channel;roughness" keeps that label distinct from the glint map's
    // "Channel".
    LinkChannelFieldToTextureField(fields, "Glint Map", "Channel");
    LinkChannelFieldToTextureField(fields, "Roughness Map", "Channel;roughness");
    // A newly chosen map sets its strength back to 1.
    onNewTexture(*this, "Glint Map", [](MaterialSubroutineData& d) {
        static_cast<SRReflectionGlintsData&>(d).intensity = 1.0f;
    });
    onNewTexture(*this, "Roughness Map", [](MaterialSubroutineData& d) {
        static_cast<SRReflectionGlintsData&>(d).roughness = 1.0f;
    });
}

// ---------------------------------------------------------------- subroutine

SRReflectionGlints::SRReflectionGlints(const Init& init) : SRReflection(init)
{
    // Without a device the table pointers stay null, yet the object can still create layer data.
    // Nothing loads the tables later, so an instance built before the device boots stays without
    // them.
    if (!RenderDevice::isBooted())
        return;
    buildDictionaryTexture();
    mBeckmannFresnel = loadLookupTexture("data/texture/bsdf/beckmannfresnel.dds", volumeDesc(), 8);
    rux::TextureDesc white = materialTextureDesc(false);
    white.sampler.maxAnisotropy = 1;
    mWhite = loadLookupTexture("data/texture/white.tga", white, 0);
}

SmartReference<MaterialSubroutineData> SRReflectionGlints::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRReflectionGlintsData(this));
}

bool SRReflectionGlints::readDictionary(const char* densityPath, const char* cumulativePath,
                                        std::vector<uint8_t>& density, std::vector<uint8_t>& cumulative)
{
    density.assign(kDensityBytes, 0);
    cumulative.assign(kCumulativeBytes, 0);
    // The destination is chosen by comparing pointers, not text, so the two arguments must be
    // different pointers. The loop stops at the first failure, which can leave density filled and
    // cumulative still zero.
    for (const char* path : {densityPath, cumulativePath})
        if (!readInto(path, path == densityPath ? density : cumulative)) {
            Log::error("SRReflectionGlints::buildDictionaryTexture - Error opening file %s", path);
            return false;
        }
    return true;
}

void SRReflectionGlints::buildDictionaryTexture()
{
    mDensity = dynamic_cast<TextureResource*>(Resource::get("glintsPDF"));
    mCumulative = dynamic_cast<TextureResource*>(Resource::get("glintsCDF"));
    // Both tables must be found to skip loading; if just one is registered, the pair is rebuilt so
    // that they come from the same read.
    if (mDensity && mCumulative)
        return;
    std::vector<uint8_t> density, cumulative;
    const bool read = readDictionary(kDensityPath, kCumulativePath, density, cumulative);
    // Both buffers are cleared again because a failure on the second file leaves real density data
    // beside an empty cumulative table.
    if (!read) {
        // Zero tables keep the material drawable (no glints); they are not registered,
        // so the next glints subroutine tries the files again.
        density.assign(kDensityBytes, 0);
        cumulative.assign(kCumulativeBytes, 0);
    }
    // Layer L holds bytes 512 L .. 512 L + 511 of the density file and 256 L .. of the
    // cumulative one: the files are the layers in order.
    std::vector<rux::TextureData> densityLayers(kLayers), cumulativeLayers(kLayers);
    for (uint32_t layer = 0; layer < kLayers; ++layer) {
        densityLayers[layer].mips[0] = density.data() + 512u * layer;
        // A layer is one texel high, so a row and a slice have the same length: 64 texels of 8
        // bytes make 512. The mip pointers refer into the local vectors, which must stay alive and
        // unresized until the textures are created.
        densityLayers[layer].rowPitch[0] = densityLayers[layer].slicePitch[0] = 512;
        cumulativeLayers[layer].mips[0] = cumulative.data() + 256u * layer;
        cumulativeLayers[layer].rowPitch[0] = cumulativeLayers[layer].slicePitch[0] = 256;
    }
    mDensity = TextureResource::createFromData(tableDesc(21, true), {densityLayers.data(), densityLayers.size()}, 0,
                                               1001);
    mCumulative = TextureResource::createFromData(tableDesc(9, false),
                                                  {cumulativeLayers.data(), cumulativeLayers.size()}, 0, 1001);
    if (!read)
        return;
    // Registered only as a pair, matching the lookup at the top, which accepts nothing less.
    if (mDensity && mCumulative) {
        Resource::store(mDensity.get(), "glintsPDF");
        Resource::store(mCumulative.get(), "glintsCDF");
    }
}

void SRReflectionGlints::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    SRReflection::build(pass, desc);
    // Pass 18 gets what the base class adds and no glint code.
    if (pass == 18)
        return;
    // Every glint entry carries the same three defines, made by createDefines for this instance.
    // As an example, pass 12 ends up with sampleGlints, then glintMap and paramsGlints, after the
    // base entries.
    auto add = [&](const char* name) {
        ShaderResourceDesc::Subroutine entry;
        entry.name = name;
        createDefines(entry, {"ReflectionGlints", "ReflectionGlintsLight", "ReflectionGlintsEnv"});
        desc.subroutines.push_back(entry);
    };
    if (pass >= 11 && pass <= 13) {
        add("reflection/sampleGlints");
        desc.defines.emplace_back("RT_TRANSMISSION_GLINTS");
    } else if (pass == 14 || pass == 15 || pass == 17) {
        add("reflection/hybridGlints");
        desc.defines.emplace_back("RT_TRANSMISSION_GLINTS");
    } else if (pass == 5) {
        add("reflection/lightGlints");
    }
    add("glint/glintMap");
    add("reflection/paramsGlints");
}

void SRReflectionGlints::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData* data)
{
    SRReflection::bindUniforms(pass, state, data);
    sruniform::setTexture("tGlintsPDF", lookupTexture(mDensity.get()));
    sruniform::setTexture("tGlintsCDF", lookupTexture(mCumulative.get()));
    const auto* d = dynamic_cast<const SRReflectionGlintsData*>(data);
    // Data of another type, or none, falls back to 64 x 16, the same values the data class starts
    // with; keep the two in step.
    const int32_t size[2] = {d ? d->dictionarySize[0] : 64, d ? d->dictionarySize[1] : 16};
    rux::Render::setParam2i("uGlintsDictionarySize"_sp, size);
    if (pass == 5 && state) {
        sruniform::setTexture("tGlintsPassTexture", state->passContext.texture);
        sruniform::setFloats("uGlintsPassValue", &state->passContext.value, 1);
        sruniform::setInt("uGlintsPassInteger", state->passInteger);
    }
    // These are the passes for which build defines RT_TRANSMISSION_GLINTS; extend both conditions
    // together.
    if ((pass >= 11 && pass <= 15) || pass == 17)
        sruniform::setTexture("tFresnelBeckmann", lookupTexture(mBeckmannFresnel.get()));
}

float SRReflectionGlints::screenScale(float glintScale, uint32_t width, uint32_t height)
{
    // A zero size (an unset view) counts as one pixel rather than dividing by zero.
    const float w = float(width ? width : 1), h = float(height ? height : 1);
    // The divisor averages the two axis ratios to 1920 x 1080, so glints follow the resolution: at
    // 3840 x 2160 it is (0.5 + 0.5) * 0.5 = 0.5 and a scale of 4 becomes 8.
    return srpack::sane(glintScale, 0.1f, 10.0f, 1.0f) / ((1920.0f / w + 1080.0f / h) * 0.5f);
}

float SRReflectionGlints::inverseObjectSize(const float corner[3], const float model[16])
{
    float v[3];
    // Multiplies by the upper 3 x 3 of a column-major matrix; elements 12 to 14, the translation,
    // are left out so that position does not affect size. With an identity matrix, corner (3, 4,
    // 0) has length 5, half 2.5 and result 0.4.
    for (int r = 0; r < 3; ++r)
        v[r] = model[r] * corner[0] + model[4 + r] * corner[1] + model[8 + r] * corner[2];
    const float half = 0.5f * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero or NaN length returns a large finite value instead of infinity. It equals 1 / 1e-9,
    // so the result does not jump at the threshold.
    if (std::isnan(half) || half < 1e-9f)
        return 1000000000.0f;
    return 1.0f / half;
}

void SRReflectionGlints::packRecord(const SRReflectionGlintsData& data, uint32_t glintWord, uint32_t roughnessWord,
                                    float screenScaleValue, float inverseObjectSizeValue, uint8_t* out)
{
    // The ranges here repeat those of the fields in the data constructor, so widening a slider has
    // no effect until its limits change here as well.
    const float r = srpack::sane(data.roughness, 0.0f, 1.0f, 0.5f);
    srpack::putWord(out, 0, glintWord);
    srpack::putFloat(out, 4, srpack::sane(data.intensity, 0.0f, 1.0f, 1.0f));
    // Bit 27 of the roughness map's word doubles as the microsurface switch, so the handle passed
    // in must leave that bit clear.
    srpack::putWord(out, 8, roughnessWord | (data.useMicrosurface ? 1u << 27 : 0u));
    // The pair has the form of a factor and an offset: roughness 0.25 gives (0.25, 0), and
    // inverted (-0.25, 1), which turns a map value m into 1 - 0.25 m.
    srpack::putWord(out, 12, Binder::packedVec2(data.invertRoughness ? -r : r, data.invertRoughness ? 1.0f : 0.0f));
    srpack::putFloat(out, 16, srpack::sane(data.density, 0.0f, 1.0f, 1.0f));
    srpack::putWord(out, 20, 0x51861E9Du);
    srpack::putFloat(out, 24, screenScaleValue);
    srpack::putFloat(out, 28, inverseObjectSizeValue);
}

void SRReflectionGlints::bindParams(SceneRenderer*, Binder& binder, const RenderState* state, uint32_t,
                                    const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRReflectionGlintsData*>(data);
    // Checked before reserving, so data of another type adds no record to the binder.
    if (!d)
        return;
    uint8_t* out = srpack::reserve(binder, kRecordBytes);
    // Without a view the reference size makes the divisor in screenScale exactly 1, so the user's
    // scale passes through unchanged.
    const uint32_t width = state && state->view ? state->view->width : 1920;
    const uint32_t height = state && state->view ? state->view->height : 1080;
    // Without a state the corner stays at the origin and inverseObjectSize returns its upper limit
    // of 1e9.
    float corner[3] = {0, 0, 0};
    if (state) {
        corner[0] = state->meshWorldBounds.max.x;
        corner[1] = state->meshWorldBounds.max.y;
        corner[2] = state->meshWorldBounds.max.z;
    }
    packRecord(*d, binder.textures(d->glintMap.get(), srpack::index(d->glintChannel, 4)),
               binder.textures(d->roughnessMap.get(), srpack::index(d->roughnessChannel, 4)),
               screenScale(d->scale, width, height), inverseObjectSize(corner, rux::Mat::getModel()), out);
}

}  // namespace qorv
