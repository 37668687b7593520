/*
 * Supplies the surface normal in three forms: a normal map, a normal map with a detail map on top,
 * and a normal map with bevelled edges. The last two derive from the first and start their records
 * with the same two words, a texture and a flag word, followed by their own values. Their
 * bindParams checks the data type, runs the base version, then reserves the larger record at the
 * same position. build works by pass number, and in pass 18 none of them adds an entry.
 */
#include "material/subroutines/SRSurface.h"

#include "core/Units.h"
#include "geometry/MeshBuffer.h"
#include "geometry/TangentGenerator.h"
#include "material/MaterialFieldContainer.h"
#include "material/MaterialShader.h"
#include "material/subroutines/SRTexture.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"

#include <cmath>
#include <cstring>

namespace qorv {

// ---- data

SRSurfaceNormalMapData::SRSurfaceNormalMapData(MaterialSubroutine* owner) : MaterialSubroutineData(owner)
{
    addField(new MatFieldTextures("Normal Map", map, "material_surfNormal_normalMap", materialTextureDesc(false), 5, false),
             true, false, true, false, true);
    addField(new MatFieldBool("Scale & Bias", scaleBias, "material_surfNormal_scaleBias"), false, false, false, false,
             true);
    addField(new MatFieldBool("Flip X", flip[0], "material_surfNormal_flipX"), false, false, false, false, true);
    // Made false, then set, so the stored default and the first value agree.
    addField(new MatFieldBool("Flip Y", flip[1], "material_surfNormal_flipY"), false, false, false, false, true);
    setValueBool("Flip Y", true);
    addField(new MatFieldBool("Flip Z", flip[2], "material_surfNormal_flipZ"), true, false, false, false, true);
    addField(new MatFieldBool("Generate Z", generateZ, "material_surfNormal_genZ"), false, false, false, false, true);
    addField(new MatFieldBool("Object Space", objectSpace, "material_surfNormal_objectSpace"), true, false, false,
             false, true);
}

SRSurfaceDetailNormalMapData::SRSurfaceDetailNormalMapData(MaterialSubroutine* owner) : SRSurfaceNormalMapData(owner)
{
    addField(new MatFieldTextures("Detail Normal Map", detailMap, "material_surfDetailNormal_detailNormalMap",
                                  materialTextureDesc(false), 5, false),
             true, false, true, false, true);
    // The ";detail" suffix keeps these names distinct from the normal-map fields that the base
    // constructor has already added.
    addField(new MatFieldBool("Scale & Bias;detail", detailScaleBias, "material_surfDetailNormal_scaleBiasDetail"),
             false, false, false, false, true);
    addField(new MatFieldBool("Flip X;detail", detailFlip[0], "material_surfDetailNormal_flipXDetail"), false, false,
             false, false, true);
    addField(new MatFieldBool("Flip Y;detail", detailFlip[1], "material_surfDetailNormal_flipYDetail"), false, false,
             false, false, true);
    // Starts switched on in the same two steps as the base map's Flip Y.
    setValueBool("Flip Y;detail", true);
    addField(new MatFieldBool("Flip Z;detail", detailFlip[2], "material_surfDetailNormal_flipZDetail"), true, false,
             false, false, true);
    addField(new MatFieldFloat("Detail Tiling", detailTiling, "material_surfDetailNormal_detailTiling", 1, 40, 2), true,
             false, true, false, true);
    addField(new MatFieldFloat("Detail Offset", detailOffset, "material_surfDetailNormal_detailOffset", 0, 1, 1), true,
             false, true, false, true);
    addField(new MatFieldTextures("Detail Weight Map", weightMap, "material_surfDetailNormal_detailWeightMap",
                                  materialTextureDesc(false), 5, false),
             false, false, true, false, true);
    addField(new MatFieldEnum("Channel;detail", weightChannel, kChannelNames, "material_surfDetailNormal_detailChannel"),
             true, false, true, false, true);
    addField(new MatFieldFloat("Detail Weight", detailWeight, "material_surfDetailNormal_detailWeight", 0, 1, 1), true,
             false, true, false, true);
    LinkChannelFieldToTextureField(fields, "Detail Weight Map", "Channel;detail");
}

SRSurfaceBevelData::SRSurfaceBevelData(MaterialSubroutine* owner, bool firstLayer) : SRSurfaceNormalMapData(owner)
{
    // Index 0 means no mask and 1 to 4 pick a channel; bindParams allows for these same five
    // values. Static storage keeps the names alive after the constructor returns.
    static const char* const masks[] = {"None", "R", "G", "B", "A", nullptr};
    if (!firstLayer)
        width = 0.0f;  // an added layer bevels nothing until edited
    addField(new MatFieldFloat("Bevel Width (mm)", width, "material_surfBevel_width", 0, 100, 3.32193f), true, false,
             true, false, true);
    addField(new MatFieldFloat("Bevel Angle", angle, "material_surfBevel_angle", 0, 180, 1), true, false, true, false,
             true);
    addField(new MatFieldInt("Bevel Samples", samples, "material_surfBevel_samples", 4, 32), true, false, false, false,
             true);
    addField(new MatFieldBool("Bevel Hard Edges", hardEdges, "material_surfBevel_hardEdges"), false, false, true,
             false, true);
    addField(new MatFieldBool("Bevel Same Surface Only", sameSurfaceOnly, "material_surfBevel_sameSurface"), true,
             false, true, false, true);
    addField(new MatFieldEnum("Vertex Color Mask", vertexColorMask, masks, "material_surfBevel_mask"), true, false,
             true, false, true);
}

// ---- normal map

SRSurfaceNormalMap::SRSurfaceNormalMap(const Init& init) : MaterialSubroutine(init)
{
    mFlatNormal = loadHeldTexture("data/texture/flatnormal.dds");
}

// Passes up to 9 get the define for shading outside world space, and passes 11, 12, 14 and 15 the
// one that flips back-facing normals. The remaining passes other than 18 get the entry alone.
void SRSurfaceNormalMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass == 18)
        return;
    desc.subroutines.push_back({"surface/normalMap", {}});
    if (pass <= 9)
        desc.defines.emplace_back("SurfaceShadingSpaceNonWorld");
    else if (pass == 11 || pass == 12 || pass == 14 || pass == 15)
        desc.defines.emplace_back("SurfaceFlipBackfacingNormals");
}

