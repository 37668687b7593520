/*
 * Bakes one material channel by drawing the destination meshes once per distinct source material,
 * with that material's bake shading reading the traced hits. process() keeps the schedule: it
 * clears at the start of an iteration, sets the tile count in state.pendingWork and takes one tile
 * off it per call before shadeMaterials() draws. shadeMaterials() names each material to the
 * program by its place in the source table's order, so the order built here and the table's must
 * agree. The channel classes at the end differ only in their define, vertex colour flag and map
 * table row.
 */
#include "bake/engine/BakerPassMaterial.h"
#include "bake/engine/BakerWorkSplit.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerMaterialLayers.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialLayerParams.h"
#include "render/Binder.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SceneRenderer.h"
#include "render/TraceableScene.h"
#include "rux/src/Buffer.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Rect.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace qorv {

namespace {

// The material's bake shading (matBake.frag) of the material pass list.
constexpr MaterialPass kBakerMaterialBakePass = 21;

// The distinct source materials in the order the source table numbers them
// (BakerSourceGeometry: first seen first, a part without material counting too).
std::vector<Material*> bakerMaterialsInTableOrder(const BakerState& state) {
    std::vector<Material*> order;
    std::map<const Material*, uint32_t> seen;
    for (size_t i = 0; i < state.renderables.size(); ++i) {
        Material* material = state.materialOf(i);
        // A material's number is the length of the list before it is added. Parts with materials
        // A, null, A, B give A, null, B, so B is number 2; leaving the null out would make it 1
        // and no longer match the source table.
        if (seen.emplace(material, (uint32_t)order.size()).second)
            order.push_back(material);
    }
    return order;
}

}  // namespace

void BakerPassMaterialIntersect::BakeShaderPermutation::makeDesc(ShaderResourceDesc& desc) const {
    desc.defines.emplace_back("BAKE_FROM_HITS");
    desc.defines.emplace_back(define.c_str());
    if (vertexColor)
        desc.defines.emplace_back("MESH_VERTEX_COLOR");
}

uint64_t BakerPassMaterialIntersect::BakeShaderPermutation::getHash() const {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : define) {
        hash *= 0x100000001b3ull;
        hash ^= (uint8_t)c;
    }
    // This extra multiplication carries the define's bytes onward before the flag goes into the
    // lowest bit. The same define with and without vertex colour therefore gives two keys that
    // differ in bit 0 only.
    hash *= 0x100000001b3ull;
    return hash ^ (vertexColor ? 1u : 0u);
}

BakerPassMaterialIntersect::BakerPassMaterialIntersect(const char* channelDefine, bool vertexColor)
    : permutation(channelDefine, vertexColor) {}

BakerPassMaterialIntersect::~BakerPassMaterialIntersect() = default;

void BakerPassMaterialIntersect::configureChannel(uint32_t mapRow) {
    // The null stands where BakerPassNormal passes its settings panel; the channel maps hand over
    // none.
    BakerMapTable::configure(*this, (BakerMapTable::Map)mapRow, nullptr);
}

SmartReference<BakerPostTask> BakerPassMaterialIntersect::onFinish(BakerState& state) {
    // All three must hold: files are written, a PSD is asked for, and the map keeps its own
    // layers. A pass with ownPSDLayers at 0 never gets the task.
    if (!state.desc.writeFiles || !state.desc.writePSD || !ownPSDLayers)
        return {};
    return SmartReference<BakerPostTask>(new BakerMaterialLayersTask(state.passIndex));
}

uint32_t BakerPassMaterialIntersect::tilesPerAxis(bool hasBevel, bool isTiled, uint32_t width, uint32_t height) {
    if (!hasBevel || !isTiled)
        return 1;
    // The divisions round down, so 4096 x 2048 gives max(1, 4, 2) = 4 per axis, or 16 tiles of
    // 1024 x 512, while a 1500 x 1500 map still goes in one piece.
    return std::max({1u, width / 1024, height / 1024});
}

