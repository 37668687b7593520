// The hybrid renderer's reflections at half resolution below Full Quality, in place of
// their per-pixel resampling: each 2 x 2 block's reflection samples of the frame (of its
// pixels on the checkerboard) go into one reservoir of the reduced frame, which is
// merged with the last frame's reservoir of its surface there and then with its
// neighbours' of this frame in two iterations ("ReSTIR Specular"); the temporal result
// is kept as the next frame's history ("Copy Specular Reservoir"). The pixels take their
// block's resampled reservoir's light through their own lobe ("Write Reservoir"), laid
// in the radiance layer of the channel the reflections join, which the filter and the
// composite then read in place of the pixels' own samples; those that traced no
// reflection this frame have it averaged with their traced neighbours' by the
// checkerboard resolve, in the same layer.
#include "scene/SceneRenderHybrid.h"

#include "render/SceneRenderTypes.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

using namespace rux::literals;

namespace {

}  // namespace

bool SceneRenderHybrid::choosesLowResolutionSpecular(const SceneRenderOptions& options,
                                                     const RenderStateHybrid& state) const
{
    // The lighting views show the frame's own light of each part.
    return state.checkerboard && state.quality < 2 && state.specularBounceLimit > 0 &&
           resamplesReflections(options) && lightingSplitOf(options.componentViewMode) == 0 &&
           firstHitsMayReflect();
}

bool SceneRenderHybrid::wantsLowResolutionSpecular(const SceneRenderOptions& options,
                                                   const RenderStateHybrid& state) const
{
    return mHybrid.specularHistory0.valid(false) && mHybrid.radianceTexture[0].valid(false) &&
           choosesLowResolutionSpecular(options, state);
}

int32_t SceneRenderHybrid::reflectionNeighbours(const SceneRenderOptions& options, const RenderStateHybrid& state)
{
    return options.hssr ? std::max(state.specularSpatialSamples, 0) : 0;
}

void SceneRenderHybrid::requestLowResolutionSpecularPrograms(const SceneRenderOptions& options,
                                                             const RenderStateHybrid& state) const
{
    for (const ReservoirResampler::Program p :
         {ReservoirResampler::SpecularCheckerboardResolve, ReservoirResampler::SpecularTemporalHalf,
          ReservoirResampler::WriteSpecular, ReservoirResampler::GICopy})
        mResampler.requestProgram(p);
    requestLowResolutionNeighbourPrograms(ReservoirResampler::Specular, reflectionNeighbours(options, state),
                                          options.hssr, state.quality);
}

void SceneRenderHybrid::resampleLowResolutionSpecular(const SceneRenderOptions& options, const RenderStateHybrid& state,
                                                      int32_t checker,
                                                      const std::function<void()>& reservoirBinds) const
{
    using RR = ReservoirResampler;
    const uint32_t set = mFrameCounter & 1u;
    const uint32_t w = mHybrid.getWidth(), h = mHybrid.getHeight();
    const uint32_t lw = std::min(RR::passExtent(w, 2), mHybrid.getHistoryWidth());
    const uint32_t lh = std::min(RR::passExtent(h, 2), mHybrid.getHistoryHeight());
    ReservoirBinderData b;
    b.state = &state;
    b.clamp = options.hIClamp;
    b.checker = checker;
    b.cameraJitter = false;
    b.more = [&] {
        rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
        rux::Render::setParamBuf("bHybridGISample"_sp, &mHybrid.specularSample);
        reservoirBinds();
    };
    RR::Dispatch d = reservoirDispatch(&mHybrid.giDownsampleOutput[set], std::move(b));
    bool downsampled;
    if (checker != 0) {
        rux::ProfileGroupScope g("Downscale Checkerboard Reservoir");
        downsampled =
            mResampler.dispatchCheckerboardReservoirResolve(HybridReservoirResolvePass::Specular, d, w, h, lw, lh);
    } else {
        rux::ProfileGroupScope g("Downsample Reservoir");
        downsampled = mResampler.downsampleGIReservoir(2, d, w, h, lw, lh, 0);
    }
    if (!downsampled)
        return;
    const bool history = mFrameCounter > 0 && mLowResSpecularHistoryFrame + 1 == mFrameCounter && mHistoryLimit > 0;
    RR::HalfResult result = RR::DownsampleMean;
    {
        rux::ProfileGroupScope g("ReSTIR Specular");
        d.output = &mHybrid.giTemporalOutput[set];
        if (!mResampler.dispatchHalfResolutionTemporal(RR::Specular, d, history ? mHistoryLimit : 0, set, lw, lh))
            return;
        result = resampleLowResolutionNeighbours(RR::Specular, reflectionNeighbours(options, state), options.hssr,
                                                 state.quality, d, lw, lh);
    }
    // Without a history or neighbours a texel holds no more than the two samples of its
    // block, which light its pixels no better than their own and their traced
    // neighbours' (the resolve).
    // A checkerboarded frame's reflections join the direct light's channel (0) below Full
    // Quality; a frame whose every pixel traced one has them in their own channel.
    d.output = &mHybrid.giWriteOutput[set];
    const std::array<int32_t, 3> channels = computeOutputChannelsIdx(state, false);
    const std::span<const int32_t> written =
        checker != 0 ? std::span<const int32_t>(channels.data(), 1) : std::span<const int32_t>(channels.data() + 2, 1);
    if ((history || result != RR::TemporalResult) &&
        mResampler.writeReservoir(checker != 0 ? RR::Direct : RR::Specular, d, written, w, h, result))
        mLaidReflectionLayer = written[0];
    rux::ProfileGroupScope g("Copy Specular Reservoir");
    d.output = &mHybrid.specularHistoryOutput[set];
    if (mResampler.copyReservoir(RR::Specular, d, lw, lh))
        mLowResSpecularHistoryFrame = mFrameCounter;
}

void SceneRenderHybrid::bindLaidLight() const
{
    // Radiance that is no texture is never laid in; the stand-in keeps the binding whole.
    const rux::Texture& radiance = mHybrid.radianceTexture[mFrameCounter & 1u];
    const bool valid = radiance.valid(false);
    const bool reflections = mLaidReflectionLayer >= 0 && valid, subsurface = mLaidSubsurfaceLayer >= 0 && valid;
    rux::Render::setParamTex("tLaidRadiance"_sp, reflections || subsurface ? &radiance : &mHybrid.downsample1);
    rux::Render::setParam1i("uReflectionsLaid"_sp, reflections ? mLaidReflectionLayer + 1 : 0);
    rux::Render::setParam1i("uSubsurfaceLaid"_sp, subsurface ? mLaidSubsurfaceLayer + 1 : 0);
}

}  // namespace qorv