// Picks the matrix that bindUniforms uploads. Passes up to 4, 6 and 7 use the view, passes 5 and 8
// the normal matrix of the draw, and pass 9 chooses by view mode. Everything else, including a
// missing state where one is needed, gets the default-constructed matrix.
matrix SRSurfaceNormalMap::normalSpaceMatrix(MaterialPass pass, const RenderState* state)
{
    matrix m;
    if (pass <= 4 || pass == 6 || pass == 7) {
        // There is no view matrix to read until the device has started.
        if (!RenderDevice::isBooted())
            return m;
        const float* inverse = rux::Mat::getInvView();
        // Copies the matrix transposed: element 1 of the source lands in element 4. The transposed
        // inverse is the usual matrix for carrying normals through a transform, as it keeps them
        // perpendicular under uneven scaling.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[4 * c + r] = inverse[4 * r + c];
    } else if (pass == 5 || pass == 8) {
        if (state)
            m = state->passContext.normalMatrix;
    } else if (pass == 9) {
        // Missing options count as mode 0, which uses the normal matrix. View modes 5 to 20 keep
        // the default matrix instead.
        const int mode = state && state->options ? state->options->componentViewMode : 0;
        if (state && !(mode >= 5 && mode <= 20))
            m = state->passContext.normalMatrix;
    }
    return m;
}

void SRSurfaceNormalMap::bindUniforms(MaterialPass pass, const RenderState* state, const MaterialSubroutineData*)
{
    const matrix m = normalSpaceMatrix(pass, state);
    rux::Render::setParam44f(RUX_PARAM("uSurfaceNormalSpace"), m.m);
}

