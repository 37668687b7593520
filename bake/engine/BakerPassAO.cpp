#include "bake/engine/BakerPassAO.h"

#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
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

BakerPassAO2::BakerPassAO2() {
    BakerMapTable::configure(*this, BakerMapTable::AO2, &BakerPassAO::bakerPassSettings);
    dither = 1;
}

void BakerPassAO::buildIntersectionShader(ShaderResourceDesc& desc) const {
    desc.subroutines.push_back({"bakeAO", {}});
}

void BakerPassAO::loadResources(BakerState& state) {
    if (processShader)
        return;
    ShaderResourceDesc desc;
    buildIntersectionShader(desc);
    // The trace code goes ahead of the subroutine that calls it.
    if (TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr)
        backend->prepareShader(desc, bakerAOFeatures(twoSided));
    processShader =
        ShaderResource::create("data/shader/bake/intersect.vert", "data/shader/bake/intersectProcess.frag", desc);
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
    mBoundGroupRun = ~0u;
    BakerPassSimpleIntersect::process(state);
    state.budget -= std::max<int64_t>(0, costEstimate(state) - state.costPerMap);
}

void BakerPassAO::bindTrace(BakerState& state, uint32_t group) {
    // With groups ignored one trace scene serves every group not excluded from it.
    const bool shared = ignoreGroups && !state.groups[group].excludeWhenIgnoringGroups;
    const uint32_t run = shared ? ~1u : group;
    if (run == mBoundGroupRun)
        return;
    mBoundGroupRun = run;
    TraceBackend* backend = state.desc.traceScene ? state.desc.traceScene->getBackend() : nullptr;
    if (backend && state.rebuildRTScene(ignoreGroups, group))
        backend->bindRayTracing(bakerAOFeatures(twoSided), rux::SHADER_PIXEL);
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

void BakerPassAO::bindForGroup(BakerState& state, uint32_t group) {
    bindTrace(state, group);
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
