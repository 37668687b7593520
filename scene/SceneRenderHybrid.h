#pragma once

// The hybrid renderer (renderer type 3: render method 1 in the lit view modes, and the
// spatial-hash view 30). It shares the path tracer's scene preparation (renderables,
// lights, surfaces and the traced structure: scene/SceneRenderRT.h) and draws each
// frame with its own passes (data/shader/scene/raytracing/hybrid/hybridFrame.h):
//   "Hybrid Clear"     the radiance cache and the reservoirs on a fresh history
//   "Prepass"          the raster prepass draws which sub-mesh each pixel sees (when
//                      every surface the camera sees is a solid one the raster draws
//                      as the rays see it), camera rays resolve the exact hits on those
//                      sub-meshes (or trace the scene without it) into this frame's
//                      set, and the materials' first-hit programs shade them ("Primary
//                      Hit"); the camera rays run over a queue made on the device (the
//                      pixels the raster saw nothing at trace none), the rays that
//                      meet a surface fill the surface queue and those that leave the
//                      scene the miss queue, which "Miss Shader" shades (the sky, the
//                      backdrops)
//   "LightSample", "Shadow ray", "ReSTIR DI"  direct light resampled over the lights,
//                      reusing the previous frame's reservoir of the same surface and
//                      its neighbours', with the chosen light's shadow ray (the light
//                      samples' rays queued on the device and traced by an indirect
//                      dispatch over the queue); these and every resampling pass of
//                      the first hits below run over the surface queue
//   "Diffuse GI Ray"   a diffuse path of the bounce limit from each first hit (the hits
//                      that trace one queued, and the paths traced over the queue), each hit
//                      lit through shadow rays and giving what it emits; when a
//                      material of the secondary set shades beyond its plain record,
//                      each bounce's hits are stored ("Bounce Rays"), with two shading
//                      groups or more queued by group ("Sorting"), and shaded by the
//                      materials' bounce programs ("Secondary Hit": maps at the
//                      indirect detail bias, emission), each over its own hits,
//                      and with lights their shadow rays traced in a step of their
//                      own ("Indirect Light Ray", the hits queued on the device),
//                      before the paths go on ("Indirect Light"); the path's end
//                      reads the radiance cache;
//                      with reflections on, one ray by a glossy first hit's GGX lobe;
//                      below Full Quality the diffuse paths and reflection rays start
//                      from half the pixels, a checkerboard alternating each frame (at
//                      the lowest quality the diffuse paths from a quarter, one pixel of
//                      each 2 x 2 block), and "Resolve Diffuse Checkerboard" fills the
//                      others from same-surface neighbours;
//                      in the lit views, "Indirect Resample" ("GI Temporal") merges
//                      each first hit's bounce sample into the previous frame's
//                      reservoir of the same surface (a pixel that traced none carries
//                      that reservoir on) and lights the hit by the sample it keeps,
//                      then its neighbours' ("GI Spatial")
//   "SpatialHashPropagate", "SpatialHashDecay"  the cache takes the first bounce's
//                      light and ages (render/hybrid/RadianceCache.h)
//   "Fog"              with the fog option on, the scene's height fog over the frame by
//                      the first hits' depth (scene/FogRender.h), after the guides
//   "Pack SVGF GBuffer", "Gradient Reprojection", "Create + Filter Gradient Samples",
//   "Direct ASVGF", "Diffuse GI SVGF", "Specular ASVGF"
//                      with its filter on (outside final renders): the hybrid's own
//                      spatiotemporal variance-guided filter over the first hits'
//                      illumination (the light over the albedo), in layers of its own
//                      for the direct light, the diffuse bounce's light and the
//                      reflected light (the last two where the view shows them and the
//                      quality gives them a channel; else they share the direct
//                      layer): guides of each frame's set, a temporal gradient per
//                      3 x 3 cell from the previous frame's direct history, per layer
//                      temporal accumulation with luminance moments and gradient-driven
//                      anti-lag, variance estimation and five edge-aware wavelet levels
//                      (render/hybrid/ASVGFFilter.h)
//   "Composite Hybrid" albedo times the light into the running mean, up to `hAcm` (with
//                      the filter on, each layer's albedo times its filtered
//                      illumination, one frame);
//                      a shadow catcher's first hits show what lies behind them (the sky,
//                      the backdrops) darkened by the share of the light its shadows
//                      take (scene/SceneRenderHybridShadowCatcher.cpp);
//                      in the spatial-hash view (30) what the cache holds at each first
//                      hit's cell
//   "Refractive Meshes" with traced refraction off (`hRtRfr`), the refractive sub-meshes
//                      (composite hint 1), which the camera rays pass through, drawn
//                      back to front by their materials' raster light pass over the
//                      frame, each refracting a mip-mapped copy of what was drawn before
//                      it (black in the direct lighting views 22, 25 and 28), hidden by
//                      the first hits' depth
// The temporal denoise back end only counts the filtered frames: the hybrid filters
// them itself. As in the path tracer,
// camera rays that leave the scene see its backdrops, depth of field mode 1 blurs the
// frame by the first hits' depth and flaring lights' flares lie over it.
//
// The temporal history is dropped (a hard restart) when what it was built from changes:
// the renderables of the sets, the bounce counts, the environment, the filter switch,
// a material's name or the lighting view's part or lobe (the shading statistic), the
// sky, or the light list or a light.
// Main thread only.

#include "render/hybrid/ASVGFFilter.h"
#include "render/hybrid/FrameBackingHybrid.h"
#include "render/SPLighting.h"
#include "render/hybrid/RadianceCache.h"
#include "render/hybrid/ReservoirResampler.h"
#include "render/hybrid/SPLightingHybrid.h"
#include "rux/src/VertexLayout.h"
#include "scene/SceneRenderRT.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qorv {

class FogRender;
class Material;
class RenderStateHybrid;

// What the hybrid renderer binds before each of its traced passes: the frame (its scene,
// options and random word) and the pass's radiance clamp and kind of rays.
struct HybridTraceBinderData {
    const Scene* scene = nullptr;
    const SceneRenderOptions* options = nullptr;
    uint32_t frameWord = 0;
    float clamp = 0.0f;
    bool firstHit = false;       // rays that only ask whether anything is hit
    bool prepassObject = false;  // rays that resolve the raster prepass's sub-mesh
};

