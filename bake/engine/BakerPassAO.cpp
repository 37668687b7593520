#include "bake/engine/BakerPassAO.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "render/RayTracingFeatures.h"
#include "render/TraceBackend.h"
#include "render/TraceableScene.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

RayTracingFeatures bakerAOFeatures(bool twoSided) {
    RayTracingFeatures features;
    features.cullBackFaces = !twoSided;
    return features;
}

}  // namespace

BakerPassAO::BakerPassAO() {
    BakerMapTable::configure(*this, BakerMapTable::AO, &BakerPassAO::bakerPassSettings);
    dither = 1;
}

BakerPassAO::~BakerPassAO() = default;

BakerPassAO2::BakerPassAO2() {
    BakerMapTable::configure(*this, BakerMapTable::AO2, &BakerPassAO::bakerPassSettings);
    dither = 1;
}

void BakerPassAO::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeAO", {}});
}

void BakerPassAO::loadResources(BakerState& state) {
    if (!mTileBlit)
        mTileBlit = createBlit();
    SmartReference<ShaderResource>& shader = mTileShaders[twoSided ? 1 : 0];
    if (shader)
        return;
    ShaderResourceDesc tiles;
    buildIntersectionShader(tiles);
    tiles.computeUsesFragmentSubroutines = true;
    // The trace code goes ahead of the subroutine that calls it.
    if (TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr)
        backend->prepareShader(tiles, bakerAOFeatures(twoSided));
    shader = ShaderResource::create("data/shader/bake/multiIntersectProcess.comp", tiles);
}

SmartReference<ShaderResource> BakerPassAO::createBlit() const {
    return ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/blitAO.frag",
                                  ShaderResourceDesc());
}

int64_t BakerPassAO::costEstimate(const BakerState& state) const {
    const int64_t rays = std::clamp(rayCount, 1, 4096);
    const int64_t iterations = std::max<int64_t>(16, state.desc.samples);
    return std::max<int64_t>(1, (int64_t)state.costPerMap * state.sampleStep * rays / (8 * iterations));
}

void BakerPassAO::rayRange(int32_t count, uint32_t samples, uint32_t sampleIndex, uint32_t sampleStep,
                           int32_t range[2]) {
    const int64_t r = std::max(1, std::min(count, 4096));
    const int64_t m = std::max<int64_t>(16, samples);
    const int64_t first = r * sampleIndex / m;
    range[0] = (int32_t)first;
    range[1] = (int32_t)std::max<int64_t>(1, (r * (sampleStep + sampleIndex) / m - first) / std::max(1u, sampleStep));
}

void BakerPassAO::cosineScaleBias(float w, float out[2]) {
    out[0] = -w;
    out[1] = std::clamp(w + 1.0f, 0.0f, 1.0f);
}

float BakerPassAO::floorParameter() const {
    if (!floorOcclusion || !std::isfinite(floorStrength))
        return 0.0f;
    return std::clamp(floorStrength, 0.0f, 1.0f);
}

void BakerPassAO::process(BakerState& state) {
    processInTiles(state);
}

uint32_t BakerPassAO::tilesPerSide(int64_t cost, bool atOnce, uint32_t width, uint32_t height) {
    const int64_t limit = atOnce ? 16 : 1;
    const uint32_t most = std::max(1u, std::min(width, height) / 8);
    uint32_t e = 1;
    int64_t h = cost;
    while (h > limit && e < most) {
        e = e == 1 ? 2 : e + 2;
        h = std::max<int64_t>(1, cost / ((int64_t)e * e));
    }
    return std::min(e, most);
}

