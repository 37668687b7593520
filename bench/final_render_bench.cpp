// The final render at the sizes the tests keep small: a raster still of 3000 x 2000
// whole against 512-pixel tiles, a 1920 x 1080 still at 16 samples, and encoding 48
// frames of 1280 x 720 into compressed and lossless video (frames per second in the
// counters; compare with `ffmpeg -f rawvideo -pix_fmt bgra -s 1280x720 -i frames.raw
// -c:v libx264` on the same frames by hand).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=FinalRender
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "image/Image.h"
#include "io/VideoExporter.h"
#include "render/final/FinalRender.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace qorv;

const bench::QuietLog kFinalRenderBenchQuietLog;

struct FinalRenderBenchScene {
    FinalRenderBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        editor = std::make_unique<bench::BenchEditor>();
        scene = editor->editor.getScene();
        SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene));
        scene->addObject(SmartReference<SceneObject>(grid.get()));
        grid->setMesh(testing::gridMesh(64), 0);
        grid->setPosition(vec4(0.0f, 0.0f, -3.0f, 1.0f));
        scene->update();
        ok = true;
    }
    std::unique_ptr<bench::BenchEditor> editor;
    Scene* scene = nullptr;
    bool ok = false;
};

FinalRenderBenchScene& finalRenderBenchScene()
{
    static FinalRenderBenchScene s;
    return s;
}

// Arguments: width, height, raster tile edge, samples.
void BM_FinalRenderRasterStill(benchmark::State& state)
{
    FinalRenderBenchScene& s = finalRenderBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    FinalRenderOptions options;
    options.width = uint32_t(state.range(0));
    options.height = uint32_t(state.range(1));
    options.rasterTileSize = uint32_t(state.range(2));
    options.camera = s.scene->camera;
    SceneRenderOptions sceneOptions;
    sceneOptions.renderer = 0;
    sceneOptions.rasterSampleAccumulation = int32_t(state.range(3));
    FinalRender final(s.scene);
    for (auto _ : state) {
        RenderProgress progress;
        SmartReference<Image> image = final.render(options, sceneOptions, progress);
        if (!image) {
            state.SkipWithError("render failed");
            return;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(options.width) * options.height * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FinalRenderRasterStill)
    ->Args({3000, 2000, 8192, 4})
    ->Args({3000, 2000, 512, 4})
    ->Args({1920, 1080, 8192, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: 1 compressed, 0 lossless. 48 frames of 1280 x 720 per iteration.
void BM_FinalRenderVideoEncode(benchmark::State& state)
{
    constexpr uint32_t kWidth = 1280, kHeight = 720, kFrames = 48;
    SmartReference<Image> frame(new Image(ImageDesc(kWidth, kHeight, ImageFormat::BGRA8)));
    uint8_t* p = frame->getData();
    for (uint32_t i = 0; i < kWidth * kHeight; ++i, p += 4) {
        p[0] = uint8_t(i * 7);
        p[1] = uint8_t(i / kWidth);
        p[2] = uint8_t(i % kWidth);
        p[3] = 255;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/final_render_bench.mp4";
    VideoExporter::Desc desc;
    desc.compressed = uint32_t(state.range(0));
    desc.width = kWidth;
    desc.height = kHeight;
    desc.framesPerSecond = 24.0f;
    desc.frameCount = kFrames;
    for (auto _ : state) {
        std::unique_ptr<VideoExporter> video = VideoExporter::create(path.c_str(), desc);
        if (!video) {
            state.SkipWithError("no video writer");
            return;
        }
        for (uint32_t f = 0; f < kFrames; ++f)
            video->addFrame(frame);
        video->close();
    }
    std::remove(path.c_str());
    state.counters["frames/s"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FinalRenderVideoEncode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
