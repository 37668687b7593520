/*
 * Holds what the hemisphere passes share: the split of the rays over sample iterations, the shader
 * parameters for tracing, a cost estimate, and the copy from the tile scratch to the map. Derived
 * passes add their parameters after bind, or replace the copy through createBlit and
 * blitScratchToMain.
 */
#include "bake/engine/BakerPassHemisphere.h"

#include "bake/engine/BakerState.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>
#include <cmath>

namespace qorv {

BakerPassHemisphere::BakerPassHemisphere() = default;

BakerPassHemisphere::~BakerPassHemisphere() = default;

void BakerPassHemisphere::loadResources(BakerState& state) {
    // createBlit is virtual, so a derived pass gets its own shader here; it is made once and kept.
    if (!blitShader)
        blitShader = createBlit();
    BakerPassMultiIntersect::loadResources(state);
}

SmartReference<ShaderResource> BakerPassHemisphere::createBlit() const {
    return ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/blitAO.frag",
                                  ShaderResourceDesc());
}

int64_t BakerPassHemisphere::costEstimate(const BakerState& state) const {
    const int64_t rays = std::clamp(rayCount, 1, 4096);
    const int64_t iterations = std::max<int64_t>(16, state.desc.samples);
    // In units of budget: 256 rays over 16 iterations cost 256 / 128 = 2 maps per iteration. The
    // result is at least 1.
    return std::max<int64_t>(1, (int64_t)state.costPerMap * state.sampleStep * rays / (8 * iterations));
}

// Gives the first ray and the rays per iteration. For 100 rays over 16 iterations, index 3 starts
// at 18 and takes 7, and index 4 starts at 25, so single steps join without gaps. With 4 rays,
// index 5 would get none and is raised to 1.
void BakerPassHemisphere::rayRange(int32_t count, uint32_t samples, uint32_t sampleIndex, uint32_t sampleStep,
                                   int32_t range[2]) {
    const int64_t r = std::max(1, std::min(count, 4096));
    const int64_t m = std::max<int64_t>(16, samples);
    const int64_t first = r * sampleIndex / m;
    range[0] = (int32_t)first;
    range[1] = (int32_t)std::max<int64_t>(1, (r * (sampleStep + sampleIndex) / m - first) / std::max(1u, sampleStep));
}

// -1 gives scale 1 and bias 0, 0 gives 0 and 1 (uniform), and 1 gives -1 and 1, which favours
// grazing rays.
void BakerPassHemisphere::cosineScaleBias(float w, float out[2]) {
    out[0] = -w;
    out[1] = std::clamp(w + 1.0f, 0.0f, 1.0f);
}

float BakerPassHemisphere::floorParameter() const {
    if (!floorOcclusion || !std::isfinite(floorStrength))
        return 0.0f;
    return std::clamp(floorStrength, 0.0f, 1.0f);
}

void BakerPassHemisphere::bind(BakerState& state) {
    const float* b = state.desc.bounds;
    // Offsets follow the largest side of the bounds, so they suit a scene of any scale: an extent
    // of 100 gives 0.002 and 0.0002.
    const float extent = std::max({b[3] - b[0], b[4] - b[1], b[5] - b[2]});
    rux::Render::setParam1f(RUX_PARAM("uHemisphereOffset"), extent * 0.00002f);
    rux::Render::setParam1f(RUX_PARAM("uMinDistance"), extent * 0.000002f);
    // Zero, negative and NaN distances all fail the test and mean no limit.
    rux::Render::setParam1f(RUX_PARAM("uMaxDistance"), searchDistance > 0.0f ? searchDistance : 1e20f);
    float scaleBias[2];
    cosineScaleBias(cosineWeight, scaleBias);
    rux::Render::setParam2f(RUX_PARAM("uCosineScaleBias"), scaleBias);
    int32_t range[2];
    rayRange(rayCount, state.desc.samples, state.sampleIndex, state.sampleStep, range);
    rux::Render::setParam2i(RUX_PARAM("uRayRange"), range);
    rux::Render::setParamBuf(RUX_PARAM("bHemisphereDirections"), &state.hemisphereRays);
    rux::Render::setParam1f(RUX_PARAM("uFloorOcclusion"), floorParameter());
    rux::Render::setParam1f(RUX_PARAM("uFloorHeight"), b[1]);
}

// Must have returned true before blitScratchToMain, which uses the shader unchecked.
bool BakerPassHemisphere::blitReady() {
    return blitShader && blitShader->finalize();
}

// The passed target is ignored; the output comes from the state's current pass index.
void BakerPassHemisphere::blitScratchToMain(BakerState& state, rux::Output*) {
    // Texel for texel: the map has the scratch's layout.
    rux::Render::setOutput(&state.results[state.passIndex].mapOutput);
    rux::Render::setVertexLayout(nullptr);
    rux::Render::setShader(&blitShader->getShader());
    rux::Render::setParamBuf(RUX_PARAM("bScratch"), &mTileScratch);
    rux::Render::setParam1i(RUX_PARAM("uMapWidth"), (int32_t)state.desc.width);
    rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
    rux::Render::draw(3);
}

}  // namespace qorv
