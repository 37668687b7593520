/*
 * Runs each iteration of a many-ray map as compute tiles that write a scratch buffer, and brings
 * the scratch into the map once the last tile is done. process() derives the tile grid from the
 * cost and counts the tiles down in state.pendingWork; each tile gets a clearing dispatch and then
 * one dispatch per run of groups. The derived pass supplies the cost, the subroutine, its
 * parameters and the final blit. The grid is worked out again in every call, so the cost, the map
 * size and runAtOnce must not change while tiles are pending, or the remaining count would name
 * other tiles.
 */
#include "bake/engine/BakerPassMultiIntersect.h"

#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerPassNormalHelper.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "render/RayTracingFeatures.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qorv {

namespace {

// The program is prepared and its trace bindings are made from these same features; the two must
// agree on twoSided, as culling is compiled in.
RayTracingFeatures bakerTraceFeatures(bool twoSided) {
    RayTracingFeatures features;
    features.cullBackFaces = !twoSided;
    return features;
}

}  // namespace

BakerPassMultiIntersect::BakerPassMultiIntersect() = default;

BakerPassMultiIntersect::~BakerPassMultiIntersect() = default;

void BakerPassMultiIntersect::loadResources(BakerState& state) {
    // A reference to the slot, so the assignment at the end fills the array. Each setting keeps
    // its own program, and switching back finds the earlier one; a slot left null is tried again
    // at the next call.
    SmartReference<ShaderResource>& shader = traceShaders[twoSided ? 1 : 0];
    if (shader)
        return;
    ShaderResourceDesc tiles;
    buildMainShader(tiles);
    tiles.computeUsesFragmentSubroutines = true;
    // The trace code goes ahead of the subroutine that calls it.
    if (TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr)
        backend->prepareShader(tiles, bakerTraceFeatures(twoSided));
    shader = ShaderResource::create("data/shader/bake/multiIntersectProcess.comp", tiles);
}

uint32_t BakerPassMultiIntersect::tilesPerSide(int64_t cost, bool atOnce, uint32_t width, uint32_t height) {
    const int64_t limit = atOnce ? 16 : 1;
    // A 100 x 300 map allows at most 100 / 8 = 12 tiles per side; the max keeps one tile for maps
    // under 8 texels.
    const uint32_t most = std::max(1u, std::min(width, height) / 8);
    uint32_t e = 1;
    int64_t h = cost;
    while (h > limit && e < most) {
        // With a cost of 100 on a large map, the cost per tile goes 25, 6, 2, 1 for 2, 4, 6 and 8
        // per side. An interactive bake stops at 8, a bake at once already at 4.
        e = e == 1 ? 2 : e + 2;
        h = std::max<int64_t>(1, cost / ((int64_t)e * e));
    }
    // Steps of two can pass an odd maximum: a 40 texel side allows 5, and a loop that went from 4
    // to 6 is brought back to 5.
    return std::min(e, most);
}

bool BakerPassMultiIntersect::prepareTileScratch(uint64_t texels) {
    const uint64_t bytes = texels * 16;
    // The scratch is kept from one iteration to the next as long as the map's size stays the same;
    // 1024 x 1024 texels take 16 MiB.
    if (mTileScratch.valid(false) && mTileScratch.getDesc().size == bytes && mTileScratchOutput.valid(false))
        return true;
    // The output attaches the buffer, so it is dropped before the buffer is replaced and made
    // again only after the new buffer exists.
    mTileScratchOutput.destroy();
    rux::BufferDesc desc;
    desc.size = bytes;
    desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    desc.shaderStride = 16;
    rux::OutputDesc output;
    output.loadStoreAttachments[0].buffer = &mTileScratch;
    if (!mTileScratch.create(desc) || !mTileScratchOutput.create(output)) {
        Log::error("bake map \"%s\": no scratch of %llu bytes", map.name.c_str(), (unsigned long long)bytes);
        return false;
    }
    return true;
}

