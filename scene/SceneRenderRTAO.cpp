/*
 * Draws the ray-traced occlusion view and averages its samples over frames. A frame goes through
 * update, which picks the visible meshes and prepares shaders, then resizeBuffers, which matches
 * the targets and denoiser storage to the options, then render. For each sample, render rasterises
 * surface data into the backing's prepass targets, traces occlusion from them into the main
 * colour, folds that into a running mean, draws the wireframe and runs the denoiser. The passes
 * communicate through the textures in mBacking, and mAccumulatedSamples tells them which sample of
 * the mean they are working on.
 */
#include "scene/SceneRenderRTAO.h"

#include "render/AmbientOcclusionRender.h"
#include "render/PassStates.h"
#include "render/RenderState.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceBackend.h"
#include "render/rtao/SPPrepassRTAO.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Mat.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/Sampler.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/States.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

namespace {

// Every target made here takes the plain render-target description; only the format and user flag
// vary, so a texture needing load-store access or several layers has to be described by hand, as
// resize does for the mean and the feature layers.
void makeRTAOTarget(rux::Texture& t, unsigned w, unsigned h, uint8_t format, bool deviceFlag, const char* name)
{
    rux::TextureDesc desc = FrameBacking::targetDesc(w, h, format, true);
    desc.userFlag = deviceFlag;
    t.create(desc);
    t.setDebugName(name);
}

// Feeds the four bytes of the word lowest first, xor before multiply, so the result does not
// depend on the machine's byte order. The word 2 goes in as the bytes 2, 0, 0, 0; a zero byte
// still changes the hash through the multiplication.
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
    // The base class is resized before the early-out is tested, so a size or colour format change
    // is applied to its targets even when the options compare equal. Its result then forces
    // everything below to be rebuilt, because the outputs here attach mainColor and mainDepth.
    const bool baseChanged = FrameBacking::resize(width, height, color, true);
    // mMade lets the first call through even when the requested options equal the defaults in
    // mOptions.
    if (!baseChanged && mMade && options == mOptions)
        return false;
    // Stored before the outputs are built, since getPrepassNormal further down chooses its texture
    // from mOptions rather than from the argument.
    mOptions = options;
    mMade = true;
    const rux::FormatSupport& compact = rux::Render::getContext().formats[rux::PIXEL_FORMAT_R11G11B10_FLOAT];
    // The packed float format is used only if the device can both sample it and render to it, as
    // the prepass writes this target and the occlusion pass reads it. Otherwise the half-float
    // format takes its place.
    const uint8_t vertexNormalFormat = compact.texture && compact.renderTarget ? rux::PIXEL_FORMAT_R11G11B10_FLOAT
                                                                                 : rux::PIXEL_FORMAT_RGBA_FLOAT16;
    // The outputs refer to the targets: they go before the targets change.
    prepassOutput.destroy();
    featuresOutput.destroy();
    finalOutput.destroy();
    accumulateOutput.destroy();
    // Pointed back at the main output first, so that it cannot keep naming finalOutput after that
    // was destroyed. It moves to finalOutput again only if that output is created successfully.
    wireframeOutput = &mainOutput;
    makeRTAOTarget(prepassDepth, width, height, rux::PIXEL_FORMAT_R_FLOAT32, options.deviceFlag,
                   "Frame backing prepass depth");
    makeRTAOTarget(prepassVertexNormal, width, height, vertexNormalFormat, options.deviceFlag,
                   "Frame backing prepass vertex normal");
    if (options.motionVectors)
        makeRTAOTarget(prepassMotionVectors, width, height, rux::PIXEL_FORMAT_RG_FLOAT16, options.deviceFlag,
                       "Frame backing prepass motion vectors");
    else
        prepassMotionVectors.destroy();
    if (options.features) {
        // Two layers of one array texture replace the separate normal texture. Exactly one of
        // features and prepassNormal exists after this branch, and getPrepassNormal returns
        // whichever it is.
        rux::TextureDesc layers = FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_BGRA8, true);
        layers.type = rux::TEXTURE_2D_ARRAY;
        layers.depth = 2;
        layers.userFlag = options.deviceFlag;
        features.create(layers);
        features.setDebugName("Frame backing features");
        prepassNormal.destroy();
    } else {
        makeRTAOTarget(prepassNormal, width, height, rux::PIXEL_FORMAT_RGBA_FLOAT16, options.deviceFlag,
                       "Frame backing prepass normal");
        features.destroy();
    }
    // The mean is written only by the compute pass, so it gives up render-target use for
    // load-store access. It keeps a full 32-bit float per pixel even when the main colour is
    // packed.
    rux::TextureDesc mean = FrameBacking::targetDesc(width, height, rux::PIXEL_FORMAT_R_FLOAT32, true);
    mean.renderTarget = false;
    mean.loadStore = true;
    mean.userFlag = options.deviceFlag;
    accumulated.create(mean);
    accumulated.setDebugName("Frame backing RTAO mean");
    // The slot order is shared with the accumulation shader: main colour in 0, mean in 1.
    rux::OutputDesc a;
    a.loadStoreAttachments[0].texture = &mainColor;
    a.loadStoreAttachments[1].texture = &accumulated;
    accumulateOutput.create(a);
    if (options.features) {
        rux::OutputDesc f;
        f.attachments[0].texture = &features;
        f.attachments[1].texture = &features;
        f.attachments[1].slice = 1;
        featuresOutput.create(f);
        // Attachment 1 leaves its slice at the default, while the prepass normal is addressed
        // explicitly as slice 1, so the wireframe does not draw over the normals.
        rux::OutputDesc w;
        w.attachments[0].texture = &mainColor;
        w.attachments[1].texture = &features;
        w.attachments[rux::RENDER_OUTPUT_DEPTH].renderBuffer = &mainDepth;
        if (finalOutput.create(w))
            wireframeOutput = &finalOutput;
    }
    rux::OutputDesc d;
    d.attachments[0].texture = getPrepassNormal();
    // With features, the normal goes to layer 1 of the array; without them it is a plain texture
    // and the slice is 0.
    d.attachments[0].slice = options.features ? 1 : 0;
    d.attachments[1].texture = &prepassDepth;
    d.attachments[2].texture = &prepassVertexNormal;
    if (options.motionVectors)
        d.attachments[3].texture = &prepassMotionVectors;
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

