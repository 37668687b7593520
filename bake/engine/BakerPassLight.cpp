/*
 * Bakes the light that reaches the high surface into a map, one tile and one run of groups at a
 * time, under a budget that can interrupt an iteration. onBegin() builds the renderer and the
 * edited material copies, process() advances the tiles until pendingWork is 0, and onFinish()
 * hands over the denoiser and drops the rest. Within process(), traceRun() makes a tile's rays,
 * renderScene() traces them while the copies are lent to the scene, and the result is blended into
 * the scratch. The scratch reaches the map only after the last tile.
 */
#include "bake/engine/BakerPassLight.h"

#include "bake/engine/BakerDesc.h"
#include "bake/engine/BakerLightDenoiseTask.h"
#include "bake/engine/BakerMapTable.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "render/denoise/DenoiseDevice.h"
#include "render/post/PostRender.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/DocumentSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRT.h"

#include <algorithm>
#include <cmath>

namespace qorv {

namespace {

// One denoiser for every lighting map in progress: its worker pool starts once.
std::shared_ptr<DenoiseDevice> bakerLightDenoiser() {
    // The static reference is weak, so the device lives only while something else, such as a
    // pass's `denoiser`, holds it. Once the last holder lets go, the next map makes a new one.
    static std::weak_ptr<DenoiseDevice> shared;
    if (std::shared_ptr<DenoiseDevice> live = shared.lock())
        return live;
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    // A failed commit is not remembered: the caller gets null, onFinish() then makes no denoise
    // task, and the next map tries again.
    if (!device->commit()) {
        Log::error("bake lighting maps: no CPU denoiser; the maps are not denoised");
        return nullptr;
    }
    shared = device;
    return device;
}

// colour = source x blend colour + destination x `destination`.
void bakerLightMakeBlend(rux::BlendState& blend, uint8_t destination) {
    // The factor on the source is the constant blend colour, which traceRun() sets to a sub-step's
    // share. With BLEND_ONE the share is added to the scratch, with BLEND_ZERO it overwrites what
    // was there.
    rux::BlendStateDesc desc;
    desc.blendEnable = 1;
    desc.srcColor = rux::BLEND_BLEND_COLOR;
    desc.srcAlpha = rux::BLEND_BLEND_ALPHA;
    desc.dstColor = desc.dstAlpha = destination;
    blend.create(desc);
}

constexpr uint32_t kBakerLightTileSide = 1024;
constexpr uint32_t kBakerLightNoRemap = 0xFFFFFFFFu;
// Both the table of remapTable() and the buffer made in onBegin() take this minimum; they must
// agree, as the whole table is uploaded in one piece.
constexpr uint32_t kBakerLightMinRemap = 8192;

}  // namespace

BakerPassLight::BakerPassLight(uint32_t mode, uint32_t mapRow) : lightMode(mode) {
    BakerMapTable::configure(*this, (BakerMapTable::Map)mapRow, &BakerPassLight::settings);
    // Set after configure() so that these two values hold whatever the table row gives.
    map.sRGB = 1;
    dither = 0;
    bakerLightMakeBlend(mAddBlend, rux::BLEND_ONE);
    bakerLightMakeBlend(mReplaceBlend, rux::BLEND_ZERO);
}

BakerPassLight::~BakerPassLight() {
    release();
}

BakerPassLightFull::BakerPassLightFull() : BakerPassLight(0, BakerMapTable::LightFull) {}
BakerPassLightDiffuse::BakerPassLightDiffuse() : BakerPassLight(1, BakerMapTable::LightDiffuse) {}
BakerPassLightSpecular::BakerPassLightSpecular() : BakerPassLight(2, BakerMapTable::LightSpecular) {}
BakerPassLightIndirect::BakerPassLightIndirect() : BakerPassLight(3, BakerMapTable::LightIndirect) {}

// The longer axis decides for both, rounded up, so tiles can be narrow: 4096 x 1024 gives 4 per
// axis and tiles of 1024 x 256. A size of 0 still gives 1, which keeps later divisions by n valid.
uint32_t BakerPassLight::tilesPerAxis(uint32_t width, uint32_t height) {
    const uint32_t side = kBakerLightTileSide;
    return std::max({1u, (width + side - 1) / side, (height + side - 1) / side});
}

int64_t BakerPassLight::tileCost(uint32_t costPerMap, uint32_t samples, int32_t bounceCount, uint32_t stateSamples,
                                 uint32_t n) {
    // The cast comes first so the product is formed in 64 bits. With costPerMap 64, 256 samples, 4
    // bounces and 16 iterations, the work is 65536 / 32 = 2048, and with n = 2 a tile costs 512.
    // The floor of 1 below also covers 0 bounces; without it the budget would not shrink.
    const int64_t work = (int64_t)costPerMap * samples * bounceCount / (2 * (int64_t)std::max(stateSamples, 16u));
    return std::max<int64_t>(1, work / ((int64_t)n * n));
}

uint32_t BakerPassLight::renderIterations(uint32_t samples, uint32_t stateSamples, uint32_t least) {
    // The samples are spread over the iterations: 256 over 16 gives 16 calls, while 32 over 16
    // gives 2, raised to 4. The 1 in the list keeps the divisor from being 0.
    const uint32_t k = samples / std::max({stateSamples, least, 1u});
    return k < 5 ? std::max(k, 4u) : k;
}

// With groups ignored, only an excluded group ends a run; one without destinations is skipped as a
// start but does not break a run already begun. For A, B (no destinations), C, D (excluded), E the
// runs are (0, 3), (3, 4) and (4, 5). With groups kept apart, each group with destinations is a
// run of its own.
std::vector<std::pair<uint32_t, uint32_t>> BakerPassLight::groupRuns(const std::vector<BakerGroup>& groups,
                                                                     bool ignore) {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const uint32_t count = (uint32_t)groups.size();
    for (uint32_t k = 0; k < count;) {
        if (groups[k].destinations.empty()) {
            ++k;
            continue;
        }
        uint32_t i = k + 1;
        if (ignore && !groups[k].excludeWhenIgnoringGroups)
            while (i < count && !groups[i].excludeWhenIgnoringGroups)
                ++i;
        runs.emplace_back(k, i);
        k = i;
    }
    return runs;
}

int32_t BakerPassLight::clampSpinnerBounces(int32_t value) {
    return std::clamp(value, 0, 8);
}

uint32_t BakerPassLight::stepSamples(uint32_t samples, bool up) {
    return up ? std::min(2048u, samples * 2) : std::max(1u, samples / 2);
}

// Diffuse with materials can use view 0 because editBakeMaterial() has already emptied the
// reflection slots. Specular keeps view 27 either way, since its choice of materials is made in
// the copy. An indirect value other than 1 or 2 falls back to 23.
int32_t BakerPassLight::componentViewFor(uint32_t mode, bool withMaterials, uint16_t indirect) {
    switch (mode) {
    case 1:
        return withMaterials ? 0 : 24;
    case 2:
        return 27;
    case 3:
        return indirect == 1 ? 26 : indirect == 2 ? 29 : 23;
    default:
        return 0;
    }
}

void BakerPassLight::editBakeMaterial(Material& copy, uint32_t mode, bool withMaterials) {
    bool changed = false, edited = false;
    // `changed` is handed to each call anew, so `edited` gathers the answers; one real change
    // among several calls is enough to need the rebuild at the end.
    const auto empty = [&](uint32_t slot) {
        copy.setSubroutine(nullptr, slot, &changed, false);
        edited = edited || changed;
    };
    empty(SlotTransmission);
    if (mode == 1) {
        empty(SlotReflection);
        empty(SlotClearcoatReflection);
        if (!withMaterials)
            empty(SlotReflectivity);
    } else if (mode == 2) {
        empty(SlotEmission);
        if (!withMaterials) {
            // The material's own reflectivity gives way to a plain white one with no map and full
            // intensity, so the map shows the light that arrives and not the tint of the surface.
            copy.setSubroutine("Specular", SlotReflectivity, &changed, false);
            edited = edited || changed;
            if (MaterialSubroutine* specular = copy.getSubroutine(SlotReflectivity)) {
                const float white[3] = {1.0f, 1.0f, 1.0f};
                specular->setValueTexture("Specular Map", SmartReference<TextureResource>(), 0);
                specular->setValueFloat("Intensity", 1.0f, 0);
                specular->setValueColor("Color", white, 0);
            }
        }
    }
    // The traced programs are made from the slots as the last build left them: without
    // one, the copy would shade as the material it was copied from.
    if (edited)
        copy.build();
}

// Serves both directions: called with mBakeMaterials it lends the copies, with mOwnMaterials it
// puts the originals back. Parts that the map does not hold keep what they have.
void BakerPassLight::replaceMaterials(BakerState& state,
                                      const std::map<const SubMeshRenderable*, SmartReference<Material>>& materials) {
    if (!state.desc.traceScene)
        return;
    const TraceableScene& scene = *state.desc.traceScene;
    for (size_t m = 0; m < scene.meshCount(); ++m)
        for (const SubMeshRenderable* part : scene.getMesh(m).subMeshes) {
            // The slot is picked by whether an override is set. Both material maps hold only
            // non-null entries, so lending does not alter that test and the return finds the same
            // slot.
            auto found = materials.find(part);
            if (found == materials.end())
                continue;
            // The parts are the scene's own: the pass lends them its copies while it
            // traces and gives their materials back after.
            SubMeshRenderable& lent = const_cast<SubMeshRenderable&>(*part);
            (lent.overrideMaterial ? lent.overrideMaterial : lent.material) = found->second;
        }
}

// Translates between two numberings. If state.renderables is A, B, C and the trace scene now holds
// C, A, the table starts 1, 0xFFFFFFFF, 0. It describes the trace scene of the moment, so it has
// to be made again after each rebuild.
std::vector<uint32_t> BakerPassLight::remapTable(const BakerState& state) {
    std::vector<uint32_t> table(std::max<size_t>(kBakerLightMinRemap, state.renderables.size()), kBakerLightNoRemap);
    if (!state.desc.traceScene)
        return table;
    std::map<const SubMeshRenderable*, uint32_t> traced;
    const std::vector<const SubMeshRenderable*> parts = state.desc.traceScene->gatherRenderables();
    for (uint32_t i = 0; i < parts.size(); ++i)
        traced.emplace(parts[i], i);
    for (size_t i = 0; i < state.renderables.size(); ++i) {
        auto found = traced.find(state.renderables[i]);
        if (found != traced.end())
            table[i] = found->second;
    }
    return table;
}

void BakerPassLight::loadResources(BakerState&) {
    mLightShader = ShaderResource::create("data/shader/bake/bakeLight.comp", ShaderResourceDesc());
    mBlitShader =
        ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/lightBlit.frag", ShaderResourceDesc());
}

void BakerPassLight::onBegin(BakerState& state) {
    // Drops whatever an earlier map left behind, including lent materials, before anything new is
    // made.
    release();
    mUnbakeable = false;
    Scene* scene = state.desc.scene;
    // The copies are lent to the parts of the bake's trace scene, while the renderer is given the
    // Scene. If the two did not belong together, the edits would not reach what is traced.
    if (!scene || !state.desc.traceScene || scene->getTraceableScene() != state.desc.traceScene) {
        Log::error("bake map \"%s\": the bake has no scene to light the map with; it keeps its background",
                   map.name.c_str());
        mUnbakeable = true;
        return;
    }
    denoiser = bakerLightDenoiser();
    SceneRendererDesc rendererDesc;
    rendererDesc.traceBackend = state.desc.traceScene->getBackend();
    // No denoise back end for the renderer: the finished map is denoised once, whole.
    mRenderer = SmartReference<SceneRenderRT>(new SceneRenderRT(rendererDesc));
    mPostRender = SmartReference<PostRender>(new PostRender());
    for (const BakerGroup& group : state.groups)
        for (const TraceableMesh* source : group.sources) {
            if (!source)
                continue;
            std::vector<const SubMeshRenderable*> parts;
            source->getSubmeshRenderables(parts, true);
            for (const SubMeshRenderable* part : parts) {
                // A part can be met more than once through groups that share a source; the first
                // visit makes its copy.
                if (!part || mOwnMaterials.count(part))
                    continue;
                // Two materials are in play: `own` is what sits in the slot and must go back
                // there, `baked` is what gets copied. They differ when a part without an override
                // has a record in state.renderables, where materialOf() names the source; if that
                // is null, `own` is copied.
                const SmartReference<Material>& own = part->overrideMaterial ? part->overrideMaterial : part->material;
                if (!own)
                    continue;  // the path tracer's default surface has nothing to edit
                // A part showing a result material traces a copy of its source.
                const auto record = std::find(state.renderables.begin(), state.renderables.end(), part);
                Material* baked = part->overrideMaterial || record == state.renderables.end()
                                      ? own.get()
                                      : state.materialOf((size_t)(record - state.renderables.begin()));
                if (!baked)
                    baked = own.get();
                SmartReference<Material> copy = scene->materials.create("", baked->toString().c_str(), false);
                if (!copy) {
                    Log::warning("bake map \"%s\": material \"%s\" cannot be copied; it is traced as it is",
                                 map.name.c_str(), baked->name.c_str());
                    continue;
                }
                editBakeMaterial(*copy, lightMode, useMaterials);
                // Both maps are filled only once the copy exists, so they hold the same parts. A
                // part whose copy failed is in neither and is never touched by lending or
                // returning.
                mOwnMaterials.emplace(part, own);
                mBakeMaterials.emplace(part, copy);
            }
        }
    rux::BufferDesc remap;
    // Same size as the table of remapTable(): at least 8192 entries of 4 bytes, or 32768 bytes.
    remap.size = (uint64_t)std::max<size_t>(kBakerLightMinRemap, state.renderables.size()) * 4;
    remap.type = rux::BUFFER_SHADER;
    remap.shaderStride = 4;
    if (!mRenderableRemap.create(remap)) {
        Log::error("bake map \"%s\": no remap buffer; the map keeps its background", map.name.c_str());
        mUnbakeable = true;
    }
}

SmartReference<BakerPostTask> BakerPassLight::onFinish(BakerState& state) {
    SmartReference<BakerPostTask> task;
    // The task is made before release(), which resets the pass's reference to the denoiser.
    if (denoiseStrength > 0.0f && denoiser)
        task = SmartReference<BakerPostTask>(new BakerLightDenoiseTask(state.passIndex, denoiseStrength, denoiser));
    release();
    return task;
}

// Can be called at any time and repeatedly: onBegin(), onFinish() and the destructor all use it,
// and with nothing held it has nothing to give back.
void BakerPassLight::release() {
    // A cancelled bake may end between a lend and its return.
    if (!mOwnMaterials.empty() && mRenderer)
        for (const auto& [part, material] : mOwnMaterials) {
            SubMeshRenderable& lent = const_cast<SubMeshRenderable&>(*part);
            SmartReference<Material>& slot = lent.overrideMaterial ? lent.overrideMaterial : lent.material;
            auto copy = mBakeMaterials.find(part);
            // The original goes back only where the pass's copy still sits. A slot that was
            // already returned, or was given another material since, is left alone.
            if (copy != mBakeMaterials.end() && slot == copy->second)
                slot = material;
        }
    denoiser.reset();
    mRenderer = nullptr;
    mPostRender = nullptr;
    // The output goes before the two buffers its attachments point to.
    mTileOutput.destroy();
    mRays.destroy();
    mRayAttributes.destroy();
    mRenderableRemap.destroy();
    mOwnMaterials.clear();
    mBakeMaterials.clear();
}

bool BakerPassLight::prepareRays(uint64_t texels) {
    // Each texel takes two 16-byte elements, so a full 1024 x 1024 tile needs 33554432 bytes in
    // each of the two buffers.
    const uint64_t bytes = texels * 32;
    // Buffers are reused only for exactly the same texel count. The attribute buffer's size needs
    // no test of its own, as both are created together from one description.
    if (mRays.valid(false) && mRays.getDesc().size == bytes && mRayAttributes.valid(false) && mTileOutput.valid(false))
        return true;
    mTileOutput.destroy();
    rux::BufferDesc rays;
    rays.size = bytes;
    rays.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    rays.shaderStride = 16;
    rux::OutputDesc output;
    output.loadStoreAttachments[0].buffer = &mRays;
    output.loadStoreAttachments[3].buffer = &mRayAttributes;
    if (!mRays.create(rays) || !mRayAttributes.create(rays) || !mTileOutput.create(output)) {
        Log::error("bake map \"%s\": no ray buffer of %llu bytes", map.name.c_str(), (unsigned long long)bytes);
        return false;
    }
    return true;
}

void BakerPassLight::renderScene(BakerState& state, uint32_t width, uint32_t height, uint32_t seed) {
    Scene& scene = *state.desc.scene;
    // The null states keep the caller's blend, raster and depth settings out of the path tracer's
    // passes. They are popped in reverse order at the end, and the output is put back as well.
    rux::Render::pushBlendState(nullptr);
    rux::Render::pushRasterState(nullptr);
    rux::Render::pushDepthStencilState(nullptr);
    rux::Output* saved = rux::Render::getOutput();
    const uint32_t calls = renderIterations(lightSamples, state.desc.samples, minSamples());
    SceneRenderOptions options;
    options.units = DocumentSceneObject::renderUnits(&scene);
    options.renderer = 2;
    // A typed bounce count can be negative; without the max it would turn into a huge unsigned
    // number. Transmission follows the count from 5 up and otherwise stays at 4.
    options.raytraceReflectionBounceCount = (uint32_t)std::max(0, bounces);
    options.raytraceTransmissionBounceCount = bounces >= 5 ? (uint32_t)bounces : 4u;
    options.raytraceDiffuseIntensity = options.raytraceReflectionIntensity = 1.0f;
    // Never less than the number of calls, so the accumulation limit is not reached before the
    // loop ends.
    options.raytraceAccumFrameCount = (int32_t)std::max(calls, 256u);
    // The seed is the iteration's sample index plus the sub-step, so each sub-step gets its own
    // noise: 0 gives 5381, 1 gives 5414. Within one render the calls differ by frameCounter.
    options.noiseSeed = seed * 33u + 5381u;
    options.view.width = width;
    options.view.height = height;
    options.view.aspect = (float)width / (float)height;
    options.componentViewMode = componentViewFor(lightMode, useMaterials, indirectMode);
    // What the path tracer's bake input asks: no camera effects, no object index bits.
    options.lightmapMode = true;
    options.finalRender = true;
    options.denoise.rayTraceDenoiseMode = 0;
    // The texels' first hits are shaded unsorted, by every material's program in turn.
    options.rtV2sh = false;
    // The copies are in place before update() sees the scene. From here to the return of the
    // originals there must be no early exit; a failed bake() only breaks out of the loop and still
    // passes through it.
    replaceMaterials(state, mBakeMaterials);
    mRenderer->update(scene, options);
    // Each render is the mean of its own calls: a tile of another size or another run
    // must not share a count with the one before.
    mRenderer->resetAccumulation(options, 0, true);
    SceneRenderRT::BakeInput input;
    input.indirectHits = &mRays;
    input.hitAttributes = &mRayAttributes;
    for (uint32_t k = 0; k < calls; ++k) {
        options.frameCounter = k;
        if (!mRenderer->bake(scene, options, input))
            break;
        // Work is sent to the GPU in batches of 8 calls and after the last one: 20 calls flush
        // after 8, 16 and 20.
        if ((k + 1) % 8 == 0 || k + 1 == calls)
            state.flushGpu();
    }
    replaceMaterials(state, mOwnMaterials);
    mRenderer->resetAccumulation(options, 0, true);
    rux::Render::setOutput(saved);
    rux::Render::popDepthStencilState();
    rux::Render::popRasterState();
    rux::Render::popBlendState();
}

bool BakerPassLight::traceRun(BakerState& state, uint32_t first, uint32_t end, const uint32_t tile[4], uint32_t seed,
                              bool replace) {
    const uint32_t width = tile[2] - tile[0], height = tile[3] - tile[1];
    // Comes first because remapTable() below reads the trace scene this call sets up for the run.
    // Every false return here lies before the scratch is touched, which process() relies on.
    if (!state.rebuildRTScene(ignoreGroups, first))
        return false;
    if (!mLightShader || !mLightShader->finalize() || !prepareRays((uint64_t)width * height))
        return false;
    const std::vector<uint32_t> remap = remapTable(state);
    mRenderableRemap.bufferData(remap.data(), remap.size() * 4);
    rux::Render::setOutput(&mTileOutput);
    rux::Render::setShader(&mLightShader->getShader());
    rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
    rux::Render::setParamBuf(RUX_PARAM("bBakeSources"), &state.sourceGeometry);
    rux::Render::setParamBuf(RUX_PARAM("bRenderableRemap"), &mRenderableRemap);
    const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                (int32_t)state.barycentricBits, 0};
    rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
    // The run's parts as a half-open range in state.renderables. With first renderables 0, 3, 5,
    // the run (0, 2) gives 0 to 5; the run (2, 3) has no following group and takes the open upper
    // bound.
    const int32_t range[2] = {(int32_t)state.groupFirstRenderable[first],
                              end < state.groupFirstRenderable.size() ? (int32_t)state.groupFirstRenderable[end]
                                                                      : 0x0fffffff};
    rux::Render::setParam2i(RUX_PARAM("uGroupMeshRange"), range);
    const int32_t corners[4] = {(int32_t)tile[0], (int32_t)tile[1], (int32_t)tile[2], (int32_t)tile[3]};
    rux::Render::setParam2i(RUX_PARAM("uTileFirst"), corners);
    rux::Render::setParam2i(RUX_PARAM("uTileSecond"), corners + 2);
    // Rounded up so the edge texels are covered: a width of 833 takes 105 groups, which span 840.
    // The tile corners passed above tell the shader where the tile ends.
    rux::Render::dispatch((width + 7) / 8, (height + 7) / 8, 1);
    // Unbinds the ray buffers as outputs before renderScene() reads them as input.
    rux::Render::setOutput(nullptr);

