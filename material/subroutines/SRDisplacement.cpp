/*
 * Supplies the displacement slot's editable layer data and the records its shaders read, for
 * height, vector and parallax relief. createNewLayerData makes a layer's data object, build picks
 * the shader entry and defines for a pass, and bindParams turns the layer's fields into a
 * fixed-size record in the Binder. Height and vector write records just for the renderers they
 * name, while parallax skips mesh deformation. With two or more visible layers, parallax can also
 * write a run of extra records through bindDisplacement. Offsets and sizes are shared with the
 * shaders, so neither side can change alone.
 */
#include "material/subroutines/SRDisplacement.h"

#include "core/AxisBounds.h"
#include "material/Material.h"
#include "material/MaterialFieldContainer.h"
#include "material/MaterialLayerCompositor.h"
#include "material/subroutines/SRTexture.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/RenderDevice.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace qorv {

// The null entry ends the list. The four names match the limit of 4 that bindParams passes to
// srpack::index for the channel.
const char* const kChannelNames[] = {"R", "G", "B", "A", nullptr};

SmartReference<TextureResource> loadHeldTexture(const char* path)
{
    rux::TextureDesc desc;
    desc.format = 9;
    // With sRGB off, the stored numbers reach the shader without gamma decoding, which data such
    // as a normal needs.
    desc.sRGB = false;
    desc.sampler.maxAnisotropy = 1;
    return loadDeviceTexture(path, desc, 0, true);
}

// Takes the longest side of the box, so one factor serves all three axes: a box of 2 x 5 x 1 gives
// 5. A null state or invalid bounds gives 1, which leaves a scale as the user typed it.
float relativeExtent(const RenderState* state, bool relative)
{
    if (!relative || !state || !state->meshLocalBounds.isValid())
        return 1.0f;
    const AxisBounds& b = state->meshLocalBounds;
    const float extent = std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
    // An infinite or NaN extent would otherwise spread into the scale and bias written to the
    // record.
    return std::isfinite(extent) ? extent : 1.0f;
}

// A null set counts as empty, and so does one without a valid texture, because the default handed
// in is null.
bool holdsTexture(const TextureResourceSet* set) { return set && set->firstValidOrDefault(nullptr); }

// ---- data

SRDisplacementHeightData::SRDisplacementHeightData(MaterialSubroutine* owner, bool firstLayer)
    : SRDisplacementData(owner)
{
    // Layers above the first start at scale 1 and centre 0 instead of the header's 0.05 and 0.5.
    // Their bias, -scaleCenter * scale, is then 0, so a new upper layer adds its map without a
    // shift.
    if (!firstLayer) {
        scale = 1.0f;
        scaleCenter = 0.0f;
    }
    addField(new MatFieldTextures("Displacement Map", map, "material_displacementHeight_displacement",
                                  materialTextureDesc(false), 4, false),
             false, false, false, false, true);
    addField(new MatFieldEnum("Channel", channel, kChannelNames, "material_displacementHeight_textureChannel"), true, false,
             true, false, true);
    // The bounds 0 and 1 are repeated in the srpack::sane call of bindParams; widen one and the
    // other must follow. The same holds for the other numeric fields here.
    addField(new MatFieldFloat("Scale", scale, "material_displacementHeight_scale", 0, 1, 3), true, false, true, false,
             false);
    addField(new MatFieldFloat("Scale Center", scaleCenter, "material_displacementHeight_scaleCenter", 0, 1, 1), true,
             false, true, false, false);
    addField(new MatFieldFloat("Contrast", contrast, "material_displacementHeight_contrast", 0, 1, 3.321928f), true,
             false, true, false, true);
    addField(new MatFieldFloat("Contrast Center", contrastCenter, "material_displacementHeight_contrast_center", 0, 1,
                               1),
             true, false, true, false, true);
    addField(new MatFieldFloat("Offset", offset, "material_displacementHeight_offset", -1, 1, 3.321928f), true, false,
             true, false, true);
    addField(new MatFieldBool("Generate Normals", generateNormals, "material_displacementHeight_generateNormals"),
             false, false, false, false, false);
    addField(new MatFieldBool("Relative Scale", relativeScale, "material_displacementHeight_relScale"), true, false,
             false, false, false);
    // The two fields are named by their labels, so this comes after both have been added, and the
    // strings must match those labels exactly.
    LinkChannelFieldToTextureField(fields, "Displacement Map", "Channel");
}

