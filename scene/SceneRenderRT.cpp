#include "scene/SceneRenderRT.h"

#include "core/Log.h"
#include "core/Units.h"
#include "geometry/MeshBuffer.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRDiffusion.h"
#include "render/ComponentView.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/DepthOfField.h"
#include "render/DenoiseBackendCPU.h"
#include "render/FrameBacking.h"
#include "render/LensFlare.h"
#include "render/Light.h"
#include "render/RayTracingFeatures.h"
#include "render/SceneAccelerationStructure.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/pt/RenderStateRT.h"
#include "render/raster/SceneRenderData.h"
#include "render/trace/DispatchHelper.h"
#include "rux/src/Mat.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/BackdropRender.h"
#include "scene/EnvironmentSceneObjects.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qorv {

using namespace rux::literals;

namespace {

constexpr uint64_t kPathHistoryBasis = 0xCBF29CE484222325ull;
constexpr uint64_t kPathHistoryPrime = 0x100000001B3ull;

uint64_t pathHistoryByte(uint64_t hash, uint8_t byte)
{
    return (hash ^ byte) * kPathHistoryPrime;
}

uint64_t pathHistoryWord(uint64_t hash, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        hash = pathHistoryByte(hash, uint8_t(word >> (8 * i)));
    return hash;
}

// A word of the view's crop, 0 for the whole view. The tiles of a larger picture are
// rendered one after another from the same seed, pixel for pixel in the same order: the
// word keeps each tile's random numbers its own, so the noise does not repeat tile by
// tile.
uint32_t pathCropWord(const View& view)
{
    const float parts[4] = {view.cropOffset[0], view.cropOffset[1], view.cropScale[0], view.cropScale[1]};
    const bool whole = parts[0] == 0.0f && parts[1] == 0.0f && (parts[2] == 0.0f || parts[2] == 1.0f) &&
                       (parts[3] == 0.0f || parts[3] == 1.0f);
    if (whole)
        return 0;
    uint32_t h = 2166136261u;
    for (float f : parts) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        for (int k = 0; k < 4; ++k)
            h = (h ^ ((bits >> (8 * k)) & 0xFFu)) * 16777619u;
    }
    return h;
}

RayTracingFeatures pathTraceFeatures(const TraceableScene::TraceFeatures& features)
{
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
    return f;
}

uint32_t pathGroups(uint32_t n)
{
    return (n + 7u) / 8u;
}

// Material passes of the traced hits: camera (or bake) hits and bounces.
constexpr uint32_t kPathPassPrimaryHit = SceneRenderRT::kPrimaryHitPass;
// The first surfaces found where the raster prepass saw them: one hit a pixel.
constexpr uint32_t kPathPassPrimaryRaster = SceneRenderRT::kPrimaryRasterPass;
constexpr uint32_t kPathPassSecondaryHit = 13;

// The hits a shading group's traced pass runs over: sorted by sub-mesh
// (TRACE_SORTED_HITS), the queued live paths (TRACE_QUEUED_HITS), or every pixel of
// another renderer's output (neither), on top of the group's own permutation.
enum class PathHits { Pixels, Queued, Sorted };

// A group of several sub-meshes shades all of them in one dispatch (TRACE_GROUP_HITS).
class PathHitsPermutation : public ShaderPermutation {
public:
    PathHitsPermutation(const ShaderPermutation* base, PathHits hits, bool grouped)
        : mBase(base), mHits(hits), mGrouped(grouped)
    {
    }
    void makeDesc(ShaderResourceDesc& desc) const override
    {
        if (mBase)
            mBase->makeDesc(desc);
        if (mHits == PathHits::Sorted)
            desc.defines.emplace_back("TRACE_SORTED_HITS");
        else if (mHits == PathHits::Queued)
            desc.defines.emplace_back("TRACE_QUEUED_HITS");
        if (mGrouped)
            desc.defines.emplace_back("TRACE_GROUP_HITS");
    }
    uint64_t getHash() const override
    {
        uint64_t h = mBase ? mBase->getHash() : 0;
        h = mHits == PathHits::Sorted ? h ^ 0x5a17ed0000000000ull : mHits == PathHits::Queued ? h ^ 0x9e0e0e0000000000ull : h;
        return mGrouped ? h ^ 0x0067e00000000000ull : h;
    }

private:
    const ShaderPermutation* mBase;
    PathHits mHits;
    bool mGrouped;
};

// A traced sub-mesh's shadow-catcher switches as its surface record carries them
// (data/shader/trace/traceShadowCatcher.h): 0 for a material that is no catcher, else
// 1, plus 2 where the sky's light casts shadows onto it, plus 4 where it shows what the
// scene changes of its reflections. The catcher's material keeps them in its diffusion
// slot.
uint32_t shadowCatcherFlags(const Material* material)
{
    constexpr uint32_t kDiffusionSlot = 3;
    const MaterialSubroutine* slot = material ? material->getSubroutine(kDiffusionSlot) : nullptr;
    const auto* data = slot ? dynamic_cast<const SRDiffusionShadowCatcherData*>(slot->getLayerData(0)) : nullptr;
    return data ? 1u | (data->skyShadow ? 2u : 0u) | (data->indirectShadow ? 4u : 0u) : 0u;
}

const char* const kPathMissDefines[5] = {"TraceMissColor", "TraceMissSky", "TraceMissSkyBlur", "TraceMissSkySH",
                                         nullptr};

}  // namespace

SceneRenderRT::SceneRenderRT(const SceneRendererDesc& desc, bool ownFrames)
    : SceneRenderer(desc, MaterialRenderer::RayTraced), mSampler(2), mTraceShaders(kTraceShaderCount)
{
    if (ownFrames) {
        ShaderResourceDesc radiance;
        radiance.defines.emplace_back("RT_SANITIZE_RADIANCE");
        FrameBackingRT::prepareShader(radiance);
        mRadianceWriteShader = ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                                      "data/shader/scene/raytracing/radianceWrite.frag", radiance);
        mAccumulateShader = ShaderResource::create("data/shader/trace/traceAccumulate.comp", ShaderResourceDesc());
        mBakeStartShader = ShaderResource::create("data/shader/trace/traceBakeStart.comp", ShaderResourceDesc());
        mQueuePathsShader = ShaderResource::create("data/shader/trace/traceQueuePaths.comp", ShaderResourceDesc());
        mFeaturesClearShader =
            ShaderResource::create("data/shader/scene/raytracing/featuresClear.comp", ShaderResourceDesc());
    }
    mLights.reserve(64);
    Light::createShaderBuffers(&mLightBuffer, &mLightDataBuffer);
    Light::createGelSampler(mGelSampler);
    rux::SamplerDesc repeat;
    repeat.maxAnisotropy = 8;
    mMaterialSampler = std::make_unique<rux::Sampler>();
    mMaterialSampler->create(repeat);
    rux::SamplerDesc clamp;
    clamp.wrap[0] = clamp.wrap[1] = clamp.wrap[2] = 0;
    mClampSampler = std::make_unique<rux::Sampler>();
    mClampSampler->create(clamp);
    mBackdrop = SmartReference<BackdropRender>(new BackdropRender());
    rux::TextureDesc none;
    none.width = none.height = 1;
    none.format = rux::PIXEL_FORMAT_RGBA8;
    none.global = false;
    const uint8_t transparent[4] = {0, 0, 0, 0};
    if (mNoBackdrop.create(none, transparent))
        mNoBackdrop.setDebugName("Path tracer no backdrop");
    rux::RasterStateDesc guideRaster;
    guideRaster.depthOffset = -1.0f;
    guideRaster.depthSlopeOffset = -0.1f;
    rux::DepthStencilStateDesc guideDepth;
    guideDepth.depthWrite = 0;
    if (!mGuideRasterState.create(guideRaster) || !mGuideDepthState.create(guideDepth))
        Log::error("path tracer: cannot make the viewport guides' states");
    if (!mPrepassDepthState.create(rux::DepthStencilStateDesc()))
        Log::error("path tracer: cannot make the prepass's depth state");
    ShaderResourceDesc motion;
    motion.defines.emplace_back("TRACE_PREPASS_MOTION");
    mPrepassShader[0] = ShaderResource::create("data/shader/trace/tracePrepass.vert",
                                               "data/shader/trace/tracePrepass.frag", ShaderResourceDesc());
    mPrepassShader[1] = ShaderResource::create("data/shader/trace/tracePrepass.vert",
                                               "data/shader/trace/tracePrepass.frag", motion);
    const char* const sortSteps[4] = {"TRACE_SORT_CLEAR", "TRACE_SORT_KEYS", "TRACE_SORT_BOUNDS", "TRACE_SORT_RANGES"};
    for (int k = 0; k < (ownFrames ? 4 : 0); ++k) {
        ShaderResourceDesc step;
        step.defines.emplace_back(sortSteps[k]);
        mSortShaders[k] = ShaderResource::create("data/shader/trace/traceSortHits.comp", step);
    }
}

SceneRenderRT::~SceneRenderRT()
{
    // The storage wraps the backing's colour: it goes before the backing does.
    mDenoiseFrame = nullptr;
    mTraceOutput.destroy();
    mNoBackdrop.destroy();
    mUnderFlare.destroy();
}

uint64_t SceneRenderRT::motionHistoryHashOf(const SceneRenderOptions& o)
{
    uint64_t h = pathHistoryByte(kPathHistoryBasis, 0);
    h = pathHistoryByte(h, o.useSceneBackground ? 1 : 0);
    h = pathHistoryByte(h, o.fogEnabled ? 1 : 0);
    h = pathHistoryByte(h, o.drawWireframe ? 1 : 0);
    h = pathHistoryByte(h, o.drawGuides ? 1 : 0);
    h = pathHistoryWord(h, uint32_t(o.rtAcmM));
    h = pathHistoryWord(h, uint32_t(o.raytraceAccumFrameCount));
    h = pathHistoryWord(h, uint32_t(o.raytraceCaustics));
    h = pathHistoryByte(h, o.raytraceAdvancedSampling ? 1 : 0);
    h = pathHistoryWord(h, o.raytraceReflectionBounceCount);
    return pathHistoryWord(h, o.raytraceTransmissionBounceCount);
}

bool SceneRenderRT::checkMotionHistory(const SceneRenderOptions& options)
{
    const uint64_t hash = motionHistoryHashOf(options);
    const bool keep = hash == mMotionHistoryHash;
    mMotionHistoryHash = hash;
    return keep;
}

std::vector<const Light*> SceneRenderRT::sortLights(const std::vector<const Light*>& lights)
{
    std::vector<const Light*> out;
    out.reserve(std::max<size_t>(64, lights.size()));
    for (const Light* light : lights)
        if (light && light->isEmitting())
            out.push_back(light);
    size_t front = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i]->type != Light::Directional)
            std::swap(out[i], out[front++]);
    return out;
}

int32_t SceneRenderRT::lightingSplitOf(int32_t componentViewMode)
{
    switch (componentViewMode) {
    case 22: case 25: case 28: return 1;  // the direct views
    case 23: case 26: case 29: return 2;  // the indirect views
    default: return 0;
    }
}