bool BakerPassAO::prepareTileScratch(uint64_t texels) {
    const uint64_t bytes = texels * 16;
    if (mTileScratch.valid(false) && mTileScratch.getDesc().size == bytes && mTileScratchOutput.valid(false))
        return true;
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

void BakerPassAO::processInTiles(BakerState& state) {
    const uint32_t width = state.desc.width, height = state.desc.height;
    const int64_t cost = costEstimate(state);
    const uint32_t e = tilesPerSide(cost, state.desc.runAtOnce, width, height);
    const int64_t tileCost = std::max<int64_t>(1, cost / ((int64_t)e * e));
    rux::Output* target = rux::Render::getOutput();
    // A setting changed since the bake began asks for the other program.
    if (!mTileShaders[twoSided ? 1 : 0])
        loadResources(state);
    ShaderResource* tileShader = mTileShaders[twoSided ? 1 : 0].get();
    if (state.pendingWork <= 0) {
        // A new iteration: the first one starts the map from its background.
        if (state.sampleIndex == 0)
            rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, backgroundColor.x,
                               backgroundColor.y, backgroundColor.z, backgroundColor.w, 1.0f, 0);
        // Without hits, sources or programs the map keeps its background.
        if (!tileShader || !mTileBlit || !state.intersections.valid(false) || !state.sourceGeometry.valid(false) ||
            !tileShader->finalize() || !mTileBlit->finalize() || !prepareTileScratch((uint64_t)width * height)) {
            state.budget -= cost;
            return;
        }
        state.pendingWork = (int64_t)e * e;
    }
    const std::vector<std::pair<uint32_t, uint32_t>> runs = BakerPassLight::groupRuns(state.groups, ignoreGroups);
    const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                (int32_t)state.barycentricBits, 0};
    const bool dithered = state.desc.pixelFormat == rux::PIXEL_FORMAT_BGRA8 && dither && dithersInTiles();
    auto bindCommon = [&] {
        rux::Render::setOutput(&mTileScratchOutput);
        rux::Render::setShader(&tileShader->getShader());
        rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
        rux::Render::setParamBuf(RUX_PARAM("bBakeSources"), &state.sourceGeometry);
        rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
        rux::Render::setParam1i(RUX_PARAM("uDither"), dithered ? 1 : 0);
        rux::Render::setParam1i(RUX_PARAM("uMapWidth"), (int32_t)width);
        bindForPass(state);
    };
    while (state.pendingWork > 0 && state.budget >= 1) {
        state.budget -= tileCost;
        const uint32_t n = (uint32_t)--state.pendingWork;
        const uint32_t column = n % e, row = n / e;
        const int32_t corners[4] = {(int32_t)(width * column / e), (int32_t)(height * row / e),
                                    (int32_t)(width * (column + 1) / e), (int32_t)(height * (row + 1) / e)};
        const uint32_t groupsX = (uint32_t)(corners[2] - corners[0] + 7) / 8;
        const uint32_t groupsY = (uint32_t)(corners[3] - corners[1] + 7) / 8;
        TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr;
        if (!backend)
            continue;
        // The program's trace bindings stand for every dispatch, the clearing one too.
        bindCommon();
        backend->bindRayTracing(bakerAOFeatures(twoSided), rux::SHADER_COMPUTE);
        rux::Render::setParam2i(RUX_PARAM("uTileFirst"), corners);
        rux::Render::setParam2i(RUX_PARAM("uTileSecond"), corners + 2);
        rux::Render::setParam1i(RUX_PARAM("uClearTile"), 1);
        rux::Render::dispatch(groupsX, groupsY, 1);
        for (const auto& [first, end] : runs) {
            // A run whose trace scene cannot be made leaves its texels out of the map.
            if (!state.rebuildRTScene(ignoreGroups, first))
                continue;
            bindCommon();
            backend->bindRayTracing(bakerAOFeatures(twoSided), rux::SHADER_COMPUTE);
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
    rux::Render::setOutput(nullptr);
    if (state.pendingWork == 0)
        blitScratchToMain(state, target);
    rux::Render::setOutput(target);
}

void BakerPassAO::blitScratchToMain(BakerState& state, rux::Output*) {
    // Texel for texel: the map has the scratch's layout.
    rux::Render::setOutput(&state.results[state.passIndex].mapOutput);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setShader(&mTileBlit->getShader());
    rux::Render::setParamBuf(RUX_PARAM("bScratch"), &mTileScratch);
    rux::Render::setParam1i(RUX_PARAM("uMapWidth"), (int32_t)state.desc.width);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
}

void BakerPassAO::bindForPass(BakerState& state) {
    const float* b = state.desc.bounds;
    const float extent = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    rux::Render::setParam1f(RUX_PARAM("uHemisphereOffset"), extent * 0.00002f);
    rux::Render::setParam1f(RUX_PARAM("uMinDistance"), extent * 0.000002f);
    rux::Render::setParam1f(RUX_PARAM("uMaxDistance"), searchDistance > 0.0f ? searchDistance : 1e20f);
    float scaleBias[2];
    cosineScaleBias(cosineWeight, scaleBias);
    rux::Render::setParam2f(RUX_PARAM("uCosineScaleBias"), scaleBias);
    int32_t range[2];
    rayRange(rayCount, state.desc.samples, state.sampleIndex, state.sampleStep, range);
    rux::Render::setParam2i(RUX_PARAM("uRayRange"), range);
    rux::Render::setParamBuf(RUX_PARAM("bHemisphereDirections"), &state.hemisphereRays);
    rux::Render::setParamBuf(RUX_PARAM("bSrcMatInfo"), &state.bevelBuffer);
    rux::Render::setParam1f(RUX_PARAM("uBevelOffsetScale"), 0.3f);
    rux::Render::setParam1f(RUX_PARAM("uFloorOcclusion"), floorParameter());
    rux::Render::setParam1f(RUX_PARAM("uFloorHeight"), b[1]);
}

void BakerPassAO::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write(label("rays"), (uint32_t)rayCount);
    block.write(label("cos"), cosineWeight);
    block.write(label("dist"), searchDistance);
    block.write(label("floor"), floorOcclusion);
    block.write(label("flstr"), floorStrength);
    block.write(label("grp"), ignoreGroups);
    block.write(label("side"), twoSided);
    block.write(label("dit"), (bool)dither);
}