SRDisplacementVectorData::SRDisplacementVectorData(MaterialSubroutine* owner) : SRDisplacementData(owner)
{
    addField(new MatFieldTextures("Displacement Map", map, "material_displacementVector_displacement",
                                  materialTextureDesc(false), 4, false),
             true, false, true, false, true);
    addField(new MatFieldBool("Tangent Space", tangentSpace, "material_displacementVector_tangent"), false, false,
             false, false, true);
    addField(new MatFieldBool("Flip X", flip[0], "material_displacementVector_flipX"), false, false, false, false,
             true);
    addField(new MatFieldBool("Flip Y", flip[1], "material_displacementVector_flipY"), false, false, false, false,
             true);
    addField(new MatFieldBool("Flip Z", flip[2], "material_displacementVector_flipZ"), true, false, false, false,
             true);
    // Runs up to 4, where the height form stops at 1; bindParams repeats this range.
    addField(new MatFieldFloat("Scale", scale, "material_displacementVector_scale", 0, 4, 3), true, false, true, false,
             true);
    addField(new MatFieldFloat("Scale Center", scaleCenter, "material_displacementVector_scaleCenter", 0, 1, 1), true,
             false, true, false, true);
    addField(new MatFieldBool("Generate Normals", generateNormals, "material_displacementHeight_generateNormals"),
             false, false, false, false, false);
    addField(new MatFieldBool("Relative Scale", relativeScale, "material_displacementVector_relativeScale"), true,
             false, false, false, false);
}

SRDisplacementParallaxMapData::SRDisplacementParallaxMapData(MaterialSubroutine* owner) : SRDisplacementData(owner)
{
    static const char* const qualities[] = {"Low", "Medium", "High", nullptr};
    addField(new MatFieldTextures("Height Map", map, "material_surfParallax_heightMap", materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel", channel, kChannelNames, "material_surfParallax_channel"), true, false, true, false,
             true);
    addField(new MatFieldFloat("Depth", depth, "material_surfParallax_depth", 0, 0.5f, 2), true, false, true, false,
             false);
    addField(new MatFieldFloat("Depth Center", depthCenter, "material_surfParallax_depthCenter", 0, 1, 1), true, false,
             true, false, false);
    addField(new MatFieldFloat("Contrast", contrast, "material_surfParallax_contrast", 0, 1, 3.321928f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Contrast Center", contrastCenter, "material_surfParallax_contrastCenter", 0, 1, 1),
             true, false, true, false, true);
    addField(new MatFieldFloat("Offset", offset, "material_surfParallax_offset", -1, 1, 3.321928f), true, false, true,
             false, true);
    // The three choices match the limit of 3 in bindParams, which stores the index in two bits.
    // More than four choices would run into the layer bits above them.
    addField(new MatFieldEnum("Quality", quality, qualities, "material_surfParallax_quality"), true, false, true, false,
             false);
    LinkChannelFieldToTextureField(fields, "Height Map", "Channel");
}

// Returns the current field for the old label, and null for a null name or any other label.
MatField* SRDisplacementParallaxMapData::getDeprecatedField(const char* name)
{
    return name && std::strcmp(name, "Displacement Map") == 0 ? getField("Height Map") : nullptr;
}

// ---- subroutines

SRDisplacement::SRDisplacement(const Init& init) : MaterialSubroutine(init)
{
    rux::SamplerDesc desc;
    desc.minifyFilter = desc.magnifyFilter = desc.mipFilter = 1;
    desc.wrap[0] = desc.wrap[1] = desc.wrap[2] = 1;
    desc.maxAnisotropy = 1;
    desc.lodBias = 0.0f;
    // The widest float limits leave the mip range unclamped.
    desc.lodMin = -FLT_MAX;
    desc.lodMax = FLT_MAX;
    // The sampler is created just when a device is up. Without one, or if creation fails, mSampler
    // stays as constructed and no name is set.
    if (RenderDevice::isBooted() && mSampler.create(desc))
        mSampler.setDebugName("Displacement Sampler");
}

void SRDisplacement::build(MaterialPass, ShaderResourceDesc& desc) { desc.defines.emplace_back("DISPLACEMENT"); }

SmartReference<MaterialSubroutineData> SRDisplacement::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRDisplacementData(this));
}