// At zero strength or below, render skips tracing, filtering and accumulation, so the main colour
// keeps the white it was cleared to, apart from the wireframe.
bool SceneRenderRTAO::occlusionEnabled(const SceneRenderOptions& options)
{
    return options.componentOptions.aoStr > 0.0f;
}

bool SceneRenderRTAO::wantsMotionVectors(const SceneRenderOptions& options)
{
    return options.denoise.rayTraceDenoiseMode == 2 && options.denoise.rayTraceDenoiseTemporal;
}

// The packed colour format has no alpha channel, so asking for output alpha rules it out, as does
// a denoise back end that does not accept it. Having no back end is no obstacle. deviceFlag keeps
// its default of false.
FrameBackingRTAO::Options SceneRenderRTAO::backingOptions(const SceneRenderOptions& options) const
{
    FrameBackingRTAO::Options o;
    o.packedColor = !options.outputAlpha && (!mDesc.denoiseBackend || mDesc.denoiseBackend->acceptsPackedRadiance());
    o.motionVectors = wantsMotionVectors(options);
    o.features = options.renderer == 2;
    return o;
}

void SceneRenderRTAO::update(const Scene& scene, const SceneRenderOptions& options)
{
    const uint64_t key = historyKey(options);
    // The comparison must come before mHistoryKey is overwritten. A false result tells the base
    // class that the samples gathered so far belong to other accumulation settings.
    onUpdate(scene, options, key == mHistoryKey);
    mHistoryKey = key;

    const TraceableScene* traceable = scene.getTraceableScene();
    std::vector<const SubMeshRenderable*> gathered;
    if (traceable)
        gathered = traceable->gatherRenderables();
    // Runs even when there is no traceable scene; the slice is then empty, and the visible set
    // built from it should hold nothing to draw.
    mRenderData->update(&scene, options, Slice<const SubMeshRenderable* const>(gathered.data(), gathered.size()));

    mVisible.clear();
    // Meshes hidden from the camera are left out of mVisible, which is the set the prepass draws
    // and the one render tests before tracing.
    mRenderData->set.selectMultiple<1>([&](const RenderableInfo& info, RenderableSet** out) -> size_t {
        if (info.flags & RenderableInfo::InvisibleToCamera)
            return 0;
        out[0] = &mVisible;
        return 1;
    });

    const TraceableScene::TraceFeatures features = traceable ? traceable->getFeatures() : TraceableScene::TraceFeatures();
    const bool enabled = occlusionEnabled(options);
    // Trace shaders are rebuilt only on the first update, when the scene's transparency features
    // change, or when occlusion is switched on or off. Other updates reuse them.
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

    // Both prepass kinds are compiled here, so switching between them never compiles in
    // a frame.
    const SPPrepassRTAO still(options, false), moving(options, true);
    for (const RenderableSet::ShadingGroupInfo& g : mVisible.shadingGroups) {
        // Building takes a bit mask of passes, here 1 << 2 = 4, whereas bindShadingGroup in
        // renderPrepass takes the plain pass index 2.
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassPrepass, &still);
        mRenderData->buildShadingGroup(g.shadingGroup, 1u << kPassPrepass, &moving);
    }
}

