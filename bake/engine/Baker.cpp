/*
 * Runs a bake in resumable stages, so a long bake can be spread over many calls with a budget
 * each. process() sets the state up (0), prepares dilation (1), accumulates the passes' samples
 * into one texture per map (2), finishes those maps (4), drains post tasks and queues files (5)
 * and waits for the writes (6). The position lives in BakerState as stage, sampleIndex and
 * passIndex, so the next call picks up where the last one stopped. Deferred passes send the state
 * from 5 back to 2, one pass at a time.
 */
#include "bake/engine/Baker.h"

#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerPass.h"
#include "bake/engine/BakerState.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "core/Timer.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"

#include <algorithm>

namespace qorv {

Baker::Baker() {
    mFlatFillShader =
        ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/flatfill.frag", ShaderResourceDesc());
    mFilterShader =
        ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/filter.frag", ShaderResourceDesc());
    mDilatePrepShader =
        ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/dilatePrep.frag", ShaderResourceDesc());
    mDilateJFAShader = ShaderResource::create("data/shader/bake/dilateJFA.comp", ShaderResourceDesc());
    mDilateApplyShader = ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/dilateApply.frag",
                                                ShaderResourceDesc());
    mCopyShader =
        ShaderResource::create("data/shader/bake/fullscreen.vert", "data/shader/bake/fullscreen.frag", ShaderResourceDesc());
    rux::BlendStateDesc opaque;
    opaque.writeMask = 0x8;
    mAlphaOpaqueBlend.create(opaque);
    // alpha = destination - source x (1 - destination alpha): weak coverage vanishes.
    rux::BlendStateDesc keep;
    // With a source alpha of 1, a destination of 0.75 becomes 0.75 - 0.25 = 0.5 and one of 0.5
    // becomes 0, while full coverage stays 1.
    keep.blendEnable = 1;
    keep.srcColor = rux::BLEND_ONE;
    keep.dstColor = rux::BLEND_ZERO;
    keep.srcAlpha = rux::BLEND_ONE_MINUS_DST_ALPHA;
    keep.dstAlpha = rux::BLEND_ONE;
    keep.blendOpAlpha = rux::BLEND_OP_REVERSE_SUBTRACT;
    keep.writeMask = 0x8;
    mAlphaKeepBlend.create(keep);
    mNoBlend.create(rux::BlendStateDesc());
}

Baker::~Baker() = default;

void Baker::initState(BakerState& state) const {
    rux::RasterStateDesc raster;
    raster.cullMode = 0;
    state.rasterState.create(raster);
    raster.scissorEnable = 1;
    state.rasterStateScissor.create(raster);
    state.depthState.create(rux::DepthStencilStateDesc());
    state.getAccumulateBlend();
    prepareIntersections(state);
    for (BakerPass* pass : state.passes)
        pass->loadResources(state);
    // Deferred passes load here too, because output() starts them at stage 2 and this setup does
    // not run again.
    for (BakerPass* pass : state.deferredPasses)
        pass->loadResources(state);
    // Taken last, so the loading above is not counted in the bake's time.
    state.startTime = Timer::now();
}

void Baker::flush(BakerState& state) const {
    if (state.desc.runAtOnce)
        state.flushGpu();
}