// Bits 0 to 9 belong to the normal map; the detail version adds its own from bit 10 up. A bound
// map with scale and bias and Flip Y on, and no tangent flags, gives 2 + 4 + 16 = 22.
uint32_t SRSurfaceNormalMap::flagWord(const SRSurfaceNormalMapData& d, const RenderState* state)
{
    const bool hasMap = holdsTexture(d.map.get());
    uint32_t word = 0;
    // Object space counts only with a map present, since without one there are no object-space
    // normals to read.
    word |= (d.objectSpace && hasMap) ? 1u : 0u;
    word |= hasMap ? 2u : 0u;
    word |= d.scaleBias ? 4u : 0u;
    word |= d.flip[0] ? 8u : 0u;
    word |= d.flip[1] ? 16u : 0u;
    word |= d.flip[2] ? 32u : 0u;
    word |= d.generateZ ? 64u : 0u;
    bool first = false, second = false, third = false;
    // A missing state passes method -1 and flag 0. The results are not stored in argument order:
    // the second goes to bit 7 and the first to bit 8.
    TangentGenerator::getShadingFlags(state ? state->meshTangentMethod : -1, state ? state->meshTangentFlag : 0,
                                      first, second, third);
    word |= second ? (1u << 7) : 0u;
    word |= first ? (1u << 8) : 0u;
    word |= third ? (1u << 9) : 0u;
    return word;
}

void SRSurfaceNormalMap::bindParams(SceneRenderer*, Binder& binder, const RenderState* state, uint32_t,
                                    const MaterialSubroutineData* data)
{
    // Data of another type returns before anything is reserved, so the binder is left untouched.
    // The detail and bevel data pass this cast because they derive from this type.
    const auto* d = dynamic_cast<const SRSurfaceNormalMapData*>(data);
    if (!d)
        return;
    uint8_t* out = binder.reserve(kRecordBytes);
    // Notes the record's size as pending. A derived class reserves again and replaces this with
    // its own, larger size.
    binder.pending = kRecordBytes;
    srpack::putWord(out, 0, binder.textures(d->map.get(), -1));
    srpack::putWord(out, 4, flagWord(*d, state));
}

SmartReference<MaterialSubroutineData> SRSurfaceNormalMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRSurfaceNormalMapData(this));
}

// ---- detail normal map

SRSurfaceDetailNormalMap::SRSurfaceDetailNormalMap(const Init& init) : SRSurfaceNormalMap(init)
{
    mWhite = loadHeldTexture("data/texture/white.tga");
}

// The detail entry goes into the list ahead of the base normal-map entry. The base call makes its
// own check for pass 18.
void SRSurfaceDetailNormalMap::build(MaterialPass pass, ShaderResourceDesc& desc)
{
    if (pass != 18)
        desc.subroutines.push_back({"surface/detailNormalMap", {}});
    SRSurfaceNormalMap::build(pass, desc);
}

void SRSurfaceDetailNormalMap::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state,
                                          uint32_t layer, const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRSurfaceDetailNormalMapData*>(data);
    if (!d)
        return;
    SRSurfaceNormalMap::bindParams(renderer, binder, state, layer, data);
    // Reserving again at the same position keeps the normal-map bytes and extends them.
    uint8_t* out = binder.reserve(kRecordBytes);
    // The writes below reach byte 23, so this class's kRecordBytes must be at least 24.
    binder.pending = kRecordBytes;
    // Both leading words are written again in full, the second with the detail bits added.
    srpack::putWord(out, 0, binder.textures(d->map.get(), -1));
    uint32_t word = flagWord(*d, state);
    // Bits 10 to 13 continue straight after the last base flag. A new flag in flagWord would
    // collide with them.
    word |= d->detailScaleBias ? (1u << 10) : 0u;
    word |= d->detailFlip[0] ? (1u << 11) : 0u;
    word |= d->detailFlip[1] ? (1u << 12) : 0u;
    word |= d->detailFlip[2] ? (1u << 13) : 0u;
    srpack::putWord(out, 4, word);
    srpack::putWord(out, 8, binder.textures(d->detailMap.get(), -1));
    srpack::putWord(out, 12, binder.textures(d->weightMap.get(), srpack::index(d->weightChannel, 4)));
    // Tiling and offset share one word. NaN turns into a tiling of 1 and an offset of 0, which
    // leave the detail coordinates unscaled and unshifted.
    srpack::putWord(out, 16, Binder::packedVec2(srpack::sane(d->detailTiling, 1, 40, 1), srpack::sane(d->detailOffset, 0, 1, 0)));
    srpack::putFloat(out, 20, srpack::sane(d->detailWeight, 0, 1, 1));
}

SmartReference<MaterialSubroutineData> SRSurfaceDetailNormalMap::createNewLayerData(bool)
{
    return SmartReference<MaterialSubroutineData>(new SRSurfaceDetailNormalMapData(this));
}

// ---- bevel

