// The hybrid renderer's subsurface light, once resampled, laid in a radiance layer
// ("Write Reservoir" of "ReSTIR SSS") as the reflections' is: the first hits that scatter
// light beneath their surface take their direct light with that light in place of the
// diffuse part they kept apart, which the filter's direct layer, the gradient and the
// composite read in place of their records. The layer is the direct light's channel's;
// where the reflections join that channel (below Full Quality) and may be laid in it,
// the layer the reflections have at Full Quality, idle then: each part keeps a layer of
// its own, since the passes read them apart.
#include "scene/SceneRenderHybrid.h"

#include "render/hybrid/RenderStateHybrid.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

using namespace rux::literals;

int32_t SceneRenderHybrid::subsurfaceLayerOf(const RenderStateHybrid& state) const
{
    const std::array<int32_t, 3> channels = computeOutputChannelsIdx(state, false);
    const int32_t layers = int32_t(mHybrid.getOptions().radianceLayers);
    const int32_t layer = channels[2] == channels[0] ? layers - 1 : channels[0];
    if (layer < 0 || layer >= layers || (channels[2] == channels[0] && layer == channels[0]) ||
        !mHybrid.radianceTexture[mFrameCounter & 1u].valid(false))
        return -1;
    const SmartReference<ShaderResource> write = mResampler.writeShader(ReservoirResampler::Subsurface);
    return write && write->finalize() ? layer : -1;
}

void SceneRenderHybrid::writeSubsurfaceReservoir(ReservoirResampler::Dispatch d, int32_t layer, bool spatial) const
{
    using RR = ReservoirResampler;
    const uint32_t set = mFrameCounter & 1u;
    d.output = &mHybrid.giWriteOutput[set];
    d.arguments = nullptr;
    const std::function<void()> more = d.binderData.more;
    d.binderData.more = [this, more] {
        if (more)
            more();
        rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
    };
    if (mResampler.writeReservoir(RR::Subsurface, d, std::span(&layer, 1), mHybrid.getWidth(), mHybrid.getHeight(),
                                  spatial ? RR::FirstSpatialResult : RR::TemporalResult))
        mLaidSubsurfaceLayer = layer;
}

}  // namespace qorv
