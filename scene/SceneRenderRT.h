#pragma once

// The path tracer (renderer type 4): each sample finds the first surfaces, then traces
// one bounce a pass up to the bounce limit, each bounce sampling a reflection of the
// surface it left and adding what the sky gives rays that leave the scene. The first
// surfaces come from a raster prepass, which draws which sub-mesh each pixel sees so
// that the camera rays trace that renderable alone (the whole scene only where they
// slip past it, as through a cut-out); with fog, traced depth of field, or surfaces the
// raster cannot stand for (stochastic transparency, refraction, hair, media) the camera
// rays trace the whole scene. Before each shading pass the live hits are sorted by
// sub-mesh, and each material program runs over its own hits alone. The samples'
// running mean goes into the main colour, which is handed to the denoise back end after
// each sample; where the CPU back end accumulates (render/DenoiseBackendCPU.h) each
// sample goes to it alone and it draws the mean back.
// The accumulation restarts when the scene, the camera or a setting that changes the
// picture changes. Main thread only.
//
// A pixel's lens point and its first bounces' directions, lobe choices and fog flights
// come from the low-discrepancy tables (render/LDSampler.h, data/shader/trace/
// traceSampler.h), stratified over its first 256 samples; the rest from a hash.
// Lights light every hit through a shadow ray each. After each hit stage the material
// programs' traced passes (material passes 11 for camera hits, 13 for bounces) shade
// the hits of their sub-meshes: diffuse and GGX specular reflectance, roughness, the
// shading normal (normal maps) and emission, sampled at the hit's texture coordinates;
// at the first surfaces maps are filtered over the pixel's footprint, the coordinates'
// steps to the neighbouring hits. Each shading group's programs are built with the
// frame's lighting permutation (see materialPermutation).
// A hit no program shades keeps its sub-mesh's albedo colour, Lambertian. With fog
// (and the fog option on) camera and indirect rays fly through the fog media and may
// scatter in them (data/shader/trace/traceFog.h); shadow rays take their transmittance.
// Depth of field mode 2 traces camera rays through a thin lens (perspective views).
// A camera ray that meets a shadow catcher shows what lies behind it (the sky along the
// ray, the backdrops over it) times the share of the light the catcher receives against
// the light a white Lambertian ground there would receive with nothing casting shadows,
// by luminance: its lights through their shadow rays against their light unshadowed, and
// the sky's light along its first bounce (a cosine direction), which with "Sky Shadow"
// counts where that bounce leaves the scene and, where it meets the scene, the light
// the rest of the path brings back from there (without, in full). Both sums run over
// the accumulation's samples, so the share converges with the picture. With "Indirect
// Shadow" the catcher also shows what the scene changes of its reflections: its first
// bounce takes its own lobes, and a reflection that meets the scene adds what it brings
// back less the sky's reflection there (which what lies behind shows already). At later
// bounces, and in the lighting views and light bakes, a catcher is the white ground its
// material stands for.
// The viewport guides (texture previews, selection and the like) are drawn over each
// traced sample, so they are part of what accumulates.
// The scene's backdrops are drawn behind it each traced sample (outside the lighting
// component views): camera rays that leave the scene see them over the sky.
// Depth of field mode 1 blurs each traced sample's picture by the first surfaces' view
// distance, which the camera rays write into the prepass depth. The lens flare of
// flaring lights is drawn over the frame's last sample (not in final renders, which
// draw it over the whole image), hidden where that distance covers the light. The
// picture under the flare is kept and put back before the next sample, so a finished
// accumulation never gathers flares.
//
// With the temporal denoise back end filtering (render/DenoiseBackendASVGF.h) each
// sample is handed to it alone instead of the running mean, and the camera rays write
// its guides: the first surface's depth into the prepass depth and its motion since the
// previous render's camera into the prepass motion vectors. With the CPU back end
// denoising, the camera rays keep the means of the first surfaces' albedo and normal,
// which guide its denoiser; where a material program shades the first surface, its
// albedo (maps, specular colour) and shading normal (normal maps) replace them.
// Each sample's guides go into the backing's two-layer 8-bit feature texture (cleared
// to the background and "no surface" first); the back end keeps their means.