void SRDisplacementHeight::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // The passes not listed get no height entry. This list is longer than the vector form's by
    // passes 19 and 23, for which parallax uses its paint entry.
    if (pass == 4 || pass == 7 || pass == 9 || pass == 18 || pass == 19 || pass == 23)
        desc.subroutines.push_back({"displacement/height", {}});
}

std::string SRDisplacementHeight::getClassHashName(uint32_t renderer) const
{
    return renderer == 3 || renderer == 5 || renderer == 6 ? getClassName() : std::string();
}

SmartReference<MaterialSubroutineData> SRDisplacementHeight::createNewLayerData(bool firstLayer)
{
    return SmartReference<MaterialSubroutineData>(new SRDisplacementHeightData(this, firstLayer));
}

// Writes five 4-byte values: texture word, contrast, contrast bias, scale, scale bias. Each pair
// is meant for value * factor + bias, so the pivots are folded in here on the CPU.
void SRDisplacementHeight::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t,
                                      const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDisplacementHeightData*>(data);
    const MaterialRenderer kind = rendererOf(renderer);
    // Leaves before anything is reserved, so for other renderers, or data of another class, the
    // binder is untouched.
    if (!d || (kind != MaterialRenderer::PaintFill && kind != MaterialRenderer::MeshDeform &&
               kind != MaterialRenderer::ComponentView))
        return;
    uint8_t* out = binder.reserve(kRecordBytes);
    // Announces the size of the reserved record and leaves the commit to the caller, as
    // bindDisplacement does for the records it asks other slots to write.
    binder.pending = kRecordBytes;
    srpack::putWord(out, 0, binder.textures(d->map.get(), srpack::index(d->channel, 4)));
    if (kind == MaterialRenderer::PaintFill) {
        // The surface fill reads the raw map.
        srpack::putFloat(out, 4, 1.0f);
        srpack::putFloat(out, 8, 0.0f);
        srpack::putFloat(out, 12, 1.0f);
        srpack::putFloat(out, 16, 0.0f);
        return;
    }
    const float contrast = srpack::sane(d->contrast, 0, 1, 1.0f);
    const float contrastCenter = srpack::sane(d->contrastCenter, 0, 1, 0.5f);
    const float offset = srpack::sane(d->offset, -1, 1, 0.0f);
    // The extent is multiplied in before the bias is derived, so the centre moves with it: scale
    // 0.05 on an extent of 4 gives 0.2, and centre 0.5 then gives a bias of -0.1.
    const float scale = srpack::sane(d->scale, 0, 1, 0.05f) * relativeExtent(state, d->relativeScale);
    const float scaleCenter = srpack::sane(d->scaleCenter, 0, 1, 0.5f);
    srpack::putFloat(out, 4, contrast);
    // Keeps the contrast centre fixed while contrast shrinks the range. Contrast 0.5 with centre
    // 0.5 gives a bias of 0.25, so a sample of 0.5 stays 0.5 and a sample of 1 becomes 0.75;
    // offset is added on top.
    srpack::putFloat(out, 8, (1.0f - contrast) * contrastCenter + offset);
    srpack::putFloat(out, 12, scale);
    // Without a map there is nothing to centre, and a bias would push the whole surface by a
    // constant.
    srpack::putFloat(out, 16, d->map ? -scaleCenter * scale : 0.0f);
}

void SRDisplacementVector::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    // Added in every pass, even where no vector entry follows.
    desc.defines.emplace_back("DISPLACEMENT_VECTOR_OUTPUT");
    if (pass == 4 || pass == 7 || pass == 9 || pass == 18)
        desc.subroutines.push_back({"displacement/vector", {}});
}

std::string SRDisplacementVector::getClassHashName(uint32_t renderer) const
{
    return renderer == 5 || renderer == 6 ? getClassName() : std::string();
}

SmartReference<MaterialSubroutineData> SRDisplacementVector::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRDisplacementVectorData(this));
}