int32_t SceneRenderRT::lightingLobeOf(int32_t componentViewMode)
{
    if (componentViewMode >= 24 && componentViewMode <= 26)
        return 1;  // the diffuse views
    if (componentViewMode >= 27 && componentViewMode <= 29)
        return 2;  // the specular views
    return 0;
}

RayTracingFeatures SceneRenderRT::tracingFeatures() const
{
    return pathTraceFeatures(mTraceFeatures);
}

const char* SceneRenderRT::missDefine(uint32_t mode)
{
    return kPathMissDefines[std::min(mode, 4u)];
}

uint32_t SceneRenderRT::missModeOf(const Scene& scene, const SceneRenderOptions& options)
{
    const bool skyVisible = scene.activeSkyResource && scene.sky && !scene.sky->hidden;
    if (!skyVisible || !options.useSceneBackground)
        return 0;
    const int32_t mode = scene.sky->getRenderSettings().mode;
    return mode >= 0 && mode <= 3 ? uint32_t(mode) : 4u;
}

void SceneRenderRT::update(const Scene& scene, const SceneRenderOptions& options)
{
    onUpdate(scene, options, checkMotionHistory(options));

    mPrepassSet.renderables.clear();
    mPrepassSet.shadingGroups.clear();
    mPrimarySet.renderables.clear();
    mPrimarySet.shadingGroups.clear();
    mSecondarySet.renderables.clear();
    mSecondarySet.shadingGroups.clear();

    const TraceableScene* traceable = scene.getTraceableScene();
    std::vector<const SubMeshRenderable*> gathered;
    if (traceable)
        gathered = traceable->gatherRenderables();
    mRenderData->update(&scene, options, Slice<const SubMeshRenderable* const>(gathered.data(), gathered.size()));
    mTraceableCount = uint32_t(gathered.size());

    mLights = sortLights(scene.lights);
    // World-space records: the trace passes light world positions.
    Light::updateShaderBuffers(Slice<const Light* const>(mLights.data(), mLights.size()), matrix(), true,
                               mRenderData->bounds, uint32_t(options.units), &mLightBuffer, &mLightDataBuffer);
    mGelBindings = rux::GlobalBindingSet();
    Light::createGelBindingSet(Slice<const Light* const>(mLights.data(), mLights.size()), mGelBindings);
    mFog.gatherFogs(Slice<const Fog* const>(scene.fogs.data(), scene.fogs.size()), options, mRenderData->bounds);

    mRenderData->set.selectMultiple<3>([&](const RenderableInfo& info, RenderableSet** out) -> size_t {
        size_t n = 0;
        // A light bake's first hits are its own (options.lightmapMode): a sub-mesh the
        // camera does not see is still baked with its material.
        if (!(info.flags & RenderableInfo::InvisibleToCamera) || options.lightmapMode) {
            out[n++] = &mPrimarySet;
            out[n++] = &mPrepassSet;
        }
        if ((info.flags & RenderableInfo::CastsShadows) && !(info.traversalFlags & 8))
            out[n++] = &mSecondarySet;
        return n;
    });

    gatherGeometryGroups();

    SPLightingRT lighting(scene, options, mPrimarySet, Slice<const Light* const>(mLights.data(), mLights.size()),
                          mFog.fogIntervalCount > 0);
    const uint32_t missMode = missModeOf(scene, options);
    // The indirect rays' program sees the sky of the camera's miss mode.
    const bool singleSamples = mDesc.denoiseBackend && mDesc.denoiseBackend->getType() == DenoiseBackend::ASVGF &&
                               ASVGFDenoiseBackend::wantsFiltering(options);
    // Final renders denoise the accumulation too: they want the same guides.
    const bool writeFeatures = mDesc.denoiseBackend && mDesc.denoiseBackend->getType() == DenoiseBackend::CPU &&
                               CPUDenoiseBackend::wantsGuides(options);
    mLensFlareActive = LensFlareRender::willRender(std::span<const Light* const>(mLights));
    // The blur and the flares read the first surfaces' view distance.
    const bool writeDepth = options.dofMode == 1 || mLensFlareActive;
    const bool rebuild = SPLightingRT::traceSettingsChanged(mLighting, lighting) || missMode != mMissMode ||
                         singleSamples != mSingleSamples || writeFeatures != mWriteFeatures ||
                         writeDepth != mWriteDepth;
    // The raster draws solid triangles: cut-outs, refraction, hair and media need the
    // camera rays' own traversal to find what a pixel sees.
    bool rasterPrimary = !mPrimarySet.renderables.empty();
    for (const RenderableInfo& info : mPrimarySet.renderables) {
        const SubMeshRenderable* r = info.renderable;
        if (info.traversalFlags != 0 || (info.flags & (RenderableInfo::HairStrands | RenderableInfo::Volumetric)) ||
            !r || !r->meshRenderable || !r->meshRenderable->meshBuffer)
            rasterPrimary = false;
    }
    mRasterPrimary = rasterPrimary;
    mLighting = lighting;
    mMissMode = missMode;
    mSingleSamples = singleSamples;
    mWriteFeatures = writeFeatures;
    mWriteDepth = writeDepth;

    const bool hadShadowCatchers = mAnyShadowCatcher;
    gatherSurfaces(gathered);
    buildTraceShaders(traceable ? traceable->getFeatures() : TraceableScene::TraceFeatures(),
                      rebuild || hadShadowCatchers != mAnyShadowCatcher);
    buildMaterialShaders(options);
}

void SceneRenderRT::gatherGeometryGroups()
{
    mShadingGroupCount = uint32_t(mRenderData->groups.size());
    std::vector<uint32_t> table(std::max(mTraceableCount, 1u), mShadingGroupCount);
    for (const RenderableSet* set : {&mPrimarySet, &mSecondarySet})
        for (const RenderableInfo& info : set->renderables)
            if (info.index < table.size() && info.shadingGroup < mShadingGroupCount)
                table[info.index] = info.shadingGroup;
    if (table == mGeometryGroups && mGeometryGroupBuffer.valid(false))
        return;
    mGeometryGroups = table;
    mGeometryGroupBuffer.destroy();
    rux::BufferDesc d;
    d.data = mGeometryGroups.data();
    d.size = mGeometryGroups.size() * 4;
    d.type = rux::BUFFER_SHADER;
    d.shaderStride = 4;
    if (!mGeometryGroupBuffer.create(d))
        Log::error("path tracer: cannot make the table of %zu sub-meshes' shading groups", mGeometryGroups.size());
    else
        mGeometryGroupBuffer.setDebugName("Path tracer shading groups");
}

SPLightingRT SceneRenderRT::materialPermutation(const SPLightingRT& lighting, const SceneRenderOptions& options,
                                                bool primary, size_t groupRenderables, bool guides)
{
    SPLightingRT p = lighting;
    if (primary && options.rtV2tlod)
        p.setFeature(SPLightingRT::DifferentialTexture, true);
    if (!primary)
        p.setFeature(SPLightingRT::ComponentShading, false);
    p.setFeature(SPLightingRT::UniformBinding, groupRenderables == 1);
    // The programs write the guides only where the trace output holds them.
    p.setFeature(SPLightingRT::OutputFeatures, primary && guides);
    return p;
}

bool SceneRenderRT::writesGuides() const
{
    return mWriteFeatures && mTraceOutput.getDesc().loadStoreAttachments[7].texture != nullptr &&
           mFeaturesClearShader && mFeaturesClearShader->finalize();
}

void SceneRenderRT::buildMaterialShaders(const SceneRenderOptions& options)
{
    // A renderer built on this one's scene preparation shades with programs of its own.
    if (getType() != RT)
        return;
    // The guides' textures are made with the backing; built for the state they will be
    // in, the programs the first frame binds are the ones started here.
    const bool guides = mWriteFeatures;
    const bool sorted = options.rtV2sh;
    const auto build = [&](const RenderableSet& set, uint32_t pass, bool primary) {
        for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
            const SPLightingRT p = materialPermutation(mLighting, options, primary, run.count, guides);
            const PathHitsPermutation hits(&p, sorted && sortsHitsOf(set) ? PathHits::Sorted
                                                                                     : PathHits::Queued,
                                           run.count > 1);
            mRenderData->buildShadingGroup(run.shadingGroup, 1u << pass, &hits);
        }
    };
    // The first surfaces' pass the frame will run: over the prepass's pixels, or over
    // the queued camera-ray hits (a prepass that cannot run falls back to them, and
    // builds that program then).
    // A light bake queues its own hits.
    if (mRasterPrimary && options.dofMode != 2 && mFog.fogIntervalCount == 0 && !options.lightmapMode) {
        for (const RenderableSet::ShadingGroupInfo& run : mPrimarySet.shadingGroups) {
            const SPLightingRT p = materialPermutation(mLighting, options, true, run.count, guides);
            const PathHitsPermutation hits(&p, PathHits::Pixels, run.count > 1);
            mRenderData->buildShadingGroup(run.shadingGroup, 1u << kPathPassPrimaryRaster, &hits);
        }
    } else {
        build(mPrimarySet, kPathPassPrimaryHit, true);
    }
    build(mSecondarySet, kPathPassSecondaryHit, false);
}

void SceneRenderRT::requestPixelShading(uint32_t pass, const RenderableSet& set, const SceneRenderOptions& options,
                                        bool sorted) const
{
    const bool primary = shadesFirstSurfaces(pass);
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        const SPLightingRT p = materialPermutation(mLighting, options, primary, run.count, primary && mWriteFeatures);
        const PathHitsPermutation hits(&p, sorted ? PathHits::Sorted : PathHits::Pixels, run.count > 1);
        mRenderData->buildShadingGroup(run.shadingGroup, 1u << pass, &hits);
    }
}