void BakerPassMaterialIntersect::process(BakerState& state) {
    // A count of zero or less marks the start of an iteration. Clearing at a later tile would wipe
    // the tiles already shaded in this one.
    if (state.pendingWork <= 0) {
        uint64_t clearMask = rux::CLEAR_DEPTH | rux::CLEAR_STENCIL;
        // Colour is cleared only at the first sample; later iterations must find what the earlier
        // ones left in the map.
        if (state.sampleIndex == 0)
            clearMask |= rux::CLEAR_COLOR_ALL;
        rux::Render::clear(clearMask, backgroundColor.x, backgroundColor.y, backgroundColor.z, backgroundColor.w,
                           1.0f, 0);
    }
    // A rounded corner's shading may meet any source, not only the last group's the
    // intersections left in the trace scene. Nothing rebuilds it between one iteration's
    // tiles, so once at the first of them is enough.
    if (state.hasBevel && state.desc.traceScene && state.pendingWork <= 0) {
        std::vector<const TraceableMesh*> sources;
        for (const BakerGroup& group : state.groups)
            sources.insert(sources.end(), group.sources.begin(), group.sources.end());
        if (!state.desc.traceScene->updateForSubset(sources, state.desc.useTransforms, false, -1))
            Log::warning("%s: the trace scene of all sources could not be built; rounded corners see only some",
                         map.name.c_str());
    }
    const uint32_t n = tilesPerAxis(state.hasBevel, tiled, state.desc.width, state.desc.height);
    if (state.pendingWork <= 0)
        state.pendingWork = (int64_t)n * n;
    // With n = 4 the count starts at 16 and this call makes it 15, the index of the tile drawn
    // below. The sixteenth call draws tile 0 and leaves 0, so the next call begins a new
    // iteration.
    --state.pendingWork;
    // Each tile pays at least one unit, so that tiles of a cheap map still use up the budget: a
    // cost of 8 over 16 tiles charges 1 per tile, not 0.
    state.budget -= std::max<int64_t>(1, state.costPerMap / ((int64_t)n * n));
    // The tile is already counted and paid for here, so missing hits or sources do not hold up the
    // schedule; the iteration runs out and the map keeps its background.
    if (!state.intersections.valid(false) || !state.sourceGeometry.valid(false))
        return;
    // Tiles run from the last down to the first, one per call.
    const BakerTileRect tile =
        BakerWorkSplit::tileRect((uint32_t)state.pendingWork, n, state.desc.width, state.desc.height);
    // A single tile covers the whole map and needs no scissor. The pop after the drawing tests the
    // same n, which keeps the raster state stack balanced.
    if (n > 1) {
        rux::Render::pushRasterState(&state.rasterStateScissor);
        rux::Render::setScissorRect(rux::Rect{tile.x0, tile.y0, tile.x1 - tile.x0, tile.y1 - tile.y0});
    }
    shadeMaterials(state);
    if (n > 1)
        rux::Render::popRasterState();
}