bool SceneRenderRTAO::resizeBuffers(const SceneRenderOptions& options)
{
    const FrameBackingRTAO::Options o = backingOptions(options);
    const bool changed = mBacking.resize(options.view.width, options.view.height, o);
    // The denoiser storage is given pointers to the backing's textures, so a changed backing
    // requires new storage even if the options alone would still be compatible.
    if (changed || !DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, false)) {
        DenoiseBackendFrameStorage::Input input;
        input.color = &mBacking.mainColor;
        const DenoiseOptions& denoise = options.denoise;
        // The feature layers are offered to the denoiser only when a denoise mode is active at a
        // quality above 0. The backing may hold them regardless, because the renderer choice alone
        // decides that.
        if (o.features && denoise.rayTraceDenoiseMode > 0 && denoise.rayTraceDenoiseQuality > 0)
            input.features = &mBacking.features;
        if (o.motionVectors)
            input.motion = &mBacking.prepassMotionVectors;
        // The old storage goes even when no new one is made.
        mDenoiseFrame = nullptr;
        if (mDesc.denoiseBackend)
            mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, input);
        if (!mDenoiseFrame)
            return false;
        // New targets or storage hold no earlier samples, so the mean has to start again from
        // sample 0.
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
    // The fraction is dropped and the count held between 1 and 64: 0.5 gives 1, 2.7 gives 2 and
    // 100 gives 64. Clamping happens in float, before the conversion, so a huge request cannot
    // overflow the integer.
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
        // Two steps of a linear congruential generator supply 16 bits each, taken from the upper
        // halves because the low bits of such a generator repeat quickly. From a 32-bit seed of 0,
        // the steps give 0x00269EC3 and 0x1E278E7A, so frameRandom is 0x00261E27.
        const uint32_t a = mSeed * 214013u + 2531011u;
        mSeed = a * 214013u + 2531011u;
        state.frameRandom = (a & 0xFFFF0000u) | (mSeed >> 16);

        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // White means unoccluded. It is also the final value when there is nothing visible or
        // occlusion is off, since no later pass but the wireframe then touches the colour.
        rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 1.0f, 1.0f, 1.0f);
        // One jitter value serves the camera, the prepass and the ray pass; they must agree, or
        // rays would start from positions that do not match the stored depth.
        const vec2 jitter = getSampleOffsets(options);
        pushCamera(options.view, 0.0f, jitter);
        renderPrepass(options, state, jitter);
        if (!mVisible.renderables.empty() && occlusionEnabled(options)) {
            AmbientOcclusionRender::ParamsRT p;
            p.depth = &mBacking.prepassDepth;
            p.normal = mBacking.getPrepassNormal();
            p.vertexNormal = &mBacking.prepassVertexNormal;
            p.frameIndex = state.frameIndex;
            p.sampleIndex = state.sampleIndex;
            p.sampler = &mSampler;
            p.jitter[0] = jitter.x;
            p.jitter[1] = jitter.y;
            p.filtered = options.renderer == 0 && !options.finalRender;
            {
                rux::ProfileGroupScope g("RTAO");
                // The structure's meshes and the atlas stay resident while rays run.
                SceneAccelerationStructure* traced = mDesc.traceBackend ? mDesc.traceBackend->getSceneAS() : nullptr;
                if (traced)
                    traced->beginTrace();
                mAmbientOcclusion->renderRTAO(options, p);
                if (traced)
                    traced->endTrace();
            }
            // The filter runs before accumulation, so what enters the mean is the filtered sample.
            if (p.filtered) {
                rux::ProfileGroupScope g("RTAO Filter");
                mAmbientOcclusion->filter(options, p);
            }
            // Has to come after the trace and before the wireframe; otherwise the lines would be
            // averaged into the mean.
            accumulate(options);
        }
        // accumulate leaves no output bound, so the main output is bound again for the wireframe.
        rux::Render::setOutput(&mBacking.mainOutput);
        renderWireframe(scene, options, jitter, &mBacking.mainOutput, mBacking.wireframeOutput);
        // The targets are unbound before the denoiser, whose storage refers to the main colour,
        // processes them.
        rux::Render::setOutput(nullptr);
        if (mDenoiseFrame && mDesc.denoiseBackend)
            mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
        popCamera();
        // Comes last because the prepass and accumulate both read mAccumulatedSamples as the index
        // of the sample in progress, 0 for the first.
        advanceAccumulation(state);
        if (grouped)
            rux::Render::popProfileGroup();
    }
    mRenderData->unbindResources();
}