#include "render/LDSampler.h"
#include "render/RayTracingFeatures.h"
#include "render/RenderableSet.h"
#include "render/SceneRenderer.h"
#include "render/TraceableScene.h"
#include "render/pt/FogMediaRT.h"
#include "render/pt/FrameBackingRT.h"
#include "render/pt/SPLightingRT.h"
#include "render/trace/ParallelSort.h"
#include "rux/src/AccelerationStructure.h"
#include "rux/src/Buffer.h"
#include "rux/src/Output.h"
#include "rux/src/Sampler.h"
#include "rux/src/States.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qorv {

class BackdropRender;
class DepthOfFieldRender;
class LensFlareRender;
class Light;
class RenderStateRT;
class ShaderResource;

class SceneRenderRT : public SceneRenderer {
public:
    static constexpr int32_t kMaxSamplesPerFrame = 64;
    // Trace program slots: camera rays per miss mode (0 to 4), the volumetric camera
    // rays per miss mode (5 to 9), direct, indirect and volumetric indirect rays, then
    // the camera rays after the raster prepass per miss mode (13 to 17).
    static constexpr uint32_t kTraceShaderCount = 18;
    static constexpr uint32_t kPrepassCameraSlot = 13;
    static constexpr uint32_t kDirectSlot = 10;
    static constexpr uint32_t kIndirectSlot = 11;
    static constexpr uint32_t kVolumetricIndirectSlot = 12;
    // Floats a traced sub-mesh's surface record holds.
    static constexpr uint32_t kSurfaceRecordFloats = 8;
    // The material pass that shades camera rays' hits.
    static constexpr uint32_t kPrimaryHitPass = 11;
    // The material pass that shades the first surfaces the raster prepass saw, one a pixel.
    static constexpr uint32_t kPrimaryRasterPass = 12;
    // The material pass that shades the hits of secondary rays.
    static constexpr uint32_t kSecondaryHitPass = 13;
    // The hybrid renderer's own passes of its first hits and of its bounces' hits, one a
    // pixel (data/shader/mat/matHybrid.comp, matHybridIndirect.comp).
    static constexpr uint32_t kHybridPrimaryHitPass = 15;
    static constexpr uint32_t kHybridIndirectPass = 17;
    // Whether a pass shades first surfaces (the camera's or a bake's hits).
    static constexpr bool shadesFirstSurfaces(uint32_t pass)
    {
        return pass == kPrimaryHitPass || pass == kPrimaryRasterPass || pass == kHybridPrimaryHitPass;
    }

    // The lens the camera rays are traced through: a pinhole (radius 0) unless traced
    // depth of field (mode 2) with an f-stop above 0 looks through a perspective view;
    // the aperture's shape image, or none for the default round aperture.
    struct CameraTraceParams {
        float apertureRadius = 0.0f;  // scene units
        float focusDistance = 0.0f;   // along the view, at least 0
        float inverseAnamorphic = 1.0f;
        float rotationCos = 1.0f, rotationSin = 0.0f;
        bool defaultAperture = true;
        const rux::Texture* apertureImage = nullptr;
    };
    static CameraTraceParams cameraTraceParams(const SceneRenderOptions& options);

    // What the bake hands in as its primary hits. `hitAttributes` (optional) holds each
    // hit's texture coordinates and tangent in the hit attributes' layout (32 bytes a
    // texel, data/shader/trace/tracePath.h): the materials' programs read their maps
    // there; without it they read them at texture coordinate 0.
    struct BakeInput {
        rux::Buffer* counters = nullptr;
        rux::Buffer* objectIndices = nullptr;
        rux::Buffer* indirectHits = nullptr;
        rux::Buffer* hitAttributes = nullptr;
    };