// Each turn of the outer loop is one iteration over all passes. Running out of budget leaves
// passIndex and sampleIndex as they are, so the next call goes on inside the same iteration.
void Baker::processPasses(BakerState& state) const {
    const BakerDesc& desc = state.desc;
    while (state.stage == 2 && state.budget > 0) {
        // The neediest pass sets the length: with 16 samples and one pass asking for at least 64,
        // the loop runs to 64 and the other passes are skipped from 16 on.
        uint32_t iterations = desc.samples;
        for (const BakerPass* pass : state.passes)
            iterations = std::max(iterations, pass->minSamples());
        // Stays set until the iteration ends, so a call that resumes halfway does not trace again.
        if (!state.intersectionsReady) {
            // Traced once an iteration, before the first pass that reads them.
            if (std::any_of(state.passes.begin(), state.passes.end(),
                            [](const BakerPass* pass) { return pass->readsIntersections(); }))
                traceIntersections(state);
            if (!state.intersectionsReported)
                reportIntersections(state);
            state.intersectionsReady = true;
        }
        while (state.budget > 0 && state.passIndex < state.passes.size()) {
            BakerPass& pass = *state.passes[state.passIndex];
            BakerState::Result& result = state.results[state.passIndex];
            if (state.sampleIndex >= desc.samples && state.sampleIndex >= pass.minSamples()) {
                ++state.passIndex;
                continue;
            }
            if (!result.texture) {
                bool created = false;
                const float* clear = &pass.backgroundColor.x;
                // Outside UDIM mode the tile index is 0.
                const uint32_t tile = desc.tileMode == BakerDesc::TileUDIM ? desc.tile.toUDIMIndex() : 0;
                const std::string path = state.getPath(pass.map.suffix);
                if (!path.empty())
                    result.texture = getTextureTarget(path, pass.map.sRGB != 0, desc.pixelFormat, desc.width,
                                                      desc.height, desc.mipmappedTargets, clear, tile, created);
                // One depth buffer serves all maps of the bake. If it cannot be made, the error is
                // logged and the maps are drawn without depth.
                if (result.texture && !state.depth.valid(false)) {
                    // Made with the first map: a bake whose maps cannot be made holds none.
                    rux::RenderBufferDesc depth;
                    depth.width = (uint16_t)desc.width;
                    depth.height = (uint16_t)desc.height;
                    depth.format = rux::PIXEL_FORMAT_DEPTH16;
                    if (!state.depth.create(depth))
                        Log::error("bake: no depth buffer of %u x %u", desc.width, desc.height);
                }
                if (result.texture) {
                    result.mapOutput.create(&result.texture->getTexture(), nullptr);
                    result.output.create(&result.texture->getTexture(), state.depth.valid(false) ? &state.depth : nullptr);
                }
            }
            if (!result.texture || !result.output.valid(false)) {
                ++state.passIndex;  // logged by getTextureTarget; the map keeps no result
                continue;
            }
            // Once a map: a pass that left work pending is on its way already.
            if (state.sampleIndex == 0 && state.pendingWork <= 0)
                pass.onBegin(state);
            rux::Render::setOutput(&result.output);
            rux::Render::pushRasterState(&state.rasterState);
            rux::Render::pushDepthStencilState(&state.depthState);
            const bool accumulate = state.sampleIndex > 0;
            // With a step of 4, the iteration at index 4 weighs 4 / 8 = 0.5 and the one at index 8
            // weighs 4 / 12. The first iteration is not blended, so nothing from before it enters
            // the mean.
            if (accumulate) {
                // The map stays the running mean of its iterations.
                const float w = (float)state.sampleStep / (float)(state.sampleStep + state.sampleIndex);
                rux::Render::pushBlendState(&state.getAccumulateBlend());
                rux::Render::setBlendColor(w, w, w, w);
            } else {
                rux::Render::pushBlendState(const_cast<rux::BlendState*>(&mNoBlend));
            }
            pass.process(state);
            rux::Render::popBlendState();
            rux::Render::popDepthStencilState();
            rux::Render::popRasterState();
            // The pass has more to do for this iteration: passIndex stays, and the same pass is
            // called again now or, once the budget is spent, in the next call.
            if (state.pendingWork > 0)
                continue;
            // Gives the map usable mip levels while later iterations are still running;
            // finishMaps() builds the final ones.
            if (state.sampleIndex == 0 && iterations > 1 && result.texture->getDesc().mipLevels > 1)
                result.texture->getTexture().generateMipmaps();
            ++state.passIndex;
            flush(state);
        }
        if (state.passIndex < state.passes.size())
            return;  // out of budget
        state.passIndex = 0;
        state.sampleIndex += state.sampleStep;
        state.intersectionsReady = false;
        // The index may step past the end: 10 samples in steps of 4 run at 0, 4 and 8 and stop at
        // 12.
        if (state.sampleIndex >= iterations)
            state.stage = 3;
    }
}

