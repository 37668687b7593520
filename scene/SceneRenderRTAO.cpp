#include "scene/SceneRenderRTAO.h"

#include "render/AmbientOcclusionRender.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qorv {

namespace {

void makeRTAOTarget(rux::Texture& t, unsigned w, unsigned h, uint8_t format, bool deviceFlag, const char* name)
{
    rux::TextureDesc desc = FrameBacking::targetDesc(w, h, format, true);
    desc.userFlag = deviceFlag;
    t.create(desc);
    t.setDebugName(name);
}

struct RTAOProfileGroup {
    explicit RTAOProfileGroup(const char* name) { rux::Render::pushProfileGroup(name); }
    ~RTAOProfileGroup() { rux::Render::popProfileGroup(); }
};

uint64_t fnvRTAOBytes(uint64_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i) {
        hash ^= (word >> (8 * i)) & 0xFFu;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

bool FrameBackingRTAO::resize(unsigned width, unsigned height, const Options& options)
{
    rux::TextureDesc color = FrameBacking::targetDesc(
        width, height, options.packedColor ? rux::PIXEL_FORMAT_R11G11B10_FLOAT : rux::PIXEL_FORMAT_RGBA_FLOAT16, false);
    color.userFlag = options.deviceFlag;
    // The occlusion pass writes its visibility straight into the main colour.
    color.loadStore = true;
    const bool baseChanged = FrameBacking::resize(width, height, color, true);
    if (!baseChanged && mMade && options.packedColor == mOptions.packedColor &&
        options.deviceFlag == mOptions.deviceFlag)
        return false;
    mOptions = options;
    mMade = true;
    const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    const uint8_t vertexNormalFormat = compact.texture && compact.renderTarget ? rux::PIXEL_FORMAT_R11G11B10_FLOAT
                                                                                 : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    // The output refers to the targets: it goes before they change.
    prepassOutput.destroy();
    makeRTAOTarget(prepassDepth, width, height, rux::PIXEL_FORMAT_R_FLOAT32, options.deviceFlag,
                   "Frame backing prepass depth");
    makeRTAOTarget(prepassNormal, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, options.deviceFlag,
                   "Frame backing prepass normal");
    makeRTAOTarget(prepassVertexNormal, width, height, vertexNormalFormat, options.deviceFlag,
                   "Frame backing prepass vertex normal");
    accumulateOutput.destroy();
    rux::TextureDesc mean = FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_R_FLOAT32, true);
    mean.renderTarget = false;
    mean.loadStore = true;
    mean.userFlag = options.deviceFlag;
    accumulated.create(mean);
    accumulated.setDebugName("Frame backing RTAO mean");
    rux::OutputDesc a;
    a.loadStoreAttachments[0].texture = &mainColor;
    a.loadStoreAttachments[1].texture = &accumulated;
    accumulateOutput.create(a);
    rux::OutputDesc d;
    d.attachments[0].texture = &prepassNormal;
    d.attachments[1].texture = &prepassDepth;
    d.attachments[2].texture = &prepassVertexNormal;
    d.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
    prepassOutput.create(d);
    return true;
}

SceneRenderRTAO::SceneRenderRTAO(const SceneRendererDesc& desc)
    : SceneRenderer(desc, MaterialRenderer::RayTraced), mSampler(2)
{
    mAmbientOcclusion = SmartReference<AmbientOcclusionRender>(new AmbientOcclusionRender(desc.traceBackend.get()));
    mPrepassDepthState = makeDepthState(rux::COMPARE_LESS, true);
    rux::SamplerDesc repeat;
    repeat.maxAnisotropy = 8;
    mMaterialSampler = std::make_unique<rux::Sampler>();
    mMaterialSampler->create(repeat);
    rux::SamplerDesc clamp;
    clamp.wrap[0] = clamp.wrap[1] = clamp.wrap[2] = 0;
    mClampSampler = std::make_unique<rux::Sampler>();
    mClampSampler->create(clamp);
    mRenderData->passFirstIndex = true;
    mAccumulateShader = ShaderResource::create("data/shader/scene/rtaoAccumulate.comp", ShaderResourceDesc());
}

SceneRenderRTAO::~SceneRenderRTAO()
{
    // The storage wraps the backing's colour: it goes before the backing does.
    mDenoiseFrame = nullptr;
    mAmbientOcclusion = nullptr;
}

uint64_t SceneRenderRTAO::historyKey(const SceneRenderOptions& options)
{
    uint64_t hash = 14695981039346656037ull;
    hash *= 1099511628211ull;  // the leading zero byte
    hash = fnvRTAOBytes(hash, uint32_t(options.rtAcmM));
    return fnvRTAOBytes(hash, uint32_t(options.raytraceAccumFrameCount));
}

bool SceneRenderRTAO::occlusionEnabled(const SceneRenderOptions& options)
{
    return options.componentOptions.aoStr > 0.0f;
}

void SceneRenderRTAO::update(const Scene& scene, const SceneRenderOptions& options)
{
    const uint64_t key = historyKey(options);
    onUpdate(scene, options, key == mHistoryKey);
    mHistoryKey = key;

    const TraceableScene* traceable = scene.getTraceableScene();
    std::vector<const SubMeshRenderable*> gathered;
    if (traceable)
        gathered = traceable->gatherRenderables();
    mRenderData->update(&scene, options, Slice<const SubMeshRenderable* const>(gathered.data(), gathered.size()));

    mVisible.clear();
    mRenderData->set.selectMultiple<1>([&](const RenderableInfo& info, RenderableSet** out) -> size_t {
        if (info.flags & RenderableInfo::InvisibleToCamera)
            return 0;
        out[0] = &mVisible;
        return 1;
    });

    const TraceableScene::TraceFeatures features = traceable ? traceable->getFeatures() : TraceableScene::TraceFeatures();
    const bool enabled = occlusionEnabled(options);
    if (enabled != mOcclusionWasEnabled || !mTraceFeaturesBuilt || !(features == mTraceFeatures)) {
        mTraceFeatures = features;
        mTraceFeaturesBuilt = true;
        // The first three switches stay clear; the transparency flags follow them.
        RayTracingFeatures f;
        const bool* t = features.transparency;
        f.transparencyCutout = t[TraceableScene::TransparencyCutout];
        f.transparencyDither = t[TraceableScene::TransparencyDither];
        f.transparencyUDIM = t[TraceableScene::TransparencyUDIM];
        f.transparencyTriplanar = t[TraceableScene::TransparencyTriplanar];
        f.transparencyLayers = t[TraceableScene::TransparencyLayers];
        f.layersMask = t[TraceableScene::TransparencyLayersMask];
        f.layersHeight = t[TraceableScene::TransparencyLayersHeight];
        f.layersVertexColor = t[TraceableScene::TransparencyLayersVertexColor];
        mAmbientOcclusion->buildTraceShaders(f);
    }
    mOcclusionWasEnabled = enabled;

    for (const RenderableSet::ShadingGroupInfo& g : mVisible.shadingGroups)
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassPrepass, nullptr);
}

