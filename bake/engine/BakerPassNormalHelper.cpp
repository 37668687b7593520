/*
 * Renders the source materials' shading normals into a float texture that other maps read in place
 * of the meshes' normals. prepare() makes a full-size target if a map wants it and a material has
 * normal detail, else a 1 x 1 zero texture; ready() renders the current iteration's normals, and
 * bind() hands the texture to a program. Two stamps record which iteration the texture holds. The
 * rendering counts its tiles in the same state.pendingWork as the pass that waits for it, so that
 * pass must call ready() before it starts its own count.
 */
#include "bake/engine/BakerPassNormalHelper.h"

#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/MaterialTypes.h"
#include "material/subroutines/SRSurface.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/TextureDesc.h"

namespace qorv {

BakerPassNormalHelper::BakerPassNormalHelper() : BakerPassMaterialIntersect("BAKE_NORMALS", false) {
    map.name = "Material Normals";
    dither = 0;
    // Without layers of its own, the inherited onFinish() makes no PSD task for this internal map.
    ownPSDLayers = 0;
    tiled = true;
    backgroundColor = vec4(0.0f, 0.0f, 0.0f, 0.0f);
    mNoBlend.create(rux::BlendStateDesc());
}

BakerPassNormalHelper::~BakerPassNormalHelper() = default;

bool BakerPassNormalHelper::hasNormalDetail(const Material* material) {
    const MaterialSubroutine* surface = material ? material->getSubroutine(SlotSurface) : nullptr;
    if (!surface)
        return false;
    // The default material's normal map slot holds no map: only a map bends the normal.
    const auto holds = [](const SmartReference<TextureResourceSet>& set) {
        // Null is passed as the default, so a set without a valid texture counts as holding no
        // map.
        return set && set->firstValidOrDefault(nullptr) != nullptr;
    };
    for (uint32_t layer = 0; layer < (uint32_t)surface->getLayerDataCount(); ++layer) {
        const auto* data = dynamic_cast<const SRSurfaceNormalMapData*>(surface->getLayerData(layer));
        if (!data)
            continue;
        if (holds(data->map))
            return true;
        // A detail layer whose main map is empty can still bend the normal through its second map,
        // so both are looked at.
        const auto* detail = dynamic_cast<const SRSurfaceDetailNormalMapData*>(data);
        if (detail && holds(detail->detailMap))
            return true;
    }
    return false;
}

bool BakerPassNormalHelper::shadesMaterial(const Material* material) const {
    // The others would draw their hit's normal again, at the price of a compile.
    return hasNormalDetail(material);
}

bool BakerPassNormalHelper::prepare(BakerState& state) {
    // The old pass and the output go first, since the output attaches the texture that is created
    // again below.
    state.normalsPass.reset();
    state.materialNormalsOutput.destroy();
    // Only for a bake with a map that reads them.
    bool wanted = false;
    for (const BakerPass* pass : state.passes)
        wanted = wanted || pass->readsMaterialNormals();
    for (const BakerPass* pass : state.deferredPasses)
        wanted = wanted || pass->readsMaterialNormals();
    bool detail = false;
    // Stops at the first material with detail, and looks at none when no pass reads the normals.
    for (size_t i = 0; i < state.renderables.size() && wanted && !detail; ++i)
        detail = hasNormalDetail(state.materialOf(i));
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    if (detail) {
        desc.width = (uint16_t)state.desc.width;
        desc.height = (uint16_t)state.desc.height;
        desc.renderTarget = true;
        // If the full-size target fails, control falls through to the 1 x 1 texture and
        // normalsPass stays null, which keeps uMatNormals at 0 for the whole bake.
        if (state.materialNormals.create(desc)) {
            state.normalsPass = std::make_unique<BakerPassNormalHelper>();
            return true;
        }
        Log::error("bake: no material normals target of %u x %u; the maps read the meshes' normals",
                   state.desc.width, state.desc.height);
    }
    desc = rux::TextureDesc();
    desc.width = desc.height = 1;
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    const float zero[4] = {0, 0, 0, 0};
    if (!state.materialNormals.create(desc, zero))
        Log::error("bake: the material normals stand-in texture could not be made");
    // False means that detail was found but its target could not be made; having no detail at all
    // counts as success.
    return !detail;
}

void BakerPassNormalHelper::bind(BakerState& state, bool reads) {
    // The programs read the texture whatever the switch: it must always stand bound.
    if (!state.materialNormals.valid(false))
        prepare(state);
    // The switch goes on only if the pass reads the normals, a helper exists and its texture
    // belongs to this iteration; otherwise the program is told not to use the texture.
    const bool on = reads && state.normalsPass && state.normalsPass->current(state);
    rux::Render::setParamTex(RUX_PARAM("tMatNormals"), &state.materialNormals);
    rux::Render::setParam1i(RUX_PARAM("uMatNormals"), on ? 1 : 0);
}

bool BakerPassNormalHelper::current(const BakerState& state) const {
    // Step 8 with index 3 is iteration 11. The generation must match too, so a raised
    // scratchGeneration makes the normals stale even within the same iteration.
    return stampGeneration == state.scratchGeneration && stampIteration == state.sampleStep + state.sampleIndex;
}

bool BakerPassNormalHelper::ready(BakerState& state) {
    BakerPassNormalHelper* helper = state.normalsPass.get();
    if (!helper)
        return true;
    // One call renders at most one tile. With 16 tiles, fifteen calls answer false and the
    // sixteenth true; without a helper there is nothing to wait for.
    if (!helper->current(state))
        helper->process(state);
    return helper->current(state);
}

void BakerPassNormalHelper::process(BakerState& state) {
    rux::Output* target = rux::Render::getOutput();
    // Raised with every tile, so an older stamp cannot match while the texture is being redrawn.
    ++state.scratchGeneration;
    if (!state.materialNormalsOutput.valid(false) &&
        !state.materialNormalsOutput.create(&state.materialNormals, state.depth.valid(false) ? &state.depth : nullptr))
        Log::error("bake: the material normals target could not be bound");
    rux::Render::setOutput(&state.materialNormalsOutput);
    rux::Render::pushBlendState(&mNoBlend);
    rux::Render::pushDepthStencilState(&state.depthState);
    // Every iteration starts empty: a texel this iteration's jitter leaves uncovered
    // must not keep another iteration's normal.
    if (state.pendingWork <= 0)
        rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                           0);
    // The base clears colour only at sample 0, hence the separate clear above for the other
    // iterations. It takes one tile off pendingWork and charges the budget for it.
    BakerPassMaterialIntersect::process(state);
    rux::Render::popDepthStencilState();
    rux::Render::popBlendState();
    rux::Render::setOutput(target);
    // Stamped only after the last tile, so a half-drawn texture never counts as current. The
    // waiting pass then finds pendingWork at 0 and begins its own tiles.
    if (state.pendingWork <= 0) {
        stampIteration = state.sampleStep + state.sampleIndex;
        stampGeneration = state.scratchGeneration;
    }
}

}  // namespace qorv
