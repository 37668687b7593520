// The hybrid renderer's bounce light at half resolution below Full Quality: each 2 x 2
// block's samples of the frame (of the pixels that traced it) go into one reservoir of
// the reduced frame, which is merged with the last frame's reservoir of its surface
// there ("ReSTIR GI"), resampled with its neighbours' of this frame there, written as
// radiance at the radiance divisor, its temporal result kept as the next frame's history
// ("Copy GI Reservoir"), filtered there and brought back to every pixel
// by a depth- and normal-guided upsample, which the composite reads.
#include "scene/SceneRenderHybrid.h"

#include "render/hybrid/ASVGFFilter.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

namespace qorv {

using namespace rux::literals;

namespace {

}  // namespace

bool SceneRenderHybrid::wantsLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state) const
{
    if (!mHybrid.giUpsample.valid(false) || !mHybrid.radianceTexture[0].valid(false) ||
        mHybrid.getOptions().radianceLayers < 2)
        return false;
    return choosesLowResolutionGI(options, state, mFilterLayers[ASVGFFilter::DiffuseGI]);
}

bool SceneRenderHybrid::choosesLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state,
                                               int32_t giLayer) const
{
    // Radiance holds the bounce light's layer (1) only when the bounce light is traced;
    // a frame that filters it within the direct layer has no half-resolution chain.
    if (!state.checkerboard || state.quality >= 2 || !options.hRtGI)
        return false;
    return !filtersFrames(options) || giLayer == 1;
}

bool SceneRenderHybrid::requestsLowResolutionGI(const SceneRenderOptions& options,
                                                const RenderStateHybrid& state) const
{
    // The filter's layers as the frame will choose them (chooseFilterLayers).
    const std::array<int32_t, 3> channels = computeOutputChannelsIdx(state, false);
    int32_t layers[3];
    filterLayersOf(channels.data(), options.componentViewMode, state.specularBounceLimit > 0 && firstHitsMayReflect(),
                   layers);
    return choosesLowResolutionGI(options, state, filtersFrames(options) ? layers[ASVGFFilter::DiffuseGI] : -1);
}

void SceneRenderHybrid::requestLowResolutionGIPrograms(const SceneRenderOptions& options,
                                                       const RenderStateHybrid& state) const
{
    if (!options.hRtGI)
        return;
    mResampler.requestProgram(ReservoirResampler::GICheckerboardResolve);
    mResampler.requestProgram(ReservoirResampler::WriteSplitGI);
    requestFrameShader(UpsampleShader);
    // The lighting views write the frame's own light, unresampled.
    if (lightingSplitOf(options.componentViewMode) != 0)
        return;
    mResampler.requestProgram(ReservoirResampler::GITemporalHalf);
    mResampler.requestProgram(ReservoirResampler::GICopy);
    requestLowResolutionNeighbourPrograms(ReservoirResampler::DiffuseGI, state.giSpatialSamples, options.hgisr,
                                          state.quality);
}

void SceneRenderHybrid::requestLowResolutionNeighbourPrograms(ReservoirResampler::ReSTIRPass pass, int32_t samples,
                                                              bool spatialFlag, int32_t quality) const
{
    using RR = ReservoirResampler;
    if (samples <= 0)
        return;
    const bool specular = pass == RR::Specular;
    mResampler.requestProgram(specular ? RR::SpecularSpatialHalf : RR::GISpatialHalf);
    if (RR::spatialSamples(pass, quality, true, samples, spatialFlag) > 0)
        mResampler.requestProgram(specular ? RR::SpecularSpatial2Half : RR::GISpatial2Half);
}

void SceneRenderHybrid::generateGBufferMipmaps(const RenderStateHybrid& state) const
{
    if (state.quality != 0 || !mHybrid.getOptions().lowResGI)
        return;
    const uint32_t set = mFrameCounter & 1u;
    rux::ProfileGroupScope g("Generate GBuffer Mipmaps");
    for (rux::Texture* t :
         {&mHybrid.prepassDepth[set], &mHybrid.prepassNormal[set], &mHybrid.albedo, &mHybrid.specularRayDistance})
        t->generateMipmaps();
}