void SceneRenderRTAO::accumulate(const SceneRenderOptions& options) const
{
    // If the shader or the output is not ready, the main colour simply keeps this one sample and
    // the mean is left untouched.
    if (!mAccumulateShader || !mAccumulateShader->finalize() || !mBacking.accumulateOutput.valid(false))
        return;
    rux::ProfileGroupScope group("RTAO Accumulate");
    rux::Render::setOutput(&mBacking.accumulateOutput);
    rux::Render::setShader(&mAccumulateShader->getShader());
    // The third value is the number of samples before this one, so 0 marks the start of a new
    // mean. It is capped at the largest int32 so that a long accumulation cannot turn negative.
    const int32_t size[4] = {int32_t(options.view.width), int32_t(options.view.height),
                             int32_t(std::min<uint64_t>(mAccumulatedSamples, 0x7FFFFFFF)), 0};
    rux::Render::setParam4i(RUX_PARAM("uAccumulate"), size);
    // Rounds up to whole groups of 8 so the right and bottom edges are covered: a width of 1920
    // gives 240 groups, 1921 gives 241.
    rux::Render::dispatch((options.view.width + 7) / 8, (options.view.height + 7) / 8, 1);
    rux::Render::setOutput(nullptr);
}

void SceneRenderRTAO::renderPrepass(const SceneRenderOptions& options, RenderState& state, vec2 jitter) const
{
    rux::ProfileGroupScope group("Prepass RTAO");
    // Only the first sample of an accumulation draws motion: the temporal denoiser reads
    // them then, and later samples keep the cheaper permutation.
    const SPPrepassRTAO permutation(options, mAccumulatedSamples == 0);
    const bool motion = permutation.flags & SPPrepassRTAO::MotionVectors;
    if (motion) {
        // Without a camera history the surfaces are taken as still: the previous camera is
        // this one, and without the jitter too, or the jitter would read as motion.
        pushCamera(options.discardHistory ? options.view : options.previousView, 0.0f, vec2(0.0f, 0.0f));
        // Copies the matrix while the previous camera is on top of the stack; the pop then
        // restores the jittered camera that the draws below need.
        std::memcpy(state.previousViewProjection.m, rux::Mat::getViewProj(), sizeof(matrix));
        popCamera();
        const float width = float(std::max(1u, options.view.width)), height = float(std::max(1u, options.view.height));
        // Turns the jitter from pixels into clip-space units, where the view is 2 wide: 0.25 at a
        // width of 1000 becomes 0.0005. The max with 1 above prevents a division by zero for an
        // empty view.
        state.motionJitter[0] = 2.0f * jitter.x / width;
        state.motionJitter[1] = 2.0f * jitter.y / height;
        state.motionJitter[2] = state.motionJitter[3] = 0.0f;
    }
    if (mBacking.featuresOutput.valid(false)) {
        rux::Render::setOutput(&mBacking.featuresOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // Only attachment 0, the colour guide, is cleared here. The normal in layer 1 is cleared
        // below as attachment 0 of the prepass output.
        rux::Render::clear(rux::CLEAR_COLOR0, 1.0f, 1.0f, 1.0f, 0.0f);
    }
    rux::Render::setOutput(&mBacking.prepassOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    // Shifting the colour bit by n selects attachment n, so this is attachment 3. On later samples
    // it is left out, and the vectors drawn by the first sample stay in the texture.
    const uint32_t motionTarget = motion && mBacking.prepassMotionVectors.valid(false) ? rux::CLEAR_COLOR0 << 3 : 0u;
    rux::Render::clear(rux::CLEAR_COLOR0 | (rux::CLEAR_COLOR0 << 2) | motionTarget | rux::CLEAR_DEPTH |
                           rux::CLEAR_STENCIL,
                       0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    // The linear depth in attachment 1 is cleared apart from the others because 0 would be a
    // plausible depth; the huge negative value marks pixels where no surface was drawn.
    rux::Render::clear(rux::CLEAR_COLOR0 << 1, -1e12f, -1e12f, -1e12f, 0.0f);
    rux::Render::pushDepthStencilState(mPrepassDepthState.get());
    for (const RenderableSet::ShadingGroupInfo& run : mVisible.shadingGroups) {
        // A group whose shader cannot be bound is skipped, so its meshes are missing from the
        // prepass while the rest still draw.
        if (!mRenderData->bindShadingGroup(run.shadingGroup, kPassPrepass, &permutation))
            continue;
        // Samplers and the motion jitter are parameters of the bound shader, so they are set again
        // after each group is bound.
        bindDefaultSamplers();
        if (motion)
            rux::Render::setParam4f(RUX_PARAM("uMotionJitter"), state.motionJitter);
        // Each group covers a contiguous run of mVisible.renderables; the second condition stops a
        // run at the end of that array.
        for (uint32_t k = run.first; k < run.first + run.count && k < mVisible.renderables.size(); ++k) {
            setMaterialRecord(*mRenderData, mVisible.renderables[k]);
            drawRenderable(kPassPrepass, state, mVisible.renderables[k], mNoCullRasterState.get());
        }
    }
    rux::Render::popDepthStencilState();
}

void SceneRenderRTAO::estimateQuality(const SceneRenderOptions& options, FrameBudget& budget, float& quality) const
{
    // Both counts are converted to signed before subtracting, so passing the target gives a
    // negative remainder instead of wrapping to a huge one: a target of 100 with 120 samples done
    // gives -20.
    quality = budget.nextAccumulationQuality(options.rtAcmM >= 1,
                                             int64_t(options.getAccumulationSetting()) - int64_t(mAccumulatedSamples),
                                             quality, kMaxSamplesPerFrame);
}

}  // namespace qorv