// Handles one map per turn, with passIndex now counting maps. The order matters: softening works
// on the dilated or alpha-fixed image, and mip levels come last because they are built from the
// result of both.
void Baker::finishMaps(BakerState& state) const {
    while (state.stage == 4 && state.budget > 0) {
        if (state.passIndex >= state.results.size()) {
            state.passIndex = 0;
            state.stage = 5;
            return;
        }
        const uint32_t i = state.passIndex;
        BakerPass& pass = *state.passes[i];
        if (state.results[i].texture && state.results[i].mapOutput.valid(false)) {
            if (state.desc.padding < 1 || pass.noDilate || !state.dilationMap.valid(false))
                alpha(state, i);
            else
                dilate(state, i);
            // An override replaces the bake's setting even when it is 0, which leaves that map
            // unsoftened.
            const float sigma = pass.overrideSoften ? pass.softenStrength : state.desc.soften;
            if (sigma > 0.0f)
                filter(state, i, sigma);
            if (state.results[i].texture->getDesc().mipLevels > 1)
                state.results[i].texture->getTexture().generateMipmaps();
            state.budget -= state.costPerMap;
        }
        // A pass's post task reads its own result: passIndex still names it here.
        state.postTasks.add(pass.onFinish(state), state);
        state.passIndex = i + 1;
        flush(state);
    }
}

// Returns false while post tasks remain or when a deferred pass has just been started, and true
// once the state can stay in stage 6. Post tasks must be drained first, since the results they
// read are cleared below.
bool Baker::output(BakerState& state) const {
    state.postTasks.process(state);
    if (!state.postTasks.empty())
        return false;
    for (uint32_t i = 0; i < state.results.size(); ++i) {
        BakerState::Result& result = state.results[i];
        if (!result.texture)
            continue;
        if (state.desc.writeFiles)
            state.writeTasks.add(SmartReference<BakerPostTask>(new BakerFileWriteJob(i)), state);
        // Held by this result and the registry alone: nothing displays it.
        if (result.texture->refCount <= 2) {
            Log::info("evicting bake result %s", result.texture->getName());
            Resource::remove(result.texture.get());
        }
    }
    state.results.clear();
    state.stage = 6;
    if (!state.deferredPasses.empty()) {
        flush(state);
        // Counted before the list is replaced, as the finished passes are no longer known
        // afterwards.
        for (const BakerPass* pass : state.passes)
            state.progressDone += std::max(state.desc.samples, pass->minSamples());
        // The deferred pass becomes the sole pass with a fresh result and goes through sampling
        // and finishing like the first ones. File writes queued so far wait until the last
        // deferred pass is done.
        state.passes = {state.deferredPasses.front()};
        state.deferredPasses.erase(state.deferredPasses.begin());
        state.results.resize(1);
        state.stage = 2;
        state.sampleIndex = 0;
        state.passIndex = 0;
        return false;
    }
    return true;
}

// Returns true once the bake is done, and again on later calls without repeating onComplete. The
// stage checks follow one another, so one call can pass through several stages.
bool Baker::process(BakerState& state, int64_t budget) {
    if (state.stage >= kStageDone)
        return true;
    state.budget = budget;
    rux::Output* entryOutput = rux::Render::getOutput();
    if (state.stage == 0) {
        initState(state);
        state.stage = 1;
    }
    if (state.stage == 1) {
        if (state.desc.padding >= 1 && predilate(state))
            flush(state);
        state.stage = 2;
    }
    processPasses(state);
    if (state.stage == 3 && state.budget > 0) {
        // No reconstruction task exists in this system.
        state.passIndex = 0;
        state.stage = 4;
    }
    finishMaps(state);
    // Passes and finishing steps bind their own targets, so the caller's output is put back before
    // any return below.
    rux::Render::setOutput(entryOutput);
    if (state.stage == 5 && !output(state))
        return false;
    if (state.stage == 6) {
        state.writeTasks.process(state);
        if (!state.writeTasks.empty())
            return false;
        // Asked for once the other writes have drained. While a task comes back the stage stays 6,
        // and a later call runs it.
        SmartReference<BakerPSDLayers::WriteTask> psd = state.psdLayers.writeJob(state.getPath(""), false);
        if (psd) {
            state.writeTasks.add(SmartReference<BakerPostTask>(psd.get()), state);
            return false;
        }
        // Set before the callback, so a process() call made from inside it returns at once.
        state.stage = kStageDone;
        if (state.desc.onComplete)
            state.desc.onComplete();
        return true;
    }
    return false;
}

// Blocks until tasks already queued are finished, then marks the state done. onComplete is not
// called, and a later process() returns true without doing anything.
void Baker::cancel(BakerState& state) {
    for (BakerPass* pass : state.passes)
        pass->onFinish(state);  // the task is dropped unrun
    state.postTasks.stallUntilDone(state);
    state.writeTasks.stallUntilDone(state);
    state.stage = kStageDone;
}

}  // namespace qorv