void BakerPassMaterialIntersect::shadeMaterials(BakerState& state) {

    rux::SamplerDesc samplerDesc;
    samplerDesc.minifyFilter = samplerDesc.magnifyFilter = samplerDesc.mipFilter = 1;
    samplerDesc.wrap[0] = samplerDesc.wrap[1] = samplerDesc.wrap[2] = 1;
    samplerDesc.maxAnisotropy = 1;
    rux::Sampler sampler;
    if (!sampler.create(samplerDesc)) {
        Log::error("bake map \"%s\": no material sampler; the map keeps its background", map.name.c_str());
        return;
    }
    SceneRenderer renderer(MaterialRenderer::Raster);
    SceneRenderOptions renderOptions;
    RenderState renderState(renderOptions);
    const vec4 layout = state.getLayout();
    const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                (int32_t)state.barycentricBits, 0};
    const std::vector<Material*> materials = bakerMaterialsInTableOrder(state);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // The index also counts the materials skipped below, because it is sent as uBakeMaterial and
    // has to remain the material's number in the source table.
    for (uint32_t index = 0; index < materials.size(); ++index) {
        Material* material = materials[index];
        if (!material || !shadesMaterial(material))
            continue;  // a source part without material has nothing to bake
        material->build();
        Binder binder;
        bindVisibleLayerParams(*material, renderer, renderState, binder);
        std::unique_ptr<rux::Buffer> params =
            binder.createParamBufferGPU("Bake Material Params", false, rux::BUFFER_SHADER_RAW);
        std::unique_ptr<rux::Buffer> tiles = binder.createTileDescBufferGPU();
        std::unique_ptr<rux::GlobalBindingSet> bindingSet = binder.createBindingSet();
        // bindShader stands last in the test, so a missing buffer ends this turn before the
        // material is bound and no unbind is owed. The remaining materials are still drawn.
        if (!params || !params->valid(false) || !tiles || !tiles->valid(false) ||
            !material->bindShader(kBakerMaterialBakePass, &permutation)) {
            Log::error("bake material shading group bind failed: map \"%s\", material \"%s\"", map.name.c_str(),
                       material->name.c_str());
            continue;
        }
        // The binder may yield no binding set; it is then neither bound here nor unbound after the
        // draw.
        if (bindingSet)
            bindingSet->bind();
        material->bindUniforms(kBakerMaterialBakePass, &renderState, 0);
        rux::Render::setParamBuf(RUX_PARAM("bTileDescs"), tiles.get());
        rux::Render::setParamBuf(RUX_PARAM("bMaterialParams"), params.get());
        // The binder is made anew for each material and holds its parameters alone, so the record
        // to read is the first.
        rux::Render::setParam1i(RUX_PARAM("uMaterialRecord"), 0);
        rux::Render::setParamSamp(RUX_PARAM("sMaterialSampler"), &sampler);
        rux::Render::setParamSamp(RUX_PARAM("sMaterialClampSampler"), &sampler);
        rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
        rux::Render::setParamBuf(RUX_PARAM("bBakeSources"), &state.sourceGeometry);
        rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
        rux::Render::setParam1i(RUX_PARAM("uBakeMaterial"), (int32_t)index);
        // Dither needs both the BGRA8 output format and the pass's own flag; other formats are
        // written as they are.
        rux::Render::setParam1i(RUX_PARAM("uBakeDither"),
                                state.desc.pixelFormat == rux::PIXEL_FORMAT_BGRA8 && dither ? 1 : 0);
        // All destinations are drawn again for every material, so the work grows with the number
        // of materials. In a tiled iteration the caller's scissor keeps each draw inside the
        // current tile.
        state.drawDestinationMeshes();
        material->unbind(kBakerMaterialBakePass, 0);
        if (bindingSet)
            bindingSet->unbind();
    }
}

// The base constructor has to receive the define and the flag, since the permutation is const; the
// body then fills in the table row. Only the two albedo maps pass true and so compile with
// MESH_VERTEX_COLOR.
BakerPassMaterialAlbedo::BakerPassMaterialAlbedo() : BakerPassMaterialIntersect("BAKE_ALBEDO", true) {
    configureChannel(BakerMapTable::MaterialAlbedo);
}
BakerPassMaterialGloss::BakerPassMaterialGloss() : BakerPassMaterialIntersect("BAKE_GLOSS", false) {
    configureChannel(BakerMapTable::MaterialGloss);
}
BakerPassMaterialSpecular::BakerPassMaterialSpecular() : BakerPassMaterialIntersect("BAKE_SPECULAR", false) {
    configureChannel(BakerMapTable::MaterialSpecular);
}
BakerPassMaterialAlbedoMetalness::BakerPassMaterialAlbedoMetalness()
    : BakerPassMaterialIntersect("BAKE_ALBEDO_METALNESS", true) {
    configureChannel(BakerMapTable::MaterialAlbedoMetalness);
}
BakerPassMaterialRoughness::BakerPassMaterialRoughness() : BakerPassMaterialIntersect("BAKE_ROUGHNESS", false) {
    configureChannel(BakerMapTable::MaterialRoughness);
}
BakerPassMaterialMetalness::BakerPassMaterialMetalness() : BakerPassMaterialIntersect("BAKE_METALNESS", false) {
    configureChannel(BakerMapTable::MaterialMetalness);
}
BakerPassMaterialEmissive::BakerPassMaterialEmissive() : BakerPassMaterialIntersect("BAKE_EMISSIVE", false) {
    configureChannel(BakerMapTable::MaterialEmissive);
}
BakerPassMaterialTransparency::BakerPassMaterialTransparency()
    : BakerPassMaterialIntersect("BAKE_TRANSPARENCY", false) {
    configureChannel(BakerMapTable::MaterialTransparency);
}

}  // namespace qorv
