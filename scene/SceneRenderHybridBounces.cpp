// The hybrid renderer's indirect light: the bounce loop and the resampling of what it
// brought (scene/SceneRenderHybrid.h).

#include "scene/SceneRenderHybrid.h"

#include "render/RenderState.h"
#include "render/hybrid/HybridTraceHelper.h"
#include "render/hybrid/RenderStateHybrid.h"
#include "render/hybrid/ReservoirResampler.h"
#include "render/pt/RenderStateRT.h"
#include "rux/src/ProfileGroupScope.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "scene/Scene.h"

#include <algorithm>
#include <functional>

namespace qorv {

using namespace rux::literals;

SceneRenderHybrid::BouncePattern SceneRenderHybrid::bouncePatternOf(const SceneRenderOptions& options,
                                                                    const RenderStateHybrid& state) const
{
    BouncePattern p;
    // The direct views still follow the first bounce: the sky and lights it meets
    // straight light the first hit directly.
    const int32_t limit = lightingSplitOf(options.componentViewMode) == 1 ? std::max(state.diffuseBounceLimit, 1)
                                                                          : state.diffuseBounceLimit;
    p.bounces = uint32_t(std::max(limit, 0));
    // Below Full Quality half the pixels trace a diffuse path and a reflection ray, the
    // other half each next frame; the resolve fills the half left out.
    p.checkerboard = state.checkerboard && (p.bounces > 0 || state.specularBounceLimit > 0);
    p.checker = p.checkerboard ? int32_t(1 + (mFrameCounter & 1u)) : 0;
    // At the lowest quality the diffuse paths take a quarter of the pixels, a phase of four
    // frames (hybridCheckerboard.h); the reflections keep the checkerboard.
    p.quarter = p.checkerboard && state.quality == 0 ? int32_t(1 + (mFrameCounter & 3u)) : 0;
    return p;
}

SceneRenderHybrid::IndirectLighting SceneRenderHybrid::renderIndirectLighting(const Scene& scene,
                                                                              const SceneRenderOptions& options,
                                                                              const RenderStateHybrid& state,
                                                                              const ShadingState& shadingState) const
{
    const uint32_t set = mFrameCounter & 1u;
    const uint32_t frameWord = state.frameRandom;
    const BouncePattern pattern = bouncePatternOf(options, state);
    const uint32_t bounces = pattern.bounces;
    const int32_t checker = pattern.checker, quarter = pattern.quarter;
    // The first bounce's surfaces as the materials make them: without them the paths
    // would read the records of another frame.
    bool stored = true;
    // Each mapped bounce is traced from the last one's shaded hit and shaded in
    // turn; the pass keeps the hit before for the indirect pass.
    // Plain-record surfaces take the same steps: the materials' shading writes the
    // plain record's numbers, so every scene's bounces are traced and lit one by one.
    uint32_t mapped = mappedBounces(bounces);
    // The sort lists for the groups a later update brought, before any bounce keeps
    // its hits in the output's buffers.
    if (mSortGroups < shadingGroupCount() && sortsBounceHits() && !makeBounceOutput(mBounceKeptSlices))
        mapped = makeBounceOutput(0) ? std::min(mapped, 1u) : 0;
    if (mapped > 1 && mBounceKeptSlices < mapped - 1 && !makeBounceOutput(mapped - 1))
        mapped = makeBounceOutput(0) ? 1 : 0;
    if (bounces > 0 && mapped == 0)
        stored = false;
    const auto bounceBinds = [&](int32_t index) {
        rux::Render::setParamBuf("bHybridFirstHits"_sp, &mHybrid.pathState0[set]);
        rux::Render::setParamBuf("bHybridFirstAttribs"_sp, &mHybrid.tempBuffer);
        rux::Render::setParamBuf("bHybridFirstSurface"_sp, &mHybrid.pathState1[0]);
        rux::Render::setParam1i("uCheckerboard"_sp, checker);
        rux::Render::setParam1i("uGIQuarter"_sp, quarter);
        rux::Render::setParam1i("uBounceIndex"_sp, index);
    };
    // The lights' shadow rays at the shaded bounce hits go in a step of their own, at the
    // bounce shadow rays' queue word, and only with lights, as the first hits' "Shadow
    // ray". Every mapped bounce or none: without the step's program the indirect pass
    // lights them itself.
    const bool reflects = state.specularBounceLimit > 0 && firstHitsMayReflect();
    const bool lightSteps = !getLights().empty() && (mapped > 0 || reflects) && frameShader(BounceLightShader);
    // The hits whose light scatters beneath them take it in by probes, in a step of their
    // own before the others' lights ("SSS Ray", at the traced rays' word).
    const bool subsurfaceSteps = lightSteps && bouncesMayScatter() && frameShader(BounceSubsurfaceShader);
    const uint32_t lightWord = kBounceShadowWord;
    // Bounce `b`'s rays, paths and probes (-1: the reflections').
    const auto pathWordOf = [](int32_t b) { return b > 0 ? kBouncePathWord : pathQueueWord(); };
    const auto queueWords = [&](int32_t b) {
        rux::Render::setParam1i("uShadowQueueWord"_sp, int32_t(lightWord));
        rux::Render::setParam1i("uPathQueueWord"_sp, int32_t(pathWordOf(b)));
        rux::Render::setParam1i("uSubsurfaceQueueWord"_sp, int32_t(pathWordOf(b)));
    };
    const auto lightMode = [&](int32_t mode, uint32_t b) {
        return [mode, b, subsurfaceSteps, &queueWords] {
            queueWords(int32_t(b));
            rux::Render::setParam1i("uPathQueueMode"_sp, mode);
            rux::Render::setParam1i("uBounceSubsurface"_sp, subsurfaceSteps ? 1 : 0);
        };
    };
    // The materials shade what the last traced rays met, in the bounce records; then the
    // hits to light are queued.
    const auto shadeBounce = [&](uint32_t b) {
        rux::ProfileGroupScope g("Secondary hit");
        RenderStateRT shading(options, &scene, mAccumulatedSamples, mFrameOffset);
        shading.startSecondaryShading(b, getLighting().candidates, getLighting().transmissionTraversal);
        shading.bounceRandom = frameWord ^ (0x9E3779B9u * (b + 1));
        ShadingState secondary = shadingState;
        secondary.extra = sortSecondaryHits() ? 1 : 0;
        rux::Render::setOutput(&mBounceOutput);
        shadeHits(kHybridIndirectPass, getSecondarySet(), shading, 1, options.hIClamp,
                  secondary.extra == 1 ? &mSortArguments : nullptr);
        rux::Render::setOutput(nullptr);
        if (!lightSteps)
            return;
        prepareRayQueue(lightWord, true);
        prepareRayQueue(pathWordOf(int32_t(b)), true);
        framePass(scene, options, {"Queue Light Rays", BounceLightShader, &mBounceOutput, options.hIClamp, true},
                  frameWord, lightMode(1, b));
    };
    // Each queued hit's light into its record: the probes' ("SSS Ray"), then the lights'
    // ("Indirect Light Ray"). `b`: the bounce (0 for the reflections), whose numbers the
    // probes draw.
    const auto lightBounce = [&](uint32_t b) {
        if (!lightSteps)
            return;
        if (subsurfaceSteps) {
            const uint32_t subsurfaceWord = pathWordOf(int32_t(b));
            prepareRayQueue(subsurfaceWord, false);
            FramePass probes{"SSS Ray", BounceSubsurfaceShader, &mBounceSubsurfaceOutput, options.hIClamp, false};
            probes.arguments = &mHybrid.arguments;
            probes.argumentsOffset = uint64_t(subsurfaceWord) * 4;
            framePass(scene, options, probes, frameWord, [&] {
                queueWords(int32_t(b));
                rux::Render::setParam1i("uBounceHits"_sp, 1);
                rux::Render::setParam1i("uBounceIndex"_sp, int32_t(b));
                rux::Render::setParam1i("uSubsurfaceReservoirs"_sp, 0);
                rux::Render::setParam1i("uCheckerboard"_sp, 0);
            });
        }
        prepareRayQueue(lightWord, false);
        FramePass lit{"Indirect Light Ray", BounceLightShader, &mBounceOutput, options.hIClamp, true};
        lit.arguments = &mHybrid.arguments;
        lit.argumentsOffset = uint64_t(lightWord) * 4;
        framePass(scene, options, lit, frameWord, lightMode(2, b));
    };
    // A bounce's or the reflections' rays: the pixels whose ray goes queued (the
    // others' records written), then traced over the queue.
    const auto bounceRays = [&](const char* name, int32_t index) {
        rux::ProfileGroupScope rays(name);
        const uint32_t word = pathWordOf(index);
        prepareRayQueue(word, true);
        if (!framePass(scene, options, {"Queue Rays", BounceShader, &mBounceOutput, options.hIClamp, false}, frameWord,
                       [&] {
                           bounceBinds(index);
                           queueWords(index);
                           rux::Render::setParam1i("uPathQueueMode"_sp, 1);
                       }))
            return false;
        prepareRayQueue(word, false);
        FramePass queued{"Rays", BounceShader, &mBounceOutput, options.hIClamp, false};
        queued.arguments = &mHybrid.arguments;
        queued.argumentsOffset = uint64_t(word) * 4;
        return framePass(scene, options, queued, frameWord, [&] {
            bounceBinds(index);
            queueWords(index);
            rux::Render::setParam1i("uPathQueueMode"_sp, 2);
        });
    };
    const auto indirectBinds = [&](int32_t reflectedPass) {
        rux::Render::setParamBuf("bHybridBounceHits"_sp, const_cast<rux::Buffer*>(&mBounceRecords[0]));
        rux::Render::setParamBuf("bHybridBounceStates"_sp, const_cast<rux::Buffer*>(&mBounceRecords[1]));
        rux::Render::setParamBuf("bHybridBounceAttribs"_sp, const_cast<rux::Buffer*>(&mBounceRecords[2]));
        rux::Render::setParamBuf("bHybridBounceSurface"_sp, const_cast<rux::Buffer*>(&mBounceRecords[3]));
        rux::Render::setParamBuf("bSurfaceEmission"_sp, const_cast<rux::Buffer*>(&mBounceEmission));
        rux::Render::setParamBuf("bBounceKept"_sp, &mBounceKept);
        rux::Render::setParam1i("uBounceCount"_sp, int32_t(bounces));
        rux::Render::setParam1i("uMappedBounces"_sp, int32_t(mapped));
        rux::Render::setParam1i("uCheckerboard"_sp, checker);
        rux::Render::setParam1i("uGIQuarter"_sp, quarter);
        rux::Render::setParam1i("uReflectedPass"_sp, reflectedPass);
        // A reflected path is as long as the path tracer's under the same limits
        // (tracedOptionsOf): the larger of the diffuse and specular limits, the reflection
        // ray its first bounce. The refraction limit is not one of them: it counts
        // crossings of glass, which these walks pass through without spending a bounce
        // (with it, a reflection walked five bounces where a diffuse path walks two).
        rux::Render::setParam1i("uReflectedBounces"_sp,
                                std::max(std::max(state.diffuseBounceLimit, state.specularBounceLimit) - 1, 0));
        rux::Render::setParam1f("uCacheWeight"_sp, RadianceCache::enabled(options) ? state.radianceCacheWeight : 0.0f);
        rux::Render::setParam1i("uBounceLightsTraced"_sp, lightSteps ? 1 : 0);
        rux::Render::setParam1i("uBounceSubsurfaceTraced"_sp, subsurfaceSteps ? 1 : 0);
        bindCacheLookup(state);
    };
    // The paths (or the reflected steps) over their queue: the pass over every pixel
    // queues the hits that walk one and writes the others'; the second walks the
    // queue.
    // `step`: -1 the whole walk, else its step at that bounce (below).
    const auto walkBinds = [&](int32_t reflectedPass, int32_t step, int32_t mode) {
        indirectBinds(reflectedPass);
        queueWords(step);
        rux::Render::setParam1i("uWalkStep"_sp, step);
        rux::Render::setParam1i("uPathQueueMode"_sp, mode);
        rux::Render::setParam1i("uMissQueueWord"_sp, int32_t(kBounceMissWord));
    };
    const auto indirectLight = [&](const char* name, int32_t reflectedPass, int32_t step) {
        rux::ProfileGroupScope paths(name);
        const uint32_t word = pathWordOf(step);
        prepareRayQueue(word, true);
        if (step >= 0)
            prepareRayQueue(kBounceMissWord, true);
        if (!framePass(scene, options, {"Queue Paths", IndirectShader, &mIndirectOutput[set], options.hIClamp, false},
                       frameWord, [&] { walkBinds(reflectedPass, step, 1); }))
            return false;
        prepareRayQueue(word, false);
        FramePass queued{"Paths", IndirectShader, &mIndirectOutput[set], options.hIClamp, false};
        queued.arguments = &mHybrid.arguments;
        queued.argumentsOffset = uint64_t(word) * 4;
        return framePass(scene, options, queued, frameWord, [&] { walkBinds(reflectedPass, step, 2); });
    };
    // The rays of the step that left the scene see the sky, over their queue; their
    // paths end there.
    const auto shadeMisses = [&](int32_t step) {
        rux::ProfileGroupScope misses("Miss Shader");
        prepareRayQueue(kBounceMissWord, false);
        FramePass queued{"Misses", IndirectShader, &mIndirectOutput[set], options.hIClamp, false};
        queued.arguments = &mHybrid.arguments;
        queued.argumentsOffset = uint64_t(kBounceMissWord) * 4;
        return framePass(scene, options, queued, frameWord, [&] { walkBinds(0, step, 3); });
    };
    // Where every bounce is the materials', the path is summed a bounce at a time, right
    // after the bounce is lit: its throughput and sum carried in its state, what left
    // the scene shaded by the miss pass, its end written at the last bounce. (Bounces
    // beyond the kept slices are the whole walk's.)
    const bool walkSteps = mapped > 0 && mapped == bounces;
    // The bounces, the paths over them and the reflection rays, before the
    // resampling of what they brought.
    rux::ProfileGroupScope bounceLoop("Render Indirect Lighting");
    for (uint32_t b = 0; b < mapped && stored; ++b) {
        stored = bounceRays("Bounce Rays", int32_t(b));
        if (stored) {
            shadeBounce(b);
            lightBounce(b);
        }
        if (stored && walkSteps)
            stored = indirectLight("Indirect Ray", 0, int32_t(b)) && shadeMisses(int32_t(b));
    }
    if (stored && !walkSteps)
        stored = indirectLight("Indirect Light", 0, -1);
    IndirectLighting lit;
    lit.stored = stored;
    // Reflection rays go once the diffuse bounces' records are read: what they meet
    // is shaded by the materials in the same records, then lit and weighted.
    if (stored && reflects && bounceRays("Reflection Rays", -1)) {
        lit.reflected = true;
        shadeBounce(0);
        lightBounce(0);
        lit.reflectedLight = indirectLight("Reflected Light", 1, -1);
    }
    return lit;
}

bool SceneRenderHybrid::executeReSTIRIndirect(ReservoirResampler::ReSTIRPass pass, const RenderStateHybrid& state) const
{
    using RR = ReservoirResampler;
    const bool specular = pass == RR::Specular;
    if (!specular && pass != RR::DiffuseGI)
        return false;
    const SceneRenderOptions& options = *state.options;
    const uint32_t set = mFrameCounter & 1u;
    const BouncePattern pattern = bouncePatternOf(options, state);
    const auto binderData = [&](bool visibility, int32_t quarter, std::function<void()> more) {
        ReservoirBinderData b;
        b.state = &state;
        b.clamp = options.hIClamp;
        b.visibility = visibility;
        b.checker = pattern.checker;
        b.quarter = quarter;
        b.more = std::move(more);
        return b;
    };
    // Fresh buffers hold whatever the memory held, and a frame that did not resample
    // them left the last frame's stale.
    const bool history = mFrameCounter > 0 && (specular ? mSpecularHistory : mGIHistory);
    const bool resampled = mResampler.dispatchIndirectTemporal(
        pass,
        reservoirDispatchOverSurfaces(specular ? &mSpecularOutput[set] : &mGIOutput[set],
                                      binderData(false, pattern.quarter,
                                                 [this] {
                                                     bindFilterSize();
                                                     bindFilterMotion();
                                                 })),
        history ? mHistoryLimit : 0, set);
    // Then the neighbours' reservoirs on the same surface, in two iterations, read where
    // the temporal pass left them: the first writes the pixels' light (the lighting
    // records) and, for a second iteration, its reservoirs, which the second reads (its
    // output the GI pass's, whose reservoirs it leaves alone). The reflections' first
    // keeps its result in the GI's spatial reservoirs, which the bounce light's own first
    // iteration writes again later in the frame; they keep the checkerboard but not the
    // quarter's phase.
    const int32_t first = specular ? reflectionNeighbours(options, state) : state.giSpatialSamples;
    const int32_t second =
        RR::spatialSamples(pass, state.quality, true, first, specular ? options.hssr : options.hgisr);
    if (!resampled || first <= 0)
        return resampled;
    const int32_t quarter = specular ? 0 : pattern.quarter;
    const bool firstRan = mResampler.dispatchIndirectSpatial(
        pass, state.quality, false, reservoirDispatchOverSurfaces(&mLightingOutput[set], binderData(true, quarter, {})),
        first, second > 0, set);
    if (second > 0 && (firstRan || !specular))
        mResampler.dispatchIndirectSpatial(
            pass, state.quality, true, reservoirDispatchOverSurfaces(&mGIOutput[set], binderData(true, quarter, {})),
            second, false, set);
    return resampled;
}

SceneRenderHybrid::ResampledLight SceneRenderHybrid::indirectResample(const Scene&, const SceneRenderOptions& options,
                                                                      const RenderStateHybrid& state,
                                                                      const IndirectLighting& lit,
                                                                      SubsurfaceSteps* subsurface) const
{
    ResampledLight r;
    const BouncePattern pattern = bouncePatternOf(options, state);
    const bool lowRes = pattern.bounces > 0 && wantsLowResolutionGI(options, state);
    const bool lowResSpecular = pattern.checkerboard && wantsLowResolutionSpecular(options, state);
    // Below Full Quality the reflections and the bounce light are resampled at half
    // resolution alone: the pixels' reservoirs would reach no pixel, and would go stale
    // meanwhile.
    const bool specularPixels = lit.reflected && lit.reflectedLight && resamplesReflections(options) && !lowResSpecular;
    const bool specularHalf = lit.stored && lit.reflectedLight && lowResSpecular;
    // The lighting views' parts of the bounce light come from the frame's own path (the
    // straight part is its own).
    const bool giPixels = lit.stored && pattern.bounces > 0 && lightingSplitOf(options.componentViewMode) == 0;
    if (!specularPixels && !specularHalf && !giPixels && !(lit.stored && lowRes))
        return r;
    rux::ProfileGroupScope group("Indirect Resample");
    float cameraJitter[4];
    cameraJitterOf(getSampleOffsets(options), cameraJitter);
    const auto reservoirMotion = [&] {
        rux::Render::setParam4f("uCameraJitter"_sp, cameraJitter);
        bindFilterSize();
        bindFilterMotion();
    };
    if (specularPixels) {
        rux::ProfileGroupScope g("ReSTIR Specular");
        r.specular = executeReSTIRIndirect(ReservoirResampler::Specular, state);
    }
    // The reflections' half-resolution chain goes before the bounce light's, which takes
    // the same downsample and temporal targets after them: the reflections' write and
    // copy have read theirs before the bounce light's downsample (and its second spatial
    // iteration, into the downsample pair) writes.
    if (specularHalf)
        resampleLowResolutionSpecular(options, state, pattern.checker, reservoirMotion);
    if (giPixels && !lowRes) {
        rux::ProfileGroupScope g("ReSTIR GI");
        r.gi = executeReSTIRIndirect(ReservoirResampler::DiffuseGI, state);
    } else if (lit.stored && lowRes) {
        // In the lighting views the chain takes the frame's own light (no reservoirs).
        resampleLowResolutionGI(options, state, pattern.checker, pattern.quarter,
                                giPixels ? std::function<void()>(reservoirMotion) : std::function<void()>(),
                                subsurface);
    }
    return r;
}

}  // namespace qorv