void SceneRenderHybrid::resampleLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state,
                                                int32_t checker, int32_t quarter,
                                                const std::function<void()>& reservoirBinds,
                                                SubsurfaceSteps* subsurface) const
{
    const uint32_t set = mFrameCounter & 1u;
    const uint32_t w = mHybrid.getWidth(), h = mHybrid.getHeight();
    const uint32_t giDivisor = uint32_t(std::max(state.giDivisor, 1));
    const uint32_t lw = std::min(ReservoirResampler::passExtent(w, giDivisor), mHybrid.getHistoryWidth());
    const uint32_t lh = std::min(ReservoirResampler::passExtent(h, giDivisor), mHybrid.getHistoryHeight());
    ReservoirBinderData b;
    b.state = &state;
    b.clamp = options.hIClamp;
    b.checker = checker;
    b.quarter = quarter;
    b.cameraJitter = false;
    b.more = [&] {
        rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
        rux::Render::setParamBuf("bHybridGISample"_sp, &mHybrid.giSample);
    };
    ReservoirResampler::Dispatch d = reservoirDispatch(&mHybrid.giDownsampleOutput[set], std::move(b));
    bool downsampled;
    if (checker != 0) {
        rux::ProfileGroupScope g("Downscale Checkerboard Reservoir");
        downsampled =
            mResampler.dispatchCheckerboardReservoirResolve(HybridReservoirResolvePass::DiffuseGI, d, w, h, lw, lh);
    } else {
        rux::ProfileGroupScope g("Downsample Reservoir");
        downsampled = mResampler.downsampleGIReservoir(1, d, w, h, lw, lh, 1);
    }
    if (!downsampled)
        return;
    if (subsurface)
        subsurface->runResolve();
    // The block's samples of this frame meet the last frame's reservoirs of the same
    // surfaces at half resolution; the result is the next frame's history.
    bool resampled = false;
    ReservoirResampler::HalfResult result = ReservoirResampler::DownsampleMean;
    if (reservoirBinds) {
        rux::ProfileGroupScope g("ReSTIR GI");
        d.output = &mHybrid.giTemporalOutput[set];
        const bool history = mFrameCounter > 0 && mLowResGIHistoryFrame + 1 == mFrameCounter;
        const std::function<void()> frameBinds = d.binderData.more;
        d.binderData.more = [&] {
            frameBinds();
            reservoirBinds();
        };
        resampled = mResampler.dispatchHalfResolutionTemporal(ReservoirResampler::DiffuseGI, d,
                                                              history ? mHistoryLimit : 0, set, lw, lh);
        d.binderData.more = frameBinds;
        if (resampled)
            result = resampleLowResolutionNeighbours(ReservoirResampler::DiffuseGI, state.giSpatialSamples,
                                                     options.hgisr, state.quality, d, lw, lh);
    }
    // The filter's layer of the bounce light, else its layer in radiance.
    const int32_t layer = filtersFrames(options) ? mFilterLayers[ASVGFFilter::DiffuseGI] : 1;
    const uint32_t radianceDivisor = uint32_t(std::max(state.radianceDivisor, 1));
    d.output = &mHybrid.giWriteOutput[set];
    if (mResampler.writeReservoir(ReservoirResampler::DiffuseGI, d, std::span(&layer, 1),
                                  std::min(ReservoirResampler::passExtent(w, radianceDivisor), lw),
                                  std::min(ReservoirResampler::passExtent(h, radianceDivisor), lh), result))
        mLowResGILayer = layer;
    if (!resampled)
        return;
    {
        rux::ProfileGroupScope g("Copy GI Reservoir");
        d.output = &mHybrid.giHistoryOutput[set];
        if (mResampler.copyReservoir(ReservoirResampler::DiffuseGI, d, lw, lh))
            mLowResGIHistoryFrame = mFrameCounter;
    }
    if (subsurface)
        subsurface->runAll();
}

ReservoirResampler::HalfResult SceneRenderHybrid::resampleLowResolutionNeighbours(
    ReservoirResampler::ReSTIRPass pass, int32_t samples, bool spatialFlag, int32_t quality,
    ReservoirResampler::Dispatch& d, uint32_t lw, uint32_t lh) const
{
    // This frame's neighbours' reservoirs, in two iterations (the second over the first's
    // result), with visibility rays; the next frame's history stays the temporal result.
    // The reflections' run before the bounce light's, which writes the same pairs later.
    using RR = ReservoirResampler;
    const uint32_t set = mFrameCounter & 1u;
    const int32_t first = RR::spatialSamples(pass, quality, false, samples, true);
    d.output = &mHybrid.giSpatialOutput[set];
    if (!mResampler.dispatchHalfResolutionSpatial(pass, false, d, first, mHybrid.getHeight(), lw, lh))
        return RR::TemporalResult;
    d.output = &mHybrid.giDownsampleOutput[set];
    const int32_t second = RR::spatialSamples(pass, quality, true, first, spatialFlag);
    return mResampler.dispatchHalfResolutionSpatial(pass, true, d, second, mHybrid.getHeight(), lw, lh)
               ? RR::SecondSpatialResult
               : RR::FirstSpatialResult;
}

uint32_t SceneRenderHybrid::filterDivisorOf(uint32_t channel) const
{
    return channel == ASVGFFilter::DiffuseGI && mLowResGILayer >= 0 ? 2u : 1u;
}

bool SceneRenderHybrid::upsampleRadiance(const RenderStateHybrid& state, FrameShader shader, rux::Output* output,
                                         rux::Texture* texture, uint32_t divisor, int32_t channelA, int32_t channelB,
                                         int32_t) const
{
    if (channelB < 0)
        return false;
    const SceneRenderOptions& options = *state.options;
    const uint32_t set = mFrameCounter & 1u;
    return framePass(*state.scene, options, {"Upsample Radiance Buffer", shader, output, options.hIClamp, false},
                     state.frameRandom, [&] {
                         const int32_t size[2] = {
                             int32_t(ReservoirResampler::passExtent(mHybrid.getWidth(), divisor)),
                             int32_t(ReservoirResampler::passExtent(mHybrid.getHeight(), divisor))};
                         rux::Render::setParam2i("uLowResSize"_sp, size);
                         rux::Render::setParam1i("uGILayer"_sp, channelA);
                         rux::Render::setParamTex("tInput"_sp, texture);
                         rux::Render::setParamTex("tWritten"_sp, &mHybrid.radianceTexture[set]);
                         rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
                     });
}

void SceneRenderHybrid::bindLowResolutionGI() const
{
    rux::Render::setParam1i("uLowResGI"_sp, mLowResGILayer >= 0 ? 1 : 0);
    // Unread without it; a target of the same kind keeps the program bound.
    rux::Render::setParamTex("tLowResGI"_sp,
                             mLowResGILayer >= 0 ? &mHybrid.giUpsample : &mHybrid.prepassMotionVector);
}

}  // namespace qorv
