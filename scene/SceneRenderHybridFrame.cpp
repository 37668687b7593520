// The hybrid renderer's frame: its programs, their views of the backing and the passes
// in frame order (scene/SceneRenderHybrid.h).

#include "scene/SceneRenderHybrid.h"

#include "core/Log.h"
#include "material/Material.h"
#include "render/DenoiseBackend.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "render/hybrid/HybridTraceHelper.h"
#include "render/hybrid/ReservoirResampler.h"
#include "render/pt/RenderStateRT.h"
#include "render/raster/SceneRenderData.h"
#include "render/trace/DispatchHelper.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/FogRender.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <optional>

namespace qorv {

using namespace rux::literals;

namespace {

uint32_t hybridGroups(uint32_t size) { return (size + 7) / 8; }

// The records every pass of a set sees (hybridFrame.h): hits (kept a frame longer for
// reuse), path states, the hits' attributes and surfaces.
void hybridHitSlots(FrameBackingHybrid& b, uint32_t set, rux::OutputDesc& d) { b.attachHitRecords(d, set); }

// A storage buffer of the frame's passes, within one binding's range; false (logged)
// when it cannot be made.
bool makeFrameBuffer(rux::Buffer& b, uint64_t bytes, uint32_t stride, const char* name)
{
    b.destroy();
    rux::BufferDesc d;
    d.size = bytes;
    d.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    d.shaderStride = stride;
    if (d.size > rux::Render::getContext().maxStorageBufferRange || !b.create(d)) {
        Log::error("hybrid renderer: cannot make \"%s\" (%llu bytes)", name, (unsigned long long)d.size);
        return false;
    }
    b.setDebugName(name);
    return true;
}

}  // namespace

std::vector<const char*> SceneRenderHybrid::compositeDefinesOf(bool refracts, bool shadowCatchers)
{
    std::vector<const char*> defines = {"RAYTRACED_DIRECTLIGHT"};
    if (refracts)
        defines.push_back("HybridRayTracedRefraction");
    if (shadowCatchers)
        defines.push_back("PrepassOutputShadowCatcher");
    return defines;
}

const ShaderResourceDesc& SceneRenderHybrid::compositeProgramDesc() const { return mShaderDescs[CompositeShader]; }

std::vector<const ShaderResourceDesc*> SceneRenderHybrid::filterProgramDescs() const
{
    return {&mShaderDescs[ReprojectShader], &mShaderDescs[GradientReprojectShader], &mFilterDescs[1],
            &mFilterDescs[2], &mFilterDescs[3]};
}

void SceneRenderHybrid::buildFrameShaders(bool cacheView, bool fog, bool refracts)
{
    const TraceableScene::TraceFeatures& features = traceFeatures();
    const bool guides = handsSingleSamples();
    // The raster refraction is hidden by the first hits' depth.
    const bool depth = writesDepth() || fog || !mRefractionSet.empty();
    mDepth = depth;
    mGuides = guides;
    HybridTraceFeatures wanted;
    wanted.missMode = missMode();
    wanted.cacheView = cacheView;
    wanted.seeThrough = mAnySeeThrough;
    wanted.shadowCatcher = mAnyShadowCatcher;
    wanted.refraction = refracts;
    if (mShadersBuilt && features == mShaderFeatures && wanted == mHybridFeatures)
        return;
    mShadersBuilt = true;
    mHybridFeatures = wanted;
    mShaderFeatures = features;
    const auto tracedFrom = [&](const std::vector<const char*>& defines, const RayTracingFeatures& f) {
        ShaderResourceDesc d;
        for (const char* define : defines)
            if (define)
                d.defines.emplace_back(define);
        if (const char* miss = missDefine(mHybridFeatures.missMode))
            d.defines.emplace_back(miss);
        if (mDesc.traceBackend)
            mDesc.traceBackend->prepareShader(d, f);
        return d;
    };
    const auto traced = [&](std::initializer_list<const char*> defines, const RayTracingFeatures& f) {
        return tracedFrom(std::vector<const char*>(defines), f);
    };
    // The guides and the backdrops are the camera rays' switches (uGuideWrites,
    // uBackdrops), not defines: no setting of theirs compiles the camera rays again.
    mShaderDescs[PrimaryShader] = traced({}, tracingFeaturesOf(false, false));
    mShaderDescs[PrepassPrimaryShader] = traced({"HYBRID_PRIMARY_PREPASS"}, tracingFeaturesOf(false, true));
    mShaderDescs[BounceShader] = traced({}, tracingFeaturesOf(false, false));
    mShaderDescs[CandidateShader] = traced({"RESTIR_CANDIDATES"}, tracingFeaturesOf(false, false));
    // The light samples' shadow rays. Any blocker ends a shadow ray (and a visibility ray
    // of the spatial reuse) unless some surface lets light through: then it is walked
    // from the nearest on.
    // The ray types' programs (the light samples' shadow rays, the subsurface probes and
    // the indirect rays) as the trace helper describes them.
    ShaderResourceDesc rays[HybridTraceHelper::kRayTypeCount];
    HybridTraceHelper::buildShaders(
        {},
        [&](HybridTraceHelper::RayType t, ShaderResourceDesc& d) {
            if (const char* miss = missDefine(mHybridFeatures.missMode))
                d.defines.emplace_back(miss);
            const bool shadow = HybridTraceHelper::rayType(t).shadow;
            if (mDesc.traceBackend)
                mDesc.traceBackend->prepareShader(d, tracingFeaturesOf(shadow && !mHybridFeatures.seeThrough, false));
        },
        rays);
    mShaderDescs[ShadowShader] = rays[HybridTraceHelper::PrimaryShadow];
    mShaderDescs[BounceLightShader] = rays[HybridTraceHelper::SecondaryShadow];
    {
        ShaderResourceDesc common;
        if (const char* miss = missDefine(mHybridFeatures.missMode))
            common.defines.emplace_back(miss);
        mResampler.buildTraceShaders(common, mDesc.traceBackend.get(), tracingFeaturesOf(false, false),
                                     !mHybridFeatures.seeThrough);
    }
    mShaderDescs[IndirectShader] = rays[HybridTraceHelper::Indirect];
    mShaderDescs[CompositeShader] = tracedFrom(
        compositeDefinesOf(mHybridFeatures.refraction, mHybridFeatures.shadowCatcher), tracingFeaturesOf(false, false));
    // The guides mark the hits that let light through where refraction is traced.
    const ShaderResourceDesc tracedScene = traced({}, tracingFeaturesOf(false, false));
    mShaderDescs[PackShader] =
        traced({mFilterRefraction ? "HAS_REFRACTION" : nullptr}, tracingFeaturesOf(false, false));
    // The gradient leaves out the pixels whose first hit lets light through: their
    // refracted light, one path a pixel, would pass for change; the surface test alone
    // keeps or drops their history.
    mShaderDescs[GradientReprojectShader] =
        traced({mFilterRefraction ? "HAS_REFRACTION" : nullptr}, tracingFeaturesOf(false, false));
    mShaderDescs[GradientSampleShader] = traced({}, tracingFeaturesOf(false, false));
    // The accumulation's own defines first, then the traced scene's.
    ShaderResourceDesc reprojection =
        TemporalReprojection::programDesc(mFilter.reprojection[ASVGFFilter::Direct]);
    for (const auto& define : tracedScene.defines)
        reprojection.defines.push_back(define);
    mShaderDescs[ReprojectShader] = reprojection;
    // The reflections' own, which follows what they show (its features).
    ShaderResourceDesc specular = TemporalReprojection::programDesc(mFilter.reprojection[ASVGFFilter::Specular]);
    for (const auto& define : tracedScene.defines)
        specular.defines.push_back(define);
    mShaderDescs[ReprojectSpecularShader] = specular;
    mShaderDescs[CheckerboardShader] = traced({}, tracingFeaturesOf(false, false));
    static const char* const kSortSteps[4] = {"HYBRID_SORT_CLEAR", "HYBRID_SORT_COUNT", "HYBRID_SORT_RANGES",
                                              "HYBRID_SORT_PLACE"};
    for (uint32_t k = 0; k < 4; ++k) {
        ShaderResourceDesc sort;
        sort.defines.emplace_back(kSortSteps[k]);
        mShaderDescs[SortClearShader + k] = sort;
    }
    mShaderDescs[MissShader] = traced({}, tracingFeaturesOf(false, false));
    // Its probes need the nearest surface, its shadow rays any.
    mShaderDescs[SubsurfaceShader] = rays[HybridTraceHelper::PrimarySubsurface];
    mShaderDescs[BounceSubsurfaceShader] = rays[HybridTraceHelper::SecondarySubsurface];
    mShaderDescs[RefractionShader] = traced({}, tracingFeaturesOf(false, false));
    mShaderDescs[UpsampleShader] = traced({}, tracingFeaturesOf(false, false));
    describeResolveShaders([&](std::initializer_list<const char*> defines) {
        return traced(defines, tracingFeaturesOf(false, false));
    });
    for (SmartReference<ShaderResource>& s : mShaders)
        s = nullptr;
}

void SceneRenderHybrid::requestFrameShader(FrameShader which) const
{
    // The ray types' programs as the trace helper's table names them.
    static const char* const kSources[FrameShaderCount] = {
        "data/shader/trace/traceHybridPrimary.comp",
        "data/shader/scene/raytracing/hybrid/restirDirect.comp",
        HybridTraceHelper::rayType(HybridTraceHelper::PrimaryShadow).source,
        HybridTraceHelper::rayType(HybridTraceHelper::Indirect).source,
        "data/shader/scene/radianceCompositeHybrid.comp",
        "data/shader/trace/traceHybridPrimary.comp",
        "data/shader/trace/traceHybridBounce.comp",
        "data/shader/scene/raytracing/svgfConstructGBuffer.comp",
        "data/shader/post/gradientReprojection.comp",
        "data/shader/post/gradientSampleCreate.comp",
        TemporalReprojection::kSource,
        "data/shader/scene/raytracing/checkerboardResolve.comp",
        "data/shader/scene/raytracing/hybrid/hybridSortHits.comp",
        "data/shader/scene/raytracing/hybrid/hybridSortHits.comp",
        "data/shader/scene/raytracing/hybrid/hybridSortHits.comp",
        "data/shader/scene/raytracing/hybrid/hybridSortHits.comp",
        "data/shader/scene/missHybrid.comp",
        HybridTraceHelper::rayType(HybridTraceHelper::PrimarySubsurface).source,
        "data/shader/trace/traceHybridRefraction.comp",
        "data/shader/post/bilateralUpsample.comp",
        "data/shader/scene/raytracing/checkerboardResolve.comp",
        "data/shader/scene/raytracing/checkerboardResolve.comp",
        "data/shader/post/resolveRefractionObjectId.comp",
        "data/shader/scene/hybridRadianceClear.comp",
        "data/shader/scene/raytracing/hybrid/directReservoirCopy.comp",
        "data/shader/post/specularFeatures.comp",
        "data/shader/scene/raytracing/spatialhash/spatialhashDebug.comp",
        TemporalReprojection::kSource,
        "data/shader/scene/hybridRadianceCopy.comp",
        "data/shader/scene/raytracing/hybrid/directReservoirCopy.comp",
        HybridTraceHelper::rayType(HybridTraceHelper::SecondaryShadow).source,
        HybridTraceHelper::rayType(HybridTraceHelper::SecondarySubsurface).source};
    if (!mShadersBuilt || which >= FrameShaderCount)
        return;
    if (!mShaders[which])
        mShaders[which] = ShaderResource::create(kSources[which], mShaderDescs[which]);
}

ShaderResource* SceneRenderHybrid::frameShader(FrameShader which) const
{
    requestFrameShader(which);
    ShaderResource* s = mShadersBuilt ? mShaders[which].get() : nullptr;
    return s && s->finalize() ? s : nullptr;
}

bool SceneRenderHybrid::resamplesReflections(const SceneRenderOptions& options)
{
    // Below Full Quality the pixels off the checkerboard carry their reservoirs on. The
    // lighting views' direct and indirect parts keep the frame's own; the specular view
    // resamples as the lit view does (the two show the same reflections), the diffuse
    // view has none.
    return options.hstr && lightingSplitOf(options.componentViewMode) == 0 &&
           lightingLobeOf(options.componentViewMode) != 1;
}

void SceneRenderHybrid::requestFramePrograms(const Scene& scene, const SceneRenderOptions& options) const
{
    // The choices renderPrepass, renderLighting and the filter make for these options.
    requestFrameShader(rastersPrimaryHits() ? PrepassPrimaryShader : PrimaryShader);
    requestFrameShader(MissShader);
    requestFrameShader(options.componentViewMode == 30 ? SpatialHashDebugShader : CompositeShader);
    // The materials' programs are the most of it: every first hit's, and the bounces'
    // where they are shaded.
    requestPixelShading(kHybridPrimaryHitPass, mRefractionSet.empty() ? getPrimarySet() : mCameraSet, options);
    const RenderStateHybrid state(options, mHybrid);
    if (filtersFrames(options)) {
        for (FrameShader f : {PackShader, GradientReprojectShader, GradientSampleShader, ReprojectShader})
            requestFrameShader(f);
        requestFilterPrograms(options, state);
        if (mFilterLayers[ASVGFFilter::Specular] >= 0)
            requestFrameShader(ReprojectSpecularShader);
    }
    // The ray queues' steps (the camera rays run over one): the helpers' shared programs
    // start compiling with the first helper made.
    const DispatchHelper queueSteps;
    if (!scene.getTraceableScene())
        return;
    using RR = ReservoirResampler;
    if (!getLights().empty()) {
        for (FrameShader f : {CandidateShader, ShadowShader})
            requestFrameShader(f);
        mResampler.requestProgram(RR::DirectTemporal);
        mResampler.requestProgram(RR::DirectSpatial);
        if (firstHitsMayScatter()) {
            requestFrameShader(SubsurfaceShader);
            if (options.hgitr) {
                mResampler.requestProgram(RR::SubsurfaceTemporal);
                requestFrameShader(SubsurfaceCopyShader);
            }
            if (options.hgitr && state.checkerboard)
                mResampler.requestProgram(RR::SubsurfaceCheckerboardResolve);
            if (options.hgitr && options.hgisr && state.subsurfaceSpatialSamples > 0)
                mResampler.requestProgram(RR::SubsurfaceSpatial);
        }
    }
    requestFrameShader(DirectCopyShader);
    if (firstHitsMayRefract(options)) {
        requestFrameShader(RefractionShader);
        requestFrameShader(RefractionObjectIdShader);
        if (state.checkerboard) {
            requestFrameShader(RefractionResolveShader);
            requestFrameShader(RadianceCopyShader);
            mResampler.requestProgram(RR::WriteTransmission);
        }
    }
    const int32_t view = options.componentViewMode;
    if (view == 23 || view == 26 || view == 29)
        requestFrameShader(RadianceClearShader);
    const int32_t split = lightingSplitOf(options.componentViewMode);
    const int32_t limit = split == 1 ? std::max(state.diffuseBounceLimit, 1) : state.diffuseBounceLimit;
    const bool bounces = limit > 0;
    const bool checkerboard = state.checkerboard && (bounces || state.specularBounceLimit > 0);
    requestFrameShader(IndirectShader);
    const bool reflects = state.specularBounceLimit > 0 && firstHitsMayReflect();
    if (bounces || reflects) {
        requestFrameShader(BounceShader);
        if (!getLights().empty())
            requestFrameShader(BounceLightShader);
        if (!getLights().empty() && bouncesMayScatter())
            requestFrameShader(BounceSubsurfaceShader);
        const bool sorted = sortsBounceHits();
        if (sorted)
            for (FrameShader f : {SortClearShader, SortCountShader, SortRangesShader, SortPlaceShader})
                requestFrameShader(f);
        requestPixelShading(kHybridIndirectPass, getSecondarySet(), options, sorted);
    }
    // The temporal pass, and the spatial passes that take neighbours (renderLighting).
    const auto resampling = [&](RR::ReSTIRPass pass, int32_t samples, bool flag) {
        mResampler.requestProgram(pass == RR::Specular ? RR::SpecularTemporal : RR::GITemporal);
        if (samples <= 0)
            return;
        mResampler.requestProgram(RR::spatialProgramOf(pass, state.quality, false));
        if (RR::spatialSamples(pass, state.quality, true, samples, flag) > 0)
            mResampler.requestProgram(RR::spatialProgramOf(pass, state.quality, true));
    };
    // Below Full Quality the reflections are resampled at half resolution alone.
    const bool lowResSpecular = reflects && choosesLowResolutionSpecular(options, state);
    if (reflects && resamplesReflections(options) && !lowResSpecular)
        resampling(RR::Specular, reflectionNeighbours(options, state), options.hssr);
    if (checkerboard) {
        requestFrameShader(CheckerboardShader);
        requestFrameShader(SpecularResolveShader);
    }
    // Before the first sizing too: the backing's reduced-resolution targets may not be
    // made yet.
    if (lowResSpecular)
        requestLowResolutionSpecularPrograms(options, state);
    if (reflects && filtersFrames(options))
        requestFrameShader(SpecularFeaturesShader);
    // Below Full Quality the pixels' bounce light is resampled at half resolution alone.
    const bool lowRes = bounces && checkerboard && requestsLowResolutionGI(options, state);
    if (bounces && split == 0 && !lowRes)
        resampling(RR::DiffuseGI, state.giSpatialSamples, options.hgisr);
    if (lowRes)
        requestLowResolutionGIPrograms(options, state);
}

bool SceneRenderHybrid::anyMaterialOf(const RenderableSet& set, const std::function<bool(const Material*)>& test)
{
    for (const RenderableInfo& info : set.renderables)
        if (info.renderable && test(info.renderable->overrideMaterial ? info.renderable->overrideMaterial.get()
                                                                       : info.renderable->material.get()))
            return true;
    return false;
}

bool SceneRenderHybrid::anyFirstHitMaterial(const std::function<bool(const Material*)>& test) const
{
    return anyMaterialOf(getPrimarySet(), test);
}

bool SceneRenderHybrid::firstHitsMayReflect() const
{
    // Without a reflection subroutine a material's traced surface has no specular part,
    // so no first hit is glossy and every reflection ray would be skipped.
    constexpr uint32_t kReflectionSlot = 5;
    return anyFirstHitMaterial([](const Material* m) { return !m || m->getSubroutine(kReflectionSlot); });
}

bool SceneRenderHybrid::firstHitsMayScatter() const
{
    return anyFirstHitMaterial([](const Material* m) { return m && m->getScatterMaskBit(); });
}

bool SceneRenderHybrid::bouncesMayScatter() const
{
    return anyMaterialOf(getSecondarySet(), [](const Material* m) { return m && m->getScatterMaskBit(); });
}

bool SceneRenderHybrid::firstHitsMayRefract(const SceneRenderOptions& options) const
{
    return options.hRtRfr && anyFirstHitMaterial([](const Material* m) { return m && m->getCompositeHint() == 1; });
}

bool SceneRenderHybrid::makeBounceOutput(uint32_t slices) const
{
    mBounceOutput.destroy();
    mBounceSubsurfaceOutput.destroy();
    mBounceKept.destroy();
    mBounceKeptSlices = 0;
    rux::OutputDesc bounce;
    static const uint32_t kBounceSlots[4] = {0, 1, 3, 4};
    for (uint32_t i = 0; i < 4; ++i)
        bounce.loadStoreAttachments[kBounceSlots[i]].buffer = const_cast<rux::Buffer*>(&mBounceRecords[i]);
    // The sort lists, for as many shading groups as the render data holds now (made
    // again when a later update brings more).
    mSortGroups = 0;
    const uint32_t groups = std::max(shadingGroupCount(), 1u);
    struct SortList {
        rux::Buffer* buffer;
        uint64_t words;
        const char* name;
    };
    const SortList lists[3] = {
        {&mSortedHits, std::max<uint64_t>(uint64_t(mHybrid.getWidth()) * mHybrid.getHeight(), 1), "Hybrid sorted hits"},
        {&mSortRanges, uint64_t(groups) * 4, "Hybrid hit ranges"},
        {&mSortArguments, uint64_t(groups) * 3, "Hybrid hit dispatches"}};
    for (const SortList& l : lists)
        if (!makeFrameBuffer(*l.buffer, l.words * 4, 4, l.name))
            return false;
    // The rays' queue (hybridRayQueue.h).
    bounce.loadStoreAttachments[12].buffer = &mHybrid.counters;
    bounce.loadStoreAttachments[13].buffer = &mHybrid.arguments;
    bounce.loadStoreAttachments[15].buffer = &mHybrid.indirectRayIndex;
    // The bounce hits' shadow rays' queue ("Indirect Light Ray") and the subsurface
    // probes' ("SSS Ray", at the traced rays' word).
    bounce.loadStoreAttachments[14].buffer = &mHybrid.shadowRayIndex;
    bounce.loadStoreAttachments[8].buffer = &mHybrid.indirectRayIndex;
    bounce.loadStoreAttachments[9].buffer = &mSortedHits;
    bounce.loadStoreAttachments[10].buffer = &mSortRanges;
    bounce.loadStoreAttachments[11].buffer = &mSortArguments;
    // Without slices the pass still binds a record's worth (it writes none).
    if (!makeFrameBuffer(mBounceKept,
                         std::max<uint64_t>(uint64_t(mHybrid.getWidth()) * mHybrid.getHeight() * kBounceKeptBytes *
                                                slices,
                                            kBounceKeptBytes),
                         16, "Hybrid kept bounces"))
        return false;
    bounce.loadStoreAttachments[2].buffer = &mBounceKept;
    // The backing's (made before these outputs), as the first hits' probes bind them but
    // for the diffuse parts they keep apart, which the miss records stand in for.
    rux::OutputDesc subsurface = bounce;
    subsurface.loadStoreAttachments[5].buffer = &mHybrid.sssProbeRays;
    subsurface.loadStoreAttachments[7].buffer = &mHybrid.missRay;
    subsurface.loadStoreAttachments[9].buffer = &mHybrid.sssReservoirs;
    if (!mBounceOutput.create(bounce) || !mBounceSubsurfaceOutput.create(subsurface)) {
        Log::error("hybrid renderer: cannot make the bounce pass's output");
        return false;
    }
    mBounceKeptSlices = slices;
    mSortGroups = groups;
    return true;
}

bool SceneRenderHybrid::sortsBounceHits() const
{
    return sortsHitsOf(getSecondarySet()) && shadingGroupCount() > 0;
}

bool SceneRenderHybrid::sortSecondaryHits() const
{
    if (!sortsBounceHits() || !geometryGroupBuffer().valid(false))
        return false;
    // Lists made for fewer groups than a later update brought are made again before the
    // bounces (renderLighting).
    if (mSortGroups < shadingGroupCount())
        return false;
    ShaderResource* steps[4];
    for (uint32_t k = 0; k < 4; ++k)
        if (!(steps[k] = frameShader(FrameShader(SortClearShader + k))))
            return false;
    rux::ProfileGroupScope g("Sorting");
    rux::Render::setOutput(&mBounceOutput);
    const int32_t size[4] = {int32_t(mHybrid.getWidth()), int32_t(mHybrid.getHeight()), 0, 0};
    const uint32_t groups = shadingGroupCount();
    for (uint32_t k = 0; k < 4; ++k) {
        rux::Render::setShader(&steps[k]->getShader());
        rux::Render::setParam4i("uTraceSize"_sp, size);
        rux::Render::setParam1i("uTraceSortCount"_sp, int32_t(groups));
        rux::Render::setParam1i("uTraceGeometryCount"_sp, int32_t(geometryGroupCount()));
        rux::Render::setParamBuf("bTraceGeometryGroups"_sp, const_cast<rux::Buffer*>(&geometryGroupBuffer()));
        // Clear a group a thread, the ranges in one thread, count and place a pixel a
        // thread.
        if (k == 0)
            rux::Render::dispatch((groups + 63) / 64, 1, 1);
        else if (k == 2)
            rux::Render::dispatch(1, 1, 1);
        else
            rux::Render::dispatch(hybridGroups(mHybrid.getWidth()), hybridGroups(mHybrid.getHeight()), 1);
    }
    return true;
}

uint32_t SceneRenderHybrid::mappedBounces(uint32_t bounces) const
{
    if (bounces == 0)
        return 0;
    const uint64_t slice = std::max<uint64_t>(uint64_t(mHybrid.getWidth()) * mHybrid.getHeight() * kBounceKeptBytes, 1);
    const uint64_t fit = rux::Render::getContext().maxStorageBufferRange / slice;
    return uint32_t(std::min<uint64_t>(bounces, 1 + fit));
}

int32_t SceneRenderHybrid::guideWritesWanted() const
{
    const FrameBackingRT& rt = getRTBacking();
    if (mGuides)
        return rt.prepassDepth.valid(false) && rt.prepassMotionVectors.valid(false) ? 2 : 0;
    return mDepth && rt.prepassDepth.valid(false) ? 1 : 0;
}

bool SceneRenderHybrid::makeFrameOutputs()
{
    FrameBackingRT& rt = getRTBacking();
    mGuideWrites = guideWritesWanted();
    // The camera rays' guide images are bound in every frame; where a guide is not
    // written they see these stand-ins of its format.
    struct StandIn {
        rux::Texture* texture;
        uint8_t format;
        const char* name;
    };
    for (const StandIn& g : {StandIn{&mNoGuideDepth, rux::PIXEL_FORMAT_R_FLOAT32, "Hybrid no depth guide"},
                             StandIn{&mNoGuideMotion, rux::PIXEL_FORMAT_RG_FLOAT16, "Hybrid no motion guide"}}) {
        if (g.texture->valid(false))
            continue;
        rux::TextureDesc d = FrameBacking::targetDesc(1, 1, g.format, true);
        d.loadStore = true;
        if (!g.texture->create(d)) {
            Log::error("hybrid renderer: cannot make \"%s\"", g.name);
            return false;
        }
        g.texture->setDebugName(g.name);
    }
    mBounceOutput.destroy();
    static const char* const kBounceNames[4] = {"Hybrid bounce hits", "Hybrid bounce path states",
                                                "Hybrid bounce attributes", "Hybrid bounce surfaces"};
    for (uint32_t i = 0; i < 4; ++i)
        if (!makeFrameBuffer(mBounceRecords[i], uint64_t(mHybrid.getWidth()) * mHybrid.getHeight() * 32, 16,
                             kBounceNames[i]))
            return false;
    if (!makeBounceOutput(0))
        return false;
    struct GIBuffer {
        rux::Buffer* buffer;
        uint64_t bytes;
        const char* name;
    };
    const GIBuffer giBuffers[4] = {{&mSubsurfaceLight, 16, "Hybrid subsurface diffuse light"},
                                  {&mCameraQueue, 4, "Hybrid camera ray queue"},
                                  {&mSurfaceQueue, 4, "Hybrid surface queue"},
                                  {&mMissQueue, 4, "Hybrid miss queue"}};
    mResampler.buildInputs(mHybrid);
    for (const GIBuffer& g : giBuffers)
        if (!makeFrameBuffer(*g.buffer, uint64_t(mHybrid.getWidth()) * mHybrid.getHeight() * g.bytes,
                             g.bytes == 4 ? 4 : 16, g.name))
            return false;
    for (uint32_t set = 0; set < 2; ++set) {
        for (rux::Output* o : {&mPrimaryOutput[set], &mLightingOutput[set], &mIndirectOutput[set], &mCompositeOutput[set],
                               &mGIOutput[set], &mSpecularOutput[set], &mSubsurfaceLateOutput[set]})
            o->destroy();
        rux::OutputDesc primary, lighting, indirect, composite, gi, specular;
        for (rux::OutputDesc* d : {&primary, &lighting, &indirect, &composite, &gi, &specular})
            hybridHitSlots(mHybrid, set, *d);
        primary.loadStoreAttachments[5].texture = mGuideWrites >= 1 ? &rt.prepassDepth : &mNoGuideDepth;
        primary.loadStoreAttachments[6].texture = mGuideWrites >= 2 ? &rt.prepassMotionVectors : &mNoGuideMotion;
        lighting.loadStoreAttachments[2].buffer = &mHybrid.missRay;
        // The direct light's reservoirs of the last frame: the temporal pass reads them,
        // the copy after the frame's direct passes writes them.
        lighting.loadStoreAttachments[26].buffer = &mHybrid.directHistory;
        lighting.loadStoreAttachments[5].buffer = &mHybrid.sssProbeRays;
        lighting.loadStoreAttachments[9].buffer = &mHybrid.sssReservoirs;
        // Their history, which the copy after the frame's subsurface passes writes.
        lighting.loadStoreAttachments[27].buffer = &mHybrid.sssHistory;
        // What the refraction rays see below Full Quality, resolved and labelled in place.
        lighting.loadStoreAttachments[10].texture = &mHybrid.refractionTemp;
        // And there the share of it bent through the surface, as the pixel's transmission
        // sample, beside its direct-light reservoir (hybridFrame.h): the refraction rays go
        // before the bounce light's resampling, which reads the GI samples' record.
        lighting.loadStoreAttachments[25].buffer = &mHybrid.missRay;
        using RR = ReservoirResampler;
        const RR::Inputs& giTemporal = mResampler.temporalInputs(RR::DiffuseGI, set);
        const RR::Inputs& specularTemporal = mResampler.temporalInputs(RR::Specular, set);
        // The first spatial iteration keeps its reservoirs where the second reads them.
        lighting.loadStoreAttachments[6].buffer = mResampler.spatialInputs(RR::DiffuseGI, true, set).reservoir;
        // The ray queues (hybridRayQueue.h): the light samples' shadow rays, which the
        // GI pass's output binds for the visibility program that runs on it too, and the
        // diffuse paths.
        for (rux::OutputDesc* d : {&lighting, &gi, &indirect}) {
            d->loadStoreAttachments[12].buffer = &mHybrid.counters;
            d->loadStoreAttachments[13].buffer = &mHybrid.arguments;
        }
        for (rux::OutputDesc* d : {&lighting, &gi})
            d->loadStoreAttachments[14].buffer = &mHybrid.shadowRayIndex;
        // The camera rays fill their queue and the surface queue, over which the
        // resampling passes of every output but the diffuse paths' run.
        for (rux::OutputDesc* d : {&primary, &specular}) {
            d->loadStoreAttachments[12].buffer = &mHybrid.counters;
            d->loadStoreAttachments[13].buffer = &mHybrid.arguments;
        }
        primary.loadStoreAttachments[14].buffer = &mCameraQueue;
        primary.loadStoreAttachments[11].buffer = &mMissQueue;
        // The miss pass empties the direct light's records of the pixels that see the sky.
        primary.loadStoreAttachments[2].buffer = &mHybrid.missRay;
        primary.loadStoreAttachments[7].buffer = &mHybrid.sssProbeRays;
        for (rux::OutputDesc* d : {&primary, &lighting, &gi, &specular})
            d->loadStoreAttachments[15].buffer = &mSurfaceQueue;
        indirect.loadStoreAttachments[15].buffer = &mHybrid.indirectRayIndex;
        indirect.loadStoreAttachments[11].buffer = &mMissQueue;  // the bounces' misses
        indirect.loadStoreAttachments[5].buffer = &mHybrid.sssProbeRays;
        indirect.loadStoreAttachments[6].buffer = &mHybrid.hashIndirectSubmission;
        indirect.loadStoreAttachments[7].buffer = giTemporal.sample;
        indirect.loadStoreAttachments[8].buffer = specularTemporal.sample;
        specular.loadStoreAttachments[5].buffer = &mHybrid.sssProbeRays;
        specular.loadStoreAttachments[6].buffer = specularTemporal.reservoir;
        gi.loadStoreAttachments[2].buffer = &mHybrid.missRay;  // the visibility program's second GI pass
        gi.loadStoreAttachments[5].buffer = &mHybrid.sssProbeRays;
        gi.loadStoreAttachments[6].buffer = giTemporal.reservoir;
        // The first hits that scatter beneath their surface, queued at the traced rays'
        // word by the direct light's spatial pass (the visibility program, which runs on
        // the GI pass's output too).
        for (rux::OutputDesc* d : {&lighting, &gi}) {
            d->loadStoreAttachments[7].buffer = &mSubsurfaceLight;
            d->loadStoreAttachments[8].buffer = &mHybrid.indirectRayIndex;
        }
        composite.loadStoreAttachments[2].buffer = &rt.pathStates[1];
        rux::OutputDesc subsurfaceLate = lighting;
        subsurfaceLate.loadStoreAttachments[8].buffer = &mSurfaceQueue;
        if (!mPrimaryOutput[set].create(primary) || !mLightingOutput[set].create(lighting) ||
            !mSubsurfaceLateOutput[set].create(subsurfaceLate) ||
            !mIndirectOutput[set].create(indirect) || !mCompositeOutput[set].create(composite) ||
            !mGIOutput[set].create(gi) || !mSpecularOutput[set].create(specular)) {
            Log::error("hybrid renderer: cannot make the frame passes' outputs");
            return false;
        }
    }
    return makeResolveOutputs() && makeFilterOutputs();
}

RayTracingFeatures SceneRenderHybrid::tracingFeaturesOf(bool firstHit, bool prepassObject) const
{
    RayTracingFeatures f = tracingFeatures();
    f.acceptFirstHit = firstHit;
    // The raster's sub-mesh is traced as the raster drew it: front faces only (a face
    // drawn from behind is found by the whole-scene trace the shader falls back to).
    f.cullBackFaces = f.cullBackFaces || prepassObject;
    f.traceObject = f.traceObject || prepassObject;
    return f;
}

void SceneRenderHybrid::bindHybridTrace(const HybridTraceBinderData& data) const
{
    const Scene& scene = *data.scene;
    const SceneRenderOptions& options = *data.options;
    const int32_t size[4] = {int32_t(mHybrid.getWidth()), int32_t(mHybrid.getHeight()), 0, int32_t(data.frameWord)};
    rux::Render::setParam4i("uTraceSize"_sp, size);
    rux::Render::setParam1f("uRadianceClamp"_sp, data.clamp);
    // The hybrid's own shadow offset, also where the view mode chose the hybrid for
    // another method (the spatial-hash view).
    rux::Render::setParam1f("uRayOriginBias"_sp, options.hShdBias);
    // The ray queues' entries: 16 bytes a shadow ray, 4 a path.
    rux::Render::setParam1i("uShadowQueueCapacity"_sp,
                            int32_t(std::min<uint64_t>(mHybrid.shadowRayIndex.getDesc().size / 16, 0x7FFFFFFF)));
    rux::Render::setParam1i("uPathQueueCapacity"_sp,
                            int32_t(std::min<uint64_t>(mHybrid.indirectRayIndex.getDesc().size / 4, 0x7FFFFFFF)));
    rux::Render::setParam1i("uShadowQueueWord"_sp, int32_t(shadowQueueWord()));
    rux::Render::setParam1i("uPathQueueWord"_sp, int32_t(pathQueueWord()));
    rux::Render::setParam1i("uSubsurfaceQueueCapacity"_sp,
                            int32_t(std::min<uint64_t>(mHybrid.indirectRayIndex.getDesc().size / 4, 0x7FFFFFFF)));
    rux::Render::setParam1i("uSubsurfaceQueueWord"_sp, int32_t(pathQueueWord()));
    const int32_t pixels = int32_t(std::min<uint64_t>(uint64_t(mHybrid.getWidth()) * mHybrid.getHeight(), 0x7FFFFFFF));
    rux::Render::setParam1i("uCameraQueueCapacity"_sp, pixels);
    rux::Render::setParam1i("uSurfaceQueueCapacity"_sp, pixels);
    rux::Render::setParam1i("uMissQueueCapacity"_sp, pixels);
    rux::Render::setParam1i("uMissQueueWord"_sp, int32_t(missQueueWord()));
    rux::Render::setParam1i("uCameraQueueWord"_sp, int32_t(kCameraQueueWord));
    rux::Render::setParam1i("uSurfaceQueueWord"_sp, int32_t(kSurfaceQueueWord));
    rux::Render::setParam1i("uLightingSplit"_sp, lightingSplitOf(options.componentViewMode));
    rux::Render::setParam1i("uLightingLobe"_sp, lightingLobeOf(options.componentViewMode));
    const int32_t layers[4] = {0, std::max(mFilterLayers[1], 0), std::max(mFilterLayers[2], 0), 0};
    rux::Render::setParam4i("uFilterLayers"_sp, layers);
    bindLaidLight();
    // The diffuse parts the scattering first hits kept apart, as the subsurface light's
    // write reads them (the reflections' write shares its program).
    rux::Render::setParamBuf("bHybridSubsurfaceRead"_sp, &mSubsurfaceLight);
    rux::Render::setParamBuf("bSurfaces"_sp, const_cast<rux::Buffer*>(&surfaceBuffer()));
    rux::Render::setParam1i("uSurfaceCount"_sp, int32_t(getSurfaceRecords().size() / kSurfaceRecordFloats));
    rux::Render::setParamBuf("bSurfaceSeeThrough"_sp, const_cast<rux::Buffer*>(&mSeeThrough));
    rux::Render::setParam1i("uSeeThroughCount"_sp, mAnySeeThrough ? int32_t(mSeeThroughRecords.size() / 4) : 0);
    const uint32_t lights = uint32_t(std::min<size_t>(getLights().size(), Light::kMaxLights));
    rux::Render::setParamBuf("bLightData"_sp, const_cast<rux::Buffer*>(&lightBuffer()));
    rux::Render::setParam1i("uLightCountTotal"_sp, int32_t(lights));
    bindMiss(scene, options);
    bindPreviousCamera(options);
    if (mDesc.traceBackend) {
        // Bound as the programs were made (see buildFrameShaders).
        RayTracingFeatures f = tracingFeaturesOf(data.firstHit && !mHybridFeatures.seeThrough, data.prepassObject);
        mDesc.traceBackend->bindRayTracing(f, rux::SHADER_COMPUTE);
    }
}

void SceneRenderHybrid::cameraJitterOf(vec2 offsets, float jitter[4])
{
    jitter[0] = -offsets.x;
    jitter[1] = offsets.y;
    jitter[2] = rux::Render::getContext().textureOriginTopLeft ? 1.0f : 0.0f;
    jitter[3] = 0.0f;
}

void SceneRenderHybrid::bindReservoir(const ReservoirBinderData& data) const
{
    const SceneRenderOptions& options = *data.state->options;
    bindHybridTrace({data.state->scene, &options, data.state->frameRandom, data.clamp, data.visibility, false});
    if (data.cameraJitter) {
        float jitter[4];
        cameraJitterOf(getSampleOffsets(options), jitter);
        rux::Render::setParam4f("uCameraJitter"_sp, jitter);
    }
    rux::Render::setParam1i("uCheckerboard"_sp, data.checker);
    rux::Render::setParam1i("uGIQuarter"_sp, data.quarter);
    if (data.more)
        data.more();
}

ReservoirResampler::Dispatch SceneRenderHybrid::reservoirDispatch(rux::Output* output, ReservoirBinderData data) const
{
    ReservoirResampler::Dispatch d;
    d.output = output;
    d.binder = [this](const ReservoirBinderData& b) { bindReservoir(b); };
    d.binderData = std::move(data);
    return d;
}

ReservoirResampler::Dispatch SceneRenderHybrid::reservoirDispatchOverSurfaces(rux::Output* output,
                                                                              ReservoirBinderData data) const
{
    ReservoirResampler::Dispatch d = reservoirDispatch(output, std::move(data));
    d.arguments = &mHybrid.arguments;
    d.argumentsOffset = uint64_t(kSurfaceQueueWord) * 4;
    return d;
}

bool SceneRenderHybrid::framePass(const Scene& scene, const SceneRenderOptions& options, const FramePass& pass,
                                  uint32_t frameWord, const std::function<void()>& bind) const
{
    ShaderResource* s = frameShader(pass.shader);
    if (!s)
        return false;
    rux::ProfileGroupScope g(pass.name);
    rux::Render::setOutput(pass.output);
    rux::Render::setShader(&s->getShader());
    bindHybridTrace({&scene, &options, frameWord, pass.clamp, pass.firstHit, pass.shader == PrepassPrimaryShader});
    if (bind)
        bind();
    std::optional<rux::ProfileGroupScope> dispatchGroup;
    if (pass.dispatchGroup)
        dispatchGroup.emplace(pass.dispatchGroup);
    if (pass.arguments)
        rux::Render::dispatchIndirect(pass.arguments, pass.argumentsOffset);
    else
        rux::Render::dispatch(pass.groupsX ? pass.groupsX : hybridGroups(mHybrid.getWidth()),
                              pass.groupsY ? pass.groupsY : hybridGroups(mHybrid.getHeight()), 1);
    rux::Render::setOutput(nullptr);
    return true;
}

uint32_t SceneRenderHybrid::shadowQueueWord()
{
    return HybridTraceHelper::rayType(HybridTraceHelper::PrimaryShadow).argumentOffset / 4;
}

uint32_t SceneRenderHybrid::pathQueueWord()
{
    return HybridTraceHelper::rayType(HybridTraceHelper::Indirect).argumentOffset / 4;
}

void SceneRenderHybrid::prepareRayQueue(uint32_t word, bool clear) const
{
    DispatchHelper helper;
    helper.groupSize[0] = 64;
    if (clear) {
        helper.clearOffset = int32_t(word);
        helper.clearCount = 1;
    } else {
        helper.countArgsOffset = int32_t(word);
    }
    helper.prepareDispatchIndirect(&mHybrid.argumentsOutput);
    rux::Render::setOutput(nullptr);
}

SceneRenderHybrid::FramePass SceneRenderHybrid::overSurfaces(FramePass pass, const FrameBackingHybrid& backing)
{
    pass.arguments = &backing.arguments;
    pass.argumentsOffset = uint64_t(kSurfaceQueueWord) * 4;
    return pass;
}

void SceneRenderHybrid::renderPrepass(const Scene& scene, const SceneRenderOptions& options, RenderState& state,
                                      uint32_t frameWord) const
{
    SceneAccelerationStructure* traced = mDesc.traceBackend ? mDesc.traceBackend->getSceneAS() : nullptr;
    if (traced)
        traced->beginTrace();
    const vec2 jitter = getSampleOffsets(options);
    rux::ProfileGroupScope group("Prepass");
    rux::Output* output = &mPrimaryOutput[mFrameCounter & 1u];
    // The G-buffer prepass where every material can draw it, else the path tracer's
    // prepass of the sub-mesh ids alone.
    const bool prepass = rastersPrimaryHits() && frameShader(PrepassPrimaryShader);
    const bool gbuffer = prepass && getRTBacking().prepassObjectIndex.valid(false) &&
                         drawGBufferPrepass(scene, options, state, jitter);
    const bool rastered = gbuffer || (prepass && drawPrimaryPrepass(scene, options));
    mRasteredPrimary = rastered;
    mGBufferDrawn = gbuffer;
    const auto cameraBinds = [&](int32_t mode) {
        rux::Render::setParam1i("uCameraQueueMode"_sp, mode);
        bindCamera(options, jitter);
        if (rastered) {
            rux::Render::setParamTex("tPrepassObjectID"_sp, &getRTBacking().prepassObjectIndex);
            rux::Render::setParamTex("tPrepassGBufferObject"_sp,
                                     gbuffer ? &mGBufferObject : &getRTBacking().prepassGeometry);
            rux::Render::setParam1i("uPrepassFromGBuffer"_sp, gbuffer ? 1 : 0);
        }
        rux::Render::setParam1i("uGuideWrites"_sp, mGuideWrites);
        rux::Render::setParamBuf("bSurfaceEmission"_sp, const_cast<rux::Buffer*>(&mBounceEmission));
    };
    {
        // A pass over every pixel queues the pixels the raster saw nothing at as misses and
        // the others' rays, traced over the queue; the rays that meet a surface fill the
        // surface queue, the others the miss queue, which the miss pass shades.
        rux::ProfileGroupScope rays("Camera Rays");
        const FrameShader program = rastered ? PrepassPrimaryShader : PrimaryShader;
        for (const uint32_t word : {kCameraQueueWord, kSurfaceQueueWord, missQueueWord()})
            prepareRayQueue(word, true);
        if (framePass(scene, options, {"Queue Rays", program, output, options.hDClamp, false}, frameWord,
                      [&] { cameraBinds(1); })) {
            prepareRayQueue(kCameraQueueWord, false);
            FramePass queued{"Rays", program, output, options.hDClamp, false};
            queued.arguments = &mHybrid.arguments;
            queued.argumentsOffset = uint64_t(kCameraQueueWord) * 4;
            framePass(scene, options, queued, frameWord, [&] { cameraBinds(2); });
        }
        prepareRayQueue(kSurfaceQueueWord, false);
        executeInterectionMiss(scene, options, output, frameWord);
    }
    // The materials' traced programs put their surfaces (maps, normal maps, emission)
    // over the sub-meshes' albedo.
    RenderStateRT shading(options, &scene, mAccumulatedSamples, mFrameOffset);
    shading.startPrimaryShading();
    shading.bounceRandom = frameWord;
    rux::Render::setOutput(output);
    shadeHits(kHybridPrimaryHitPass, mRefractionSet.empty() ? getPrimarySet() : mCameraSet, shading, 0, options.hDClamp);
    rux::Render::setOutput(nullptr);
    if (traced)
        traced->endTrace();
}

void SceneRenderHybrid::executeInterectionMiss(const Scene& scene, const SceneRenderOptions& options,
                                               rux::Output* output, uint32_t frameWord) const
{
    prepareRayQueue(missQueueWord(), false);
    FramePass misses{"Miss Shader", MissShader, output, options.hDClamp, false};
    misses.arguments = &mHybrid.arguments;
    misses.argumentsOffset = uint64_t(missQueueWord()) * 4;
    framePass(scene, options, misses, frameWord, [&] {
        rux::Render::setParam1i("uFrameSet"_sp, int32_t(mFrameCounter & 1u));
        bindSeenBehind();
    });
}

SPLightingHybrid SceneRenderHybrid::primaryLighting(const Scene& scene, const SceneRenderOptions& options) const
{
    return primaryShadingState(scene, options, RenderStateHybrid(options, mHybrid)).lighting;
}

SceneRenderHybrid::ShadingState SceneRenderHybrid::primaryShadingState(const Scene& scene,
                                                                       const SceneRenderOptions& options,
                                                                       const RenderStateHybrid& state) const
{
    ShadingState s;
    // The scene's lights by kind, shape and gel, its sky and backdrops and the first hits'
    // materials, as the lighting programs are made for them; then the frame's choices.
    s.lighting = SPLightingHybrid(LightingKey::traitsOf(scene), options, getPrimarySet(), getLights(),
                                  SPLightingHybrid::FrameChoices());
    SPLightingHybrid& l = s.lighting;
    l.setFeature(SPLightingHybrid::ComponentShading,
                 options.componentViewMode >= 22 && options.componentViewMode <= 29);
    l.setFeature(SPLightingHybrid::RadianceCache, RadianceCache::enabled(options) && !options.finalRender);
    l.setFeature(SPLightingHybrid::Checkerboard, state.checkerboard);
    l.setFeature(SPLightingHybrid::LowResGI, wantsLowResolutionGI(options, state));
    l.setFeature(SPLightingHybrid::SecondaryHitGBuffer, state.quality == 2 || options.finalRender);
    l.setFeature(SPLightingHybrid::RayTracedRefraction, options.hRtRfr);
    return s;
}

void SceneRenderHybrid::executeReSTIRDL(const RenderStateHybrid& state, const ShadingState&) const
{
    rux::ProfileGroupScope g("ReSTIR DI");
    const uint32_t set = mFrameCounter & 1u;
    rux::Output* lighting = &mLightingOutput[set];
    ReservoirBinderData temporal;
    temporal.state = &state;
    temporal.clamp = state.options->hDClamp;
    // The reservoirs of the last frame are found along the prepass's motion.
    temporal.more = [this] {
        bindFilterSize();
        bindFilterMotion();
    };
    // A fresh history buffer holds whatever the memory held (another renderer's
    // reservoirs): the first frame after the backing was made reuses none.
    const int32_t limit = mResampler.historyLimit;
    if (mFrameCounter == 0)
        mResampler.historyLimit = 0;
    mResampler.dispatchDirectTemporal(reservoirDispatchOverSurfaces(lighting, std::move(temporal)), false, set);
    mResampler.historyLimit = limit;
    if (firstHitsMayScatter())
        prepareRayQueue(pathQueueWord(), true);
    ReservoirBinderData spatial;
    spatial.state = &state;
    spatial.clamp = state.options->hDClamp;
    spatial.visibility = true;
    mResampler.dispatchDirectSpatial(reservoirDispatchOverSurfaces(lighting, std::move(spatial)),
                                     state.directSpatialSamples, set);
}

void SceneRenderHybrid::postRender(const Scene& scene, const SceneRenderOptions& options,
                                   const RenderStateHybrid& state, const ShadingState&, const IndirectLighting& lit,
                                   SubsurfaceSteps& subsurface) const
{
    const uint32_t frameWord = state.frameRandom;
    const BouncePattern pattern = bouncePatternOf(options, state);
    const bool refracts = firstHitsMayRefract(options);
    const uint32_t refractionChecker = refracts ? checkerOf(state) : 0;
    // The pixels the frame's rays left out take their traced neighbours' samples first;
    // the reflections' write, which lays their resampled light, completes them itself.
    resolveIndirect(scene, options, frameWord, lit.stored && pattern.checkerboard ? pattern.checker : 0, refracts,
                    refractionChecker);
    const ResampledLight resampled = indirectResample(scene, options, state, lit, &subsurface);
    // Below Full Quality the pixels that traced no path take the (resampled) light of
    // their traced neighbours.
    if (lit.stored && pattern.checkerboard)
        framePass(scene, options,
                  overSurfaces({"Resolve Diffuse Checkerboard", CheckerboardShader, &mLightingOutput[mFrameCounter & 1u],
                                options.hIClamp, false},
                               mHybrid),
                  frameWord, [&] {
                      rux::Render::setParam1i("uCheckerboard"_sp, pattern.checker);
                      rux::Render::setParam1i("uGIQuarter"_sp, pattern.quarter);
                  });
    // The subsurface passes a frame without the half-resolution chain left.
    subsurface.runAll();
    mSubsurfaceHistory = subsurface.resampled;
    copyDirectReservoir(scene, options, frameWord);
    if (subsurface.resampled)
        copySubsurfaceReservoir(scene, options, frameWord);
    const bool filtered = filtersFrames(options);
    mSpecularFeatures = false;
    if (lit.reflected && filtered)
        computeSpecularFeatures(scene, options, frameWord, pattern.checker);
    if (filtered)
        createGradientSamples(scene, options, frameWord);
    filterDiffuseGIRadiance(state);
    // The light the glass bends (checkerboarded frames), then what its face reflects,
    // joined before the direct layer's filter reads them.
    writeTransmission(scene, options, frameWord, refractionChecker);
    copyRefraction(scene, options, frameWord);
    filterDirectAndSpecularRadiance(state);
    mSpecularHistory = resampled.specular;
    mGIHistory = resampled.gi;
}

void SceneRenderHybrid::renderLighting(const Scene& scene, const SceneRenderOptions& options,
                                       const RenderStateHybrid& state, uint32_t frameWord) const
{
    rux::ProfileGroupScope group("Lighting Hybrid");
    const ShadingState primary = primaryShadingState(scene, options, state);
    // The bounces shade without the lighting views' component shading.
    ShadingState indirect = primary;
    indirect.lighting.setFeature(SPLightingHybrid::ComponentShading, false);
    const uint32_t set = mFrameCounter & 1u;
    SceneAccelerationStructure* traced = mDesc.traceBackend ? mDesc.traceBackend->getSceneAS() : nullptr;
    if (traced)
        traced->beginTrace();
    float cameraJitter[4];
    cameraJitterOf(getSampleOffsets(options), cameraJitter);
    const auto reservoirs = [&] {
        rux::Render::setParam4f("uCameraJitter"_sp, cameraJitter);
        rux::Render::setParam1i("uFrameSet"_sp, int32_t(set));
        rux::Render::setParam1i("uHistoryLimit"_sp, mHistoryLimit);
        rux::Render::setParam1i("uSpatialSamples"_sp, std::max(state.directSpatialSamples, 0));
        rux::Render::setParamBuf("bHybridPrevHits"_sp, &mHybrid.pathState0[set ^ 1u]);
    };
    // The resampler's passes run over the surface queue; besides the frame's block they
    // read the camera's jitter and the pattern of the pixels that traced this frame.
    mResampler.historyLimit = mHistoryLimit;
    const auto resampling = [&](rux::Output* output, float clamp, bool visibility, int32_t checkered, int32_t quartered,
                                const std::function<void()>& more) {
        ReservoirBinderData b;
        b.state = &state;
        b.clamp = clamp;
        b.visibility = visibility;
        b.checker = checkered;
        b.quarter = quartered;
        b.more = more;
        return reservoirDispatchOverSurfaces(output, std::move(b));
    };
    const auto motion = [&] {
        bindFilterSize();
        bindFilterMotion();
    };
    rux::Output* lighting = &mLightingOutput[set];
    if (!getLights().empty()) {
        prepareRayQueue(shadowQueueWord(), true);
        if (framePass(scene, options,
                      overSurfaces({"LightSample", CandidateShader, lighting, options.hDClamp, false}, mHybrid),
                      frameWord, reservoirs)) {
            prepareRayQueue(shadowQueueWord(), false);
            FramePass shadow{"Shadow ray", ShadowShader, lighting, options.hDClamp, true};
            shadow.arguments = &mHybrid.arguments;
            shadow.argumentsOffset = uint64_t(shadowQueueWord()) * 4;
            framePass(scene, options, shadow, frameWord, [&] {
                rux::Render::setParam1i("uFrameSet"_sp, int32_t(set));
                rux::Render::setParam1i("uSpatialSamples"_sp, 0);
                rux::Render::setParam1i("uSpatialWrites"_sp, 0);
                // Declared by the visibility rays' body for its resampling passes, unread
                // by the shadow rays.
                rux::Render::setParamBuf("bHybridGITemporal"_sp,
                                         mResampler.spatialInputs(ReservoirResampler::DiffuseGI, false, set).reservoir);
            });
        }
        executeReSTIRDL(state, primary);
    }
    const BouncePattern pattern = bouncePatternOf(options, state);
    const uint32_t bounces = pattern.bounces;
    // The subsurface reservoirs' passes after the probes. Below Full Quality, where the
    // bounce light goes on at half resolution, the resolve follows the bounce light's
    // (after its paths, so over the surface queue: the probes' queue is the paths' by
    // then) and the temporal and spatial passes its reservoirs' copy; otherwise they
    // follow the probes straight.
    SubsurfaceSteps subsurface;
    if (!getLights().empty() && firstHitsMayScatter()) {
        prepareRayQueue(pathQueueWord(), false);
        FramePass scatter{"SSS Ray", SubsurfaceShader, lighting, options.hDClamp, false};
        scatter.arguments = &mHybrid.arguments;
        scatter.argumentsOffset = uint64_t(pathQueueWord()) * 4;
        // The probes go into a reservoir each, merged with the last frame's over the same
        // queue, or light the pixels themselves.
        const bool reservoirs = options.hgitr && mResampler.indirectTemporalShader(ReservoirResampler::Subsurface) &&
                                mResampler.indirectTemporalShader(ReservoirResampler::Subsurface)->finalize();
        // Below Full Quality, with the reservoirs, half the hits probe (the other half
        // each next frame) and the others take their neighbours' reservoirs.
        const int32_t subsurfaceChecker = reservoirs ? checkerOf(state) : 0;
        if (framePass(scene, options, scatter, frameWord,
                      [&] {
                          rux::Render::setParam1i("uSubsurfaceReservoirs"_sp, reservoirs ? 1 : 0);
                          rux::Render::setParam1i("uCheckerboard"_sp, subsurfaceChecker);
                          // The first hits' probes (the program is the bounces' too).
                          rux::Render::setParam1i("uBounceHits"_sp, 0);
                      }) &&
            reservoirs) {
            using RR = ReservoirResampler;
            const bool late = subsurfaceChecker != 0 && bounces > 0 && lightingSplitOf(options.componentViewMode) == 0 &&
                              wantsLowResolutionGI(options, state);
            // The passes' queue: the probes', or the surface queue (its pixels that
            // scatter nothing leave at once).
            const uint64_t probesOffset = scatter.argumentsOffset;
            const auto queued = [&, late, subsurfaceChecker, probesOffset](const std::function<void()>& more) {
                ReservoirResampler::Dispatch d =
                    resampling(late ? &mSubsurfaceLateOutput[set] : lighting, options.hDClamp, false,
                               subsurfaceChecker, 0, [&, late, more] {
                                   if (more)
                                       more();
                                   if (late) {
                                       rux::Render::setParam1i("uSubsurfaceQueueWord"_sp, int32_t(kSurfaceQueueWord));
                                       rux::Render::setParam1i("uSubsurfaceQueueCapacity"_sp,
                                                               int32_t(std::min<uint64_t>(
                                                                   uint64_t(mHybrid.getWidth()) * mHybrid.getHeight(),
                                                                   0x7FFFFFFF)));
                                   }
                               });
                d.argumentsOffset = late ? uint64_t(kSurfaceQueueWord) * 4 : probesOffset;
                return d;
            };
            if (subsurfaceChecker != 0)
                subsurface.resolve = [&, queued] {
                    rux::ProfileGroupScope g("Resolve SSS Checkerboard Reservoir");
                    mResampler.dispatchCheckerboardReservoirResolve(HybridReservoirResolvePass::Subsurface, queued({}),
                                                                    mHybrid.getWidth(), mHybrid.getHeight(),
                                                                    mHybrid.getWidth(), mHybrid.getHeight(), set);
                };
            subsurface.resample = [&, queued] {
                rux::ProfileGroupScope g("ReSTIR SSS");
                // Then its neighbours' on the same surface; the result is laid in radiance.
                const int32_t neighbours = RR::spatialSamples(RR::Subsurface, state.quality, false,
                                                              state.subsurfaceSpatialSamples, options.hgisr);
                const bool spatial = options.hgisr && neighbours > 0;
                const int32_t layer = subsurfaceLayerOf(state);
                const int32_t lays = layer >= 0 ? 1 : 0;
                // Fresh buffers, or a frame that scattered nothing, leave no history.
                subsurface.resampled = mResampler.dispatchIndirectTemporal(
                    RR::Subsurface, queued([&, spatial, lays] {
                        motion();
                        rux::Render::setParam1i("uSubsurfaceWrites"_sp, spatial ? 0 : 1);
                        rux::Render::setParam1i("uSubsurfaceLays"_sp, lays);
                        rux::Render::setParam1i("uCheckerboard"_sp, 0);
                    }),
                    mFrameCounter > 0 && mSubsurfaceHistory ? mHistoryLimit : 0, set);
                const bool spatialRan =
                    subsurface.resampled && spatial &&
                    mResampler.dispatchIndirectSpatial(RR::Subsurface, state.quality, false, queued([lays] {
                                                           rux::Render::setParam1i("uCheckerboard"_sp, 0);
                                                           rux::Render::setParam1i("uSubsurfaceLays"_sp, lays);
                                                       }),
                                                       neighbours, false, set);
                if (subsurface.resampled && layer >= 0)
                    writeSubsurfaceReservoir(queued({}), layer, spatialRan);
            };
            if (!late)
                subsurface.runAll();
        }
    }
    const bool lowRes = bounces > 0 && wantsLowResolutionGI(options, state);
    const bool lowResSpecular = pattern.checkerboard && wantsLowResolutionSpecular(options, state);
    if (lowRes || lowResSpecular)
        generateGBufferMipmaps(state);
    // The lighting views of the light that came off another surface first show none the
    // first hits reflect of the lights straight.
    const int32_t view = options.componentViewMode;
    if (view == 23 || view == 26 || view == 29) {
        const std::array<int32_t, 3> channels = computeOutputChannelsIdx(state, false);
        clearRadianceBuffer(scene, options, frameWord, 0.0f, channels[2] >= 0 ? 2 : -1, true);
        if (firstHitsMayRefract(options))
            clearRefractionChannel();
    }
    // Whether the reflections of this frame's pixels off the checkerboard are resolved,
    // and whether reflection rays went (their features guide the filter).
    IndirectLighting lit;
    {
        rux::ProfileGroupScope gi("Diffuse GI Ray");
        lit = renderIndirectLighting(scene, options, state, indirect);
    }
    // What the surfaces that let light through show behind them, kept in a channel of
    // its own for the filter's direct layer and the composite; below Full Quality
    // traced on the checkerboard and resolved, labelled in every mode.
    const bool refracts = firstHitsMayRefract(options);
    const int32_t refractionChecker = refracts ? checkerOf(state) : 0;
    if (refracts)
        framePass(scene, options,
                  overSurfaces({"Refraction Ray", RefractionShader, &mLightingOutput[set], options.hIClamp, false},
                               mHybrid),
                  frameWord, [&] {
                      rux::Render::setParam1i("uRefractionEvents"_sp, std::max(state.refractionBounceLimit, 1));
                      rux::Render::setParam1i("uCheckerboard"_sp, refractionChecker);
                      rux::Render::setParam1i("uGIQuarter"_sp, 0);
                  });
    postRender(scene, options, state, primary, lit, subsurface);
    if (traced)
        traced->endTrace();
    mCache.fill(mHybrid, state);
    if (RadianceCache::enabled(options))
        mCache.decay(mHybrid, state, state.decayValue);
    // The decay folds the frame's submissions into the cells' radiance: the view shows
    // the cache as the next frame reads it.
    if (options.componentViewMode == 30)
        spatialHashDebug(scene, options, state, frameWord);
}

void SceneRenderHybrid::bindCacheLookup(const RenderStateHybrid& state) const
{
    rux::Render::setParam1i("uHashCapacity"_sp, int32_t(RadianceCache::entryCount(mHybrid)));
    rux::Render::setParam1f("uSceneRadius"_sp, state.sceneRadius);
    rux::Render::setParamBuf("bHashChecksumRead"_sp, &mHybrid.hashChecksum);
    rux::Render::setParamBuf("bHashCacheRead"_sp, &mHybrid.hashRadianceCache);
}

void SceneRenderHybrid::compositeRender(const Scene& scene, const SceneRenderOptions& options,
                                        const RenderStateHybrid& state, uint32_t frameWord) const
{
    ShaderResource* s = frameShader(CompositeShader);
    if (!s)
        return;
    rux::ProfileGroupScope g("Composite Hybrid");
    const uint32_t set = mFrameCounter & 1u;
    rux::Render::setOutput(&mCompositeOutput[set]);
    rux::Render::setShader(&s->getShader());
    bindHybridTrace({&scene, &options, frameWord, options.hDClamp, false, false});
    rux::Render::setParamBuf("bHybridLightingRead"_sp, &mHybrid.sssProbeRays);
    bindShadowCatchers();
    if (mHybridFeatures.cacheView)
        bindCacheLookup(state);
    // Single frames go to the denoise back end alone.
    const uint64_t summed = handsSingleSamples() ? 0 : mAccumulatedSamples;
    rux::Render::setParam1i("uSummedFrames"_sp, int32_t(std::min<uint64_t>(summed, 0x7FFFFFFF)));
    const bool lightingView = options.componentViewMode >= 22 && options.componentViewMode <= 29;
    rux::Render::setParam1i("uShowBackground"_sp, lightingView ? 0 : 1);
    const bool filtered = filtersFrames(options);
    rux::Render::setParam1i("uFiltered"_sp, filtered ? 1 : 0);
    // The direct result ends in the third SVGF texture, the other layers' in the second
    // (ASVGFFilter::level).
    rux::Render::setParamTex("tFiltered"_sp, &mHybrid.svgf[2]);
    rux::Render::setParamTex("tFilteredIndirect"_sp, &mHybrid.svgf[1]);
    rux::Render::setParamTex("tRefraction"_sp, &refractedLight());
    bindLowResolutionGI();
    rux::Render::dispatch(hybridGroups(mHybrid.getWidth()), hybridGroups(mHybrid.getHeight()), 1);
    rux::Render::setOutput(nullptr);
    writeMean();
}

void SceneRenderHybrid::writeMean() const
{
    if (!mMeanShader || !mMeanShader->finalize())
        return;
    FrameBackingRT& rt = getRTBacking();
    const uint64_t summed = handsSingleSamples() ? 0 : mAccumulatedSamples;
    rux::Render::setOutput(&rt.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::pushDepthStencilState(mNoDepthState.get());
    rux::Render::setShader(&mMeanShader->getShader());
    rux::Render::setParamBuf("bPathSums"_sp, &rt.pathStates[1]);
    rux::Render::setParam1i("uRadianceWidth"_sp, int32_t(rt.getWidth()));
    rux::Render::setParam1f("uRadianceScale"_sp, 1.0f / float(summed + 1));
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(nullptr);
}

void SceneRenderHybrid::render(const Scene& scene, const SceneRenderOptions& options, float) const
{
    FrameBackingRT& rt = getRTBacking();
    if (!mHybrid.ready() || !rt.ready() || !mPrimaryOutput[0].valid(false))
        return;
    // The flare of the last frame goes before anything reads or adds to the picture.
    takeLensFlareOff();
    mRenderData->bindResources();
    RenderState state(options, &scene, mAccumulatedSamples, mFrameOffset);
    state.accumulatedCount = uint32_t(getDenoisedSamples());
    state.outputColor = &rt.mainColor;
    RenderStateHybrid hybrid(options, mHybrid);
    if (mRenderData->bounds.isValid()) {
        const vec3 extent = mRenderData->bounds.max - mRenderData->bounds.min;
        hybrid.sceneRadius = std::max(0.5f * std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z),
                                      1e-4f);
    }
    // A changed scene neither reads the cache nor reuses the reservoirs this frame.
    const bool stale = mStaleHistory;
    if (stale)
        hybrid.radianceCacheWeight = 0.0f;
    const RenderStateHybrid::FrameRandom random = RenderStateHybrid::frameRandomFrom(mSeed);
    mSeed = random.nextSeed;
    state.frameRandom = random.word;
    hybrid.frameRandom = random.word;
    hybrid.scene = &scene;
    const bool traced = !state.accumulationComplete;
    // Camera rays that leave the scene see its backdrops (not in the lighting views).
    const bool lightingView = options.componentViewMode >= 22 && options.componentViewMode <= 29;
    if (traced && !lightingView && mShaderFeatures.backdrops)
        drawBackdrops(scene, options);
    const vec2 jitter = getSampleOffsets(options);
    pushCamera(options.view, 0.0f, jitter);
    // The raster refraction leaves the first hits' depth for the guides.
    bool refracted = false;
    if (traced) {
        {
            rux::ProfileGroupScope g("Hybrid Clear");
            // Fresh tables hold whatever the memory held; reservoirs of a dropped
            // history are not reused.
            if (mFrameCounter == 0) {
                rux::Render::setOutput(const_cast<rux::Output*>(&mHybrid.cacheDecayOutput));
                rux::Render::clear(uint64_t(rux::CLEAR_LOADSTORE0) * 7u, 0.0f, 0.0f, 0.0f, 0.0f);
            }
            if (mFrameCounter == 0 || stale) {
                rux::Render::setOutput(&mLightingOutput[0]);
                rux::Render::clear(uint64_t(rux::CLEAR_LOADSTORE0) << 2, 0.0f, 0.0f, 0.0f, 0.0f);
            }
            rux::Render::setOutput(nullptr);
        }
        // Without a scene structure the camera rays see the sky alone (the trace back end
        // binds tables that miss every ray).
        renderPrepass(scene, options, state, random.word);
        const bool filtered = filtersFrames(options);
        mFilterLayers[0] = 0;
        mFilterLayers[1] = mFilterLayers[2] = -1;
        mLaidReflectionLayer = mLaidSubsurfaceLayer = -1;
        if (filtered)
            chooseFilterLayers(options, hybrid);
        if (filtered) {
            packSVGFGBuffer(scene, options, random.word);
            reprojectGradient(scene, options, random.word, stale);
        }
        mLowResGILayer = -1;
        if (scene.getTraceableScene()) {
            renderLighting(scene, options, hybrid, random.word);
        } else {
            // The composite reads the filter's output all the same.
            if (filtered)
                createGradientSamples(scene, options, random.word);
            filterDiffuseGIRadiance(hybrid);
            filterDirectAndSpecularRadiance(hybrid);
        }
        mFilterHistory = filtered;
        // The spatial-hash view's picture is its debug pass's (renderLighting).
        if (options.componentViewMode != 30) {
            compositeRender(scene, options, hybrid, random.word);
            refracted = renderRasterRefract(scene, options, state);
        } else if (!scene.getTraceableScene()) {
            spatialHashDebug(scene, options, hybrid, random.word);
        }
    }
    rux::Render::setOutput(&rt.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // A finished picture holds the guides already: drawn again, translucent ones would
    // thicken frame by frame. The raster prepass leaves the surfaces' depth for the
    // guides to be hidden by; camera rays lay none.
    if (traced) {
        if (!mRasteredPrimary && !refracted)
            rux::Render::clear(rux::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
        drawViewportGuides(scene, options, false, guideDepthState(), guideRasterState());
        if (options.fogEnabled && mDepth && rt.prepassDepth.valid(false)) {
            FogRender::Params fog;
            fog.depth = &rt.prepassDepth;
            mFogRender->render(state, fog);
            rux::Render::setOutput(&rt.mainOutput);
        }
    }
    renderWireframe(scene, options, jitter, &rt.mainOutput, rt.overlayOutput);
    rux::Render::setOutput(nullptr);
    if (traced && options.dofMode == 1 && !options.tiledRender && !options.skipDepthOfField)
        blurByDepth(scene, options);
    // A frame that traced nothing holds the filter's last output: fed back in, it
    // would be filtered again and again.
    // The back end counts the frame; the hybrid has filtered it already (filtering it
    // again would blur it twice and cost a second filter's time).
    if (mDenoiseFrame && mDesc.denoiseBackend && (traced || !handsSingleSamples())) {
        SceneRenderOptions counted = options;
        counted.hybridFilter.enabled = false;
        mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), counted, state);
    }
    if (!options.finalRender && lensFlareActive())
        drawLensFlare(options);
    popCamera();
    // The next frame reprojects from this one: without it the reservoirs' temporal
    // reuse, the filter's history and the motion guides would see a still camera.
    if (traced)
        keepPreviousView(options.view);
    advanceAccumulation(state);
    if (traced) {
        ++mFrameCounter;
        mStaleHistory = false;
        mHistoryLimit = 20;
    }
    mRenderData->unbindResources();
}

}  // namespace qorv