void SceneRenderRT::gatherSurfaces(const std::vector<const SubMeshRenderable*>& traced)
{
    // One record a traced sub-mesh, in the order the scene structure numbers them.
    std::vector<float> records;
    records.reserve(traced.size() * 4 + 4);
    mAnyShadowCatcher = false;
    for (const SubMeshRenderable* r : traced) {
        float albedo[3] = {0.8f, 0.8f, 0.8f};
        const Material* material = r ? (r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()) : nullptr;
        if (const MaterialSubroutine* slot = material ? material->getSubroutine(2) : nullptr) {
            float c[3];
            if (slot->getValueColor("Color", c, 0))
                for (int i = 0; i < 3; ++i)
                    albedo[i] = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 1.0f) : 0.0f;
        }
        // The words a vertex of the mesh's attribute records, for the vertex normals, and
        // the offsets of packed texture coordinates.
        float words = 0.0f;
        float texOffset[3] = {0.0f, 0.0f, 0.0f};
        if (const MeshBuffer* buffer = r && r->meshRenderable ? r->meshRenderable->meshBuffer.get() : nullptr)
            if (!buffer->mHair && buffer->mAttribBuffer.valid(false)) {
                const bool packed = buffer->mTexCoordOffsets.packed();
                words = packed ? 3.0f : 4.0f;
                if (packed) {
                    texOffset[0] = buffer->mTexCoordOffsets.u;
                    texOffset[1] = buffer->mTexCoordOffsets.v;
                    texOffset[2] = 1.0f;
                }
            }
        const float catcher = float(shadowCatcherFlags(material));
        mAnyShadowCatcher = mAnyShadowCatcher || catcher != 0.0f;
        records.insert(records.end(),
                       {albedo[0], albedo[1], albedo[2], words, texOffset[0], texOffset[1], texOffset[2], catcher});
    }
    if (records.empty())
        records.assign(kSurfaceRecordFloats, 0.0f);  // a binding needs a buffer
    if (records == mSurfaceRecords && mSurfaceBuffer.valid(false))
        return;
    mSurfaceRecords = records;
    mSurfaceBuffer.destroy();
    rux::BufferDesc d;
    d.data = mSurfaceRecords.data();
    d.size = mSurfaceRecords.size() * sizeof(float);
    d.type = rux::BUFFER_SHADER;
    d.shaderStride = 16;
    if (!mSurfaceBuffer.create(d))
        Log::error("path tracer: cannot make the surface table (%zu records)", mSurfaceRecords.size() / kSurfaceRecordFloats);
    else
        mSurfaceBuffer.setDebugName("Path tracer surfaces");
}

void SceneRenderRT::buildTraceShaders(const TraceableScene::TraceFeatures& features, bool force)
{
    if (mTraceShadersBuilt && features == mTraceFeatures && !force)
        return;
    mTraceFeatures = features;
    mTraceShadersBuilt = true;
    ShaderResourceDesc base;
    FrameBackingRT::prepareShader(base);
    // The catchers' own steps, only where the scene has some (a renderer drawing its own
    // frames keeps none of their records).
    if (tracesShadowCatchers())
        base.defines.emplace_back("TRACE_SHADOW_CATCHER");
    if (features.objectIndex8)
        base.defines.emplace_back("TypedObjectIndexStore8");
    else if (features.objectIndex16)
        base.defines.emplace_back("TypedObjectIndexStore16");
    const RayTracingFeatures traced = pathTraceFeatures(features);
    mTraceDescs.assign(kTraceShaderCount, ShaderResourceDesc());
    const auto finish = [&](ShaderResourceDesc d, bool firstHit, bool cull, bool object) {
        RayTracingFeatures f = traced;
        f.acceptFirstHit = firstHit;
        f.cullBackFaces = cull;
        f.traceObject = object;
        if (mDesc.traceBackend)
            mDesc.traceBackend->prepareShader(d, f);
        return d;
    };
    for (uint32_t m = 0; m < 5; ++m) {
        ShaderResourceDesc d = base;
        if (kPathMissDefines[m])
            d.defines.emplace_back(kPathMissDefines[m]);
        if (features.backdrops)
            d.defines.emplace_back("TraceMissBackdrop");
        if (mSingleSamples)
            d.defines.emplace_back("TRACE_WRITE_GUIDES");
        else if (mWriteDepth)
            d.defines.emplace_back("TRACE_WRITE_DEPTH");
        if (mWriteFeatures)
            d.defines.emplace_back("TRACE_WRITE_FEATURES");
        mLighting.makeDesc(d);
        mTraceDescs[m] = finish(d, false, true, false);
        mTraceDescs[5 + m] = finish(d, false, false, false);
        ShaderResourceDesc prepass = d;
        prepass.defines.emplace_back("TRACE_PRIMARY_PREPASS");
        mTraceDescs[kPrepassCameraSlot + m] = finish(prepass, false, true, true);
    }
    // Shadow rays pass through the fog when there is some.
    ShaderResourceDesc direct = base;
    if (mFog.fogIntervalCount > 0)
        direct.defines.emplace_back("SceneHasVolumetricFog");
    ShaderResourceDesc step = direct;
    step.defines.emplace_back("TRACE_DIRECT_TRACE");
    mTraceDescs[kDirectSlot] = finish(step, true, false, false);
    const char* const directSteps[2] = {"TRACE_DIRECT_SAMPLE", "TRACE_DIRECT_GATHER"};
    for (uint32_t k = 0; k < 2; ++k) {
        step = direct;
        step.defines.emplace_back(directSteps[k]);
        mDirectStepDescs[k] = finish(step, true, false, false);
        mDirectSteps[k] = nullptr;
    }
    // The indirect rays see the sky the camera sees.
    ShaderResourceDesc indirect = base;
    if (kPathMissDefines[std::min(mMissMode, 4u)])
        indirect.defines.emplace_back(kPathMissDefines[std::min(mMissMode, 4u)]);
    mTraceDescs[kIndirectSlot] = finish(indirect, false, false, false);
    // The volumetric bounces see the same sky and trace the scene as the plain ones do
    // (no per-object tracing).
    ShaderResourceDesc volumetric = indirect;
    mLighting.makeDesc(volumetric);
    mTraceDescs[kVolumetricIndirectSlot] = finish(volumetric, false, false, false);
    for (SmartReference<ShaderResource>& s : mTraceShaders)
        s = nullptr;
}

ShaderResource* SceneRenderRT::traceShader(uint32_t slot) const
{
    static const char* const kSources[kTraceShaderCount] = {
        "data/shader/trace/traceCamera.comp",          "data/shader/trace/traceCamera.comp",
        "data/shader/trace/traceCamera.comp",          "data/shader/trace/traceCamera.comp",
        "data/shader/trace/traceCamera.comp",          "data/shader/trace/traceCameraVolumetric.comp",
        "data/shader/trace/traceCameraVolumetric.comp", "data/shader/trace/traceCameraVolumetric.comp",
        "data/shader/trace/traceCameraVolumetric.comp", "data/shader/trace/traceCameraVolumetric.comp",
        "data/shader/trace/traceDirect.comp",          "data/shader/trace/traceIndirect.comp",
        "data/shader/trace/traceIndirectVolumetric2.comp", "data/shader/trace/traceCamera.comp",
        "data/shader/trace/traceCamera.comp",          "data/shader/trace/traceCamera.comp",
        "data/shader/trace/traceCamera.comp",          "data/shader/trace/traceCamera.comp"};
    if (slot >= kTraceShaderCount || slot >= mTraceDescs.size())
        return nullptr;
    if (!mTraceShaders[slot])
        mTraceShaders[slot] = ShaderResource::create(kSources[slot], mTraceDescs[slot]);
    ShaderResource* s = mTraceShaders[slot].get();
    return s && s->finalize() ? s : nullptr;
}

uint32_t SceneRenderRT::lightChunkFor(size_t lights, uint64_t pixels)
{
    const uint64_t range = rux::Render::getContext().maxStorageBufferRange;
    const uint64_t fits = pixels ? range / (pixels * 32) : 1;
    const uint64_t wanted = std::min<uint64_t>(std::max<size_t>(lights, 1), Light::kMaxLights);
    return uint32_t(std::clamp<uint64_t>(fits, 1, wanted));
}

ShaderResource* SceneRenderRT::directStep(uint32_t k) const
{
    if (k >= 2 || mDirectStepDescs[k].defines.empty())
        return nullptr;
    if (!mDirectSteps[k])
        mDirectSteps[k] = ShaderResource::create("data/shader/trace/traceDirect.comp", mDirectStepDescs[k]);
    ShaderResource* s = mDirectSteps[k].get();
    return s && s->finalize() ? s : nullptr;
}

bool SceneRenderRT::makePassOutputs()
{
    mTraceOutput.destroy();
    rux::OutputDesc d;
    d.loadStoreAttachments[0].buffer = &mBacking.indirectHits;
    d.loadStoreAttachments[1].buffer = &mBacking.pathStates[0];
    // The second path-state buffer holds the running sum of the accumulation.
    d.loadStoreAttachments[2].buffer = &mBacking.pathStates[1];
    // This tracer keeps one path a pixel instead of ray queues: the indirect-ray and
    // scattering-ray queues (32 bytes a pixel each) hold the hits' attributes and
    // surfaces (data/shader/trace/tracePath.h).
    d.loadStoreAttachments[3].buffer = &mBacking.indirectRays;
    d.loadStoreAttachments[4].buffer = &mBacking.scatteringRays;
    // The camera rays' guides for the temporal denoiser, or their depth alone.
    if (mSingleSamples && mBacking.prepassDepth.valid(false) && mBacking.prepassMotionVectors.valid(false)) {
        d.loadStoreAttachments[5].texture = &mBacking.prepassDepth;
        d.loadStoreAttachments[6].texture = &mBacking.prepassMotionVectors;
    } else if (!mSingleSamples && mWriteDepth && mBacking.prepassDepth.valid(false)) {
        d.loadStoreAttachments[5].texture = &mBacking.prepassDepth;
    }
    // The CPU denoiser's guides: the backing's feature layers, full size when the
    // options ask for them.
    if (mWriteFeatures && featureLayersReady())
        d.loadStoreAttachments[7].texture = &mBacking.featureTexture;
    // The hit sort's lists: one place a pixel, the ranges and arguments a sub-mesh.
    const uint32_t meshes = std::max(mTraceableCount, 1u);
    const auto sortBuffer = [](rux::Buffer& b, uint64_t words, const char* name) {
        rux::BufferDesc desc;
        desc.size = words * 4;
        desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
        desc.shaderStride = 4;
        if (desc.size > rux::Render::getContext().maxStorageBufferRange || !b.create(desc)) {
            Log::error("path tracer: cannot make the hit sort's %s", name);
            return false;
        }
        b.setDebugName(name);
        return true;
    };
    // The radix sort's values: typed, as its passes write them.
    const auto valueBuffer = [](rux::Buffer& b, uint64_t words, const char* name) {
        rux::BufferDesc desc;
        desc.size = words * 4;
        desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
        desc.format = rux::BUFFER_FORMAT_R32_UINT;
        if (desc.size > rux::Render::getContext().maxStorageBufferRange || !b.create(desc)) {
            Log::error("path tracer: cannot make the hit sort's %s", name);
            return false;
        }
        b.setDebugName(name);
        return true;
    };
    mSortCapacity = 0;
    mSorter.releaseBuffers();
    const uint64_t pixels = uint64_t(mBacking.getWidth()) * mBacking.getHeight();
    // A renderer built on this one's scene preparation shades its own hits, one a pixel:
    // it sorts none (no tables, no sort programs to compile).
    if (mSortShaders[0] && sortBuffer(mSortedHits, pixels, "Path tracer sorted hits") &&
        sortBuffer(mSortRanges, uint64_t(meshes) * 4, "Path tracer hit ranges") &&
        sortBuffer(mSortArguments, uint64_t(meshes) * 3, "Path tracer hit dispatches") &&
        valueBuffer(mSortValues[0], pixels, "Path tracer sort values 0") &&
        valueBuffer(mSortValues[1], pixels, "Path tracer sort values 1") && prepareSorter()) {
        mSortCapacity = meshes;
        d.loadStoreAttachments[9].buffer = &mSortedHits;
        d.loadStoreAttachments[10].buffer = &mSortRanges;
        d.loadStoreAttachments[11].buffer = &mSortArguments;
        d.loadStoreAttachments[16].buffer = &mBacking.objectIndices[0];
        d.loadStoreAttachments[17].buffer = &mBacking.objectIndices[1];
        d.loadStoreAttachments[18].buffer = &mSortValues[0];
        d.loadStoreAttachments[19].buffer = &mSortValues[1];
    }
    // The light rays' slots and queue.
    mLightChunk = 0;
    const uint32_t chunk = lightChunkFor(mLights.size(), pixels);
    rux::BufferDesc rays;
    rays.size = uint64_t(chunk) * pixels * 32;
    rays.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    rays.shaderStride = 16;
    rux::BufferDesc rayQueue = rays;
    rayQueue.size = uint64_t(chunk) * pixels * 4;
    rayQueue.shaderStride = 4;
    if (!mLightRays.create(rays) || !mLightRayQueue.create(rayQueue) || !mScatterRayQueue.create(rayQueue)) {
        Log::error("path tracer: cannot make the light rays of %u lights a pixel", chunk);
        return false;
    }
    mLightRays.setDebugName("Path tracer light rays");
    mLightRayQueue.setDebugName("Path tracer light-ray queue");
    mScatterRayQueue.setDebugName("Path tracer scattering-ray queue");
    mLightChunk = chunk;
    d.loadStoreAttachments[20].buffer = &mLightRays;
    d.loadStoreAttachments[21].buffer = &mLightRayQueue;
    d.loadStoreAttachments[22].buffer = &mScatterRayQueue;
    // The shadow catchers' records of the sample and sums over the accumulation
    // (data/shader/trace/traceShadowCatcher.h, traceAccumulate.comp).
    mShadowCatcherSamples.destroy();
    mShadowCatcherSums.destroy();
    if (tracesShadowCatchers()) {
        rux::BufferDesc catcher;
        catcher.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
        catcher.shaderStride = 16;
        catcher.size = pixels * 32;
        const bool samples = catcher.size <= rux::Render::getContext().maxStorageBufferRange &&
                             mShadowCatcherSamples.create(catcher);
        catcher.size = pixels * 64;
        if (!samples || catcher.size > rux::Render::getContext().maxStorageBufferRange ||
            !mShadowCatcherSums.create(catcher)) {
            Log::error("path tracer: cannot make the shadow catchers' records of %ux%u pixels", mBacking.getWidth(),
                       mBacking.getHeight());
            return false;
        }
        mShadowCatcherSamples.setDebugName("Path tracer shadow catcher samples");
        mShadowCatcherSums.setDebugName("Path tracer shadow catcher sums");
        d.loadStoreAttachments[23].buffer = &mShadowCatcherSamples;
        d.loadStoreAttachments[24].buffer = &mShadowCatcherSums;
    }
    // The live-path queues (data/shader/trace/tracePathQueue.h) and their counters.
    d.loadStoreAttachments[12].buffer = &mBacking.hitIndices[0];
    d.loadStoreAttachments[13].buffer = &mBacking.hitIndices[1];
    d.loadStoreAttachments[14].buffer = &mBacking.counters;
    d.loadStoreAttachments[15].buffer = &mBacking.dispatchArguments;
    if (!mTraceOutput.create(d)) {
        Log::error("path tracer: cannot make the trace passes' output");
        return false;
    }
    return true;
}