    renderScene(state, width, height, seed);

    // The tile's mean, scaled by the exposure, over its texels of the scratch.
    rux::Render::pushBlendState(replace ? &mReplaceBlend : &mAddBlend);
    // Each of the sampleStep sub-steps adds an equal part, 0.25 each for 4, so the finished
    // scratch holds their mean.
    const float share = 1.0f / (float)std::max(1u, state.sampleStep);
    rux::Render::setBlendColor(share, share, share, share);
    mPostEffect.brightness.w = exposure;
    PostRenderOptions post;
    post.input = &mRenderer->getBacking()->mainColor;
    post.output = &state.scratchOutput;
    post.outputX = tile[0];
    post.outputY = tile[1];
    post.outputWidth = width;
    post.outputHeight = height;
    const float w = (float)state.desc.width, h = (float)state.desc.height;
    // Texel corners become clip coordinates: in a map 2048 wide, a tile from 1024 to 2048 spans 0
    // to 1. In y the same rows of a map 2048 high span -1 to 0.
    post.quad[0] = 2.0f * (float)tile[0] / w - 1.0f;
    post.quad[1] = 2.0f * (float)tile[2] / w - 1.0f;
    // Clip y rises to the target's first row (+1); the post chain puts the picture's
    // first row, which holds the rays of the tile's first texel row, at the quad's y1.
    post.quad[2] = 1.0f - 2.0f * (float)tile[3] / h;
    post.quad[3] = 1.0f - 2.0f * (float)tile[1] / h;
    mPostRender->present(post, mPostEffect, false);
    rux::Render::popBlendState();
    return true;
}

