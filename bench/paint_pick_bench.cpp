// What one mouse move costs the painting tools that read under the pointer: the decal
// tool's handle picking (tracing nine handle shapes in decal space; the budget is well
// under a millisecond, it runs on every move), the eyedropper's desktop read (one
// pixel from the captured monitor images, against the 16.7 ms tick) and its read of a
// material no texture project paints (one 1 x 1 draw and read-back per channel, on the
// device). Run from the program folder (build/share/lantrix) so "data/..." resolves.
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=PaintPick
#include <benchmark/benchmark.h>

#include "effects/EffectDecal.h"
#include "gui/UIFrame.h"
#include "gui/UIFrameHeadless.h"
#include "paint/ScreenSampler.h"
#include "paint/StrokePoint.h"
#include "paint/viewtools/ColorSamplerMaterial.h"
#include "paint/viewtools/ColorSamplerSurface.h"
#include "paint/viewtools/VPToolDecal.h"
#include "render/View.h"
#include "rux/src/RenderDevice.h"

#include "BenchGridScene.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace qorv {
namespace {

// Mouse moves across a decal of half size 1 seen from 10 units: a sweep of 64 pixels
// over the ring, the edges, the centre and empty space.
void BM_PaintPickDecalHandles(benchmark::State& state)
{
    EffectDecal effect;
    effect.surface.projector.setUVScale(vec2(1.0f, 1.0f));
    SmartReference<VPToolDecal> tool(new VPToolDecal(new ToolTargetDecal(&effect)));
    View view;
    view.width = view.height = 1000;
    view.transform[14] = 10.0f;
    view.farPlane = 100.0f;
    tool->sizeFunction = [&](const vec4& p) { return tool->getSize(view, p); };
    const matrix frame = tool->target->getTransform(false);
    const vec4 origin(0.0f, 0.0f, 10.0f, 1.0f);
    int32_t step = 0, hits = 0;
    for (auto _ : state) {
        const float x = 350.0f + float(step % 64) * 5.0f;
        float a[3], b[3];
        view.unproject(a, x, 500.0f);
        view.unproject(b, x + 1.0f, 501.0f);
        hits += tool->pickHandle(frame, view, origin, vec4(a[0], a[1], a[2], 0.0f), origin,
                                 vec4(b[0], b[1], b[2], 0.0f), view.nearPlane, view.farPlane, 1.0f) != 0;
        ++step;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_PaintPickDecalHandles)->Unit(benchmark::kMicrosecond);

// One desktop pixel per move from a 1600 x 1000 monitor image.
void BM_PaintPickDesktopPixel(benchmark::State& state)
{
    UIFrameHeadlessPlatform platform;
    platform.screens[0] = {0, 0, 1600, 1000, 0, 0, 1600, 1000, 1.0f};
    UIFramePlatform* previous = UIFrame::getPlatform();
    UIFrame::setPlatform(&platform);
    ScreenSampler::createScreenBuffer();
    ScreenShot& shot = *ScreenSampler::getScreenBuffer()[0];
    shot.width = 1600;
    shot.height = 1000;
    shot.pixels.reset(new uint8_t[size_t(1600) * 1000 * 3]);
    std::memset(shot.pixels.get(), 0x80, size_t(1600) * 1000 * 3);
    int32_t step = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        sum += ScreenSampler::getScreenColorAt(step % 1600, (step * 7) % 1000).x;
        ++step;
    }
    benchmark::DoNotOptimize(sum);
    ScreenSampler::freeScreenBuffer();
    UIFrame::setPlatform(previous);
}
BENCHMARK(BM_PaintPickDesktopPixel)->Unit(benchmark::kNanosecond);

// A mouse move over a mesh no project paints (a grid of 100 k triangles and the default
// material): the wanted channels rendered at the hit point and read back. Argument: the
// channels asked for (1 Albedo; 2 with Roughness; 23, every channel but Normal, as the
// material surface editor asks with all its rows shown).
void BM_PaintPickMaterialChannels(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    BenchGridScene grid(224);
    const int64_t wanted = state.range(0);
    ColorSampler::ColorTarget target;
    target.channelMask = wanted == 1 ? 1u << 2 : wanted == 2 ? (1u << 2) | (1u << 5) : ColorSampler::kAllChannels;
    int32_t step = 0, valid = 0;
    ColorSampler::ColorSamples samples{};
    const auto move = [&] {
        SurfaceContact contact;
        contact.subMesh = grid.sub.get();
        contact.triIndex = (step * 7919) % (2 * 224 * 224);
        contact.hitBary = vec4(0.2f, 0.3f, 0.5f, 0.0f);
        colorsampler::gatherMaterialSamples(samples, colorsampler::surfaceSource(contact, nullptr), target, nullptr);
        ++step;
    };
    // The first move builds the material's program of each channel (a shader compile each,
    // unless the shader cache holds it): counted apart from the steady moves.
    const auto start = std::chrono::steady_clock::now();
    move();
    const double firstMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        move();
        for (const ColorSampler::ColorSample& sample : samples)
            valid += sample.valid;
    }
    benchmark::DoNotOptimize(valid);
    state.counters["channels"] = double(valid) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["first_move_ms"] = firstMs;
    for (SmartReference<TextureResource>& texel : ColorSampler::sampleResources())
        texel = nullptr;
}
BENCHMARK(BM_PaintPickMaterialChannels)->Arg(1)->Arg(2)->Arg(23)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qorv