bool SceneRenderRTAO::resizeBuffers(const SceneRenderOptions& options)
{
    FrameBackingRTAO::Options o;
    o.packedColor = !options.outputAlpha;
    const bool changed = mBacking.resize(options.view.width, options.view.height, o);
    if (changed || !DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, false)) {
        DenoiseBackendFrameStorage::Input input;
        input.color = &mBacking.mainColor;
        // The old storage goes even when no new one is made.
        mDenoiseFrame = nullptr;
        if (mDesc.denoiseBackend)
            mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, input);
        if (!mDenoiseFrame)
            return false;
        resetAccumulation(options, 0, false);
    }
    mAmbientOcclusion->resizeBuffers(options, &mBacking.mainColor);
    return true;
}

void SceneRenderRTAO::bindDefaultSamplers() const
{
    rux::Render::setParamSamp(RUX_PARAM("sMaterialSampler"), mMaterialSampler.get());
    rux::Render::setParamSamp(RUX_PARAM("sMaterialClampSampler"), mClampSampler.get());
}

void SceneRenderRTAO::render(const Scene& scene, const SceneRenderOptions& options, float samples) const
{
    mRenderData->bindResources();
    const uint32_t n = samples > 1.0f ? uint32_t(std::min(samples, float(kMaxSamplesPerFrame))) : 1u;
    for (uint32_t i = 0; i < n; ++i) {
        const bool grouped = n != 1;
        if (grouped) {
            char name[32];
            std::snprintf(name, sizeof name, "Sample #%d", int(i));
            rux::Render::pushProfileGroup(name);
        }
        RenderState state(options, &scene, mAccumulatedSamples, mFrameOffset);
        state.outputColor = &mBacking.mainColor;
        const uint32_t a = mSeed * 214013u + 2531011u;
        mSeed = a * 214013u + 2531011u;
        state.frameRandom = (a & 0xFFFF0000u) | (mSeed >> 16);

        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 1.0f, 1.0f, 1.0f);
        const vec2 jitter = getSampleOffsets(options);
        pushCamera(options.view, 0.0f, jitter);
        renderPrepass(options, state);
        if (!mVisible.renderables.empty() && occlusionEnabled(options)) {
            AmbientOcclusionRender::ParamsRT p;
            p.depth = &mBacking.prepassDepth;
            p.normal = &mBacking.prepassNormal;
            p.vertexNormal = &mBacking.prepassVertexNormal;
            p.frameIndex = state.frameIndex;
            p.sampleIndex = state.sampleIndex;
            p.sampler = &mSampler;
            p.jitter[0] = jitter.x;
            p.jitter[1] = jitter.y;
            p.filtered = options.renderer == 0 && !options.finalRender;
            {
                RTAOProfileGroup g("RTAO");
                // The structure's meshes and the atlas stay resident while rays run.
                SceneAccelerationStructure* traced = mDesc.traceBackend ? mDesc.traceBackend->getSceneAS() : nullptr;
                if (traced)
                    traced->beginTrace();
                mAmbientOcclusion->renderRTAO(options, p);
                if (traced)
                    traced->endTrace();
            }
            if (p.filtered) {
                RTAOProfileGroup g("RTAO Filter");
                mAmbientOcclusion->filter(options, p);
            }
            accumulate(options);
        }
        rux::Render::setOutput(&mBacking.mainOutput);
        renderWireframe(scene, options, jitter, &mBacking.mainOutput, nullptr);
        rux::Render::setOutput(nullptr);
        if (mDenoiseFrame && mDesc.denoiseBackend)
            mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
        popCamera();
        advanceAccumulation(state);
        if (grouped)
            rux::Render::popProfileGroup();
    }
    mRenderData->unbindResources();
}

