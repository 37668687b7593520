#include "scene/SceneRenderHybrid.h"

#include "core/MathUtil.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "material/subroutines/SRAlbedo.h"
#include "material/subroutines/SREmissive.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderTypes.h"
#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "render/raster/SceneRenderData.h"
#include "scene/FogRender.h"
#include "scene/Scene.h"
#include "core/Log.h"
#include "scene/sky/SkyBoxSceneObject.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qorv {

namespace {

constexpr uint64_t kHybridFnvPrime = 0x100000001B3ull;

uint64_t hybridFnvBytes(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * kHybridFnvPrime;
    return hash;
}

float hybridLuminance(const Light& light)
{
    return light.brightness * (0.299f * light.color[0] + 0.587f * light.color[1] + 0.114f * light.color[2]);
}

}  // namespace

SceneRenderHybrid::SceneRenderHybrid(const SceneRendererDesc& desc)
    : SceneRenderRT(desc, false), mFogRender(new FogRender())
{
    ShaderResourceDesc mean;
    mean.defines.emplace_back("RT_SANITIZE_RADIANCE");
    mMeanShader = ShaderResource::create("data/shader/scene/fullscreenAuto.vert",
                                         "data/shader/scene/raytracing/radianceWrite.frag", mean);
}

SceneRenderHybrid::~SceneRenderHybrid() = default;

std::array<int32_t, 3> SceneRenderHybrid::computeOutputChannelsIdx(const RenderStateHybrid& state, bool secondary)
{
    std::array<int32_t, 3> channels = {0, -1, -1};
    if (!state.options)
        return channels;
    RenderStateHybrid::outputChannels(*state.options, state.quality, channels.data());
    const bool reflected = state.bounce == 0 ? state.primaryComponentSpecular : state.secondaryComponentSpecular;
    if (secondary && !reflected)
        channels[2] = -1;
    return channels;
}

bool SceneRenderHybrid::shadesAsItsPlainRecord(const Material* material)
{
    // Without an albedo slot the program's albedo is white, the plain record's 0.8.
    if (!material || material->getLayerCount() != 1 || !material->getSubroutine(2))
        return false;
    constexpr uint32_t kAlbedoSlot = 2, kDiffusionSlot = 3, kEmissionSlot = 11, kTextureSlot = 14, kMergeSlot = 15;
    for (uint32_t slot = 0; slot < 16; ++slot) {
        const MaterialSubroutine* sub = material->getSubroutine(slot);
        if (!sub)
            continue;
        const MaterialSubroutineData* data = sub->getLayerDataCount() == 1 ? sub->getLayerData(0) : nullptr;
        const std::string& name = sub->getClassName();
        if (slot == kAlbedoSlot) {
            // The plain record clamps the colour; the program does not.
            const auto* albedo = dynamic_cast<const SRAlbedoMapData*>(data);
            if (name != "SRAlbedoMap" || !albedo || albedo->albedoMap)
                return false;
            for (const float c : albedo->color)
                if (!(c >= 0.0f && c <= 1.0f))
                    return false;
        } else if (slot == kDiffusionSlot) {
            if (name != "SRDiffusionLambertian")
                return false;
        } else if (slot == kEmissionSlot) {
            // Without a map the program's emission is the colour times the intensity
            // (the glow shows only where a map is dark), as the plain record's.
            const auto* emits = dynamic_cast<const SREmissiveMapData*>(data);
            if (name != "SREmissiveMap" || !emits || emits->map)
                return false;
        } else if (slot != kTextureSlot && slot != kMergeSlot) {
            // Coordinates matter only to maps, and the merge only picks the pass's entry.
            return false;
        }
    }
    return true;
}

FrameBackingHybrid::Options SceneRenderHybrid::backingOptionsOf(const SceneRenderOptions& options, uint32_t renderables)
{
    const FrameBackingHybrid sizeless;
    const RenderStateHybrid state(options, sizeless);
    FrameBackingHybrid::Options o;
    o.rayTracedRefraction = options.hRtRfr ? 1 : 0;
    o.radianceLayers = 1u + (options.hRtGI ? 1u : 0u) + (options.hRtR ? 1u : 0u);
    o.objectIndexBits = renderables < 256 ? 8 : renderables <= 65535 ? 16 : 32;
    o.radianceCacheEntries = uint32_t(std::max(options.hybridCacheCapacity, 1));
    o.checkerboard = state.checkerboard ? 1 : 0;
    o.lowResGI = state.quality == 0 ? 1 : 0;
    // The reduced-resolution histories: half the view, at least 1.
    const uint32_t half[2] = {std::max(uint32_t(options.view.width) / 2, 1u),
                              std::max(uint32_t(options.view.height) / 2, 1u)};
    for (uint32_t axis = 0; axis < 2; ++axis)
        o.historyExtentA[axis] = o.historyExtentB[axis] = half[axis];
    return o;
}