void BakerPassLight::process(BakerState& state) {
    const uint32_t width = state.desc.width, height = state.desc.height;
    const uint32_t n = tilesPerAxis(width, height);
    const int64_t cost = tileCost(state.costPerMap, lightSamples, bounces, state.desc.samples, n);
    if (mUnbakeable || !mRenderer || !state.intersections.valid(false) || !state.sourceGeometry.valid(false) ||
        state.results.size() <= state.passIndex || !state.ensureScratch(state.results[state.passIndex].texture->getTexture().getDesc())) {
        // Nothing can be traced, so the iteration counts as finished and the map is not written.
        // The cost is still charged, so the budget goes down as for real work.
        state.pendingWork = 0;
        state.budget -= cost;
        return;
    }
    rux::Output* savedOutput = rux::Render::getOutput();
    float savedBlend[4];
    rux::Render::getBlendColor(savedBlend);

    // Tiles are taken from the last down to 0; n * n means that none has been started, as the loop
    // decrements before it works.
    uint32_t tile = n * n;
    uint32_t step = 0;
    bool inProgress = false;
    // A value of 7 is tile 3 unfinished, 6 is tile 3 done with tile 2 next. The step is not
    // stored: an unfinished tile starts again at step 0, where the first run replaces the scratch,
    // so its earlier sub-steps are not counted twice.
    if (state.pendingWork > 0) {
        tile = (uint32_t)(state.pendingWork >> 1) & 0xFFFFFu;
        inProgress = (state.pendingWork & 1) != 0;
    }
    // Only a fresh iteration clears; on a resumed one this would wipe the tiles already done.
    if (!inProgress && tile == n * n) {
        // A tile no run reaches (its trace scene cannot be made) stays black.
        rux::Render::setOutput(&state.scratchOutput);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    const std::vector<std::pair<uint32_t, uint32_t>> runs = groupRuns(state.groups, ignoreGroups);
    bool more = true;
    while (state.budget > 0 && more) {
        if (!inProgress) {
            --tile;
            step = 0;
            inProgress = true;
        }
        const uint32_t column = tile % n, row = tile / n;
        // Neighbouring tiles compute their shared edge by the same integer division, so there is
        // neither gap nor overlap: a width of 2500 in 3 columns is cut at 0, 833, 1666 and 2500.
        const uint32_t rect[4] = {width * column / n, height * row / n, width * (column + 1) / n,
                                  height * (row + 1) / n};
        for (; step < state.sampleStep && state.budget > 0; ++step) {
            bool first = true;
            // The first run that succeeds in step 0 replaces the tile's old content, the others
            // add to it. A failed run leaves `first` set, so the next one still replaces. The
            // budget is tested between sub-steps only, so all runs of a sub-step complete and the
            // budget may end below 0.
            for (const auto& [k, i] : runs)
                if (traceRun(state, k, i, rect, state.sampleIndex + step, first && step == 0))
                    first = false;
            state.budget -= cost;
        }
        if (step >= state.sampleStep)
            inProgress = false;
        more = tile > 0 || inProgress;
    }
    // Becomes 0 only when tile 0 is complete, which is what triggers the blit below.
    state.pendingWork = 2 * (int64_t)(tile & 0xFFFFFu) + (inProgress ? 1 : 0);
    if (state.pendingWork == 0) {
        // traceRun() left its own share in the blend colour; the caller's must be back before the
        // draw into the map, or the iteration would be weighed wrongly.
        rux::Render::setBlendColor(savedBlend[0], savedBlend[1], savedBlend[2], savedBlend[3]);
        if (mBlitShader && mBlitShader->finalize()) {
            rux::Render::setOutput(&state.results[state.passIndex].mapOutput);
            rux::Render::setVertexLayout(nullptr);
            rux::Render::setShader(&mBlitShader->getShader());
            rux::Render::setParamTex(RUX_PARAM("tInput"), &state.scratch);
            // Texels this iteration's raster missed keep the mean of the others.
            rux::Render::setParamTex(RUX_PARAM("tIntersections"), &state.intersections);
            const int32_t packing[4] = {(int32_t)state.renderableBits, (int32_t)state.triangleBits,
                                        (int32_t)state.barycentricBits, 0};
            rux::Render::setParam4i(RUX_PARAM("uPacking"), packing);
            // Three vertices without a vertex layout: the vertex shader makes the positions
            // itself.
            rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
            rux::Render::draw(3);
        }
    }
    rux::Render::setOutput(savedOutput);
    rux::Render::setBlendColor(savedBlend[0], savedBlend[1], savedBlend[2], savedBlend[3]);
}

// lightMode is fixed by the constructor of the derived class and useMaterials is left out, so a
// loaded pass keeps its current value of the latter.
void BakerPassLight::write(WriteBlock& block) const {
    BakerPass::write(block);
    block.write(label("smp"), lightSamples);
    block.write(label("igG"), ignoreGroups);
    block.write(label("exp"), exposure);
    block.write(label("bct"), (uint32_t)bounces);
    block.write(label("deW"), denoiseStrength);
    block.write(label("inM"), indirectMode);
}

void BakerPassLight::read(const ReadBlock& block) {
    BakerPass::read(block);
    block.read(label("smp"), &lightSamples);
    block.read(label("igG"), &ignoreGroups);
    block.read(label("exp"), &exposure);
    // Stored unsigned, so it is read through a temporary; bounces changes only when the read
    // succeeds.
    uint32_t count = (uint32_t)bounces;
    if (block.read(label("bct"), &count))
        bounces = (int32_t)count;
    block.read(label("deW"), &denoiseStrength);
    block.read(label("inM"), &indirectMode);
}

}  // namespace qorv