void BakerPassAO::read(const ReadBlock& block) {
    BakerPass::read(block);
    uint32_t rays = (uint32_t)rayCount;
    if (block.read(label("rays"), &rays))
        rayCount = (int32_t)std::min<uint32_t>(rays, 0x7FFFFFFF);
    block.read(label("cos"), &cosineWeight);
    block.read(label("dist"), &searchDistance);
    block.read(label("floor"), &floorOcclusion);
    block.read(label("flstr"), &floorStrength);
    block.read(label("grp"), &ignoreGroups);
    block.read(label("side"), &twoSided);
    // The dither flag is not read back: it keeps its constructed value.
}

BakerPassThickness::BakerPassThickness() {
    BakerMapTable::configure(*this, BakerMapTable::Thickness, &BakerPassThickness::mapSettings);
    dither = 1;
    ignoreGroups = false;
    twoSided = true;
}

void BakerPassThickness::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeThickness", {}});
}

void BakerPassThickness::bindForPass(BakerState& state) {
    BakerPassAO::bindForPass(state);
    const float* b = state.desc.bounds;
    const float extent = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    const float scale = 1.0f / (extent * thicknessScale);
    if (!std::isfinite(scale))
        warnNonFinite(state, "the scale over the bake's extent");
    rux::Render::setParam1f(RUX_PARAM("uThicknessScale"), scale);
    rux::Render::setParam1f(RUX_PARAM("uThicknessGamma"), thicknessGamma ? 2.2f : 1.0f);
}

void BakerPassThickness::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write("tkrays", (uint32_t)rayCount);
    block.write("tkdith", (bool)dither);
    block.write("tkexp", thicknessGamma);
    block.write("tkdist", thicknessScale);
    block.write("tkgrp", ignoreGroups);
}

void BakerPassThickness::read(const ReadBlock& block) {
    BakerPass::read(block);
    uint32_t rays = (uint32_t)rayCount;
    if (block.read("tkrays", &rays))
        rayCount = (int32_t)std::min<uint32_t>(rays, 0x7FFFFFFF);
    bool ditherFlag = dither != 0;
    if (block.read("tkdith", &ditherFlag))
        dither = ditherFlag ? 1 : 0;
    block.read("tkexp", &thicknessGamma);
    block.read("tkdist", &thicknessScale);
    block.read("tkgrp", &ignoreGroups);
}

}  // namespace qorv