bool SceneRenderRT::prepareSorter()
{
    // The scratch tables hold a key a pixel: every live path may be queued.
    const uint64_t pixels = uint64_t(mBacking.getWidth()) * mBacking.getHeight();
    if (!mSorter.init(uint32_t(pixels), 800))
        return false;
    mSorter.setKeyBuffers(&mBacking.objectIndices[0], &mBacking.objectIndices[1]);
    mSorter.setValueBuffers(&mSortValues[0], &mSortValues[1]);
    return mSorter.commit();
}

bool SceneRenderRT::featureLayersReady() const
{
    const rux::TextureDesc& d = mBacking.featureTexture.getDesc();
    return mBacking.featureTexture.valid(false) && d.width == mBacking.getWidth() && d.height == mBacking.getHeight() &&
           d.depth >= 2;
}

bool SceneRenderRT::prepareFeatures(bool& changed)
{
    // The guides go into the backing's feature layers exactly when they are written and
    // the backing made them full size.
    const bool wanted = mWriteFeatures && featureLayersReady();
    if (wanted != (mTraceOutput.getDesc().loadStoreAttachments[7].texture != nullptr))
        changed = true;
    return true;
}

bool SceneRenderRT::prepareBacking(const SceneRenderOptions& options, bool& changed)
{
    const bool packed = mDesc.denoiseBackend && mDesc.denoiseBackend->acceptsPackedRadiance();
    const FrameBackingRT::Options o = FrameBackingRT::optionsFor(options, mTraceableCount, packed, false);
    changed = mBacking.resize(options.view.width, options.view.height, o);
    if (!mBacking.ready())
        return false;
    // The camera programs write guides (or depth) exactly when the output holds them.
    const bool guides = mSingleSamples && mBacking.prepassMotionVectors.valid(false);
    const bool depth = guides || (!mSingleSamples && mWriteDepth && mBacking.prepassDepth.valid(false));
    if (depth != (mTraceOutput.getDesc().loadStoreAttachments[5].texture != nullptr) ||
        guides != (mTraceOutput.getDesc().loadStoreAttachments[6].texture != nullptr))
        changed = true;
    if (!prepareFeatures(changed))
        return false;
    // Without sort programs (a renderer that shades its own hits) no sort lists are
    // made, and their capacity stays 0: that alone must not remake the outputs, which
    // would restart the accumulation on every resize call.
    if (tracesShadowCatchers() != (mTraceOutput.getDesc().loadStoreAttachments[23].buffer != nullptr))
        changed = true;
    if ((mSortShaders[0] && mSortCapacity < std::max(mTraceableCount, 1u)) ||
        mLightChunk != lightChunkFor(mLights.size(), uint64_t(mBacking.getWidth()) * mBacking.getHeight()))
        changed = true;
    if (changed || !mTraceOutput.valid(false))
        if (!makePassOutputs())
            return false;
    return true;
}

bool SceneRenderRT::resizeBuffers(const SceneRenderOptions& options)
{
    bool changed = false;
    if (!prepareBacking(options, changed))
        return false;
    const bool keepsDepth = options.dofMode == 1 || mLensFlareActive;
    if (changed || !DenoiseBackend::isFrameStorageCompatible(mDenoiseFrame, options, keepsDepth)) {
        DenoiseBackendFrameStorage::Input input;
        input.color = &mBacking.mainColor;
        if (keepsDepth)
            input.depth = &mBacking.prepassDepth;
        if (mSingleSamples && mBacking.prepassMotionVectors.valid(false)) {
            input.depth = &mBacking.prepassDepth;
            input.motion = &mBacking.prepassMotionVectors;
        }
        if (mWriteFeatures && featureLayersReady())
            input.features = &mBacking.featureTexture;
        mDenoiseFrame = nullptr;
        if (mDesc.denoiseBackend)
            mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, input);
        if (!mDenoiseFrame)
            return false;
        resetAccumulation(options, 0, false);
    }
    return true;
}

bool SceneRenderRT::backendAccumulates() const
{
    return mDenoiseFrame && mDenoiseFrame->accumulates();
}

uint32_t SceneRenderRT::nextRandom() const
{
    const uint32_t a = mSeed * 214013u + 2531011u;
    mSeed = a * 214013u + 2531011u;
    return (a & 0xFFFF0000u) | (mSeed >> 16);
}

void SceneRenderRT::bindSampler(const SceneRenderOptions& options, const RenderStateRT& state) const
{
    mSampler.bindRT(options, state.frameIndex, int32_t(state.samplerDimension), 256);
    rux::Render::setParam1i("uLDSamplerSeed"_sp, int32_t(options.noiseSeed ^ pathCropWord(options.view)));
    // Without its tables the sampler's samples come from the hash: a missing table would
    // read as zeros, the same point for every sample.
    const auto loaded = [](const TextureResource* t) { return t && t->getTexture().valid(false); };
    const int tile = LDSampler::tileIndex(LDSampler::methodSampleCount(options));
    if (!loaded(mSampler.getTable()) || !loaded(mSampler.getScramble(tile)) || !loaded(mSampler.getRank(tile))) {
        const int32_t none[3] = {256, int32_t(state.frameIndex), 0};
        rux::Render::setParam3i(rux::hashShaderParamName(LDSampler::kConstantsParam), none);
        for (const char* name : {LDSampler::kTableParam, LDSampler::kScrambleParam, LDSampler::kRankParam})
            rux::Render::setParamTex(rux::hashShaderParamName(name), &mNoBackdrop);
    }
}

void SceneRenderRT::prepareQueue(int32_t argumentsWord, int32_t clearWord, uint32_t clearCount) const
{
    DispatchHelper helper;
    helper.groupSize[0] = 64;
    helper.countArgsOffset = argumentsWord;
    helper.clearOffset = clearWord;
    helper.clearCount = clearCount;
    helper.prepareDispatchIndirect(&mBacking.dispatchOutput);
    rux::Render::setOutput(&mTraceOutput);
}

void SceneRenderRT::queuePaths(uint32_t w, uint32_t h) const
{
    mShadedQueue = 0;
    if (!mQueuePathsShader || !mQueuePathsShader->finalize())
        return;
    rux::Render::setShader(&mQueuePathsShader->getShader());
    const int32_t size[4] = {int32_t(w), int32_t(h), 0, 0};
    rux::Render::setParam4i("uTraceSize"_sp, size);
    const int32_t queue[4] = {0, int32_t(kQueueCounters[0]), 0, int32_t(kQueueCounters[0])};
    rux::Render::setParam4i("uPathQueue"_sp, queue);
    rux::Render::dispatch(pathGroups(w), pathGroups(h), 1);
    prepareQueue(int32_t(kQueueCounters[0]), -1, 0);
}

void SceneRenderRT::dispatchQueue(uint32_t queue, int32_t appendTo) const
{
    const int32_t q[4] = {int32_t(queue), int32_t(kQueueCounters[queue]), appendTo,
                          appendTo >= 0 ? int32_t(kQueueCounters[appendTo]) : 0};
    rux::Render::setParam4i("uPathQueue"_sp, q);
    rux::Render::dispatchIndirect(&mBacking.dispatchArguments, uint64_t(kQueueCounters[queue]) * 4);
}