void BakerPassMultiIntersect::process(BakerState& state) {
    // A pass that turns its rays about the material normals waits for this iteration's
    // (their render may span calls); within the pass's own tiles they stay current.
    if (readsMaterialNormals() && !BakerPassNormalHelper::ready(state))
        return;
    const uint32_t width = state.desc.width, height = state.desc.height;
    const int64_t cost = costEstimate(state);
    const uint32_t e = tilesPerSide(cost, state.desc.runAtOnce, width, height);
    const int64_t tileCost = std::max<int64_t>(1, cost / ((int64_t)e * e));
    // Kept because the tiles switch the output to the scratch; the blit and the caller need the
    // map's own output again.
    rux::Output* target = rux::Render::getOutput();
    // A setting changed since the bake began asks for the other program.
    if (!traceShaders[twoSided ? 1 : 0])
        loadResources(state);
    ShaderResource* tileShader = traceShaders[twoSided ? 1 : 0].get();
    if (state.pendingWork <= 0) {
        // A new iteration: the first one starts the map from its background.
        if (state.sampleIndex == 0)
            rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, backgroundColor.x,
                               backgroundColor.y, backgroundColor.z, backgroundColor.w, 1.0f, 0);
        // Without hits, sources or programs the map keeps its background.
        if (!tileShader || !state.intersections.valid(false) || !state.sourceGeometry.valid(false) ||
            !tileShader->finalize() || !blitReady() || !prepareTileScratch((uint64_t)width * height)) {
            // A skipped iteration is charged in full and leaves no tiles pending, so it counts as
            // finished instead of being waited for.
            state.budget -= cost;
            return;
        }
        state.pendingWork = (int64_t)e * e;
    }
    const std::vector<std::pair<uint32_t, uint32_t>> runs = BakerPassLight::groupRuns(state.groups, ignoreGroups);
    const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                (int32_t)state.barycentricBits, 0};
    const bool dithered = state.desc.pixelFormat == rux::PIXEL_FORMAT_BGRA8 && dither && dithersInTiles();
    // Called before the clearing dispatch and again after each rebuildRTScene, so no dispatch
    // relies on bindings lasting through a rebuild. The pass's own bind comes last, when the
    // program is already set.
    auto bindCommon = [&] {
        rux::Render::setOutput(&mTileScratchOutput);
        rux::Render::setShader(&tileShader->getShader());
        rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
        rux::Render::setParamBuf(RUX_PARAM("bBakeSources"), &state.sourceGeometry);
        rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
        rux::Render::setParam1i(RUX_PARAM("uDither"), dithered ? 1 : 0);
        rux::Render::setParam1i(RUX_PARAM("uMapWidth"), (int32_t)width);
        BakerPassNormalHelper::bind(state, readsMaterialNormals());
        bind(state);
    };
    // The budget is tested before a tile and charged after, so it can end below zero: a budget of
    // 3 with tiles of 2 runs two tiles and ends at -1.
    while (state.pendingWork > 0 && state.budget >= 1) {
        state.budget -= tileCost;
        const uint32_t n = (uint32_t)--state.pendingWork;
        const uint32_t column = n % e, row = n / e;
        // Multiplying before dividing makes neighbouring tiles share their edges, with no gap or
        // overlap. A width of 1000 in 6 columns puts column 1 at 166 to 333 and column 2 at 333 to
        // 500.
        const int32_t corners[4] = {(int32_t)(width * column / e), (int32_t)(height * row / e),
                                    (int32_t)(width * (column + 1) / e), (int32_t)(height * (row + 1) / e)};
        // Rounds up so that the last texels are covered: 167 texels take 21 groups of 8, which
        // reach one texel past the tile. The corners tell the program where the tile ends.
        const uint32_t groupsX = (uint32_t)(corners[2] - corners[0] + 7) / 8;
        const uint32_t groupsY = (uint32_t)(corners[3] - corners[1] + 7) / 8;
        TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr;
        if (!backend)
            continue;
        // The program's trace bindings stand for every dispatch, the clearing one too.
        bindCommon();
        backend->bindRayTracing(bakerTraceFeatures(twoSided), rux::SHADER_COMPUTE);
        rux::Render::setParam2i(RUX_PARAM("uTileFirst"), corners);
        rux::Render::setParam2i(RUX_PARAM("uTileSecond"), corners + 2);
        // The tile is emptied first because the runs write only their own groups' texels;
        // otherwise values of an earlier iteration would remain where no run writes.
        rux::Render::setParam1i(RUX_PARAM("uClearTile"), 1);
        rux::Render::dispatch(groupsX, groupsY, 1);
        for (const auto& [first, end] : runs) {
            // A run whose trace scene cannot be made leaves its texels out of the map.
            if (!state.rebuildRTScene(ignoreGroups, first))
                continue;
            bindCommon();
            backend->bindRayTracing(bakerTraceFeatures(twoSided), rux::SHADER_COMPUTE);
            // The range runs from the run's first source part up to the first part of the group
            // after it. With first parts 0, 3, 5, the run (0, 2) gives 0 to 5, while (1, 3) has no
            // following group and takes the large constant as an open end.
            const int32_t range[2] = {(int32_t)state.groupFirstRenderable[first],
                                      end < state.groupFirstRenderable.size()
                                          ? (int32_t)state.groupFirstRenderable[end]
                                          : 0x0fffffff};
            rux::Render::setParam2i(RUX_PARAM("uGroupMeshRange"), range);
            rux::Render::setParam2i(RUX_PARAM("uTileFirst"), corners);
            rux::Render::setParam2i(RUX_PARAM("uTileSecond"), corners + 2);
            rux::Render::setParam1i(RUX_PARAM("uClearTile"), 0);
            rux::Render::dispatch(groupsX, groupsY, 1);
        }
    }
    // The scratch is still attached for writing; it comes off the output before the blit reads it.
    rux::Render::setOutput(nullptr);
    // If the budget ran out first, the scratch stays partly filled and the next call goes on from
    // the pending count.
    if (state.pendingWork == 0)
        blitScratchToMain(state, target);
    rux::Render::setOutput(target);
}

}  // namespace qorv
