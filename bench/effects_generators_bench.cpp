// The procedural generators on one 1024 x 1024 tile on the device:
// The shaders are compiled by an untimed composite first.
// - noise of 8 octaves: the first composite of a new layer (its math pass runs and
//   fills the tile's math cache) against the next one after an opacity change (the
//   cache is read; only the tile pass runs), with one full-tile copy as the floor;
// - turbulence of 3, 10 and 40 octaves, each composited anew (math pass included);
// - cellular: the math cache block-compressed (BC5, 1 byte a texel) against 16-bit
//   (R16, 2 bytes a texel): the composite that builds the cache (math pass, and for BC5
//   the block packing) against the next one, which samples it (both opacity changes);
// - the occlusion generator over a 2048 x 2048 map with sharpen -0.5 (the blur prepass
//   runs, two compute passes over the map) against +0.5 (sharpened in the tile pass).
// Each composite waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "effects/EffectFactory.h"
#include "effects/EffectCellular.h"
#include "effects/EffectGenerator.h"
#include "effects/EffectMapped.h"
#include "effects/EffectNoise.h"
#include "effects/EffectTurbulence.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "image/texture/TextureResource.h"
#include "texproject/InputMap.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TextureSetPool.h"

#include "bench/EffectsBenchProject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

using namespace qorv;

namespace {

constexpr uint32_t kGeneratorsBenchTile = 1024;
constexpr int32_t kGeneratorsBenchAlbedo = 2;

struct GeneratorsBenchScene {
    std::unique_ptr<LayerProject> project;
    Layer* layer = nullptr;
    bool ok = false;

