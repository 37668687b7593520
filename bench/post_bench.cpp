// Post chain figures at 1920 x 1080 on the device: the chain with default settings, with
// bloom, sharpening, curves, grain and dirt, and the local Laplacian filter (clarity)
// alone, against a full-screen texture copy of the same size. Each iteration waits for
// the device. Run from the program folder (build/share/lantrix) so "data/..." resolves.

#include "render/post/LocalLaplacianFilter.h"
#include "render/post/PostEffect.h"
#include "render/post/PostRender.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/TextureDesc.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qorv;

namespace {

constexpr uint16_t kWidth = 1920, kHeight = 1080;

struct PostScene {
    rux::Texture input, copy, target;
    rux::Output output;
    SmartReference<PostRender> post;
    SmartReference<LocalLaplacianFilter> llf;
    bool ok = false;

    PostScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        rux::TextureDesc d;
        d.width = kWidth;
        d.height = kHeight;
        d.format = rux::PIXEL_FORMAT_RGBA_FLOAT16;
        d.loadStore = true;
        std::vector<uint16_t> pixels((size_t)kWidth * kHeight * 4, 0x3800);  // 0.5
        ok = input.create(d, pixels.data()) && copy.create(d);
        d.format = rux::PIXEL_FORMAT_RGBA8;
        d.loadStore = false;
        d.renderTarget = true;
        ok = ok && target.create(d) && output.create(&target, nullptr);
        post = new PostRender();
        llf = new LocalLaplacianFilter();
    }
};

PostScene& postBenchScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return DeviceResident<PostScene>::instance();
}

void BM_PostFullScreenCopy(benchmark::State& state)
{
    if (!postBenchScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        postBenchScene().copy.copyFrom(postBenchScene().input);
        rux::Render::finish();
    }
}
BENCHMARK(BM_PostFullScreenCopy)->Unit(benchmark::kMillisecond);

void runChain(benchmark::State& state, const PostEffect& fx)
{
    if (!postBenchScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    PostRenderOptions options;
    options.input = &postBenchScene().input;
    options.output = &postBenchScene().output;
    options.outputWidth = kWidth;
    options.outputHeight = kHeight;
    options.dither = true;
    for (auto _ : state) {
        postBenchScene().post->present(options, fx, false);
        rux::Render::finish();
    }
}

void BM_PostChainDefaults(benchmark::State& state)
{
    runChain(state, PostEffect());
}
BENCHMARK(BM_PostChainDefaults)->Unit(benchmark::kMillisecond);

void BM_PostChainAllFeatures(benchmark::State& state)
{
    PostEffect fx;
    fx.toneMap = 3;
    fx.bloomColor.w = 0.5f;
    fx.sharpen = 0.5f;
    fx.colorCurve.red.handles[1].y = 0.9f;
    fx.colorCurve.computeLUT(false);
    fx.barrel = 0.2f;
    fx.vignette.w = 0.5f;
    fx.midtones = 0.2f;
    fx.filmGrainMode = FilmGrainMode::Film;
    fx.filmGrainDirtIntensity = 1;
    fx.filmGrainDirtDensity = 60;
    runChain(state, fx);
}
BENCHMARK(BM_PostChainAllFeatures)->Unit(benchmark::kMillisecond);

void BM_PostLocalLaplacian(benchmark::State& state)
{
    if (!postBenchScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    PostEffect fx;
    fx.clarity = 0.5f;
    LLFOptions options;
    options.input = &postBenchScene().input;
    for (auto _ : state) {
        postBenchScene().llf->evaluate(fx, options);
        rux::Render::finish();
    }
}
BENCHMARK(BM_PostLocalLaplacian)->Unit(benchmark::kMillisecond);

}  // namespace