void SceneRenderRT::render(const Scene& scene, const SceneRenderOptions& options, float quality) const
{
    if (!mBacking.ready())
        return;
    // The flare of the last frame goes before anything reads or adds to the picture.
    takeLensFlareOff();
    mRenderData->bindResources();
    const uint32_t n = quality >= 2.0f ? uint32_t(std::min(quality, float(kMaxSamplesPerFrame))) : 1u;
    for (uint32_t s = 0; s < n; ++s) {
        const bool grouped = n != 1;
        if (grouped) {
            char name[32];
            std::snprintf(name, sizeof name, "Sample #%d", int(s));
            rux::Render::pushProfileGroup(name);
        }
        RenderStateRT state(options, &scene, mAccumulatedSamples, mFrameOffset);
        state.countsForDenoise = s + 1 == n;
        state.accumulatedCount = mDenoisedSamples;
        state.outputColor = &mBacking.mainColor;
        state.frameRandom = nextRandom();

        const bool traced = !state.accumulationComplete;
        // The lighting component views show the scene's light alone.
        const bool lightingView = options.componentViewMode >= 22 && options.componentViewMode <= 29;
        mBackdropDrawn = false;
        if (traced && !lightingView && mTraceFeatures.backdrops)
            drawBackdrops(scene, options);
        const vec2 jitter = getSampleOffsets(options);
        pushCamera(options.view, 0.0f, jitter);
        // Without the prepass's targets the camera rays find the first surfaces.
        if (state.primarySource == RenderStateRT::PRIMARY_PREPASS && !(traced && mRasterPrimary && renderPrepass(scene, options)))
            state.primarySource = RenderStateRT::PRIMARY_CAMERA_RAYS;
        if (traced)
            renderLighting(scene, options, state);
        rux::Render::setOutput(&mBacking.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        // A finished picture holds the guides already: drawn again, translucent ones
        // would thicken frame by frame.
        if (traced) {
            // The prepass leaves the surfaces' depth for the guides to be hidden by; camera
            // rays lay none.
            if (state.primarySource != RenderStateRT::PRIMARY_PREPASS)
                rux::Render::clear(rux::CLEAR_DEPTH, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
            drawViewportGuides(scene, options, false, mGuideDepthState.valid(false) ? &mGuideDepthState : nullptr,
                               mGuideRasterState.valid(false) ? &mGuideRasterState : nullptr);
        }
        renderWireframe(scene, options, jitter, &mBacking.mainOutput, mBacking.overlayOutput);
        rux::Render::setOutput(nullptr);
        // A finished picture is blurred already.
        if (traced && options.dofMode == 1 && !options.tiledRender && !options.skipDepthOfField)
            blurByDepth(scene, options);
        // A single-sample frame that traced nothing holds the filter's last output: fed
        // back in, it would be filtered again and again.
        if (mDenoiseFrame && mDesc.denoiseBackend && (traced || !mSingleSamples))
            mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
        if (!options.finalRender && state.countsForDenoise && mLensFlareActive)
            drawLensFlare(options);
        popCamera();
        mPreviousView = options.view;
        mHasPreviousView = true;
        advanceAccumulation(state);
        if (grouped)
            rux::Render::popProfileGroup();
    }
    mRenderData->unbindResources();
}

bool SceneRenderRT::bake(const Scene& scene, const SceneRenderOptions& options, const BakeInput& input)
{
    bool changed = false;
    if (!prepareBacking(options, changed))
        return false;
    // The hits must cover the frame exactly: a shorter buffer would leave texels
    // reading another bake's hits.
    if (!input.indirectHits || !input.indirectHits->valid(false) ||
        input.indirectHits->getDesc().size != mBacking.indirectHits.getDesc().size) {
        Log::error("path tracer bake: the hits do not match the %ux%u frame", mBacking.getWidth(), mBacking.getHeight());
        return false;
    }
    RenderStateRT state(options, &scene, mAccumulatedSamples, mFrameOffset);
    state.primarySource = RenderStateRT::PRIMARY_BAKE;
    state.outputColor = &mBacking.mainColor;
    state.frameRandom = nextRandom();
    mBacking.indirectHits.copyFrom(*input.indirectHits);
    if (input.counters && input.counters->valid(false) &&
        input.counters->getDesc().size == mBacking.counters.getDesc().size)
        mBacking.counters.copyFrom(*input.counters);
    if (input.objectIndices && input.objectIndices->valid(false) &&
        input.objectIndices->getDesc().size == mBacking.objectIndices[0].getDesc().size)
        mBacking.objectIndices[0].copyFrom(*input.objectIndices);
    // The hit attributes live in the indirect-ray queue (makePassOutputs): attributes
    // of another size are left out rather than read half.
    mBakeAttributes = input.hitAttributes && input.hitAttributes->valid(false) &&
                      input.hitAttributes->getDesc().size == mBacking.indirectRays.getDesc().size &&
                      mBacking.indirectRays.copyFrom(*input.hitAttributes);

    pushCamera(options.view, 0.0f, getSampleOffsets(options));
    mRenderData->bindResources();
    renderLighting(scene, options, state);
    mRenderData->unbindResources();
    if (!mDenoiseFrame && mDesc.denoiseBackend) {
        DenoiseBackendFrameStorage::Input colour;
        colour.color = &mBacking.mainColor;
        mDenoiseFrame = mDesc.denoiseBackend->createFrameStorage(options, colour);
    }
    if (mDenoiseFrame && mDesc.denoiseBackend)
        mDesc.denoiseBackend->processFrame(mDenoiseFrame.get(), options, state);
    popCamera();
    advanceAccumulation(state);
    return true;
}

void SceneRenderRT::drawBackdrops(const Scene& scene, const SceneRenderOptions& options) const
{
    // A target of its own with alpha: the main colour may be packed without one, and
    // the backdrops' cover decides how much of the sky shows through them.
    mBacking.allocateScratchBuffer(false, false);
    if (!mBacking.scratchOutput.valid(false))
        return;
    rux::Render::setOutput(&mBacking.scratchOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    // Backdrops stay put on the screen: no sample jitter.
    pushCamera(options.view, 0.0f, vec2(0.0f, 0.0f));
    mBackdrop->render(options, &scene);
    popCamera();
    rux::Render::setOutput(nullptr);
    mBackdropDrawn = mBackdrop->getLastDrawCount() > 0;
}

void SceneRenderRT::blurByDepth(const Scene& scene, const SceneRenderOptions& options) const
{
    if (!mBacking.prepassDepth.valid(false))
        return;
    DepthOfFieldRender::Params p;
    p.color = &mBacking.mainColor;
    p.depth = &mBacking.prepassDepth;
    p.output = &mBacking.mainOutput;
    getDepthOfFieldRender()->render(&scene, options, p);
    // A picture that keeps its alpha gets it blurred alike by a second run, which
    // writes alpha alone.
    if (options.outputAlpha) {
        mBacking.allocateScratchBuffer(false, true);
        if (!mBacking.scratchOutput.valid(false))
            return;
        p.alphaTexture = &mBacking.scratchColor;
        p.alphaOutput = &mBacking.scratchOutput;
        getDepthOfFieldRender()->render(&scene, options, p);
    }
}

void SceneRenderRT::drawLensFlare(const SceneRenderOptions& options) const
{
    if (!mBacking.prepassDepth.valid(false))
        return;
    // Without the kept picture the flare would stay in it: none is drawn then.
    if (!copyOfMainColour(mUnderFlare, "Path tracer picture under the flare"))
        return;
    LensFlareRender* flare = getLensFlareRender();
    flare->render(std::span<const Light* const>(mLights), options, &mBacking.mainOutput, &mBacking.prepassDepth);
    rux::Render::setOutput(nullptr);
    mFlareShown = flare->getLastGhosts() > 0;
}

DepthOfFieldRender* SceneRenderRT::getDepthOfFieldRender() const
{
    if (!mDepthOfField)
        mDepthOfField = SmartReference<DepthOfFieldRender>(new DepthOfFieldRender());
    return mDepthOfField.get();
}

LensFlareRender* SceneRenderRT::getLensFlareRender() const
{
    if (!mLensFlare)
        mLensFlare = SmartReference<LensFlareRender>(new LensFlareRender());
    return mLensFlare.get();
}

bool SceneRenderRT::copyOfMainColour(rux::Texture& copy, const char* name) const
{
    const rux::TextureDesc& main = mBacking.mainColor.getDesc();
    if (!copy.valid(false) || copy.getDesc().width != main.width || copy.getDesc().height != main.height ||
        copy.getDesc().format != main.format) {
        copy.destroy();
        rux::TextureDesc d = main;
        d.loadStore = false;
        if (!copy.create(d)) {
            Log::error("path tracer: cannot make the %ux%u \"%s\"", main.width, main.height, name);
            return false;
        }
        copy.setDebugName(name);
    }
    return copy.copyFrom(mBacking.mainColor);
}

void SceneRenderRT::takeLensFlareOff() const
{
    if (!mFlareShown)
        return;
    mFlareShown = false;
    // A resized frame is drawn anew: there is nothing to put back.
    const rux::TextureDesc& main = mBacking.mainColor.getDesc();
    const rux::TextureDesc& kept = mUnderFlare.getDesc();
    if (mUnderFlare.valid(false) && mBacking.mainColor.valid(false) && kept.width == main.width &&
        kept.height == main.height && kept.format == main.format)
        mBacking.mainColor.copyFrom(mUnderFlare);
}

SceneRenderRT::CameraTraceParams SceneRenderRT::cameraTraceParams(const SceneRenderOptions& options)
{
    CameraTraceParams p;
    const View& view = options.view;
    // Ray-traced depth of field: the lens of the view's focal length at the f-stop, in
    // scene units (perspective views only).
    if (options.dofMode == 2 && options.dofStop > 0.0f && !view.isOrthographic()) {
        const float radius = view.getFocalLength(0.0f) *
                             Units::getConversionFactor(0, uint32_t(std::max(options.units, 0))) / options.dofStop * 0.5f;
        if (std::isfinite(radius) && radius > 0.0f) {
            p.apertureRadius = radius;
            // Sticky focus keeps the distance to the point it was set on.
            const float focus = options.dofStickyFocus ? options.dofStickyFocusDistance : options.dofFocusDistance;
            p.focusDistance = std::isfinite(focus) ? std::max(focus, 0.0f) : 0.0f;
            p.inverseAnamorphic = options.dofAnamorphicRatio > 0.0f ? 1.0f / options.dofAnamorphicRatio : 1.0f;
            const float angle = options.dofApertureRotation() * 0.017453292f;
            p.rotationCos = std::cos(angle);
            p.rotationSin = std::sin(angle);
        }
    }
    // The aperture's shape shapes the lens; the default one is the round lens itself.
    const TextureResource* shape = options.dofAperture.isDefault() ? nullptr : options.dofAperture.getTexture();
    p.apertureImage = shape && shape->getTexture().valid(false) ? &shape->getTexture() : nullptr;
    p.defaultAperture = p.apertureImage == nullptr;
    return p;
}

void SceneRenderRT::bindCamera(const SceneRenderOptions& options, const vec2& jitter) const
{
    const View& view = options.view;
    const float* m = view.transform.m;
    const float right[3] = {m[0], m[1], m[2]}, up[3] = {m[4], m[5], m[6]}, back[3] = {m[8], m[9], m[10]};
    const float aspect = view.getAspectRatio();
    const bool ortho = view.isOrthographic();
    const float halfHeight = ortho ? view.orthoHeight * 0.5f : std::tan(view.fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * aspect;
    // A tile of a larger picture (the view's crop, p' = (p + offset) * scale in device
    // coordinates) traces the rays of its part of the whole view: the edges scale by
    // 1 / scale and the centre (the origin of parallel rays, else the forward direction)
    // moves by -offset.
    const float sx = view.cropScale[0] != 0.0f ? view.cropScale[0] : 1.0f;
    const float sy = view.cropScale[1] != 0.0f ? view.cropScale[1] : 1.0f;
    float origin[4] = {m[12], m[13], m[14], ortho ? 1.0f : 0.0f};
    float forward[4] = {-back[0], -back[1], -back[2], 0.0f};
    float* centre = ortho ? origin : forward;
    for (int i = 0; i < 3; ++i)
        centre[i] -= view.cropOffset[0] * halfWidth * right[i] + view.cropOffset[1] * halfHeight * up[i];
    const float x[4] = {right[0] * halfWidth / sx, right[1] * halfWidth / sx, right[2] * halfWidth / sx, 0.0f};
    const float y[4] = {up[0] * halfHeight / sy, up[1] * halfHeight / sy, up[2] * halfHeight / sy, 0.0f};
    // The raster camera moves the picture by the jitter; rays through the same pixel
    // move the other way.
    const float j[4] = {-jitter.x, jitter.y, rux::Render::getContext().textureOriginTopLeft ? 1.0f : 0.0f, 0.0f};
    rux::Render::setParam4f("uCameraOrigin"_sp, origin);
    rux::Render::setParam4f("uCameraForward"_sp, forward);
    rux::Render::setParam4f("uCameraRight"_sp, x);
    rux::Render::setParam4f("uCameraUp"_sp, y);
    rux::Render::setParam4f("uCameraJitter"_sp, j);
    const CameraTraceParams lensParams = cameraTraceParams(options);
    const float lens[4] = {lensParams.apertureRadius, lensParams.focusDistance, lensParams.inverseAnamorphic,
                           lensParams.defaultAperture ? 1.0f : 0.0f};
    const float rotation[2] = {lensParams.rotationCos, lensParams.rotationSin};
    const rux::Texture* image = lensParams.apertureImage;
    float imageParams[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    if (image) {
        const rux::TextureDesc& d = image->getDesc();
        imageParams[0] = 1.0f / float(std::max<uint16_t>(d.width, 1));
        imageParams[1] = 1.0f / float(std::max<uint16_t>(d.height, 1));
        imageParams[2] = float(std::max<int>(d.mipLevels, 1) - 1);
    }
    rux::Render::setParamTex("tLensImage"_sp, image ? image : &mNoBackdrop);
    rux::Render::setParam4f("uLensImageParams"_sp, imageParams);
    rux::Render::setParam4f("uLensParams"_sp, lens);
    rux::Render::setParam2f("uLensRotation"_sp, rotation);
}

const View& SceneRenderRT::previousViewOf(const SceneRenderOptions& options) const
{
    return mHasPreviousView && !options.discardHistory ? mPreviousView : options.view;
}

void SceneRenderRT::bindPreviousCamera(const SceneRenderOptions& options) const
{
    const View& view = previousViewOf(options);
    const float* m = view.transform.m;
    const bool ortho = view.isOrthographic();
    const float halfHeight = ortho ? view.orthoHeight * 0.5f : std::tan(view.fieldOfView * 0.5f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * view.getAspectRatio();
    const float origin[4] = {m[12], m[13], m[14], ortho ? 1.0f : 0.0f};
    const float forward[4] = {-m[8], -m[9], -m[10], 0.0f};
    const float x[4] = {m[0] * halfWidth, m[1] * halfWidth, m[2] * halfWidth, 0.0f};
    const float y[4] = {m[4] * halfHeight, m[5] * halfHeight, m[6] * halfHeight, 0.0f};
    rux::Render::setParam4f("uPrevCameraOrigin"_sp, origin);
    rux::Render::setParam4f("uPrevCameraForward"_sp, forward);
    rux::Render::setParam4f("uPrevCameraRight"_sp, x);
    rux::Render::setParam4f("uPrevCameraUp"_sp, y);
}

void SceneRenderRT::bindMiss(const Scene& scene, const SceneRenderOptions& options) const
{
    if (mMissMode == 0) {
        float c[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const bool skyVisible = scene.activeSkyResource && scene.sky && !scene.sky->hidden;
        if (skyVisible && options.useSceneBackground) {
            const vec4& b = scene.sky->getBackgroundColor();
            c[0] = b.x, c[1] = b.y, c[2] = b.z;
        } else if (skyVisible) {
            c[0] = options.bgcolor[0], c[1] = options.bgcolor[1], c[2] = options.bgcolor[2];
        }
        rux::Render::setParam4f("uMissColor"_sp, c);
    } else if (mMissMode <= 3 && scene.activeSkyResource) {
        // Rays see the sky's light, as reflections do, in every sky mode.
        scene.activeSkyResource->bind(false, scene.activeSkyResource->backgroundBrightness);
    }
}

void SceneRenderRT::bindLightingPass(const LightingPass& pass, uint32_t bounce) const
{
    const SceneRenderOptions& options = *pass.options;
    const int32_t size[4] = {int32_t(pass.width), int32_t(pass.height), int32_t(bounce), int32_t(pass.frameRandom)};
    rux::Render::setParam4i("uTraceSize"_sp, size);
    rux::Render::setParam1i("uLightingSplit"_sp, pass.split);
    rux::Render::setParam1i("uLightingLobe"_sp, pass.lobe);
    rux::Render::setParam1f("uRadianceClamp"_sp, bounce == 0 ? options.raytraceDirectRadianceClamp
                                                              : options.raytraceIndirectRadianceClamp);
    // Shadow and bounce rays leave a surface by the path tracer's own shadow offset.
    rux::Render::setParam1f("uRayOriginBias"_sp, options.rtSBias);
    bindMiss(*pass.scene, options);
    // With the fog option off the media stay bound but count as none.
    if (mFog.fogBuffer.valid(false))
        rux::Render::setParamBuf("bFogData"_sp, &mFog.fogBuffer);
    rux::Render::setParam1i("uFogDataCount"_sp, pass.foggy ? int32_t(mFog.fogIntervalCount) : 0);
    if (pass.foggy) {
        rux::Render::setParam1f("uFogAnisotropy"_sp, std::clamp(options.rayTraceVolumetricFogAnisotropy, -0.99f, 0.99f));
        const float illumination[2] = {options.fogSkyIllumination, options.fogLightIllumination};
        rux::Render::setParam2f("uFogIllumination"_sp, illumination);
    }
    if (mDesc.traceBackend) {
        RayTracingFeatures f = pass.features;
        mDesc.traceBackend->bindRayTracing(f, rux::SHADER_COMPUTE);
    }
    rux::Render::setParamBuf("bSurfaces"_sp, &mSurfaceBuffer);
    rux::Render::setParam1i("uSurfaceCount"_sp, int32_t(mSurfaceRecords.size() / kSurfaceRecordFloats));
    rux::Render::setParam1i("uShadowCatchers"_sp, pass.shadowCatchers ? 1 : 0);
}

void SceneRenderRT::traceCameraRays(const LightingPass& pass, ShaderResource& camera, RenderStateRT& state) const
{
    const SceneRenderOptions& options = *pass.options;
    const bool baked = state.primarySource == RenderStateRT::PRIMARY_BAKE;
    const bool rastered = state.primarySource == RenderStateRT::PRIMARY_PREPASS;
    rux::ProfileGroupScope g(baked ? "Bake Hits" : "Camera Rays");
    rux::Render::setShader(&camera.getShader());
    bindLightingPass(pass, 0);
    bindSampler(options, state);
    if (!baked)
        bindCamera(options, getSampleOffsets(options));
    if (!baked && mSingleSamples)
        bindPreviousCamera(options);
    if (!baked && mTraceFeatures.backdrops)
        rux::Render::setParamTex("tBackdrop"_sp, mBackdropDrawn ? &mBacking.scratchColor : &mNoBackdrop);
    if (baked)
        rux::Render::setParam1i("uBakeAttributes"_sp, mBakeAttributes ? 1 : 0);
    if (rastered) {
        RayTracingFeatures object = pass.features;
        object.cullBackFaces = true;
        object.traceObject = true;
        if (mDesc.traceBackend)
            mDesc.traceBackend->bindRayTracing(object, rux::SHADER_COMPUTE);
        rux::Render::setParamTex("tPrepassObjectID"_sp, &mBacking.prepassObjectIndex);
        rux::Render::setParamTex("tPrepassGeometry"_sp, &mBacking.prepassGeometry);
    }
    rux::Render::dispatch(pathGroups(pass.width), pathGroups(pass.height), 1);
    queuePaths(pass.width, pass.height);
}

uint32_t SceneRenderRT::tracedLightCount() const
{
    return uint32_t(std::min<size_t>(mLights.size(), Light::kMaxLights));
}

void SceneRenderRT::bindDirectStep(const LightingPass& pass, ShaderResource& program, uint32_t bounce, uint32_t first,
                                   int32_t queue) const
{
    const uint32_t lightCount = tracedLightCount();
    rux::Render::setShader(&program.getShader());
    bindLightingPass(pass, bounce);
    rux::Render::setParamBuf("bLightData"_sp, &mLightBuffer);
    rux::Render::setParamBuf("bLightProjections"_sp, &mLightDataBuffer);
    rux::Render::setParamSamp("sLightGelSampler"_sp, &mGelSampler);
    // The projections map to texture coordinates with the device's origin; the gels'
    // rows run from the top either way.
    rux::Render::setParam1i("uLightGelFlip"_sp, rux::Render::getContext().textureOriginTopLeft ? 1 : 0);
    rux::Render::setParam1i("uLightCountTotal"_sp, int32_t(lightCount));
    const int32_t chunk[4] = {int32_t(first), int32_t(std::min(mLightChunk, lightCount - first)), int32_t(mLightChunk),
                              queue};
    rux::Render::setParam4i("uLightChunk"_sp, chunk);
}

void SceneRenderRT::traceDirectRays(const LightingPass& pass, uint32_t bounce, uint32_t first, int32_t queue,
                                    uint32_t counterIndex) const
{
    ShaderResource* direct = traceShader(kDirectSlot);
    if (!direct)
        return;
    prepareQueue(int32_t(counterIndex), -1, 0);
    rux::ProfileGroupScope trace(queue == 0 ? "Direct Light Trace" : "Direct Scattering Trace");
    bindDirectStep(pass, *direct, bounce, first, queue);
    const int32_t q[4] = {0, int32_t(counterIndex), -1, 0};
    rux::Render::setParam4i("uPathQueue"_sp, q);
    rux::Render::dispatchIndirect(&mBacking.dispatchArguments, uint64_t(counterIndex) * 4);
}

void SceneRenderRT::traceIndirectRays(const LightingPass& pass, ShaderResource& indirect, const RenderStateRT& state,
                                      uint32_t bounce) const
{
    rux::ProfileGroupScope g("Indirect Rays");
    // The paths that find their next surface go to the other queue.
    const uint32_t next = 1u - mShadedQueue;
    prepareQueue(-1, int32_t(kQueueCounters[next]), 1);
    rux::Render::setShader(&indirect.getShader());
    bindLightingPass(pass, bounce + 1);
    bindSampler(*pass.options, state);
    dispatchQueue(mShadedQueue, int32_t(next));
    mShadedQueue = next;
    prepareQueue(int32_t(kQueueCounters[next]), -1, 0);
}

void SceneRenderRT::renderLighting(const Scene& scene, const SceneRenderOptions& options, RenderStateRT& state) const
{
    rux::ProfileGroupScope group("Lighting RT");
    const uint32_t w = mBacking.getWidth(), h = mBacking.getHeight();
    SceneAccelerationStructure* traced = mDesc.traceBackend ? mDesc.traceBackend->getSceneAS() : nullptr;
    const uint32_t missSlot = std::min(mMissMode, 4u);
    const bool baked = state.primarySource == RenderStateRT::PRIMARY_BAKE;
    // Primary hits: traced camera rays, or the bake's hits already in the hit records.
    // Fog turns the camera and indirect rays into their volumetric programs.
    const bool foggy = options.fogEnabled && mFog.fogIntervalCount > 0 && mFog.fogBuffer.valid(false);
    const bool rastered = state.primarySource == RenderStateRT::PRIMARY_PREPASS;
    ShaderResource* camera = baked     ? (mBakeStartShader && mBakeStartShader->finalize() ? mBakeStartShader.get() : nullptr)
                             : rastered ? traceShader(kPrepassCameraSlot + missSlot)
                                        : traceShader(foggy ? 5 + missSlot : missSlot);
    ShaderResource* indirect = traceShader(foggy ? kVolumetricIndirectSlot : kIndirectSlot);
    LightingPass pass;
    pass.scene = &scene;
    pass.options = &options;
    pass.width = w;
    pass.height = h;
    pass.split = lightingSplitOf(options.componentViewMode);
    pass.lobe = lightingLobeOf(options.componentViewMode);
    pass.foggy = foggy;
    pass.features = pathTraceFeatures(mTraceFeatures);
    // A light bake's hits and the lighting views light catchers as any surface.
    pass.shadowCatchers = tracesShadowCatchers() && !baked && pass.split == 0 && pass.lobe == 0 &&
                          mTraceOutput.getDesc().loadStoreAttachments[23].buffer != nullptr;
    // The direct views still follow the first bounce: the sky and the emitters it meets
    // light the first surface directly.
    const uint32_t bounces = pass.split == 1 ? std::max(state.maxBounces, 1u) : state.maxBounces;
    // The lighting views' terms (the merge binds them to the materials' programs): the
    // first surfaces' albedo tints their diffuse light only where the view's "Albedo"
    // switch asks, as in the raster views.
    state.componentShadingFlags = int32_t(
        getComponentShadingFlags(ComponentViewMode(options.componentViewMode), options.componentOptions, 0));
    state.startPrimaryShading();
    state.bounceRandom = nextRandom();
    pass.frameRandom = state.frameRandom ^ pathCropWord(options.view);
    if (traced)
        traced->beginTrace();
    // Every queue starts empty.
    prepareQueue(-1, 0, 16);
    rux::Render::setOutput(&mTraceOutput);
    // The guides start as the background and no surface; the first surfaces write theirs.
    if (camera && !baked && writesGuides())
        clearFeatures();
    if (camera) {
        traceCameraRays(pass, *camera, state);
        state.afterCameraRays(!baked && cameraTraceParams(options).apertureRadius > 0.0f);
        // The bake's hits are queued as the camera's: the same materials' programs shade
        // them, so baked light sees the maps, roughness and specular the picture does.
        dispatchShadingGroups(rastered ? kPathPassPrimaryRaster : kPathPassPrimaryHit, mPrimarySet, state, 0,
                              options.raytraceDirectRadianceClamp);
    }
    // Light at each hit before the path leaves it: lights are compiled for only when the
    // frame has some.
    const uint32_t lightCount = tracedLightCount();
    ShaderResource* direct = lightCount > 0 ? traceShader(kDirectSlot) : nullptr;
    ShaderResource* directSample = direct ? directStep(0) : nullptr;
    ShaderResource* directGather = direct ? directStep(1) : nullptr;
    const auto lightHits = [&](uint32_t bounce) {
        if (!camera || !direct || !directSample || !directGather || mLightChunk == 0)
            return;
        rux::ProfileGroupScope g("Direct Light");
        // Shadow rays leave surfaces (light rays) and, in fog, scattering events
        // (scattering rays): each queue is traced on its own.
        const uint32_t lightWord = FrameBackingRT::kLightRayCounter;
        const uint32_t scatterWord = FrameBackingRT::kScatteringRayCounter;
        // Each chunk of lights: the hits queue the shadow rays they need, the rays are
        // traced one thread each, and the hits gather what got through.
        for (uint32_t first = 0; first < lightCount; first += mLightChunk) {
            // Both queues' counters (and the unused words between them) start at 0.
            prepareQueue(-1, int32_t(lightWord), scatterWord - lightWord + 1);
            bindDirectStep(pass, *directSample, bounce, first, 0);
            dispatchQueue(mShadedQueue, -1);
            traceDirectRays(pass, bounce, first, 0, lightWord);
            if (foggy)
                traceDirectRays(pass, bounce, first, 1, scatterWord);
            bindDirectStep(pass, *directGather, bounce, first, 0);
            dispatchQueue(mShadedQueue, -1);
        }
    };
    lightHits(0);
    if (camera && indirect) {
        for (uint32_t b = 0; b < bounces; ++b) {
            traceIndirectRays(pass, *indirect, state, b);
            state.startSecondaryShading(b, mLighting.candidates, mLighting.transmissionTraversal);
            state.bounceRandom = nextRandom();
            dispatchShadingGroups(kPathPassSecondaryHit, mSecondarySet, state, b + 1,
                                  options.raytraceIndirectRadianceClamp);
            lightHits(b + 1);
        }
    }
    if (traced)
        traced->endTrace();
    ShaderResource* accumulate = accumulateShader();
    if (camera && accumulate) {
        rux::ProfileGroupScope g("Accumulate");
        rux::Render::setShader(&accumulate->getShader());
        const int32_t size[4] = {int32_t(w), int32_t(h), int32_t(std::min<uint64_t>(summedSamples(), 0x7FFFFFFF)),
                                 int32_t(std::min<uint64_t>(mAccumulatedSamples, 0x7FFFFFFF))};
        rux::Render::setParam4i("uTraceSize"_sp, size);
        // Whether the running sum or the sample alone goes out.
        const bool whole = !mSingleSamples && !backendAccumulates();
        rux::Render::setParam1i("uShadowCatchers"_sp, pass.shadowCatchers ? (whole ? 2 : 1) : 0);
        rux::Render::dispatch(pathGroups(w), pathGroups(h), 1);
        rux::Render::setOutput(nullptr);
        writeRadiance();
    }
    rux::Render::setOutput(nullptr);
}

ShaderResource* SceneRenderRT::accumulateShader() const
{
    if (!tracesShadowCatchers())
        return mAccumulateShader && mAccumulateShader->finalize() ? mAccumulateShader.get() : nullptr;
    if (!mShadowCatcherAccumulateShader) {
        ShaderResourceDesc d;
        d.defines.emplace_back("TRACE_SHADOW_CATCHER");
        mShadowCatcherAccumulateShader = ShaderResource::create("data/shader/trace/traceAccumulate.comp", d);
    }
    ShaderResource* s = mShadowCatcherAccumulateShader.get();
    return s && s->finalize() ? s : nullptr;
}

bool SceneRenderRT::renderPrepass(const Scene& scene, const SceneRenderOptions& options) const
{
    const bool motion = mBacking.prepassMotionVectors.valid(false);
    ShaderResource* program = mPrepassShader[motion ? 1 : 0].get();
    if (!mBacking.prepassOutput.valid(false) || !mBacking.prepassObjectIndex.valid(false) || !program ||
        !program->finalize() || !mPrepassDepthState.valid(false))
        return false;
    rux::ProfileGroupScope g("Prepass RT");
    rux::Render::setOutput(&mBacking.prepassOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::clear(rux::CLEAR_COLOR_ALL | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0);
    rux::Render::pushDepthStencilState(&mPrepassDepthState);
    // The guides' scene shapes (visible light shapes) lay their depth here as in the
    // raster renderer's prepass, so surfaces behind them are hidden and the shapes' lit
    // draw after the light lands on it. Both flags set: depth alone, which leaves the
    // sub-mesh ids untouched (a pixel a shape covers keeps id 0 and its camera ray
    // traces the whole scene).
    drawViewportGuides(scene, options, true, nullptr, nullptr);
    rux::Render::setShader(&program->getShader());
    // The surfaces' distance along the viewing direction (the camera rays' units).
    const float* m = options.view.transform.m;
    const float eye[4] = {m[12], m[13], m[14], 0.0f};
    const float along = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
    const float forward[4] = {along > 0.0f ? -m[8] / along : 0.0f, along > 0.0f ? -m[9] / along : 0.0f,
                              along > 0.0f ? -m[10] / along : -1.0f, 0.0f};
    rux::Render::setParam4f("uPrepassEye"_sp, eye);
    rux::Render::setParam4f("uPrepassForward"_sp, forward);
    const int previousMode = rux::Mat::getMode();
    rux::Mat::setMode(rux::Mat::MODEL);
    for (const RenderableInfo& info : mPrepassSet.renderables) {
        const SubMeshRenderable* r = info.renderable;
        if (!r || !r->meshRenderable || !r->meshRenderable->meshBuffer)
            continue;
        // A mirrored mesh turns its faces' winding on the screen while the rays judge it
        // in the mesh's own space: drawn whole, the rays' own test decides (what they
        // cull there they pass, and then trace the whole scene).
        const float* t = r->meshRenderable->transform.m;
        const float det = t[0] * (t[5] * t[10] - t[6] * t[9]) - t[4] * (t[1] * t[10] - t[2] * t[9]) +
                          t[8] * (t[1] * t[6] - t[2] * t[5]);
        const bool culls = r->meshRenderable->cullBackFaces && det > 0.0f;
        if (!culls && mNoCullRasterState)
            rux::Render::pushRasterState(mNoCullRasterState.get());
        rux::Mat::push(r->meshRenderable->transform.m);
        rux::Render::setParam44f("uModelViewProjectionMatrix"_sp, rux::Mat::getModelViewProj());
        // The render data numbers renderables in the scene structure's geometry order.
        rux::Render::setParam1i("uPrepassObjectID"_sp, int32_t(info.index + 1));
        rux::Render::setParam44f("uModelMatrix"_sp, rux::Mat::getModel());
        r->meshRenderable->meshBuffer->bind();
        rux::Render::drawIndexed(r->range.indexCount, r->range.firstIndex);
        rux::Mat::pop();
        if (!culls && mNoCullRasterState)
            rux::Render::popRasterState();
    }
    rux::Mat::setMode(previousMode);
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(nullptr);
    return true;
}

bool SceneRenderRT::sortsHitsOf(const RenderableSet& set)
{
    // Hits are sorted by shading group: one group's program runs over all of them anyway.
    return set.renderables.size() >= 2 && set.shadingGroups.size() >= 2;
}

bool SceneRenderRT::sortIndirectHits() const
{
    if (rux::Render::getOutput() != &mTraceOutput || mSortCapacity < std::max(mShadingGroupCount, 1u) ||
        !mSorter.isCommitted() || !mGeometryGroupBuffer.valid(false))
        return false;
    for (const SmartReference<ShaderResource>& step : mSortShaders)
        if (!step || !step->finalize()) {
            if (!mSortReported)
                Log::error("path tracer: the hit sort's programs are not available; every material runs over "
                           "every live path");
            mSortReported = true;
            return false;
        }
    rux::ProfileGroupScope g("Sorting");
    const uint32_t w = mBacking.getWidth(), h = mBacking.getHeight();
    const int32_t size[4] = {int32_t(w), int32_t(h), 0, 0};
    const uint32_t groups = std::max(mShadingGroupCount, 1u);
    const auto step = [&](int k, int32_t pair) {
        rux::Render::setShader(&mSortShaders[k]->getShader());
        rux::Render::setParam4i("uTraceSize"_sp, size);
        rux::Render::setParam1i("uTraceSortCount"_sp, int32_t(mShadingGroupCount));
        rux::Render::setParam1i("uTraceSortPair"_sp, pair);
        if (k == 1) {
            rux::Render::setParamBuf("bTraceGeometryGroups"_sp, &mGeometryGroupBuffer);
            rux::Render::setParam1i("uTraceGeometryCount"_sp, int32_t(mGeometryGroups.size()));
        }
        // Keys and bounds run over the queued live paths, clear and ranges a group a
        // thread.
        if (k == 1 || k == 2)
            dispatchQueue(mShadedQueue, -1);
        else
            rux::Render::dispatch((groups + 63) / 64, 1, 1);
    };
    step(0, 0);
    step(1, 0);
    // The queue's length stays on the device; hits of no sub-mesh (key: the count) sort
    // last and lie in no range.
    const uint32_t pair = mSorter.sortIndirect(&mBacking.counters, kQueueCounters[mShadedQueue], mShadingGroupCount);
    rux::Render::setOutput(&mTraceOutput);
    step(2, int32_t(pair));
    step(3, 0);
    return true;
}

void SceneRenderRT::bindMaterialSamplers() const
{
    rux::Render::setParamSamp("sMaterialSampler"_sp, mMaterialSampler.get());
    rux::Render::setParamSamp("sMaterialClampSampler"_sp, mClampSampler.get());
}

void SceneRenderRT::bindShadingPass(const RenderStateRT& state, uint32_t bounce, float radianceClamp) const
{
    bindMaterialSamplers();
    const int32_t size[4] = {int32_t(mBacking.getWidth()), int32_t(mBacking.getHeight()), int32_t(bounce), 0};
    rux::Render::setParam4i("uTraceSize"_sp, size);
    rux::Render::setParam1f("uRadianceClamp"_sp, radianceClamp);
    rux::Render::setParam1i("uTraceFlags"_sp, int32_t(state.traceFlags));
    rux::Render::setParam1i("uLightingSplit"_sp, state.options ? lightingSplitOf(state.options->componentViewMode) : 0);
    rux::Render::setParam1i("uLightingLobe"_sp, state.options ? lightingLobeOf(state.options->componentViewMode) : 0);
    rux::Render::setParam1i("uRandomSeed"_sp, int32_t(state.bounceRandom));
}

void SceneRenderRT::dispatchShadingGroups(uint32_t pass, const RenderableSet& set, RenderStateRT& state,
                                          uint32_t bounce, float radianceClamp,
                                          const rux::Buffer* sortedArguments) const
{
    rux::ProfileGroupScope g(pass == kPathPassPrimaryRaster ? "Primary Hit (Raster)"
                       : shadesFirstSurfaces(pass)    ? "Primary Hit"
                                                      : "Secondary Hit");
    // The first surfaces' programs write the CPU denoiser's guides from the material.
    const bool primary = shadesFirstSurfaces(pass);
    const bool rasterHits = pass == kPathPassPrimaryRaster;
    const bool guides = primary && writesGuides();
    // Sorted by shading group, each material program runs over its own hits alone;
    // unsorted (one sub-mesh or group, another renderer's hits, or no sort programs)
    // over every queued path or pixel.
    const bool sorted = sortedArguments || (!rasterHits && sortsHitsOf(set) &&
                                            (!state.options || state.options->rtV2sh) && sortIndirectHits());
    // The queues belong to this renderer's own trace output.
    const PathHits hits = sorted                                                       ? PathHits::Sorted
                          : !rasterHits && rux::Render::getOutput() == &mTraceOutput ? PathHits::Queued
                                                                                     : PathHits::Pixels;
    const SceneRenderOptions noOptions;
    const SceneRenderOptions& options = state.options ? *state.options : noOptions;
    const auto materialOf = [](const SubMeshRenderable* sub) -> Material* {
        return sub ? (sub->overrideMaterial ? sub->overrideMaterial.get() : sub->material.get()) : nullptr;
    };
    for (const RenderableSet::ShadingGroupInfo& run : set.shadingGroups) {
        const SPLightingRT lighting = materialPermutation(mLighting, options, primary, run.count, guides);
        // A group of several sub-meshes shades them all in one dispatch, each hit finding
        // its records through the tables (data/shader/mat/matTraceSurface.h).
        const bool grouped = run.count > 1 && mGeometryGroupBuffer.valid(false) && mRenderData->renderableShading;
        const PathHitsPermutation permutation(&lighting, hits, grouped);
        // A material whose program does not build keeps its hits' albedo surface.
        if (!mRenderData->bindShadingGroup(run.shadingGroup, pass, &permutation))
            continue;
        bindShadingPass(state, bounce, radianceClamp);
        rux::Render::setParam1i("uTraceSortRange"_sp, int32_t(run.shadingGroup));
        const auto dispatch = [&](uint32_t geometry) {
            // The render data numbers renderables in the scene structure's geometry order.
            rux::Render::setParam1i("uTraceGeometry"_sp, int32_t(geometry));
            if (hits == PathHits::Sorted)
                rux::Render::dispatchIndirect(sortedArguments ? sortedArguments : &mSortArguments,
                                              uint64_t(run.shadingGroup) * 12);
            else if (hits == PathHits::Queued)
                dispatchQueue(mShadedQueue, -1);
            else
                rux::Render::dispatch(pathGroups(mBacking.getWidth()), pathGroups(mBacking.getHeight()), 1);
        };
        if (grouped) {
            // The group's renderables share the program and what it binds as uniforms;
            // their records differ, and each hit reads its own.
            const RenderableInfo* first = nullptr;
            for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size() && !first; ++k)
                if (materialOf(set.renderables[k].renderable) && set.renderables[k].renderable->meshRenderable)
                    first = &set.renderables[k];
            if (!first)
                continue;
            Material* material = materialOf(first->renderable);
            const SceneRenderData::ShadingGroup& group = mRenderData->groups[run.shadingGroup];
            const uint32_t stride = group.materialParams ? group.materialParams->getDesc().shaderStride : 0;
            rux::Render::setParamBuf("bTraceGeometryGroups"_sp, &mGeometryGroupBuffer);
            rux::Render::setParamBuf("bRenderableShading"_sp, mRenderData->renderableShading.get());
            rux::Render::setParam1i("uTraceGroup"_sp, int32_t(run.shadingGroup));
            rux::Render::setParam1i("uTraceGeometryCount"_sp, int32_t(mGeometryGroups.size()));
            rux::Render::setParam1i("uMaterialRecordWords"_sp, int32_t(stride / 4));
            state.setMeshRenderable(first->renderable->meshRenderable);
            material->bindUniforms(pass, &state, 0);
            dispatch(first->index);
            material->unbind(pass, 0);
            continue;
        }
        for (uint32_t k = run.first; k < run.first + run.count && k < set.renderables.size(); ++k) {
            const RenderableInfo& info = set.renderables[k];
            const SubMeshRenderable* sub = info.renderable;
            Material* material = materialOf(sub);
            if (!material || !sub->meshRenderable)
                continue;
            setMaterialRecord(*mRenderData, info);
            state.setMeshRenderable(sub->meshRenderable);
            material->bindUniforms(pass, &state, 0);
            dispatch(info.index);
            material->unbind(pass, 0);
        }
    }
}

void SceneRenderRT::clearFeatures() const
{
    rux::ProfileGroupScope g("Clear Features");
    rux::Render::setOutput(&mBacking.featuresOutput);
    rux::Render::setShader(&mFeaturesClearShader->getShader());
    // What the pixels show behind the scene: the backdrops drawn for this sample, else
    // black.
    rux::Render::setParamTex("tBackground"_sp, mBackdropDrawn ? &mBacking.scratchColor : &mNoBackdrop);
    const rux::TextureDesc& d = mBacking.featureTexture.getDesc();
    rux::Render::dispatch(pathGroups(d.width), pathGroups(d.height), 1);
    rux::Render::setOutput(&mTraceOutput);
}

void SceneRenderRT::writeRadiance() const
{
    if (!mRadianceWriteShader || !mRadianceWriteShader->finalize())
        return;
    rux::ProfileGroupScope g("Radiance Write");
    rux::Render::setOutput(&mBacking.mainOutput);
    rux::Render::setViewRect(rux::Render::getOutputRect());
    rux::Render::pushDepthStencilState(mNoDepthState.get());
    rux::Render::setShader(&mRadianceWriteShader->getShader());
    rux::Render::setParamBuf("bPathSums"_sp, &mBacking.pathStates[1]);
    rux::Render::setParam1i("uRadianceWidth"_sp, int32_t(mBacking.getWidth()));
    rux::Render::setParam1f("uRadianceScale"_sp, 1.0f / float(summedSamples() + 1));
    rux::Render::setVertexLayout(nullptr);
    rux::Render::draw(3);
    rux::Render::popDepthStencilState();
    rux::Render::setOutput(nullptr);
}

void SceneRenderRT::estimateQuality(const SceneRenderOptions& options, FrameBudget& budget, float& quality) const
{
    quality = budget.nextAccumulationQuality(options.rtAcmM >= 1,
                                             int64_t(options.getAccumulationSetting()) - int64_t(mAccumulatedSamples),
                                             quality, kMaxSamplesPerFrame);
}

}  // namespace qorv