// Writes nine 4-byte values: texture word, three scales, three biases, the extent and the
// tangent-space flag. Unlike the height form, the extent stays a value of its own and is not
// multiplied into the scales.
void SRDisplacementVector::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t,
                                      const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDisplacementVectorData*>(data);
    const MaterialRenderer kind = rendererOf(renderer);
    if (!d || (kind != MaterialRenderer::MeshDeform && kind != MaterialRenderer::ComponentView))
        return;
    uint8_t* out = binder.reserve(kRecordBytes);
    binder.pending = kRecordBytes;
    // Height passes a channel index from 0 to 3 here; -1 picks no single channel, since the vector
    // needs one value per axis.
    srpack::putWord(out, 0, binder.textures(d->map.get(), -1));
    const float scale = srpack::sane(d->scale, 0, 4, 1.0f);
    const float centre = d->map ? -srpack::sane(d->scaleCenter, 0, 1, 0.0f) : 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // The flip changes the sign of the scale and, through s, of the bias, so the centre stays
        // the point of no movement. Scale 2, centre 0.5 and a flip give -2 and +1, and a sample of
        // 0.5 still yields 0.
        const float s = d->flip[axis] ? -scale : scale;
        srpack::putFloat(out, 4 + 4 * axis, s);
        srpack::putFloat(out, 16 + 4 * axis, s * centre);
    }
    srpack::putFloat(out, 28, relativeExtent(state, d->relativeScale));
    srpack::putWord(out, 32, d->tangentSpace ? 1u : 0u);
}

SRDisplacementParallaxMap::SRDisplacementParallaxMap(const Init& init) : SRDisplacement(init)
{
    mFlatNormal = loadHeldTexture("data/texture/flatnormal.dds");
}

void SRDisplacementParallaxMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    const char* entry = nullptr;
    // Pass 18 gets no entry, because parallax moves no vertices, but the defines below are still
    // added.
    if (pass == 18)
        entry = nullptr;
    else if (pass == 19 || pass == 23)
        entry = "displacement/paintParallaxMap";
    else if (pass == 9)
        entry = "displacement/componentViewParallaxMap";
    else if (pass == 6 || pass == 7)
        entry = "displacement/shadowMapParallaxMap";
    else {
        // The layer count is read when the shader is described, and the bind methods test it
        // again. If it crosses two, the shader has to be built again, or the records will not fit
        // the entry chosen here.
        const Material* material = getParentResource();
        const bool layered = material && material->getVisibleLayerCount() >= 2;
        entry = layered ? "displacement/layeredParallaxMap" : "displacement/parallaxMap";
    }
    if (entry)
        desc.subroutines.push_back({entry, {}});
    desc.defines.emplace_back("DISPLACEMENT_PARALLAX");
    SRDisplacement::build(pass, desc);
}

std::string SRDisplacementParallaxMap::getClassHashName(uint32_t renderer) const
{
    return renderer == 5 ? std::string() : getClassName();
}

SmartReference<MaterialSubroutineData> SRDisplacementParallaxMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRDisplacementParallaxMapData(this));
}

void SRDisplacementParallaxMap::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState*, uint32_t,
                                           const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDisplacementParallaxMapData*>(data);
    const MaterialRenderer kind = rendererOf(renderer);
    if (!d || kind == MaterialRenderer::MeshDeform)
        return;
    uint8_t* out = binder.reserve(kRecordBytes);
    binder.pending = kRecordBytes;
    srpack::putWord(out, 0, binder.textures(d->map.get(), srpack::index(d->channel, 4)));

    const Material* material = getParentResource();
    // These two renderers have their own single-layer entries, so each layer keeps its own depth
    // there and no index is packed.
    const bool layered = material && material->getVisibleLayerCount() >= 2 && kind != MaterialRenderer::PaintFill &&
                         kind != MaterialRenderer::ComponentView;
    // Layered parallax marches one height field: the base layer's depth for all.
    const auto* depthData = d;
    // If layer 0 holds data of another class the cast gives null, and the layer falls back to its
    // own depth. Map, channel, contrast and quality still come from the layer itself.
    if (layered)
        if (const auto* base = dynamic_cast<const SRDisplacementParallaxMapData*>(getLayerData(0)))
            depthData = base;
    const float depth = srpack::sane(depthData->depth, 0, 0.5f, 0.03f);
    const float depthCenter = srpack::sane(depthData->depthCenter, 0, 1, 0.5f);
    // Depth and the inverted centre share one word: depth 0.03 with centre 0.2 packs (0.03, 0.8).
    // A layer without a usable texture writes 0, so it carries no depth.
    srpack::putWord(out, 4, holdsTexture(d->map.get()) ? Binder::packedVec2(depth, 1.0f - depthCenter) : 0u);
    uint32_t word = uint32_t(srpack::index(d->quality, 3));
    if (layered) {
        // Quality, 0 to 2, fills the two low bits and the index goes above them. With used 96,
        // stride 32 and quality 1, the index is 3 and the word is 3 * 4 + 1 = 13. A stride of 0
        // gives index 0 and avoids a division by zero.
        const uint32_t index = binder.stride ? binder.used / binder.stride : 0u;
        word |= index << 2;
    }
    srpack::putWord(out, 8, word);
    const float contrast = srpack::sane(d->contrast, 0, 1, 1.0f);
    srpack::putFloat(out, 12, contrast);
    // The same pivot arithmetic as in the height record; bindDisplacement repeats it, so the two
    // must stay alike for a layer to look the same in both.
    srpack::putFloat(out, 16, (1.0f - contrast) * srpack::sane(d->contrastCenter, 0, 1, 0.5f) + srpack::sane(d->offset, -1, 1, 0));
}