void SRSurfaceBevel::build(MaterialPass pass, ShaderResourceDesc& desc, MaterialRayTracingFeatures& features)
{
    // Each pass but 18 gets the bevel entry, yet only the five listed below also get the define
    // that applies it. The ray tracing features are switched on in those same passes, so the two
    // settings stay together.
    if (pass != 18) {
        ShaderResourceDesc::Subroutine entry{"surface/bevel", {}};
        if (pass == 11 || pass == 12 || pass == 13 || pass == 15 || pass == 21) {
            entry.defines.emplace_back("SurfaceBevelApply");
            // The second and third switches make the pass trace rays.
            features.bytes[1] = 1;
            features.bytes[2] = 1;
        }
        desc.subroutines.push_back(std::move(entry));
    }
    SRSurfaceNormalMap::build(pass, desc);
}

void SRSurfaceBevel::bindParams(SceneRenderer* renderer, Binder& binder, const RenderState* state, uint32_t layer,
                                const MaterialSubroutineData* data)
{
    const auto* d = dynamic_cast<const SRSurfaceBevelData*>(data);
    if (!d)
        return;
    SRSurfaceNormalMap::bindParams(renderer, binder, state, layer, data);
    // Reserving again clears the region: keep the normal-map words across it.
    uint8_t head[SRSurfaceNormalMap::kRecordBytes];
    // This copy has to come before the next reserve. It reads the base record at binder.used, the
    // position where the larger record will start as well.
    std::memcpy(head, binder.params.data() + binder.used, sizeof(head));
    uint8_t* out = binder.reserve(kRecordBytes);
    binder.pending = kRecordBytes;
    std::memcpy(out, head, sizeof(head));

    // The width in scene units: millimetres times (scene unit per millimetre).
    const uint32_t units = state && state->options ? uint32_t(std::max(state->options->units, 0)) : 2u;
    const float factor = Units::getConversionFactor(units, 0);
    // The width is divided by the factor, so a factor of 10 turns 5 into 0.5. A zero, negative or
    // non-finite factor gives a width of 0, meaning no bevel.
    float width = factor > 0.0f && std::isfinite(factor) ? srpack::sane(d->width, 0, 100, 1.0f) / factor : 0.0f;
    // A very small factor can still overflow the division to infinity, which also ends up as 0.
    width = std::isfinite(width) ? std::max(0.0f, width) : 0.0f;
    srpack::putFloat(out, 8, width);
    // Stored as a cosine, which falls as the angle grows: 0 degrees gives 1, 90 gives 0 and 180
    // gives -1. NaN counts as 90.
    const float angle = srpack::sane(d->angle, 0, 180, 90) * 0.017453292519943295f;
    srpack::putFloat(out, 12, std::cos(angle));

    // The mask takes bits 0 to 2 and the sample count starts at bit 3. Its limit of 1024 reaches
    // bit 13, clear of the switches at 16 and 17. With 16 samples and mask 2 the word is 128 + 2 =
    // 130.
    uint32_t word = uint32_t(srpack::clampInt(d->samples, 1, 1024)) << 3;
    word |= uint32_t(srpack::index(d->vertexColorMask, 5));
    word |= d->sameSurfaceOnly ? (1u << 17) : 0u;
    uint32_t adjacency = 0;
    // Hard edges need the mesh's adjacency buffer as well as the switch. Without a valid buffer
    // the setting is dropped for this draw.
    if (d->hardEdges && state && state->meshBuffer && state->meshBuffer->mSmoothAdjacencyBuffer.valid(false)) {
        // The binder only records the buffer for the draw; the mesh keeps it unchanged.
        adjacency = binder.bindResource(const_cast<rux::Buffer*>(&state->meshBuffer->mSmoothAdjacencyBuffer));
        // Zero from the binder counts as no buffer, so bit 16 is set exactly when the word at byte
        // 20 is non-zero.
        if (adjacency)
            word |= 1u << 16;
    }
    srpack::putWord(out, 16, word);
    srpack::putWord(out, 20, adjacency);
}

SmartReference<MaterialSubroutineData> SRSurfaceBevel::createNewLayerData(bool firstLayer)
{
    // The bevel is the one surface type here that uses firstLayer, which decides whether the width
    // starts at zero.
    return SmartReference<MaterialSubroutineData>(new SRSurfaceBevelData(this, firstLayer));
}

}  // namespace qorv