void SceneRenderRTAO::accumulate(const SceneRenderOptions& options) const
{
    if (!mAccumulateShader || !mAccumulateShader->finalize() || !mBacking.accumulateOutput.valid(false))
        return;
    RTAOProfileGroup group("RTAO Accumulate");
    rux::Render::setOutput(&mBacking.accumulateOutput);
    rux::Render::setShader(&mAccumulateShader->getShader());
    const int32_t size[4] = {int32_t(options.view.width), int32_t(options.view.height),
                             int32_t(std::min<uint64_t>(mAccumulatedSamples, 0x7FFFFFFF)), 0};
    rux::Render::setParam4i(RUX_PARAM("uAccumulate"), size);
    rux::Render::dispatch((options.view.width + 7) / 8, (options.view.height + 7) / 8, 1);
    rux::Render::setOutput(nullptr);
}

void SceneRenderRTAO::renderPrepass(const SceneRenderOptions& options, RenderState& state) const
{
    RTAOProfileGroup group("Prepass RTAO");
    rux::Render::setOutput(&mBacking.prepassOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0 | (rux::CLEAR_COLOR0 << 2) | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f,
                       0.0f, 0.0f, 0.0f, 1.0f, 0);
    rux::Render::clear(rux::CLEAR_COLOR0 << 1, -1e12f, -1e12f, -1e12f, 0.0f);
    (void)options;
    rux::Render::pushDepthStencilState(mPrepassDepthState.get());
    for (const RenderableSet::ShadingGroupInfo& run : mVisible.shadingGroups) {
        if (!mRenderData->bindShadingGroup(run.shadingGroup, kPassPrepass, nullptr))
            continue;
        bindDefaultSamplers();
        for (uint32_t k = run.first; k < run.first + run.count && k < mVisible.renderables.size(); ++k) {
            setMaterialRecord(*mRenderData, mVisible.renderables[k]);
            drawRenderable(kPassPrepass, state, mVisible.renderables[k], mNoCullRasterState.get());
        }
    }
    rux::Render::popDepthStencilState();
}

void SceneRenderRTAO::estimateQuality(const SceneRenderOptions& options, FrameBudget& budget, float& quality) const
{
    quality = budget.nextAccumulationQuality(options.rtAcmM >= 1,
                                             int64_t(options.getAccumulationSetting()) - int64_t(mAccumulatedSamples),
                                             quality, kMaxSamplesPerFrame);
}

}  // namespace qorv