class SceneRenderHybrid : public SceneRenderRT {
public:
    explicit SceneRenderHybrid(const SceneRendererDesc& desc);
    ~SceneRenderHybrid() override;
    static SceneRenderer* createInstance(const SceneRendererDesc& desc) { return new SceneRenderHybrid(desc); }

    void update(const Scene& scene, const SceneRenderOptions& options) override;
    // False when the backing or the denoise storage cannot be made (a description
    // without a denoise back end included): the caller skips the frame.
    bool resizeBuffers(const SceneRenderOptions& options) override;
    // One frame, whatever the quality asks: the hybrid converges over frames. Nothing
    // while the backing is not ready.
    void render(const Scene& scene, const SceneRenderOptions& options, float quality) const override;
    void estimateQuality(const SceneRenderOptions&, FrameBudget&, float& quality) const override { quality = 1.0f; }
    Type getType() const override { return Hybrid; }

    // The settings the traced passes read, taken from the hybrid's own: the bounce
    // limits of the effective quality and view mode (at least one diffuse bounce, which
    // brings the sky's light to the first hits), the radiance clamps, and a
    // single-sample accumulation the hybrid's count ends.
    static SceneRenderOptions tracedOptionsOf(const SceneRenderOptions& options);

    // What the temporal history depends on besides the view, the sky and the lights.
    struct ShadingStatistic {
        uint64_t primary = 0, secondary = 0, refraction = 0;  // renderables a set
        uint32_t diffuseBounces = 0, specularBounces = 0, refractionBounces = 0;
        bool environment = false;
        bool denoise = false;
        uint64_t materialNames = 0;  // materialNameHash
        // The lighting view's part and lobe (lightingSplitOf, lightingLobeOf): a history
        // of another view's light would show through in the filtered frames.
        int32_t lightingSplit = 0, lightingLobe = 0;
        bool operator==(const ShadingStatistic&) const = default;
    };
    // FNV-1a 64 over each material's name hash (FNV-1a 64 of the name, eight bytes lowest
    // first), in the scene's material order.
    static uint64_t materialNameHash(const Scene& scene);

    // The light list the history was built with: the emitting lights, point-like ones
    // first, with their hashes and summed luminance.
    struct LightList {
        std::vector<const Light*> lights;
        std::vector<uint64_t> hashes;
        float luminance = 0.0f;
    };
    // Updates `stored` from the scene's lights; true when the list changed (a light added,
    // removed, replaced or changed). For the same count, a summed luminance more than half
    // above or below the stored one raises `energyJump`.
    static bool gatherAndSortLights(const std::vector<const Light*>& lights, LightList& stored, bool& energyJump);

    // The hybrid backing's options for a view: refraction and the radiance layers from
    // the effects that are on, object indices of 8 bits below 256 renderables, 16 up to
    // 65535 (unless typed indices are off), the cache's capacity, checkerboarding and
    // low-resolution GI by the effective quality.
    static FrameBackingHybrid::Options backingOptionsOf(const SceneRenderOptions& options, uint32_t renderables);
    // The second seed's two steps (s1, s2; s2 is kept) mixed into the renderer's seed as
    // (s2 >> 16) | (s1 & 0xFFFF0000); final renders keep both seeds.
    static void advanceSeeds(uint32_t& secondSeed, uint32_t& seed, bool finalRender);
    // Whether the materials' traced program gives a bounce's hit on `material` exactly
    // what the sub-mesh's plain record gives (the albedo colour, the emissive colour
    // times its intensity, the vertex normal): one layer, a plain albedo colour within
    // [0, 1] and an emissive colour without maps, Lambertian or default diffusion,
    // nothing else that shapes the surface. Null materials, materials without an albedo
    // slot and every other slot count as not plain.
    static bool shadesAsItsPlainRecord(const Material* material);
    // The layer of the filter's textures each channel (ASVGFFilter::Channel: direct,
    // diffuse GI, specular) is filtered in, -1 for none (its light shares the direct
    // layer), from the output channels (RenderStateHybrid::outputChannels): the diffuse
    // bounce's and the reflections' own layers where the view shows them, and the
    // reflections' only when a pass `reflects` this frame.
    static void filterLayersOf(const int32_t channels[3], int32_t componentViewMode, bool reflects,
                               int32_t layers[3]);
    // The radiance channel triple of the state's options at its quality
    // (RenderStateHybrid::outputChannels). For the light of `secondary` rays the
    // reflections' channel is also -1 where the view takes no reflected light at the
    // state's bounce (the first hits' switch at bounce 0, the bounces' beyond).
    static std::array<int32_t, 3> computeOutputChannelsIdx(const RenderStateHybrid& state, bool secondary);