    explicit SceneRenderRT(const SceneRendererDesc& desc) : SceneRenderRT(desc, true) {}
    ~SceneRenderRT() override;
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderRT(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    // Sizes the backing and the denoise storage; false when either cannot be made.
    bool resizeBuffers(const SceneRenderOptions& options) override;
    // Traces max(1, quality) samples (at most 64), truncated.
    void render(const Scene& scene, const SceneRenderOptions& options, float quality) const override;
    void estimateQuality(const SceneRenderOptions& options, FrameBudget& budget, float& quality) const override;
    // One sample of the light bake: the paths start at the bake's hits (one 32-byte
    // record a texel in the hit records' layout, data/shader/trace/tracePath.h) instead
    // of camera rays; the backing is sized to the options' view first. False (logged
    // for hits that do not cover the frame) when nothing was traced.
    bool bake(const Scene& scene, const SceneRenderOptions& options, const BakeInput& input);
    Type getType() const override { return RT; }
    bool gathersTracedScene() const override { return true; }
    FrameBacking* getBacking() const override { return &mBacking; }
    // Made on first use: their programs cost the device's compiler seconds, and most
    // views use neither.
    DepthOfFieldRender* getDepthOfFieldRender() const override;
    LensFlareRender* getLensFlareRender() const override;
    std::span<const Light* const> getLensFlareLights() const override
    {
        return mLensFlareActive ? std::span<const Light* const>(mLights) : std::span<const Light* const>();
    }

    // ---- read by tests ----
    // FNV-1a 64 over a zero byte and the settings whose change restarts the
    // accumulation hard; true when it equals the last one. The new hash is kept.
    bool checkMotionHistory(const SceneRenderOptions& options);
    static uint64_t motionHistoryHashOf(const SceneRenderOptions& options);
    // The emitting lights, point-like ones first, each kind in the order given.
    static std::vector<const Light*> sortLights(const std::vector<const Light*>& lights);
    // Samples the next frame may trace from the budget's cost per sample: 1 without
    // adaptive sampling, with nothing left, or before the budget has a full history.
    static float samplesForBudget(float averageMs, float averageQuality, float targetMs, int64_t remaining)
    {
        return FrameBudget::samplesForBudget(averageMs, averageQuality, targetMs, remaining, kMaxSamplesPerFrame);
    }
    // The miss mode of a frame: the sky's backdrop mode when a visible sky is used, 0
    // (a solid colour) otherwise.
    static uint32_t missModeOf(const Scene& scene, const SceneRenderOptions& options);
    // The part of the light a component view shows: 0 all, 1 the direct light of the
    // first surfaces (the direct views 22, 25, 28), 2 the rest (the indirect views 23,
    // 26, 29).
    static int32_t lightingSplitOf(int32_t componentViewMode);
    // The lobe the first surfaces reflect by in a component view: 0 both, 1 the diffuse
    // lobe (views 24 to 26), 2 the specular lobe (27 to 29). Their emission and the
    // background show in neither.
    static int32_t lightingLobeOf(int32_t componentViewMode);
    // The lighting permutation a shading group's traced material pass is built and run
    // with: the frame's one, with the texture differentials forced on at the first
    // surfaces when `rtV2tlod` asks for them, without the component-view shading at
    // bounces (those views split the first surfaces' light alone), uniform binding for a
    // group of one renderable, and the denoiser's guides only where they are written.
    static SPLightingRT materialPermutation(const SPLightingRT& lighting, const SceneRenderOptions& options,
                                            bool primary, size_t groupRenderables, bool guides);

    // Lights a pass of the direct light takes: all of them (at most the light limit),
    // or as many as slots of 32 bytes a pixel fit one storage binding (at least 1).
    static uint32_t lightChunkFor(size_t lights, uint64_t pixels);

    const std::vector<const Light*>& getLights() const { return mLights; }
    const SPLightingRT& getLighting() const { return mLighting; }
    uint32_t getTraceableCount() const { return mTraceableCount; }
    const RenderableSet& getPrimarySet() const { return mPrimarySet; }
    const RenderableSet& getSecondarySet() const { return mSecondarySet; }
    // Whether samples go to the denoise back end one by one, with guides (see above).
    bool handsSingleSamples() const { return mSingleSamples; }
    FrameBackingRT& getRTBacking() const { return mBacking; }
    const FogMediaRT& getFogMedia() const { return mFog; }
    // Surface records uploaded for the traced sub-meshes (albedo rgb, attribute words a
    // vertex; packed texture coordinates' offsets u, v and flag, 0), in the scene
    // structure's geometry order.
    const std::vector<float>& getSurfaceRecords() const { return mSurfaceRecords; }
    // Whether the last sample drew backdrops for the camera rays to show.
    bool drewBackdrops() const { return mBackdropDrawn; }
    // Whether the first surfaces come from the raster prepass: the render state asks
    // for it (no fog, no traced depth of field) and every surface the camera sees is an
    // opaque, solid one the raster draws as the rays see it.
    bool rastersPrimaryHits() const { return mRasterPrimary; }
    // Whether the camera rays write the first surfaces' view distance (depth of field
    // mode 1, lens flares, the temporal denoiser's guides).
    bool writesDepth() const { return mWriteDepth || mSingleSamples; }
    // Whether the main colour holds a flare over the kept picture now.
    bool showsLensFlare() const { return mFlareShown; }
    // Whether the scene has shadow catchers, and this renderer's frames trace them as
    // catchers (see the class comment).
    bool hasShadowCatchers() const { return mAnyShadowCatcher; }
    bool tracesShadowCatchers() const { return mAnyShadowCatcher && getType() == RT; }

protected:
    // `ownFrames` false: a renderer built on this one's scene preparation, which traces
    // and shades its frames with programs of its own; the path tracer's frame programs
    // (its accumulation, queues, hit sort, guides' clear, bake start) are not made.
    SceneRenderRT(const SceneRendererDesc& desc, bool ownFrames);
    // What a renderer built on this one's scene preparation binds for its own passes.
    void bindCamera(const SceneRenderOptions& options, const vec2& jitter) const;
    void bindPreviousCamera(const SceneRenderOptions& options) const;
    // The view the next frame's bindPreviousCamera binds: a renderer drawing its own
    // frames keeps the view of each one it drew.
    void keepPreviousView(const View& view) const
    {
        mPreviousView = view;
        mHasPreviousView = true;
    }
    // The camera bindPreviousCamera binds: the last kept one, or this one when there is
    // none or history is discarded (no motion then).
    const View& previousViewOf(const SceneRenderOptions& options) const;
    void bindMiss(const Scene& scene, const SceneRenderOptions& options) const;
    const rux::Buffer& surfaceBuffer() const { return mSurfaceBuffer; }
    const rux::Buffer& lightBuffer() const { return mLightBuffer; }
    const rux::Buffer& lightDataBuffer() const { return mLightDataBuffer; }
    const TraceableScene::TraceFeatures& traceFeatures() const { return mTraceFeatures; }
    uint32_t missMode() const { return mMissMode; }
    // The trace features of the scene structure's tables, and the define of a miss mode
    // (null for black).
    RayTracingFeatures tracingFeatures() const;
    static const char* missDefine(uint32_t mode);
    // Runs `pass` of the materials of `set` over the stored hits of the bound output
    // (see class comment).
    // `sortedArguments`: the bound output's hits are sorted by shading group already (its
    // attachments 9 to 11 hold the sorted list, the ranges and these dispatch arguments,
    // three words a group), so each group's program runs over its own range alone.
    void dispatchShadingGroups(uint32_t pass, const RenderableSet& set, RenderStateRT& state, uint32_t bounce,
                               float radianceClamp, const rux::Buffer* sortedArguments = nullptr) const;
    // The same, by the name the hybrid renderer's passes call it.
    void shadeHits(uint32_t pass, const RenderableSet& set, RenderStateRT& state, uint32_t bounce,
                   float radianceClamp, const rux::Buffer* sortedArguments = nullptr) const
    {
        dispatchShadingGroups(pass, set, state, bounce, radianceClamp, sortedArguments);
    }
    // Starts compiling the programs `pass` of the materials of `set` runs over one hit a
    // pixel (the hits of a renderer built on this one's scene preparation), or over the
    // hits sorted by shading group (`sorted`), as dispatchShadingGroups will bind them,
    // without waiting for them.
    void requestPixelShading(uint32_t pass, const RenderableSet& set, const SceneRenderOptions& options,
                             bool sorted = false) const;
    // The shading group of each traced sub-mesh (in the scene structure's geometry
    // order), their count, and how many shading groups the render data holds.
    const rux::Buffer& geometryGroupBuffer() const { return mGeometryGroupBuffer; }
    uint32_t geometryGroupCount() const { return uint32_t(mGeometryGroups.size()); }
    uint32_t shadingGroupCount() const { return mShadingGroupCount; }
    // Whether a set's hits are worth sorting by shading group: with one group its
    // program runs over all of them anyway.
    static bool sortsHitsOf(const RenderableSet& set);
    // What a shading pass binds for every group: the material samplers, sizes and bounce,
    // the clamp, the state's trace flags and bounce word, the component view's split and
    // lobe.
    void bindShadingPass(const RenderStateRT& state, uint32_t bounce, float radianceClamp) const;
    // The material texture slots' two samplers (repeating, clamped); a slot with its own
    // binds that over them.
    void bindMaterialSamplers() const;
    // Draws the scene's backdrops into the scratch colour (transparent elsewhere) for
    // the camera rays' misses; notes whether any was drawn.
    void drawBackdrops(const Scene& scene, const SceneRenderOptions& options) const;
    // Depth of field mode 1 over the sample's picture.
    void blurByDepth(const Scene& scene, const SceneRenderOptions& options) const;
    // Keeps the picture, then draws the flares over it; takeLensFlareOff undoes it.
    void drawLensFlare(const SceneRenderOptions& options) const;
    void takeLensFlareOff() const;
    bool lensFlareActive() const { return mLensFlareActive; }
    // Bound in place of backdrops none drew.
    rux::Texture& noBackdrop() const { return mNoBackdrop; }
    // The sub-meshes the raster prepass draws: those the camera sees.
    const RenderableSet& getPrepassSet() const { return mPrepassSet; }
    // Draws the raster prepass (see renderPrepass) for a renderer that resolves the
    // first surfaces against the sub-mesh each pixel sees; false when it cannot run.
    bool drawPrimaryPrepass(const Scene& scene, const SceneRenderOptions& options) const
    {
        return renderPrepass(scene, options);
    }
    // The viewport guides' states over a traced picture (null where they could not be made).
    rux::DepthStencilState* guideDepthState() const { return mGuideDepthState.valid(false) ? &mGuideDepthState : nullptr; }
    rux::RasterState* guideRasterState() const { return mGuideRasterState.valid(false) ? &mGuideRasterState : nullptr; }

private:
    void gatherSurfaces(const std::vector<const SubMeshRenderable*>& traced);
    // Starts the build of every shading group's traced passes with its permutation, so
    // their programs compile while the frame is prepared.
    void buildMaterialShaders(const SceneRenderOptions& options);
    bool writesGuides() const;
    bool prepareBacking(const SceneRenderOptions& options, bool& changed);
    void buildTraceShaders(const TraceableScene::TraceFeatures& features, bool force);
    ShaderResource* traceShader(uint32_t slot) const;
    bool makePassOutputs();
    // Makes or drops the CPU denoiser's guide textures for the backing's size; false when
    // one cannot be made.
    bool prepareFeatures(bool& changed);
    void renderLighting(const Scene& scene, const SceneRenderOptions& options, RenderStateRT& state) const;
    // What the passes of one sample's lighting share.
    struct LightingPass {
        const Scene* scene = nullptr;
        const SceneRenderOptions* options = nullptr;
        uint32_t width = 0, height = 0;
        int32_t split = 0, lobe = 0;  // lightingSplitOf, lightingLobeOf
        bool foggy = false;           // the fog media are traced
        bool shadowCatchers = false;  // catchers show what lies behind them (see below)
        RayTracingFeatures features;
        uint32_t frameRandom = 0;
    };
    // Binds what every lighting pass reads: sizes, bounce and frame word, the component
    // view's split and lobe, the clamp, the miss, the fog, the scene structure and the
    // traced sub-meshes' surface records.
    void bindLightingPass(const LightingPass& pass, uint32_t bounce) const;
    // The first surfaces into the hit records (camera rays, or the bake's hit start),
    // their paths queued.
    void traceCameraRays(const LightingPass& pass, ShaderResource& camera, RenderStateRT& state) const;
    // The lights a frame traces (at most the light limit), and the binding of a direct
    // light step for the chunk from `first`.
    uint32_t tracedLightCount() const;
    void bindDirectStep(const LightingPass& pass, ShaderResource& program, uint32_t bounce, uint32_t first,
                        int32_t queue) const;
    // The shadow rays of one queue (0 light rays, 1 scattering rays; `counterIndex` its
    // counter word) for the chunk from `first`.
    void traceDirectRays(const LightingPass& pass, uint32_t bounce, uint32_t first, int32_t queue,
                         uint32_t counterIndex) const;
    // Bounce `bounce`: each queued path's next direction and surface; the paths that go
    // on are queued for the next.
    void traceIndirectRays(const LightingPass& pass, ShaderResource& indirect, const RenderStateRT& state,
                           uint32_t bounce) const;
    // "Prepass RT": draws which sub-mesh each pixel sees into the prepass targets, the
    // viewport guides' depth first; false (camera rays then find the first surfaces)
    // when it cannot run.
    bool renderPrepass(const Scene& scene, const SceneRenderOptions& options) const;
    // Samples summed into the radiance before this one: none when they go out alone (to
    // the temporal filter, or to the CPU back end, which accumulates them itself).
    uint64_t summedSamples() const { return mSingleSamples || backendAccumulates() ? 0 : mAccumulatedSamples; }
    bool backendAccumulates() const;
    // Makes `copy` a plain (sampled) texture like the main colour and copies it in.
    bool copyOfMainColour(rux::Texture& copy, const char* name) const;
    void writeRadiance() const;
    uint32_t nextRandom() const;
    // The live-path queues (data/shader/trace/tracePathQueue.h): the backing's hit
    // indices, their lengths at the hit and indirect-ray counter words. prepareQueue is
    // the dispatch helper's step (arguments of one counter and/or a cleared run; -1 for
    // neither); queuePaths queues the paths on the first surfaces; dispatchQueue runs
    // the bound program over a queue, appending to another (or none, -1).
    static constexpr uint32_t kQueueCounters[2] = {FrameBackingRT::kHitCounter, FrameBackingRT::kIndirectRayCounter};
    void prepareQueue(int32_t argumentsWord, int32_t clearWord, uint32_t clearCount) const;
    // The low-discrepancy tables and constants of a camera or bounce pass: its dimensions
    // start at the state's sampler dimension (data/shader/trace/traceSampler.h).
    void bindSampler(const SceneRenderOptions& options, const RenderStateRT& state) const;
    void queuePaths(uint32_t w, uint32_t h) const;
    void dispatchQueue(uint32_t queue, int32_t appendTo) const;

    mutable FrameBackingRT mBacking;
    SPLightingRT mLighting;
    LDSampler mSampler;
    RenderableSet mPrepassSet, mPrimarySet, mSecondarySet;
    uint32_t mTraceableCount = 0;
    std::vector<const Light*> mLights;
    FogMediaRT mFog;
    uint64_t mMotionHistoryHash = 0;
    bool mSingleSamples = false;
    bool mWriteFeatures = false;
    // The camera of the last sample rendered, for the motion guide.
    mutable View mPreviousView;
    mutable bool mHasPreviousView = false;
    uint32_t mMissMode = 0;

    // Trace programs are described when the features change and compiled on first use:
    // a frame uses one camera mode and the indirect rays.
    TraceableScene::TraceFeatures mTraceFeatures;
    bool mTraceShadersBuilt = false;
    std::vector<ShaderResourceDesc> mTraceDescs;
    mutable std::vector<SmartReference<ShaderResource>> mTraceShaders;
    SmartReference<ShaderResource> mRadianceWriteShader;
    SmartReference<ShaderResource> mAccumulateShader;
    // The accumulation with the shadow catchers' sums, made when a scene has catchers.
    mutable SmartReference<ShaderResource> mShadowCatcherAccumulateShader;
    ShaderResource* accumulateShader() const;
    bool mAnyShadowCatcher = false;
    rux::Buffer mShadowCatcherSamples, mShadowCatcherSums;
    SmartReference<ShaderResource> mBakeStartShader;
    // This bake sample's hits came with their attributes (BakeInput::hitAttributes).
    bool mBakeAttributes = false;
    SmartReference<ShaderResource> mQueuePathsShader;
    // The CPU denoiser's guides in the backing's feature layers: whether they are full
    // size, and "Clear Features" (the background and no surface) before the camera rays.
    SmartReference<ShaderResource> mFeaturesClearShader;
    bool featureLayersReady() const;
    void clearFeatures() const;
    // The queue that holds the paths the next shading, light and bounce passes read.
    mutable uint32_t mShadedQueue = 0;

    std::unique_ptr<rux::Sampler> mMaterialSampler, mClampSampler;
    SmartReference<BackdropRender> mBackdrop;
    mutable SmartReference<DepthOfFieldRender> mDepthOfField;
    mutable SmartReference<LensFlareRender> mLensFlare;
    bool mLensFlareActive = false;
    bool mWriteDepth = false;
    // The picture under the flare, and whether the main colour shows a flare over it.
    mutable rux::Texture mUnderFlare;
    mutable bool mFlareShown = false;
    mutable bool mBackdropDrawn = false;
    // Bound in place of backdrops none drew and of the default aperture's shape:
    // transparent black.
    mutable rux::Texture mNoBackdrop;
    // The viewport guides over the traced picture: depth-tested without writes, pulled
    // towards the camera so lines on a surface win over it.
    mutable rux::RasterState mGuideRasterState;
    mutable rux::DepthStencilState mGuideDepthState;
    bool mRasterPrimary = false;
    // The sort of live hits by sub-mesh (data/shader/trace/traceSortHits.comp around the
    // radix sort): the sorted pixels, four words and three dispatch arguments a
    // sub-mesh. The keys are the backing's object-index pair, the values a pair of
    // pixel lists of the sort's own.
    bool sortIndirectHits() const;
    // Points the radix sort at the backing's buffers; false (logged) when it cannot sort.
    bool prepareSorter();
    SmartReference<ShaderResource> mSortShaders[4];  // clear, keys, bounds, ranges
    rux::Buffer mSortedHits, mSortRanges, mSortArguments;
    rux::Buffer mSortValues[2];
    ParallelSort mSorter;
    // Direct light in three steps (data/shader/trace/traceDirect.comp): the sample and
    // gather programs (the trace program is slot kDirectSlot), the light rays' slots
    // (mLightChunk a pixel, two float4 each) and their queue.
    ShaderResource* directStep(uint32_t k) const;
    ShaderResourceDesc mDirectStepDescs[2];
    mutable SmartReference<ShaderResource> mDirectSteps[2];
    rux::Buffer mLightRays, mLightRayQueue, mScatterRayQueue;
    uint32_t mLightChunk = 0;
    // The shading group of each traced sub-mesh (the group count for none), by which
    // hits are sorted and a group of several sub-meshes shades in one dispatch.
    void gatherGeometryGroups();
    std::vector<uint32_t> mGeometryGroups;
    rux::Buffer mGeometryGroupBuffer;
    uint32_t mShadingGroupCount = 0;
    uint32_t mSortCapacity = 0;  // sub-meshes the ranges hold
    mutable bool mSortReported = false;
    mutable rux::DepthStencilState mPrepassDepthState;
    SmartReference<ShaderResource> mPrepassShader[2];  // without and with motion vectors
    rux::Buffer mLightBuffer;  // the lights' 48-byte records, point-like lights first
    // Each light's gel projection (world to gel coordinates; world to light space for
    // omni lights), the gels' sampler and their textures.
    rux::Buffer mLightDataBuffer;
    rux::Sampler mGelSampler;
    rux::GlobalBindingSet mGelBindings;
    std::vector<float> mSurfaceRecords;
    rux::Buffer mSurfaceBuffer;
    // The passes' views of the backing: hits and path states, rebuilt with it.
    mutable rux::Output mTraceOutput;
};

}  // namespace qorv