void SceneRenderHybrid::advanceSeeds(uint32_t& secondSeed, uint32_t& seed, bool finalRender)
{
    if (finalRender)
        return;
    const uint32_t s1 = secondSeed * 214013u + 2531011u;
    const uint32_t s2 = s1 * 214013u + 2531011u;
    secondSeed = s2;
    seed ^= (s2 >> 16) | (s1 & 0xFFFF0000u);
}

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
    // The hybrid lays its fog over the frame by the first hits' depth: the traced passes
    // see no media.
    traced.fogEnabled = false;
    // The temporal filter's guides (depth and motion) are written when the hybrid filters.
    const bool filtering = options.hybridFilter.enabled && !options.finalRender;
    traced.denoise.rayTraceDenoiseMode = filtering ? 1 : 0;
    traced.denoise.rayTraceDenoiseTemporal = filtering;
    traced.denoise.rayTraceDenoiseQuality = 0;
    return traced;
}

uint64_t SceneRenderHybrid::materialNameHash(const Scene& scene)
{
    uint64_t hash = MathUtil::Hash64Base;
    scene.materials.iterate([&](Material* material) {
        const std::string& name = material ? material->name : std::string();
        const uint64_t nameHash = hybridFnvBytes(MathUtil::Hash64Base, name.data(), name.size());
        uint8_t bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = uint8_t(nameHash >> (8 * i));
        hash = hybridFnvBytes(hash, bytes, sizeof bytes);
    });
    return hash;
}

bool SceneRenderHybrid::gatherAndSortLights(const std::vector<const Light*>& lights, LightList& stored,
                                            bool& energyJump)
{
    const std::vector<const Light*> current = sortLights(lights);
    float total = 0.0f;
    for (const Light* light : current)
        total += hybridLuminance(*light);
    if (current.size() == stored.lights.size()) {
        bool changed = false;
        for (size_t i = 0; i < current.size() && !changed; ++i)
            changed = current[i] != stored.lights[i] || current[i]->getHash() != stored.hashes[i];
        if (std::fabs(stored.luminance - total) > 0.5f * stored.luminance)
            energyJump = true;
        stored.luminance = total;
        if (!changed)
            return false;
    }
    // A new count is not compared, but its total is kept: compared against the total of
    // the old list, the frame after a light was added would count as a jump.
    stored.luminance = total;
    stored.lights = current;
    stored.hashes.clear();
    for (const Light* light : current)
        stored.hashes.push_back(light->getHash());
    return true;
}

SceneRenderHybrid::ShadingStatistic SceneRenderHybrid::statisticOf(const Scene& scene,
                                                                   const SceneRenderOptions& options) const
{
    ShadingStatistic s;
    for (const RenderableInfo& info : mRenderData->set.renderables) {
        if (info.compositeHint == 1)
            ++s.refraction;
        if (!(info.flags & RenderableInfo::InvisibleToCamera))
            ++s.primary;
        if ((info.flags & RenderableInfo::CastsShadows) && !(info.traversalFlags & 8))
            ++s.secondary;
    }
    s.diffuseBounces = uint32_t(std::max(options.hDBC, 0));
    s.specularBounces = uint32_t(std::max(options.hSBC, 0));
    s.refractionBounces = uint32_t(std::max(options.hRBC, 0));
    s.environment = scene.sky != nullptr;
    s.denoise = options.hybridFilter.enabled;
    s.materialNames = materialNameHash(scene);
    s.lightingSplit = lightingSplitOf(options.componentViewMode);
    s.lightingLobe = lightingLobeOf(options.componentViewMode);
    return s;
}

bool SceneRenderHybrid::checkSceneChanges(const Scene& scene, const SceneRenderOptions& options)
{
    bool changed = false;
    const ShadingStatistic statistic = statisticOf(scene, options);
    if (statistic != mStatistic) {
        mStatistic = statistic;
        changed = true;
    }
    mEnergyJump = false;
    const bool lights = gatherAndSortLights(scene.lights, mLightList, mEnergyJump);
    const uint64_t sky = scene.sky ? scene.sky->getHash() : MathUtil::Hash64Base;
    if (lights || sky != mSkyHash) {
        mSkyHash = sky;
        changed = true;
    }
    // The first look only records what the history starts from.
    const bool first = !mChecked;
    mChecked = true;
    return changed && !first;
}