// Its tests mirror the early return of bindDisplacement, so a caller that asks first does not make
// an empty call.
bool SRDisplacementParallaxMap::needsBindDisplacement(SceneRenderer* renderer) const
{
    const MaterialRenderer kind = rendererOf(renderer);
    if (kind == MaterialRenderer::PaintFill || kind == MaterialRenderer::MeshDeform)
        return false;
    const Material* material = getParentResource();
    return material && material->getVisibleLayerCount() > 1;
}

// Writes a layer's records in a fixed order: texture, compositor, displacement, albedo,
// transparency. Each is committed before the next is reserved, because binder.pending is
// overwritten and holds one record's size at a time. A slot that is absent adds no commit, which
// moves the later records forward.
void SRDisplacementParallaxMap::bindDisplacement(SceneRenderer* renderer, Binder& binder, const RenderState* state,
                                                 uint32_t layer, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRDisplacementParallaxMapData*>(data);
    const MaterialRenderer kind = rendererOf(renderer);
    Material* material = getParentResource();
    if (!d || !material || kind == MaterialRenderer::PaintFill || kind == MaterialRenderer::MeshDeform ||
        material->getVisibleLayerCount() < 2)
        return;
    if (MaterialSubroutine* texture = material->getSubroutine(SlotTexture)) {
        // The data passed in belongs to the displacement slot, so each other slot is asked for its
        // own data of the same layer.
        texture->bindParams(renderer, binder, state, layer, texture->getLayerData(layer));
        binder.commit();
    }
    if (const MaterialLayerCompositor* compositor = material->getCompositor()) {
        compositor->bindParams(binder, layer);
        binder.commit();
    }
    // This shorter record has no depth or quality; those are in the record from bindParams. It
    // carries the blend mode instead.
    uint8_t* out = binder.reserve(kLayerRecordBytes);
    binder.pending = kLayerRecordBytes;
    srpack::putWord(out, 0, d->blendMode);
    srpack::putWord(out, 4, binder.textures(d->map.get(), srpack::index(d->channel, 4)));
    const float contrast = srpack::sane(d->contrast, 0, 1, 1.0f);
    srpack::putFloat(out, 8, contrast);
    srpack::putFloat(out, 12, (1.0f - contrast) * srpack::sane(d->contrastCenter, 0, 1, 0.5f) + srpack::sane(d->offset, -1, 1, 0));
    binder.commit();
    if (MaterialSubroutine* transparency = material->getSubroutine(SlotTransparency)) {
        // Albedo is bound just when a transparency slot exists, and ahead of it. Without an albedo
        // slot, transparency is still bound.
        if (MaterialSubroutine* albedo = material->getSubroutine(SlotAlbedo)) {
            albedo->bindParams(renderer, binder, state, layer, albedo->getLayerData(layer));
            binder.commit();
        }
        transparency->bindParams(renderer, binder, state, layer, transparency->getLayerData(layer));
        binder.commit();
    }
}

}  // namespace qorv