    // ---- read by tests ----
    FrameBackingHybrid& getHybridBacking() const { return mHybrid; }
    // Frames drawn since the backing was last made.
    uint32_t getFrameCounter() const { return mFrameCounter; }
    // The radiance layer the last frame laid its half-resolution reflections in; -1: none.
    int32_t laidReflectionLayer() const { return mLaidReflectionLayer; }
    // The radiance layer the last frame laid its first hits' scattered light in; -1: none.
    int32_t laidSubsurfaceLayer() const { return mLaidSubsurfaceLayer; }
    // The bounce light's reservoirs of set `set` (48 bytes a pixel, giTemporalResampling.comp).
    rux::Buffer& getGIReservoirs(uint32_t set) { return mHybrid.giReservoirs[set & 1u]; }
    // The temporal reuse limit of the direct-light reservoirs the next frame uses (0 in
    // the first frame after a change).
    int32_t getHistoryLimit() const { return mHistoryLimit; }
    const ReservoirResampler& getResampler() const { return mResampler; }
    const ShadingStatistic& getShadingStatistic() const { return mStatistic; }
    // Whether the last update dropped the temporal history.
    bool historyWasReset() const { return mHistoryReset; }
    // The defines the composite's program is built with.
    const std::vector<ShaderResourceDesc::Define>& compositeDefines() const
    {
        return mShaderDescs[CompositeShader].defines;
    }
    // The first hits' lighting permutation a frame of `options` shades with (the bounces'
    // is the same without the lighting views' component shading).
    SPLightingHybrid primaryLighting(const Scene& scene, const SceneRenderOptions& options) const;
    // Whether the last frame's first hits came from the raster prepass.
    bool rasteredPrimaryHits() const { return mRasteredPrimary; }
    // The G-buffer prepass's targets (scene/SceneRenderHybridPrepass.cpp): 0 the normal
    // (encoded to [0, 1]) and roughness, 1 the clip-space motion without jitter with the
    // triangle index and barycentric y, 2 the sub-mesh's geometry index + 1 (0 for none).
    rux::Output& getGBufferOutput() const { return mGBufferOutput; }
    // Whether the last frame's sub-mesh ids came from the G-buffer prepass (every
    // material has a merge that writes it), not the path tracer's prepass.
    bool gBufferDrawn() const { return mGBufferDrawn; }
    // Whether the summed light luminance jumped at the last update.
    bool energyJumped() const { return mEnergyJump; }
    // Whether a material of the secondary set shades bounces beyond its plain record
    // (only then are the bounces traced and shaded by the materials' traced programs;
    // else the indirect pass traces them and reads the plain records).
    bool bouncesReadMaterials() const { return mBouncesReadMaterials; }
    // The refractive renderables the raster draws after the composite (traced
    // refraction off), back to front.
    const RenderableSet& getRasterRefractionSet() const { return mRefractionSet; }
    // The composite's description as the last update made it.
    const ShaderResourceDesc& compositeProgramDesc() const;
    // The temporal filter's programs as last described: the accumulation's, the
    // gradient's reprojection, then the variance's and the two wavelets'.
    std::vector<const ShaderResourceDesc*> filterProgramDescs() const;
    // The words of the hybrid's counters and dispatch records (FrameBackingHybrid's
    // "counters" and "arguments") that hold the camera rays' queue (the pixels whose ray
    // is traced) and the surface queue (the pixels whose camera ray met a surface, over
    // which the first hits' resampling passes run); the ray types' records hold the
    // shadow rays' and the traced rays' (HybridTraceHelper). The camera rays that leave
    // the scene are queued at the shadow rays' word, which the light samples' shadow rays
    // take up after the miss pass (so a frame with lights leaves their count there).
    static constexpr uint32_t kCameraQueueWord = 12;
    static constexpr uint32_t kSurfaceQueueWord = 8;
    static uint32_t missQueueWord() { return shadowQueueWord(); }
    // The bounces' queues have words of their own (past the first hits', in the backing's
    // 32 words), so the first hits' queues keep their
    // counts through the frame: the bounce hits' shadow rays, the deeper bounces' rays
    // and paths (the first bounce's stay at the traced rays' word), and the bounces' rays
    // that leave the scene, queued by each bounce's step of the path walk for the miss
    // pass after it.
    static constexpr uint32_t kBounceShadowWord = 16;
    static constexpr uint32_t kBouncePathWord = 20;
    static constexpr uint32_t kBounceMissWord = 24;

private:
    enum FrameShader : uint32_t {
        PrimaryShader,
        CandidateShader,
        ShadowShader,
        IndirectShader,
        CompositeShader,
        PrepassPrimaryShader,  // the first hits on the sub-meshes the raster prepass saw
        BounceShader,          // the first diffuse bounce's hits, for the materials to shade
        PackShader,            // the filter's guides of the frame's set
        GradientReprojectShader,
        GradientSampleShader,
        ReprojectShader,       // the filter's temporal accumulation
        CheckerboardShader,    // the checkerboarded diffuse paths' other half
        // The bounce hits queued by shading group (hybridSortHits.comp's four steps).
        SortClearShader,
        SortCountShader,
        SortRangesShader,
        SortPlaceShader,
        MissShader,  // the camera rays that leave the scene (missHybrid.comp)
        SubsurfaceShader,  // the scattered light of the first hits beneath their surface
        RefractionShader,  // what the first hits that let light through show behind them
        UpsampleShader,    // the half-resolution bounce light at full size (bilateralUpsample.comp)
        // The passes after the bounces (scene/SceneRenderHybridResolve.cpp).
        SpecularResolveShader,     // the reflections off the checkerboard
        RefractionResolveShader,   // the refracted light off the checkerboard
        RefractionObjectIdShader,  // which sub-mesh's refracted light each pixel holds
        RadianceClearShader,       // one of the first hits' light records set
        DirectCopyShader,          // this frame's direct-light reservoirs into the history
        SpecularFeaturesShader,    // the reflections' hit distance and spread
        SpatialHashDebugShader,    // what the cache holds at each first hit (view 30)
        ReprojectSpecularShader,   // the reflections' temporal accumulation
        RadianceCopyShader,        // the refracted light joined below Full Quality
        SubsurfaceCopyShader,      // this frame's subsurface reservoirs into the history
        BounceLightShader,         // the lights at each shaded bounce hit ("Indirect Light Ray")
        BounceSubsurfaceShader,    // the scattered light of the shaded bounce hits ("SSS Ray")
        FrameShaderCount
    };
    // `cacheView`: the composite shows the radiance cache (view 30); `fog`: the fog pass
    // reads the first hits' depth; `refracts`: first hits let light through to what
    // their traced refraction rays see (the composite's refraction step).
    void buildFrameShaders(bool cacheView, bool fog, bool refracts);
    // The composite's description's defines, in order: the first hits' traced direct
    // light always, the traced refraction where `refracts`, the shadow catchers where
    // `shadowCatchers` (the miss and trace defines follow).
    static std::vector<const char*> compositeDefinesOf(bool refracts, bool shadowCatchers);
    void bindCacheLookup(const RenderStateHybrid& state) const;
    // What each traced sub-mesh emits to the bounces that meet it (its emission slot's
    // colour times intensity, maps not read), in the scene structure's geometry order.
    void gatherBounceEmission();
    // What each traced sub-mesh lets through to the shadow, sky and bounce rays that
    // meet it (scene/SceneRenderHybridSeeThrough.cpp), in the same order.
    void gatherSeeThrough();
    // Which traced sub-meshes are shadow catchers and whether the sky's light shadows
    // them (scene/SceneRenderHybridShadowCatcher.cpp), in the same order; bound for the
    // composite.
    void gatherShadowCatchers();
    void bindShadowCatchers() const;
    // What the camera sees behind the scene (hybridBehind.h): whether the backdrops were
    // drawn behind it this frame, and their picture.
    void bindSeenBehind() const;
    // Uploads a table of four floats a sub-mesh when it changed; false (logged) when the
    // buffer cannot be made.
    static bool uploadSurfaceTable(rux::Buffer& buffer, std::vector<float>& stored, std::vector<float>&& records,
                                   const char* name);
    ShaderResource* frameShader(FrameShader which) const;
    // Starts compiling a program without waiting for it.
    void requestFrameShader(FrameShader which) const;
    // Starts compiling every program the frames of `options` will run: requested from
    // `update`, they compile side by side inside the caller's compile transaction (the
    // viewport shows their progress) instead of one after another, unannounced, when a
    // frame first asks for each.
    void requestFramePrograms(const Scene& scene, const SceneRenderOptions& options) const;
    void requestFilterPrograms(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // Whether the reflections are resampled with the last frame's ("Specular Temporal").
    static bool resamplesReflections(const SceneRenderOptions& options);
    // The neighbours the reflections' first spatial iteration takes (none without their
    // spatial reuse).
    static int32_t reflectionNeighbours(const SceneRenderOptions& options, const RenderStateHybrid& state);
    bool makeFrameOutputs();
    // What the camera rays write of the guides: 2 depth and motion (the temporal
    // denoiser's), 1 the depth alone (fog, depth of field, lens flares), 0 nothing.
    int32_t guideWritesWanted() const;
    // The binder of every traced pass (the resampling passes' too): what every pass reads,
    // the sizes, the frame's word, the clamp, the shadow offset, the split, the surfaces,
    // the lights, the shadow rays' queue capacity and the traced structure.
    void bindHybridTrace(const HybridTraceBinderData& data) const;
    // The resampling passes' binder: what every pass of the frame reads (bindHybridTrace),
    // the camera's jitter, the pattern of the pixels that traced, then the dispatch's
    // own.
    void bindReservoir(const ReservoirBinderData& data) const;
    // A resampling dispatch into `output` that bindReservoir binds with `data`.
    ReservoirResampler::Dispatch reservoirDispatch(rux::Output* output, ReservoirBinderData data) const;
    // The same over the surface queue's dispatch record.
    ReservoirResampler::Dispatch reservoirDispatchOverSurfaces(rux::Output* output, ReservoirBinderData data) const;
    // The camera's jitter as the resampling passes follow it (x, y, whether texture rows
    // start at the top).
    static void cameraJitterOf(vec2 offsets, float jitter[4]);
    // The scene structure's features for a pass: rays that only ask whether anything is
    // hit (`firstHit`), rays that resolve the raster prepass's sub-mesh (`prepassObject`).
    RayTracingFeatures tracingFeaturesOf(bool firstHit, bool prepassObject) const;
    struct FramePass {
        const char* name;
        FrameShader shader;
        rux::Output* output;
        float clamp;
        bool firstHit;  // rays that only ask whether anything is hit
        // Groups across and down; 0: over the frame in groups of 8 x 8.
        uint32_t groupsX = 0, groupsY = 0;
        // Dispatched indirectly from the record at this byte of this buffer instead (a
        // queue's groups, made on the device).
        const rux::Buffer* arguments = nullptr;
        uint64_t argumentsOffset = 0;
        // The profile group of the dispatch itself, inside the pass's (none: the pass's).
        const char* dispatchGroup = nullptr;
    };
    // One dispatch of a pass over the frame, under its profile group; false when its
    // program is not available.
    bool framePass(const Scene& scene, const SceneRenderOptions& options, const FramePass& pass, uint32_t frameWord,
                   const std::function<void()>& bind) const;
    // The ray queues' words of the counters and arguments (hybridRayQueue.h), those of
    // their ray types' dispatch records: the light samples' shadow rays (primary shadow
    // rays) and the traced rays (the diffuse and indirect rays).
    static uint32_t shadowQueueWord();
    static uint32_t pathQueueWord();
    // The counters' step before a queue fills (`clear`: its length to 0) or after (its
    // dispatch record of 64-thread groups).
    void prepareRayQueue(uint32_t word, bool clear) const;
    // A pass over the surface queue, dispatched from its record.
    static FramePass overSurfaces(FramePass pass, const FrameBackingHybrid& backing);
    void renderPrepass(const Scene& scene, const SceneRenderOptions& options, RenderState& state,
                       uint32_t frameWord) const;
    // "Miss Shader": the camera rays that left the scene, over the miss queue's record
    // (its dispatch arguments made here), see the sky and the backdrops.
    void executeInterectionMiss(const Scene& scene, const SceneRenderOptions& options, rux::Output* output,
                                uint32_t frameWord) const;
    // The G-buffer prepass (scene/SceneRenderHybridPrepass.cpp): its materials' programs,
    // made by `update`; its targets at the frame's size; its draw, false when it could not
    // run for every sub-mesh (the camera rays then trace every pixel).
    void buildGBufferPrograms(const SceneRenderOptions& options);
    bool makeGBuffer(uint32_t width, uint32_t height) const;
    bool drawGBufferPrepass(const Scene& scene, const SceneRenderOptions& options, RenderState& state,
                            vec2 jitter) const;
    // What a shading pass shades with: the feature word of its permutation
    // (SPLightingHybrid: the frame's choices the passes follow; the first hits' with the
    // lighting views' component shading, the bounces' without) and one integer, 0 for the
    // first hits and, for the bounce hits, which list holds them (1 the hits sorted by
    // shading group, 0 the unsorted ones).
    struct ShadingState {
        SPLightingHybrid lighting;
        int32_t extra = 0;
    };
    ShadingState primaryShadingState(const Scene& scene, const SceneRenderOptions& options,
                                     const RenderStateHybrid& state) const;
    void renderLighting(const Scene& scene, const SceneRenderOptions& options, const RenderStateHybrid& state,
                        uint32_t frameWord) const;
    // Which bounces a frame traces and from which pixels: the diffuse bounces (the direct
    // views still follow the first), below Full Quality the checkerboard's phase and at
    // the lowest quality the quarter's (0: every pixel).
    struct BouncePattern {
        uint32_t bounces = 0;
        bool checkerboard = false;
        int32_t checker = 0, quarter = 0;
    };
    BouncePattern bouncePatternOf(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // What the bounce loop traced: whether the bounces' records were written (the
    // resampling after it reads them), whether reflection rays went and whether their
    // light was.
    struct IndirectLighting {
        bool stored = false, reflected = false, reflectedLight = false;
    };
    // "Render Indirect Lighting": each diffuse bounce the materials map traced ("Bounce
    // Rays") and shaded ("Secondary hit", sorted by shading group), the paths over them
    // ("Indirect Light"), then the reflection rays, shaded and lit the same way, all
    // with the bounces' shading state.
    IndirectLighting renderIndirectLighting(const Scene& scene, const SceneRenderOptions& options,
                                            const RenderStateHybrid& state, const ShadingState& shadingState) const;
    // The resampling of one kind of bounce light over the frame's pixels (Full Quality;
    // specular or diffuse GI, nothing for another pass): its temporal pass, then its
    // neighbours' in two iterations. True when the temporal pass ran (the next frame then
    // has a history).
    bool executeReSTIRIndirect(ReservoirResampler::ReSTIRPass pass, const RenderStateHybrid& state) const;
    // "Indirect Resample": the reflections' reservoirs ("ReSTIR Specular", or their
    // half-resolution chain), then the bounce light's ("ReSTIR GI", or its chain, which
    // the subsurface reservoirs' late passes follow), from what the bounce loop traced.
    struct ResampledLight {
        bool specular = false, gi = false;  // resampled with the last frame's
    };
    struct SubsurfaceSteps;
    ResampledLight indirectResample(const Scene& scene, const SceneRenderOptions& options,
                                    const RenderStateHybrid& state, const IndirectLighting& lit,
                                    SubsurfaceSteps* subsurface) const;
    // The passes after the bounce loop: "Post Indirect Resolve" (the refracted light and
    // the reflections off the checkerboard, from what `lit` traced), the indirect
    // resample (with the subsurface passes `subsurface` left) and the bounce light's
    // checkerboard resolve, the reservoirs' copies, the reflections' hit features, the
    // filter's gradient samples, then the bounce light's filter and upsample and the
    // direct light's and reflections' filters.
    void postRender(const Scene& scene, const SceneRenderOptions& options, const RenderStateHybrid& state,
                    const ShadingState& shadingState, const IndirectLighting& lit,
                    SubsurfaceSteps& subsurface) const;
    // "ReSTIR DI": the direct light's temporal pass (the last frame's reservoirs found
    // along the prepass's motion), then its spatial pass over the state's direct sample
    // count, both over the surface queue into the frame's lighting records.
    void executeReSTIRDL(const RenderStateHybrid& state, const ShadingState& shadingState) const;
    // The passes after the bounces (scene/SceneRenderHybridResolve.cpp). Their programs'
    // descriptions, made with the frame's (`traced`: a description with the traced
    // scene's defines after `defines`).
    void describeResolveShaders(
        const std::function<ShaderResourceDesc(std::initializer_list<const char*>)>& traced);
    // What the checkerboard of the frame's refraction rays and subsurface probes is
    // (uCheckerboard): 0 at Full Quality, else 1 + the frame's parity.
    int32_t checkerOf(const RenderStateHybrid& state) const;
    // "Post Indirect Resolve": below Full Quality the reflections (`checker`, 0 for none)
    // and the refracted light (`refractionChecker`) of the pixels off the checkerboard
    // from their neighbours, and which sub-mesh's refracted light each pixel holds.
    void resolveIndirect(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord, int32_t checker,
                         bool refracts, int32_t refractionChecker) const;
    // "Radiance clear" of the refracted light's channel (the kept texture, its light and
    // label) to zero, for the lighting views that show the light off other surfaces.
    void clearRefractionChannel() const;
    // Below Full Quality with traced refraction (scene/SceneRenderHybridRefraction.cpp):
    // "Write Transmission Reservoir", the light the surfaces that let light through pass
    // on from their transmission samples into the backing's transmission texture, after
    // the refraction's resolve; then "SSS/Refraction copy", the resolved kept texture
    // added to it, before the filter. Each does nothing at Full Quality
    // (`refractionChecker` 0), without refraction, or (the copy) when the frame wrote
    // no transmission.
    void writeTransmission(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                           int32_t refractionChecker) const;
    void copyRefraction(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord) const;
    // The refracted light's channel the filter and the composite read: the copy's sum on
    // the frames that made it, else the kept texture.
    const rux::Texture& refractedLight() const;
    // "Radiance clear": record `channel` (0 direct, 1 indirect, 2 reflected light) of the
    // first hits set to `value` (`whole`: its w too).
    void clearRadianceBuffer(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord, float value,
                             int32_t channel, bool whole) const;
    // "Copy Direct Reservoir": this frame's direct-light reservoirs become the next
    // frame's history.
    void copyDirectReservoir(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord) const;
    // "Copy SSS Reservoir": this frame's subsurface reservoirs become the next frame's
    // history (after the frame's subsurface passes resampled them).
    void copySubsurfaceReservoir(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord) const;
    // "Specular Hit Features" and "Specular Hit Differential": the reflections' hit
    // distance and spread, and how fast the distance changes across the frame, which
    // guide the reflections' filter.
    void computeSpecularFeatures(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                                 int32_t checker) const;
    // "SpatialHashDebug" (view 30): what the radiance cache holds at each first hit, into
    // the running mean.
    void spatialHashDebug(const Scene& scene, const SceneRenderOptions& options, const RenderStateHybrid& state,
                          uint32_t frameWord) const;
    bool makeResolveOutputs();
    void compositeRender(const Scene& scene, const SceneRenderOptions& options, const RenderStateHybrid& state,
                         uint32_t frameWord) const;
    void writeMean() const;
    // The raster refraction (scene/SceneRenderHybridRefraction.cpp): the set and its
    // light pass programs and lights, made by `update`; the draw after the composite.
    void gatherRasterRefraction(const SceneRenderOptions& options);
    bool makeRefractionBackground() const;
    // False when nothing was drawn (no refractive renderable, or no first hits' depth).
    bool renderRasterRefract(const Scene& scene, const SceneRenderOptions& options, RenderState& state) const;
    // A refractive mesh's light pass bindings after its shading group: the lights, the
    // stand-ins for the raster screen passes and the state's shading components.
    void bindMaterialPassRaster(const SceneRenderOptions& options, const RenderState& state,
                                const Slice<const Light* const>& lights) const;
    // The filter's passes (scene/SceneRenderHybridFilter.cpp). `filtered` tells whether
    // this frame filters; `stale` whether its history is dropped.
    void buildFilterShaders(const SceneRenderOptions& options);
    bool filtersFrames(const SceneRenderOptions& options) const;
    bool makeFilterOutputs();
    void packSVGFGBuffer(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord) const;
    void reprojectGradient(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord,
                           bool stale) const;
    void createGradientSamples(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord) const;
    // The frame's filterLayersOf into mFilterLayers.
    void chooseFilterLayers(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // "Diffuse GI SVGF": the bounce light's layer through its own accumulation, variance
    // and five levels (with the filter on and the layer there), then its half-resolution
    // light brought to the frame's size ("Upsample Radiance Buffer").
    void filterDiffuseGIRadiance(const RenderStateHybrid& state) const;
    // "Direct ASVGF" and "Specular ASVGF": the same for the direct light's layer and the
    // reflections' (where they have one), with the filter on.
    void filterDirectAndSpecularRadiance(const RenderStateHybrid& state) const;
    void filterChannel(const Scene& scene, const SceneRenderOptions& options, uint32_t frameWord, bool stale,
                       uint32_t channel, const char* name) const;
    // How the filter's reprojections take each pixel back to the last frame.
    void bindFilterMotion() const;
    // The filtered frame's size at a divisor (1, or 2 for a half-resolution channel).
    void bindFilterSize(uint32_t divisor = 1) const;
    ShaderResource* filterShader(uint32_t which) const;
    // The bounce light at half resolution below Full Quality
    // (scene/SceneRenderHybridIndirectResample.cpp). Whether this frame takes it there
    // (a checkerboarded frame whose bounce light has its own filter layer, or is not
    // filtered); its downsample and write after the bounce light is resampled (`checker`
    // and `quarter` the pattern of the pixels that traced); the filter's divisor for a
    // channel this frame; the upsample after the filter; what the composite binds.
    bool wantsLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // The same choice from the options alone, with the bounce light's filter layer
    // `giLayer`; and as the update makes it, before the backing exists (a frame whose
    // backing lacks the chain's targets still goes at full resolution, its programs made
    // when first used).
    bool choosesLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state,
                                int32_t giLayer) const;
    bool requestsLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // Its programs, for a frame that takes it (the update's).
    void requestLowResolutionGIPrograms(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    // Its two spatial iterations after the temporal pass (over the output's hit records
    // with the frame's binder), the bounce light's or the reflections' (`samples` the
    // first's neighbours, `spatialFlag` the channel's second-iteration flag); the result
    // the write then reads. Their programs, for a frame that takes them.
    ReservoirResampler::HalfResult resampleLowResolutionNeighbours(ReservoirResampler::ReSTIRPass pass,
                                                                   int32_t samples, bool spatialFlag, int32_t quality,
                                                                   ReservoirResampler::Dispatch& d, uint32_t lw,
                                                                   uint32_t lh) const;
    void requestLowResolutionNeighbourPrograms(ReservoirResampler::ReSTIRPass pass, int32_t samples,
                                               bool spatialFlag, int32_t quality) const;
    // At the lowest quality, the second mips of the first hits' guides, before the
    // reflections are resampled.
    void generateGBufferMipmaps(const RenderStateHybrid& state) const;
    // `reservoirBinds` (the camera's jitter and motion, which the reservoirs follow):
    // the bounce light's reservoirs are resampled; empty in the lighting views, which
    // take the frame's own light and average it instead.
    // The subsurface reservoirs' passes after the probes, each run once: the checkerboard's
    // resolve, then the temporal and spatial passes.
    struct SubsurfaceSteps {
        std::function<void()> resolve, resample;
        bool resampled = false;  // the temporal pass ran: its reservoirs are the next history
        void runResolve()
        {
            if (resolve)
                std::exchange(resolve, nullptr)();
        }
        void runAll()
        {
            runResolve();
            if (resample)
                std::exchange(resample, nullptr)();
        }
    };
    // `subsurface` (may be null): the subsurface reservoirs' resolve follows the block's
    // downscale, their other passes the copy.
    void resampleLowResolutionGI(const SceneRenderOptions& options, const RenderStateHybrid& state, int32_t checker,
                                 int32_t quarter, const std::function<void()>& reservoirBinds,
                                 SubsurfaceSteps* subsurface) const;
    // The reflections at half resolution below Full Quality
    // (scene/SceneRenderHybridSpecularResample.cpp): whether this frame takes them there
    // (a checkerboarded frame that resamples its reflections, whose backing holds the
    // chain's targets), the same choice as the update makes it (before the backing
    // exists: the per-pixel reflection passes are asked for only where it fails), their
    // programs (the update's), and the chain in place of the per-pixel resampling, before
    // the bounce light's (`checker` the checkerboard's phase, `reservoirBinds` the
    // camera's jitter and motion).
    bool wantsLowResolutionSpecular(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    bool choosesLowResolutionSpecular(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    void requestLowResolutionSpecularPrograms(const SceneRenderOptions& options, const RenderStateHybrid& state) const;
    void resampleLowResolutionSpecular(const SceneRenderOptions& options, const RenderStateHybrid& state,
                                       int32_t checker, const std::function<void()>& reservoirBinds) const;
    uint32_t filterDivisorOf(uint32_t channel) const;
    // "Upsample Radiance Buffer": layer `channelA` of `texture`, made at 1 / `divisor` of
    // the frame's size, brought to the frame's size into `output` by `shader` (edge-aware,
    // where the written radiance's layer covers it: the program reads that layer from the
    // same parameter); nothing for a negative `channelB` (no layer). `flag`, the pass's
    // choice, is 0 for every upsample the frame runs. False when nothing ran.
    bool upsampleRadiance(const RenderStateHybrid& state, FrameShader shader, rux::Output* output,
                          rux::Texture* texture, uint32_t divisor, int32_t channelA, int32_t channelB,
                          int32_t flag) const;
    void bindLowResolutionGI() const;
    // Binds the radiance layers the reflections' and the subsurface light's writes laid
    // this frame (none: -1), which the passes after them read the pixels' reflected and
    // direct light from where they hold some.
    void bindLaidLight() const;
    // The subsurface light's write (scene/SceneRenderHybridSubsurfaceWrite.cpp): the
    // radiance layer it lays the scattering first hits' light in this frame, -1 where it
    // cannot (no radiance texture or program: the resampling passes then light the
    // records); "Write Reservoir" from the spatial pass's result (`spatial`) or the
    // temporal pass's, over `d` (the resampling passes' block).
    int32_t subsurfaceLayerOf(const RenderStateHybrid& state) const;
    void writeSubsurfaceReservoir(ReservoirResampler::Dispatch d, int32_t layer, bool spatial) const;
    ShadingStatistic statisticOf(const Scene& scene, const SceneRenderOptions& options) const;
    // True when the history must be dropped (see the class comment).
    bool checkSceneChanges(const Scene& scene, const SceneRenderOptions& options);

    ShadingStatistic mStatistic;
    LightList mLightList;
    uint64_t mSkyHash = 0;
    bool mEnergyJump = false;
    bool mHistoryReset = false;
    bool mChecked = false;

    mutable FrameBackingHybrid mHybrid;
    RadianceCache mCache;
    // A traced sub-mesh's emission (rgb) and 1 in w where the camera rays pass it (the
    // raster draws it).
    std::vector<float> mEmissionRecords;
    bool mBouncesReadMaterials = true;
    rux::Buffer mBounceEmission;
    // A traced sub-mesh's transmitted colour (rgb) and index of refraction (w), w 0 where
    // it stops light; whether any lets light through (the shadow rays then look for the
    // nearest blocker, not any).
    std::vector<float> mSeeThroughRecords;
    rux::Buffer mSeeThrough;
    bool mAnySeeThrough = false;
    // A traced sub-mesh's shadow-catcher record: 1 in x where it is one, y 1 where the
    // sky's light shadows it; whether any is (the composite is built for them then).
    std::vector<float> mShadowCatcherRecords;
    rux::Buffer mShadowCatchers;
    bool mAnyShadowCatcher = false;
    // Height fog over the frame by the first hits' depth (unshadowed: the hybrid keeps
    // no shadow maps).
    SmartReference<FogRender> mFogRender;
    uint32_t mSecondSeed = 1337;
    mutable uint32_t mFrameCounter = 0;
    // What the next frame may reuse: after a change, for one frame, no reservoir and no
    // cached radiance (a final render draws all its frames after one update).
    mutable int32_t mHistoryLimit = 20;
    mutable bool mStaleHistory = false;
    mutable bool mRasteredPrimary = false;
    // The frame's programs, described when the traced features, the miss mode or the
    // cache view change and compiled on first use; whether the frame writes the guides
    // (the temporal denoiser's) or the depth alone.
    bool mShadersBuilt = false;
    bool mGuides = false;
    bool mDepth = false;
    // The camera rays' guide writes the frame outputs were made for, and the stand-ins
    // bound where a guide is not written.
    int32_t mGuideWrites = -1;
    rux::Texture mNoGuideDepth, mNoGuideMotion;
    // The traced features and the renderer's own choices the frame's programs were last
    // described for.
    TraceableScene::TraceFeatures mShaderFeatures;
    struct HybridTraceFeatures {
        uint32_t missMode = 0;
        bool cacheView = false;      // the composite shows the radiance cache (view 30)
        bool seeThrough = false;     // a traced sub-mesh lets light through
        bool shadowCatcher = false;  // a traced sub-mesh is a shadow catcher
        bool refraction = false;     // first hits trace refraction rays
        bool operator==(const HybridTraceFeatures&) const = default;
    };
    HybridTraceFeatures mHybridFeatures;
    ShaderResourceDesc mShaderDescs[FrameShaderCount];
    mutable SmartReference<ShaderResource> mShaders[FrameShaderCount];
    SmartReference<ShaderResource> mMeanShader;
    // The hit distance's differential (a raster pass over one triangle).
    SmartReference<ShaderResource> mDifferentialShader;
    std::unique_ptr<rux::Buffer> mTriangleVertices;
    std::unique_ptr<rux::VertexLayout> mTriangleLayout;
    // Per set: the specular features' pass over the frame's hit records.
    mutable rux::Output mFeatureOutput[2];
    // Whether the last frame wrote the specular features (the filter reads them then).
    mutable bool mSpecularFeatures = false;
    // Whether this frame wrote its transmission, and whether the last copy ran.
    mutable bool mTransmissionWritten = false, mRefractionCopied = false;
    // Per set (the frame's parity): the passes' views of the records.
    mutable rux::Output mPrimaryOutput[2], mLightingOutput[2], mIndirectOutput[2], mCompositeOutput[2];
    // Per set: the lighting pass's output with the surface queue in the subsurface queue's
    // place (the subsurface passes that run after the diffuse paths took the probes' queue).
    mutable rux::Output mSubsurfaceLateOutput[2];
    // The camera rays' queue, the surface queue and the miss queue (a pixel index an
    // entry, as many entries as pixels).
    rux::Buffer mCameraQueue, mSurfaceQueue, mMissQueue;
    // The first hits' diffuse direct light where it scatters beneath the surface
    // (traceHybridSSS.comp replaces it).
    rux::Buffer mSubsurfaceLight;
    // The reservoir resampling passes, their programs and the buffers each binds.
    // Its history limit is set a frame (the frame is drawn by const members).
    mutable ReservoirResampler mResampler;
    // Per set, the outputs over the bounce light's and the reflections' reservoirs;
    // whether the last frame wrote the reflections' (a frame without reflections leaves
    // them old).
    mutable rux::Output mGIOutput[2];
    mutable rux::Output mSpecularOutput[2];
    mutable bool mSpecularHistory = false;
    // Whether the last frame resampled the pixels' bounce light (not below Full Quality,
    // where the half-resolution reservoirs hold it).
    mutable bool mGIHistory = false;
    // Whether the last frame wrote the subsurface light's reservoirs.
    mutable bool mSubsurfaceHistory = false;
    // The first diffuse bounce's hit records (hits, path states, attributes, surfaces),
    // which the materials' traced programs shade for the indirect pass to read.
    rux::Buffer mBounceRecords[4];
    mutable rux::Output mBounceOutput;
    // The bounce output with the subsurface probes' records (which only the first hits'
    // probes write) in place of the sort lists.
    mutable rux::Output mBounceSubsurfaceOutput;
    // The mapped bounces before the last one, kept for the indirect pass (64 bytes a
    // pixel a slice; made when a frame first asks for that many slices).
    static constexpr uint64_t kBounceKeptBytes = 64;
    mutable rux::Buffer mBounceKept;
    mutable uint32_t mBounceKeptSlices = 0;
    // The bounce pass's output over the records, `slices` kept slices and the bounce
    // hits' sort lists; false (and the old output gone) when a buffer cannot be made.
    bool makeBounceOutput(uint32_t slices) const;
    // The bounce hits sorted by the shading group of their sub-mesh, so that each
    // group's material program runs over its own hits alone: the sorted pixels, four
    // words a group (first place, count, cursor), the groups' dispatch arguments, and
    // how many groups the lists were made for.
    mutable rux::Buffer mSortedHits, mSortRanges, mSortArguments;
    mutable uint32_t mSortGroups = 0;
    // Whether the bounces of the secondary set are shaded over sorted hits: with two
    // shading groups or more (one group's program would run over all of them anyway).
    bool sortsBounceHits() const;
    // Sorts the bounce records' live hits on the bounce output; false (the materials then
    // run over every pixel) when the lists or the programs are not available.
    bool sortSecondaryHits() const;
    // How many diffuse bounces of `bounces` read the materials: as many as the kept
    // slices allow in one storage binding (the rest see the sub-mesh's albedo).
    uint32_t mappedBounces(uint32_t bounces) const;
    // Whether `test` holds for the material of a renderable of `set` (null: none), of a
    // first hit's.
    static bool anyMaterialOf(const RenderableSet& set, const std::function<bool(const Material*)>& test);
    bool anyFirstHitMaterial(const std::function<bool(const Material*)>& test) const;
    // Whether a material of the primary set can make a glossy first hit (the reflection
    // passes run only then).
    bool firstHitsMayReflect() const;
    // Whether a first hit's (a bounce hit's) light may scatter beneath its surface.
    bool firstHitsMayScatter() const;
    bool bouncesMayScatter() const;
    // Whether a first hit may let light through to what lies behind it (traced
    // refraction on and a refractive material among the first hits).
    bool firstHitsMayRefract(const SceneRenderOptions& options) const;

    // The hybrid's temporal filter: its settings, its wavelet, variance and gradient
    // programs (the traced passes are frame shaders), per set the outputs of its traced
    // passes, and whether the last traced frame left a history to reproject.
    ASVGFFilter mFilter;
    bool mFilterShadersBuilt = false;
    bool mFilterRefraction = false;  // the filter's programs keep the refracted light apart
    // The raster refraction: its renderables, their light pass permutation, the lights
    // in the lit passes' space, the first hits' depth writer, the mip-mapped copy of the
    // frame the meshes refract and the device states of the draw.
    RenderableSet mRefractionSet;
    // The primary set less the refraction set (filled only when that is not empty).
    RenderableSet mCameraSet;
    SPLighting mRefractionPermutation;
    mutable rux::Buffer mRefractionLights, mRefractionLightMatrices;
    // The traced refraction switch the set was gathered for (-1 none yet): the viewport
    // updates a renderer on scene changes only, so a switch is caught when sizing.
    int32_t mRefractionGathered = -1;
    SmartReference<ShaderResource> mHitDepthShader;
    mutable rux::Texture mRefractionBackground;
    std::unique_ptr<rux::DepthStencilState> mHitDepthState, mRefractionDepthState;
    std::unique_ptr<rux::RasterState> mRefractionRaster, mRefractionNoCull;
    mutable rux::Texture mBlackTexture, mWhiteTexture, mWhiteArray;
    ShaderResourceDesc mFilterDescs[4];
    std::string mFilterPaths[4];
    // The gradient filter, the variance, the wavelet, the diffuse bounce's wavelet.
    mutable SmartReference<ShaderResource> mFilterShaders[4];
    mutable rux::Output mPackOutput[2], mGradientReprojectOutput[2], mGradientSampleOutput[2], mReprojectOutput[2];
    mutable bool mFilterHistory = false;
    mutable int32_t mFilterLayers[3] = {0, -1, -1};
    // The layer this frame wrote its bounce light into at half resolution; the divisor
    // the bounce light's filter history was made at (another divisor drops it).
    mutable int32_t mLowResGILayer = -1;  // -1: at full resolution
    // The radiance layer the half-resolution reflections were written into this frame.
    mutable int32_t mLaidReflectionLayer = -1;  // -1: the pixels' records hold them
    // The radiance layer the subsurface light's write laid this frame.
    mutable int32_t mLaidSubsurfaceLayer = -1;  // -1: the direct light records hold it
    // The frame whose half-resolution reservoirs the history holds (none after a
    // reallocation): the next frame alone reuses them.
    mutable uint32_t mLowResGIHistoryFrame = ~0u;
    // The same for the reflections' half-resolution reservoirs.
    mutable uint32_t mLowResSpecularHistoryFrame = ~0u;
    mutable uint32_t mGIFilterDivisor = 1;
    mutable rux::Texture mGBufferNormal, mGBufferHit, mGBufferObject;
    mutable rux::Output mGBufferOutput;
    mutable std::unique_ptr<rux::DepthStencilState> mGBufferDepthState;
    mutable bool mGBufferDrawn = false;
};

}  // namespace qorv