void SceneRenderHybrid::gatherBounceEmission()
{
    // The material's emission slot, and the slots of its reflection lobe.
    constexpr uint32_t kEmissionSlot = 11, kMicrosurfaceSlot = 5, kRoughnessSlot = 6, kReflectivitySlot = 7;
    constexpr size_t kFloats = 8;
    const uint32_t count = std::max(getTraceableCount(), 1u);
    std::vector<float> records(size_t(count) * kFloats, 0.0f);
    for (const RenderableInfo& info : mRenderData->set.renderables) {
        const SubMeshRenderable* r = info.renderable;
        if (!r || info.index >= count)
            continue;
        const Material* material = r->overrideMaterial ? r->overrideMaterial.get() : r->material.get();
        // A surface a path meets where no material program shaded it is seen by its
        // albedo; where the material reflects by a metalness and a roughness of their own
        // values, by those too (a mirror floor seen from a ceiling it lights mirrors, not
        // scatters). Maps stand at their values; a workflow named otherwise stays diffuse.
        float metalness = 0.0f, roughness = 0.0f;
        const MaterialSubroutine* reflectivity = material ? material->getSubroutine(kReflectivitySlot) : nullptr;
        const MaterialSubroutine* rough = material ? material->getSubroutine(kRoughnessSlot) : nullptr;
        if (material && material->getSubroutine(kMicrosurfaceSlot) && reflectivity && rough &&
            reflectivity->getValueFloat("Metalness", metalness, 0) && rough->getValueFloat("Roughness", roughness, 0) &&
            std::isfinite(metalness) && std::isfinite(roughness)) {
            records[size_t(info.index) * kFloats + 4] = 1.0f;
            records[size_t(info.index) * kFloats + 5] = std::clamp(metalness, 0.0f, 1.0f);
            records[size_t(info.index) * kFloats + 6] = std::clamp(roughness, 0.0f, 1.0f);
        }
        const MaterialSubroutine* slot = material ? material->getSubroutine(kEmissionSlot) : nullptr;
        // Heat and fluorescence depend on maps and the sky: bounces see them dark.
        const auto* emits = dynamic_cast<const SREmissiveMapData*>(
            slot && dynamic_cast<const SREmissiveMap*>(slot) ? slot->getLayerData(0) : nullptr);
        if (!emits)
            continue;
        for (int i = 0; i < 3; ++i) {
            const float e = emits->color[i] * emits->intensity;
            records[size_t(info.index) * kFloats + size_t(i)] = std::isfinite(e) ? std::max(e, 0.0f) : 0.0f;
        }
    }
    // The camera rays pass what the raster refraction draws.
    for (const RenderableInfo& info : mRefractionSet.renderables)
        if (info.index < count)
            records[size_t(info.index) * kFloats + 3] = 1.0f;
    uploadSurfaceTable(mBounceEmission, mEmissionRecords, std::move(records), "Hybrid bounce emission");
}

void SceneRenderHybrid::update(const Scene& scene, const SceneRenderOptions& options)
{
    const SceneRenderOptions traced = tracedOptionsOf(options);
    SceneRenderRT::update(scene, traced);
    gatherRasterRefraction(options);
    gatherBounceEmission();
    gatherSeeThrough();
    gatherShadowCatchers();
    if (rastersPrimaryHits())
        buildGBufferPrograms(options);
    mBouncesReadMaterials = false;
    for (const RenderableInfo& info : getSecondarySet().renderables)
        if (const SubMeshRenderable* r = info.renderable)
            if (!shadesAsItsPlainRecord(r->overrideMaterial ? r->overrideMaterial.get() : r->material.get()))
                mBouncesReadMaterials = true;
    advanceSeeds(mSecondSeed, mSeed, options.finalRender);
    mHistoryReset = checkSceneChanges(scene, options);
    if (mHistoryReset) {
        mHistoryLimit = 0;
        mStaleHistory = true;
    }
    if (mHistoryReset)
        resetAccumulation(traced, 0, true);
    mFogRender->update(Slice<const Fog* const>(scene.fogs.data(), scene.fogs.size()),
                       Slice<const Light* const>(mLightList.lights.data(), mLightList.lights.size()),
                       uint32_t(options.units), mRenderData->bounds);
    buildFilterShaders(options);
    buildFrameShaders(options.componentViewMode == 30, options.fogEnabled && !scene.fogs.empty(),
                      firstHitsMayRefract(options));
    requestFramePrograms(scene, options);
}

bool SceneRenderHybrid::resizeBuffers(const SceneRenderOptions& options)
{
    // The traced refraction switch changed without an update: the camera rays' records
    // and the depth the raster refraction needs follow it now.
    if (mRefractionGathered != (options.hRtRfr ? 1 : 0)) {
        gatherRasterRefraction(options);
        gatherBounceEmission();
        mDepth = mDepth || !mRefractionSet.empty();
    }
    if (!SceneRenderRT::resizeBuffers(tracedOptionsOf(options)))
        return false;
    const bool made = mHybrid.resize(options.view.width, options.view.height,
                                     backingOptionsOf(options, getTraceableCount()));
    if (!mHybrid.ready())
        return false;
    // The guides are written where the path tracer's backing keeps them.
    if (made || guideWritesWanted() != mGuideWrites || !mPrimaryOutput[0].valid(false)) {
        if (!makeFrameOutputs())
            return false;
        mFrameCounter = 0;
        mFilterHistory = false;
        mLowResGIHistoryFrame = mLowResSpecularHistoryFrame = ~0u;
        resetAccumulation(tracedOptionsOf(options), 0, false);
    }
    return true;
}

}  // namespace qorv
