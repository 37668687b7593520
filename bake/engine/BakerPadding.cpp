/*
 * Pads baked maps by extending covered texels outwards. predilate runs first: it draws the low
 * meshes' UV coverage as seeds and spreads them by jump flooding in compute, leaving the result in
 * the state's dilation map. dilate then uses that one map for a result map, drawing the padded
 * image into the shared scratch texture and copying it back. Both charge their work to the state's
 * budget.
 */
#include "bake/engine/Baker.h"

#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerPassUVIsland.h"
#include "bake/engine/BakerState.h"
#include "bake/engine/BakerWorkSplit.h"
#include "core/Log.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

namespace qorv {

// Returns false when no dilation map could be made; dilate samples that map without checking it,
// so it depends on a true result here.
bool Baker::predilate(BakerState& state) const {
    const BakerDesc& desc = state.desc;
    // The upper limit also lets both sizes fit the 16-bit fields of the texture description below.
    if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
        return false;
    if (!mDilatePrepShader || !mDilatePrepShader->finalize() || !mDilateJFAShader || !mDilateJFAShader->finalize())
        return false;
    // The covered texels: the low meshes' UV triangles, as the UV island map lays them out.
    std::unique_ptr<BakerPassUVIsland::IslandData> coverage = BakerPassUVIsland::IslandData::build(state);
    // Seeds hold texel centres in pixels: 32-bit floats keep them exact on any map size.
    rux::TextureDesc td;
    td.width = (uint16_t)desc.width;
    td.height = (uint16_t)desc.height;
    td.format = rux::PIXEL_FORMAT_RG_FLOAT32;
    // Both uses are needed: the seeds are rasterised into the map, then the flood writes it from
    // compute.
    td.renderTarget = true;
    td.loadStore = true;
    // One storage output per texture, so a flood step can write one while it reads the other.
    rux::OutputDesc storage, scratchStorage;
    storage.loadStoreAttachments[0].texture = &state.dilationMap;
    scratchStorage.loadStoreAttachments[0].texture = &state.dilationScratch;
    if (!state.dilationMap.create(td) || !state.dilationScratch.create(td) ||
        !state.dilationOutput.create(&state.dilationMap, nullptr) || !state.dilationStorage.create(storage) ||
        !state.dilationScratchStorage.create(scratchStorage)) {
        Log::error("bake padding: no dilation map of %u x %u; the maps are written unpadded", desc.width,
                   desc.height);
        state.dilationMap.destroy();
        return false;
    }
    rux::Render::setOutput(&state.dilationOutput);
    // Texels that no triangle covers enter the flood as 0. With no coverage at all the draw is
    // skipped, but the flood still runs on this cleared map.
    rux::Render::clear(rux::CLEAR_COLOR0, 0, 0, 0, 0);
    if (!coverage->indices.empty()) {
        rux::Render::pushRasterState(&state.rasterState);
        rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
        rux::Render::setVertexLayout(&coverage->layout);
        rux::Render::setShader(&mDilatePrepShader->getShader());
        const vec4 layout = state.getLayoutBase();
        rux::Render::setParam4f(RUX_PARAM("uScaleBias"), &layout.x);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::drawIndexed((uint32_t)coverage->indices.size());
        // The layout belongs to the local coverage object, which is freed on return, so it must
        // not stay bound.
        rux::Render::setVertexLayout(nullptr);
        rux::Render::popBlendState();
        rux::Render::popRasterState();
    }
    // An even number of steps: the last writes the dilation map.
    const std::vector<uint32_t> steps = BakerWorkSplit::jumpFloodSteps(desc.padding);
    const int32_t size[2] = {(int32_t)desc.width, (int32_t)desc.height};
    for (size_t i = 0; i < steps.size(); ++i) {
        // Counted from the end. With 4 steps the writes go scratch, map, scratch, map, and the
        // first step reads the seeds from the map. An odd count would make the first step read the
        // scratch before anything was written there.
        const bool intoScratch = (steps.size() - i) % 2 == 0;
        rux::Render::setOutput(intoScratch ? &state.dilationScratchStorage : &state.dilationStorage);
        rux::Render::setShader(&mDilateJFAShader->getShader());
        rux::Render::setParamTex(RUX_PARAM("tInput"), intoScratch ? &state.dilationMap : &state.dilationScratch);
        rux::Render::setParam2i(RUX_PARAM("uSize"), size);
        rux::Render::setParam1i(RUX_PARAM("uStep"), (int32_t)steps[i]);
        // Rounded up to whole groups of 8, so the edge is covered too: 1000 texels take 125
        // groups, 1001 take 126.
        rux::Render::dispatch((desc.width + 7) / 8, (desc.height + 7) / 8, 1);
    }
    rux::Render::setOutput(nullptr);
    // A flat charge of four maps, whatever the number of flood steps.
    state.budget -= 4 * (int64_t)state.costPerMap;
    return true;
}

void Baker::dilate(BakerState& state, uint32_t resultIndex) const {
    BakerState::Result& result = state.results[resultIndex];
    const BakerPass& pass = *state.passes[resultIndex];
    rux::Texture& map = result.texture->getTexture();
    // On failure the map is left as it is, unpadded, and no budget is charged.
    if (!state.ensureScratch(map.getDesc()) || !mDilateApplyShader || !mDilateApplyShader->finalize() ||
        !mCopyShader || !mCopyShader->finalize())
        return;
    // The shader receives the squared radius: a padding of 16 pixels arrives as 256.
    const float padding2 = (float)state.desc.padding * (float)state.desc.padding;
    rux::Render::setVertexLayout(nullptr);
    rux::Render::pushRasterState(&state.rasterState);
    rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    // The result cannot be sampled while it is the render target, so the padded image goes to the
    // scratch first and the second draw copies it back.
    rux::Render::setOutput(&state.scratchOutput);
    rux::Render::setShader(&mDilateApplyShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tDilation"), &state.dilationMap);
    rux::Render::setParamTex(RUX_PARAM("tInput"), &map);
    rux::Render::setParam1f(RUX_PARAM("uPadding2"), padding2);
    rux::Render::setParam3f(RUX_PARAM("uBackground"), &pass.backgroundColor.x);
    rux::Render::draw(3);
    rux::Render::setOutput(&result.mapOutput);
    rux::Render::setShader(&mCopyShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tInput"), &state.scratch);
    rux::Render::draw(3);
    rux::Render::popBlendState();
    rux::Render::popRasterState();
    state.budget -= state.costPerMap / 2;
}

}  // namespace qorv
