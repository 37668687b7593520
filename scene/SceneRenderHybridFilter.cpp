// The hybrid renderer's temporal filter (scene/SceneRenderHybrid.h): the guides of each
// frame's set, the temporal gradient, and per layer (direct, diffuse bounce, reflected
// light) the accumulation, the variance and the wavelet levels over the first hits'
// illumination, in frame order.

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "render/RenderState.h"
#include "render/hybrid/AtrousWaveletFilter.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "render/hybrid/TemporalReprojection.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"

#include <algorithm>

using namespace rux::literals;

namespace qorv {

namespace {

enum FilterProgram : uint32_t {
    GradientFilterProgram = 0,
    VarianceProgram = 1,
    WaveletProgram = 2,
    WaveletGIProgram = 3,  // the diffuse bounce's levels: 3 x 3 beyond the first
    FilterProgramCount
};

uint32_t filterGroups(uint32_t size) { return std::max((size + 7) / 8, 1u); }

// The wavelet setting of the temporal gradient: cells, radius 2, the frame's normals.
AtrousWaveletFilter::Setting gradientFilterSetting()
{
    AtrousWaveletFilter::Setting s;
    s.type = AtrousWaveletFilter::Gradient;
    s.useVariance = s.useTexArray = true;
    s.highResolutionNormals = true;
    s.filterRadius = 2;
    s.varianceRadius = 3;
    return s;
}

// The records every traced pass of a set sees (as the frame passes bind them).
void filterHitSlots(FrameBackingHybrid& b, uint32_t set, rux::OutputDesc& d) { b.attachHitRecords(d, set); }

}  // namespace

bool SceneRenderHybrid::filtersFrames(const SceneRenderOptions& options) const
{
    return options.hybridFilter.enabled && !options.finalRender && options.componentViewMode != 30;
}

void SceneRenderHybrid::buildFilterShaders(const SceneRenderOptions& options)
{
    // Where first hits let light through and their rays are traced, the direct layer
    // carries their refracted light and the levels keep it on its own surfaces.
    const bool refraction = firstHitsMayRefract(options);
    if (mFilterShadersBuilt && refraction == mFilterRefraction)
        return;
    mFilterShadersBuilt = true;
    mFilterRefraction = refraction;
    // Every channel is traced at full resolution. The three channels share the direct
    // channel's variance program and the specular channel its wavelet: their settings
    // differ there only in defines these programs do not read, and each program more
    // is a pipeline every cold start compiles. The diffuse bounce's wavelet reduces its
    // radius.
    ASVGFFilter::Choices choices;
    choices.traceMode = 2;
    choices.refraction = refraction;
    mFilter.configure(choices);
    mFilter.updateMinTemporalAlpha(0.0f);
    const AtrousWaveletFilter::Setting& direct = mFilter.filter[ASVGFFilter::Direct];
    const AtrousWaveletFilter::Program gradient = AtrousWaveletFilter::filterProgram(gradientFilterSetting());
    AtrousWaveletFilter::Program variance;
    AtrousWaveletFilter::varianceProgram(direct, variance);
    const AtrousWaveletFilter::Program wavelet = AtrousWaveletFilter::filterProgram(direct);
    const AtrousWaveletFilter::Program waveletGI =
        AtrousWaveletFilter::filterProgram(mFilter.filter[ASVGFFilter::DiffuseGI]);
    const AtrousWaveletFilter::Program* programs[FilterProgramCount] = {&gradient, &variance, &wavelet, &waveletGI};
    for (uint32_t i = 0; i < FilterProgramCount; ++i) {
        mFilterPaths[i] = programs[i]->path;
        mFilterDescs[i] = programs[i]->desc;
        mFilterShaders[i] = nullptr;
    }
    // The traced passes' programs follow with the frame shaders.
    mShadersBuilt = false;
}

bool SceneRenderHybrid::makeFilterOutputs()
{
    for (uint32_t set = 0; set < 2; ++set) {
        rux::OutputDesc pack, gradient, samples, reproject;
        for (rux::OutputDesc* d : {&pack, &gradient, &samples, &reproject})
            filterHitSlots(mHybrid, set, *d);
        pack.loadStoreAttachments[5].texture = &mHybrid.prepassDepth[set];
        pack.loadStoreAttachments[6].texture = &mHybrid.prepassNormal[set];
        pack.loadStoreAttachments[7].texture = &mHybrid.prepassGeometry[set];
        gradient.loadStoreAttachments[5].buffer = &mHybrid.gradientPosition;
        samples.loadStoreAttachments[5].texture = &mHybrid.gradientPing;
        reproject.loadStoreAttachments[5].texture = &mHybrid.svgf[2];
        reproject.loadStoreAttachments[6].texture = &mHybrid.moments[0];
        rux::Output* outputs[4] = {&mPackOutput[set], &mGradientReprojectOutput[set], &mGradientSampleOutput[set],
                                   &mReprojectOutput[set]};
        const rux::OutputDesc* descs[4] = {&pack, &gradient, &samples, &reproject};
        for (uint32_t i = 0; i < 4; ++i) {
            outputs[i]->destroy();
            if (!outputs[i]->create(*descs[i])) {
                Log::error("hybrid renderer: cannot make the temporal filter's outputs");
                return false;
            }
        }
    }
    mFilterHistory = false;
    return true;
}

void SceneRenderHybrid::bindFilterSize(uint32_t divisor) const
{
    const int32_t size[4] = {int32_t(ReservoirResampler::passExtent(mHybrid.getWidth(), divisor)),
                             int32_t(ReservoirResampler::passExtent(mHybrid.getHeight(), divisor)),
                             int32_t(mHybrid.getGradientWidth()), int32_t(mHybrid.getGradientHeight())};
    rux::Render::setParam4i("uFilterSize"_sp, size);
    rux::Render::setParam1i("uFilterScale"_sp, int32_t(std::max(divisor, 1u)));
}

void SceneRenderHybrid::bindFilterMotion() const
{
    // The prepass's motion follows moving objects; where it did not draw, the camera
    // rays' points are taken back through the last camera (stand-ins of the same kind
    // keep the programs bound).
    rux::Render::setParam1i("uGBufferMotion"_sp, mGBufferDrawn ? 1 : 0);
    rux::Render::setParamTex("tGBufferHit"_sp, mGBufferDrawn ? &mGBufferHit : &mNoGuideMotion);
    rux::Render::setParamTex("tGBufferObject"_sp, mGBufferDrawn ? &mGBufferObject : &mNoGuideDepth);
}

void SceneRenderHybrid::packSVGFGBuffer(const Scene& scene, const SceneRenderOptions& options,
                                        uint32_t frameWord) const
{
    const uint32_t set = mFrameCounter & 1u;
    const vec2 jitter = getSampleOffsets(options);
    framePass(scene, options, {"Pack SVGF GBuffer", PackShader, &mPackOutput[set], options.hDClamp, false}, frameWord,
              [&] { bindCamera(options, jitter); });
}

void SceneRenderHybrid::reprojectGradient(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                                          bool) const
{
    const uint32_t set = mFrameCounter & 1u;
    framePass(scene, options,
              {"Gradient Reprojection", GradientReprojectShader, &mGradientReprojectOutput[set], options.hDClamp, false,
               filterGroups(mHybrid.getGradientWidth()), filterGroups(mHybrid.getGradientHeight())},
              frameWord, [&] {
                  bindFilterSize();
                  // The row order of the previous pixels follows the camera's.
                  bindCamera(options, getSampleOffsets(options));
                  rux::Render::setParamTex("tPrevGeometry"_sp, &mHybrid.prepassGeometry[set ^ 1u]);
                  rux::Render::setParamTex("tPrevNormal"_sp, &mHybrid.prepassNormal[set ^ 1u]);
                  rux::Render::setParamTex("tPrevHistory"_sp, &mHybrid.svgf[0]);
                  rux::Render::setParam1i("uChannel"_sp, 0);
                  rux::Render::setParam1i("uHistoryValid"_sp, mFilterHistory ? 1 : 0);
                  bindFilterMotion();
              });
}

void SceneRenderHybrid::createGradientSamples(const Scene& scene, const SceneRenderOptions& options,
                                              uint32_t frameWord) const
{
    const uint32_t set = mFrameCounter & 1u;
    rux::ProfileGroupScope group("Create + Filter Gradient Samples");
    const uint32_t gx = filterGroups(mHybrid.getGradientWidth()), gy = filterGroups(mHybrid.getGradientHeight());
    const bool made = framePass(scene, options,
                                {"Gradient Sample Create", GradientSampleShader, &mGradientSampleOutput[set],
                                 options.hDClamp, false, gx, gy},
                                frameWord, [&] {
                                    bindFilterSize();
                                    rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
                                    rux::Render::setParamBuf("bGradientHistoryRead"_sp, &mHybrid.gradientPosition);
                                    rux::Render::setParam1i("uChannel"_sp, 0);
                                });
    if (!made)
        return;
    ShaderResource* program = filterShader(GradientFilterProgram);
    if (!program)
        return;
    // Ping to pong and back: the fifth level ends in pong, where the accumulation reads it.
    rux::ProfileGroupScope filter("Atrous Wavelet Filter");
    for (uint32_t i = 0; i < AtrousWaveletFilter::kIterations; ++i) {
        static const char* const kNames[AtrousWaveletFilter::kIterations] = {"Filter Pass 0", "Filter Pass 1",
                                                                             "Filter Pass 2", "Filter Pass 3",
                                                                             "Filter Pass 4"};
        rux::ProfileGroupScope level(kNames[i]);
        const bool fromPing = (i % 2) == 0;
        rux::Render::setOutput(&mHybrid.gradientPingPongOutput[0][fromPing ? 1 : 0]);
        rux::Render::setShader(&program->getShader());
        bindFilterSize();
        rux::Render::setParamTex("tInput"_sp, fromPing ? &mHybrid.gradientPing : &mHybrid.gradientPong);
        rux::Render::setParam1i("uChannel"_sp, 0);
        rux::Render::setParam1i("uStep"_sp, int32_t(AtrousWaveletFilter::stepWidth(i)));
        rux::Render::dispatch(gx, gy, 1);
        rux::Render::setOutput(nullptr);
    }
}

ShaderResource* SceneRenderHybrid::filterShader(uint32_t which) const
{
    if (!mFilterShadersBuilt || which >= FilterProgramCount)
        return nullptr;
    if (!mFilterShaders[which])
        mFilterShaders[which] = ShaderResource::create(mFilterPaths[which].c_str(), mFilterDescs[which]);
    ShaderResource* s = mFilterShaders[which].get();
    return s && s->finalize() ? s : nullptr;
}

void SceneRenderHybrid::requestFilterPrograms(const SceneRenderOptions& options, const RenderStateHybrid& state) const
{
    if (!mFilterShadersBuilt)
        return;
    // The layers filterLayers will walk: the direct channel always, the diffuse bounce's
    // with its own wavelet.
    chooseFilterLayers(options, state);
    const bool gi = mFilterLayers[ASVGFFilter::DiffuseGI] >= 0;
    for (uint32_t which : {uint32_t(GradientFilterProgram), uint32_t(VarianceProgram), uint32_t(WaveletProgram),
                           uint32_t(WaveletGIProgram)}) {
        if (which == WaveletGIProgram && !gi)
            continue;
        if (!mFilterShaders[which])
            mFilterShaders[which] = ShaderResource::create(mFilterPaths[which].c_str(), mFilterDescs[which]);
    }
}

void SceneRenderHybrid::filterLayersOf(const int32_t channels[3], int32_t componentViewMode, bool reflects,
                                       int32_t layers[3])
{
    const int32_t split = lightingSplitOf(componentViewMode), lobe = lightingLobeOf(componentViewMode);
    layers[ASVGFFilter::Direct] = 0;
    // A part the view leaves out, or that no pass lights this frame, gets no layer: its
    // chain would filter black.
    layers[ASVGFFilter::DiffuseGI] = channels[1] > 0 && lobe != 2 ? channels[1] : -1;
    layers[ASVGFFilter::Specular] = channels[2] > 0 && reflects && lobe != 1 && split != 1 ? channels[2] : -1;
}

void SceneRenderHybrid::chooseFilterLayers(const SceneRenderOptions& options, const RenderStateHybrid& state) const
{
    const std::array<int32_t, 3> channels = computeOutputChannelsIdx(state, false);
    filterLayersOf(channels.data(), options.componentViewMode, state.specularBounceLimit > 0 && firstHitsMayReflect(),
                   mFilterLayers);
}

void SceneRenderHybrid::filterDiffuseGIRadiance(const RenderStateHybrid& state) const
{
    const SceneRenderOptions& options = *state.options;
    const bool filtered = filtersFrames(options) && mFilterLayers[ASVGFFilter::DiffuseGI] >= 0;
    if (filtered)
        filterChannel(*state.scene, options, state.frameRandom, mStaleHistory, ASVGFFilter::DiffuseGI,
                      "Diffuse GI SVGF");
    // The half-resolution bounce light at the frame's size: the filter's result of its
    // layer, or the written light itself.
    if (mLowResGILayer < 0)
        return;
    const uint32_t set = mFrameCounter & 1u;
    const bool fromFilter = filtered && mFilterLayers[ASVGFFilter::DiffuseGI] == mLowResGILayer;
    if (!upsampleRadiance(state, UpsampleShader, &mHybrid.giUpsampleOutput[set],
                          fromFilter ? &mHybrid.svgf[1] : &mHybrid.radianceTexture[set], 2, mLowResGILayer,
                          mLowResGILayer, 0))
        mLowResGILayer = -1;
}

void SceneRenderHybrid::filterDirectAndSpecularRadiance(const RenderStateHybrid& state) const
{
    const SceneRenderOptions& options = *state.options;
    if (!filtersFrames(options))
        return;
    if (mFilterLayers[ASVGFFilter::Direct] >= 0)
        filterChannel(*state.scene, options, state.frameRandom, mStaleHistory, ASVGFFilter::Direct, "Direct ASVGF");
    if (mFilterLayers[ASVGFFilter::Specular] >= 0)
        filterChannel(*state.scene, options, state.frameRandom, mStaleHistory, ASVGFFilter::Specular, "Specular ASVGF");
}

void SceneRenderHybrid::filterChannel(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                                      bool stale, uint32_t channel, const char* name) const
{
    const uint32_t set = mFrameCounter & 1u;
    const int32_t layer = mFilterLayers[channel];
    rux::ProfileGroupScope group(name);
    // A changed scene keeps a tenth of its history for one frame: a quick restart
    // without a frame of bare noise.
    const float least = stale ? 0.9f : mFilter.reprojection[channel].minTemporalAlpha;
    // Otherwise the history cap alone bounds the frame's weight from below (1 / (cap + 1)).
    const float cap = std::max(TemporalReprojection::historyCap(options.hAcm), 1.0f);
    const float alpha[2] = {std::max(least, 1.0f / (cap + 1.0f)), std::max(least, 1.0f / (cap + 1.0f))};
    // The bounce light may be filtered at half resolution (its history then too).
    const uint32_t divisor = filterDivisorOf(channel);
    const bool history = mFilterHistory && (channel != ASVGFFilter::DiffuseGI || mGIFilterDivisor == divisor);
    if (channel == ASVGFFilter::DiffuseGI)
        mGIFilterDivisor = divisor;
    const auto guideSize = [&] { bindFilterSize(divisor); };
    const bool specular = channel == ASVGFFilter::Specular;
    const bool accumulated = framePass(
        scene, options,
        {"Temporal Reprojection", specular ? ReprojectSpecularShader : ReprojectShader, &mReprojectOutput[set],
         options.hDClamp, false},
        frameWord, [&] {
            guideSize();
            rux::Render::setParamTex("tLowResInput"_sp,
                                     divisor > 1 ? &mHybrid.radianceTexture[set] : &mHybrid.downsample1);
            if (specular) {
                rux::Render::setParamTex("tSpecularRay"_sp, &mHybrid.specularRayDistance);
                rux::Render::setParamTex("tSpecularDifferential"_sp, &mHybrid.specularDifferential);
                rux::Render::setParam1i("uSpecularFeatures"_sp, mSpecularFeatures ? 1 : 0);
            }
            bindCamera(options, getSampleOffsets(options));
            rux::Render::setParamTex("tPrevGeometry"_sp, &mHybrid.prepassGeometry[set ^ 1u]);
            rux::Render::setParamTex("tPrevNormal"_sp, &mHybrid.prepassNormal[set ^ 1u]);
            rux::Render::setParamTex("tPrevHistory"_sp, &mHybrid.svgf[0]);
            rux::Render::setParamTex("tPrevMoments"_sp, &mHybrid.moments[1]);
            rux::Render::setParamTex("tGradient"_sp, &mHybrid.gradientPong);
            rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
            rux::Render::setParamTex("tRefraction"_sp, &refractedLight());
            rux::Render::setParam2f("uAlpha"_sp, alpha);
            rux::Render::setParam1f("uHistoryCap"_sp, cap);
            rux::Render::setParam1i("uHistoryValid"_sp, history ? 1 : 0);
            rux::Render::setParam1i("uChannel"_sp, layer);
            bindFilterMotion();
        });
    ShaderResource* variance = filterShader(VarianceProgram);
    ShaderResource* wavelet = filterShader(channel == ASVGFFilter::DiffuseGI ? WaveletGIProgram : WaveletProgram);
    if (!accumulated || !variance || !wavelet) {
        bindFilterSize();
        return;
    }
    const uint32_t gx = filterGroups(ReservoirResampler::passExtent(mHybrid.getWidth(), divisor));
    const uint32_t gy = filterGroups(ReservoirResampler::passExtent(mHybrid.getHeight(), divisor));
    const auto guides = [&] {
        guideSize();
        rux::Render::setParamTex("tNormal"_sp, &mHybrid.prepassNormal[set]);
        rux::Render::setParamTex("tRefraction"_sp, &refractedLight());
        rux::Render::setParam1i("uChannel"_sp, layer);
    };
    {
        rux::ProfileGroupScope g("Variance Estimation");
        rux::Render::setOutput(&mHybrid.varianceOutput);
        rux::Render::setShader(&variance->getShader());
        guides();
        rux::Render::setParamTex("tInput"_sp, &mHybrid.svgf[2]);
        rux::Render::setParamTex("tMoments"_sp, &mHybrid.moments[0]);
        rux::Render::setParam1f("uAlphaMin"_sp, alpha[0]);
        rux::Render::dispatch(gx, gy, 1);
        rux::Render::setOutput(nullptr);
    }
    rux::ProfileGroupScope filter("Atrous Wavelet Filter");
    for (uint32_t i = 0; i < AtrousWaveletFilter::kIterations; ++i) {
        static const char* const kNames[AtrousWaveletFilter::kIterations] = {"Filter Pass 0", "Filter Pass 1",
                                                                             "Filter Pass 2", "Filter Pass 3",
                                                                             "Filter Pass 4"};
        rux::ProfileGroupScope level(kNames[i]);
        const ASVGFFilter::Level& l = ASVGFFilter::level(channel, i);
        rux::Render::setOutput(&mHybrid.filterLevelOutput[channel][i]);
        rux::Render::setShader(&wavelet->getShader());
        guides();
        rux::Render::setParamTex("tInput"_sp, &mHybrid.svgf[l.readSvgf]);
        rux::Render::setParam1i("uStep"_sp, int32_t(AtrousWaveletFilter::stepWidth(i)));
        rux::Render::setParam1f("uStrength"_sp, options.hybridFilter.strengths[channel]);
        rux::Render::dispatch(gx, gy, 1);
        rux::Render::setOutput(nullptr);
    }
    // The other passes that read the guides take them at full resolution.
    bindFilterSize();
}

}  // namespace qorv