    GeneratorsBenchScene()
    {
        project = makeEffectsBenchProject(kGeneratorsBenchTile, kGeneratorsBenchAlbedo);
        if (!project)
            return;
        SmartReference<Layer> made(new Layer);
        made->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(made);
        layer = made.get();
        ok = true;
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    double compositeMs(bool full)
    {
        const auto start = std::chrono::steady_clock::now();
        project->contentChanged(project->channels);
        compositor().gather(project->channels, full, 0);
        compositor().render(nullptr, Compositor::Config());
        rux::Render::finish();
        return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // A new effect of the code on the layer (a fresh id: no cache of an earlier one).
    Effect* place(uint32_t code)
    {
        SmartReference<Effect> effect = allocateEffectByType(code, layer);
        layer->effect = SmartReference<LayerEffect>(effect.get());
        return effect.get();
    }
};

GeneratorsBenchScene& generatorsBenchScene()
{
    static GeneratorsBenchScene scene;
    return scene;
}

double generatorsBenchCopyMs(const ChannelFormat& format)
{
    rux::TextureDesc d = format.getTextureDesc(kGeneratorsBenchTile, kGeneratorsBenchTile, false, true);
    d.loadStore = false;
    rux::Texture source;
    rux::Texture target;
    if (!source.create(d) || !target.create(d))
        return 0.0;
    formattedCopy(&target, format, &source, format, kFormattedCopyPlain);
    rux::Render::finish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        formattedCopy(&target, format, &source, format, kFormattedCopyPlain);
    rux::Render::finish();
    return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 5.0;
}

void BM_GeneratorsNoiseMathMissAgainstHit(benchmark::State& state)
{
    GeneratorsBenchScene& scene = generatorsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    double miss = 0.0, hit = 0.0;
    uint32_t mathPasses = 0, missPasses = 0;
    // The shaders are compiled before anything is timed.
    scene.place(effectTypeCode("PRLN"));
    scene.compositeMs(true);
    for (auto _ : state) {
        auto* noise = dynamic_cast<EffectNoise*>(scene.place(effectTypeCode("PRLN")));
        if (!noise) {
            state.SkipWithError("no noise effect");
            return;
        }
        noise->passes = 8;
        miss = scene.compositeMs(true);
        missPasses = noise->mathPassesDeclared();
        const uint32_t before = noise->mathPassesDeclared();
        for (int32_t c = 0; c < kChannelCount; ++c)
            scene.layer->opacity[c] = 0.7f;
        hit = scene.compositeMs(false);
        mathPasses = noise->mathPassesDeclared() - before;
        for (int32_t c = 0; c < kChannelCount; ++c)
            scene.layer->opacity[c] = 1.0f;
    }
    state.counters["miss_ms"] = miss;
    state.counters["hit_ms"] = hit;
    state.counters["miss_over_hit"] = hit > 0.0 ? miss / hit : 0.0;
    state.counters["math_passes_on_hit"] = double(mathPasses);
    state.counters["math_passes_on_miss"] = double(missPasses);
    state.counters["copy_floor_ms"] = generatorsBenchCopyMs(scene.project->getFinalChannelFormat(kGeneratorsBenchAlbedo));
}
BENCHMARK(BM_GeneratorsNoiseMathMissAgainstHit)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneratorsTurbulenceOctaves(benchmark::State& state)
{
    GeneratorsBenchScene& scene = generatorsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t octaves[] = {3, 10, 40};
    double ms[3] = {};
    // Another seed than the timed layers': a warm-up field of three octaves would
    // otherwise be the N = 3 layer's cached math.
    if (auto* warmUp = dynamic_cast<EffectTurbulence*>(scene.place(effectTypeCode("TURB"))))
        warmUp->seed = 99;
    scene.compositeMs(true);
    for (auto _ : state)
        for (size_t i = 0; i < 3; ++i) {
            auto* turbulence = dynamic_cast<EffectTurbulence*>(scene.place(effectTypeCode("TURB")));
            if (!turbulence) {
                state.SkipWithError("no turbulence effect");
                return;
            }
            turbulence->passes = octaves[i];
            ms[i] = scene.compositeMs(true);
        }
    for (size_t i = 0; i < 3; ++i)
        state.counters["N" + std::to_string(octaves[i]) + "_ms"] = ms[i];
}
BENCHMARK(BM_GeneratorsTurbulenceOctaves)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneratorsCompressedAgainstR16Cache(benchmark::State& state)
{
    GeneratorsBenchScene& scene = generatorsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const auto saved = LayerProject::perf;
    double build[2] = {}, sample[2] = {};
    uint32_t buildPasses[2] = {}, samplePasses[2] = {};
    for (auto _ : state)
        for (int compress = 0; compress < 2; ++compress) {
            LayerProject::perf[EffectMapped::kPerfMathCache] = 1;
            LayerProject::perf[EffectMapped::kPerfCompressMathCache] = uint8_t(compress);
            // Untimed: the shaders of this variant compile.
            scene.place(effectTypeCode("CELL"));
            scene.compositeMs(true);
            auto* cellular = dynamic_cast<EffectCellular*>(scene.place(effectTypeCode("CELL")));
            if (!cellular) {
                LayerProject::perf = saved;
                state.SkipWithError("no cellular effect");
                return;
            }
            // A full composite of a new layer computes the field in the tile pass; the
            // next one (an opacity change) declares the math pass and fills the cache, the
            // one after it (opacity back) only samples the cache.
            scene.compositeMs(true);
            for (int32_t c = 0; c < kChannelCount; ++c)
                scene.layer->opacity[c] = 0.7f;
            build[compress] = scene.compositeMs(false);
            buildPasses[compress] = cellular->mathPassesDeclared();
            for (int32_t c = 0; c < kChannelCount; ++c)
                scene.layer->opacity[c] = 0.8f;
            sample[compress] = scene.compositeMs(false);
            samplePasses[compress] = cellular->mathPassesDeclared() - buildPasses[compress];
            for (int32_t c = 0; c < kChannelCount; ++c)
                scene.layer->opacity[c] = 1.0f;
        }
    LayerProject::perf = saved;
    const double texels = double(kGeneratorsBenchTile) * kGeneratorsBenchTile;
    state.counters["r16_build_ms"] = build[0];
    state.counters["bc5_build_ms"] = build[1];
    state.counters["r16_sample_ms"] = sample[0];
    state.counters["bc5_sample_ms"] = sample[1];
    state.counters["r16_math_passes"] = double(buildPasses[0]);
    state.counters["bc5_math_passes"] = double(buildPasses[1]);
    state.counters["math_passes_on_sample"] = double(samplePasses[0] + samplePasses[1]);
    state.counters["r16_cache_MiB"] = 2.0 * texels / (1024.0 * 1024.0);
    state.counters["bc5_cache_MiB"] = 1.0 * texels / (1024.0 * 1024.0);
}
BENCHMARK(BM_GeneratorsCompressedAgainstR16Cache)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneratorsPrepassBlurAgainstSharpen(benchmark::State& state)
{
    GeneratorsBenchScene& scene = generatorsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    constexpr uint32_t kMap = 2048;
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kMap, kMap, false, true);
    desc.loadStore = false;
    SmartReference<TextureResource> texture = TextureResource::create(desc, nullptr, 0, 1001);
    InputMap* map = scene.project->getInputMap(0, false);
    if (!texture || !map) {
        state.SkipWithError("no occlusion map");
        return;
    }
    map->enabled = map->shown = true;
    map->setMap(TextureResourceSet::create(texture));
    const float amounts[2] = {-0.5f, 0.5f};
    double ms[2] = {};
    // Shaders compiled first, both ways.
    for (float amount : amounts) {
        if (auto* e = dynamic_cast<EffectGenerator*>(scene.place(effectTypeCode("gOCC"))))
            e->processor.sharpen = amount;
        scene.compositeMs(true);
    }
    for (auto _ : state)
        for (size_t i = 0; i < 2; ++i) {
            auto* e = dynamic_cast<EffectGenerator*>(scene.place(effectTypeCode("gOCC")));
            if (!e) {
                state.SkipWithError("no occlusion generator");
                return;
            }
            e->processor.sharpen = amounts[i];
            ms[i] = scene.compositeMs(true);
        }
    state.counters["blur_prepass_ms"] = ms[0];
    state.counters["sharpen_ms"] = ms[1];
    map->enabled = false;
}
BENCHMARK(BM_GeneratorsPrepassBlurAgainstSharpen)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
