#include "scene/SceneRenderHybrid.h"

#include "render/hybrid/FrameBackingHybrid.h"
#include "render/RenderState.h"
#include "render/hybrid/RenderStateHybrid.h"

#include <algorithm>

namespace qorv {

SceneRenderHybrid::SceneRenderHybrid(const SceneRendererDesc& desc) : SceneRenderRT(desc) {}

SceneRenderOptions SceneRenderHybrid::tracedOptionsOf(const SceneRenderOptions& options)
{
    SceneRenderOptions traced = options;
    // The limits depend on the view mode and effective quality only: no backing needed.
    const FrameBackingHybrid sizeless;
    const RenderStateHybrid state(options, sizeless);
    const int32_t bounces = std::max({1, state.diffuseBounceLimit, state.specularBounceLimit});
    traced.raytraceReflectionBounceCount = uint32_t(bounces);
    traced.raytraceTransmissionBounceCount = uint32_t(std::max(0, state.refractionBounceLimit));
    traced.raytraceDirectRadianceClamp = options.hDClamp;
    traced.raytraceIndirectRadianceClamp = options.hIClamp;
    // The accumulation restarts when the hybrid's count changes, not the path tracer's.
    traced.raytraceAccumFrameCount = options.hAcm;
    traced.rtAcmM = 0;
    // The temporal filter's guides (depth and motion) are written when the hybrid filters.
    const bool filtering = options.hybridFilter.enabled && !options.finalRender;
    traced.denoise.rayTraceDenoiseMode = filtering ? 1 : 0;
    traced.denoise.rayTraceDenoiseTemporal = filtering;
    traced.denoise.rayTraceDenoiseQuality = 0;
    return traced;
}

void SceneRenderHybrid::update(const Scene& scene, const SceneRenderOptions& options)
{
    SceneRenderRT::update(scene, tracedOptionsOf(options));
}

bool SceneRenderHybrid::resizeBuffers(const SceneRenderOptions& options)
{
    return SceneRenderRT::resizeBuffers(tracedOptionsOf(options));
}

void SceneRenderHybrid::render(const Scene& scene, const SceneRenderOptions& options, float) const
{
    const SceneRenderOptions traced = tracedOptionsOf(options);
    SceneRenderRT::render(scene, traced, 1.0f);
}

}  // namespace qorv
