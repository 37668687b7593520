// The final render at the sizes the tests keep small: a raster still of 3000 x 2000
// whole against 512-pixel tiles, a 1920 x 1080 still at 16 samples by each method, a
// 48-frame PNG sequence against the sum over its frames of the longer of render and
// write (what overlapping them can reach), the read-back of a 10000 x 6000 float image
// against memcpy, and encoding 48 frames of 1280 x 720 into compressed and lossless
// video (frames per second in the counters; compare with `ffmpeg -f rawvideo -pix_fmt
// bgra -s 1280x720 -i frames.raw -c:v libx264` on the same frames by hand). The stills
// report the process's peak resident size: no viewport holds targets beside them.
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=FinalRender
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "anim/Timeline.h"
#include "core/FileSystem.h"
#include "core/Timer.h"
#include "image/Image.h"
#include "io/VideoExporter.h"
#include "render/final/FinalRender.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

double finalRenderBenchPeakMiB()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Samples of the method in the scene render options.
SceneRenderOptions finalRenderBenchOptions(int32_t method, int32_t samples)
{
    SceneRenderOptions sceneOptions;
    sceneOptions.renderer = method;
    sceneOptions.rasterSampleAccumulation = samples;
    sceneOptions.hAcm = samples;
    sceneOptions.raytraceAccumFrameCount = samples;
    sceneOptions.denoise.rayTraceDenoiseMode = 0;
    return sceneOptions;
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
    const SceneRenderOptions sceneOptions = finalRenderBenchOptions(0, int32_t(state.range(3)));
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
    state.counters["peakRSS_MiB"] = finalRenderBenchPeakMiB();
}
BENCHMARK(BM_FinalRenderRasterStill)
    ->Args({3000, 2000, 8192, 4})
    ->Args({3000, 2000, 512, 4})
    ->Args({1920, 1080, 8192, 16})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Argument: the method (0 raster, 2 ray tracing; the hybrid method has no renderer of
// its own in this build); 1920 x 1080 at 16 samples.
void BM_FinalRenderStillByMethod(benchmark::State& state)
{
    FinalRenderBenchScene& s = finalRenderBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    FinalRenderOptions options;
    options.width = 1920;
    options.height = 1080;
    options.camera = s.scene->camera;
    const SceneRenderOptions sceneOptions = finalRenderBenchOptions(int32_t(state.range(0)), 16);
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
    state.counters["peakRSS_MiB"] = finalRenderBenchPeakMiB();
}
BENCHMARK(BM_FinalRenderStillByMethod)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 48-frame 1920 x 1080 PNG sequence at 4 raster samples. "bound_ms" is 48 times the
// longer of one frame's render and one frame's write, measured apart: the time a
// sequence that fully overlaps writing with rendering takes.
void BM_FinalRenderPNGSequence(benchmark::State& state)
{
    constexpr uint32_t kFrames = 48;
    FinalRenderBenchScene& s = finalRenderBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    Timeline& timeline = *s.scene->timeline;
    timeline.setSelectedStartFrameIndex(0);
    timeline.forceSetSelectedEndFrameIndex(kFrames - 1);
    FinalRenderOptions options;
    options.width = 1920;
    options.height = 1080;
    options.camera = s.scene->camera;
    options.timeline = &timeline;
    const SceneRenderOptions sceneOptions = finalRenderBenchOptions(0, 4);
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/final_render_bench_sequence";
    FileSystem::createFolder(folder.c_str());
    const std::string path = folder + "/frame.png";

    FinalRender final(s.scene);
    RenderProgress progress;
    // A sequence keeps its renderer from frame to frame: one frame is timed the same way,
    // after a first that builds the renderer.
    SmartReference<Image> one;
    FinalRenderOptions frameOptions = options;
    final.renderSceneWithRetry(one, frameOptions, sceneOptions, progress);
    int64_t start = Timer::now();
    final.renderSceneWithRetry(one, frameOptions, sceneOptions, progress);
    const double renderMs = double(Timer::now() - start) / 1000.0;
    start = Timer::now();
    const bool written = one && FinalRender::writeImage(folder + "/one.png", one.get(), options);
    const double writeMs = double(Timer::now() - start) / 1000.0;
    if (!written) {
        state.SkipWithError("render or write failed");
        return;
    }
    for (auto _ : state) {
        RenderProgress sequenceProgress;
        if (!final.renderSequence(path, options, sceneOptions, sequenceProgress)) {
            state.SkipWithError("sequence failed");
            return;
        }
    }
    state.counters["render_ms"] = renderMs;
    state.counters["write_ms"] = writeMs;
    state.counters["bound_ms"] = double(kFrames) * std::max(renderMs, writeMs);
    for (uint32_t f = 0; f < kFrames; ++f) {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame_%05u.png", f);
        std::remove((folder + name).c_str());
    }
    std::remove((folder + "/one.png").c_str());
}
BENCHMARK(BM_FinalRenderPNGSequence)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read-back of a 10000 x 6000 RGBA32F result (960 MB) and a memcpy of as many bytes.
constexpr uint32_t kFinalRenderBenchReadWidth = 10000, kFinalRenderBenchReadHeight = 6000;

void BM_FinalRenderReadBackFloat(benchmark::State& state)
{
    FinalRenderBenchScene& s = finalRenderBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc d;
    d.width = uint16_t(kFinalRenderBenchReadWidth);
    d.height = uint16_t(kFinalRenderBenchReadHeight);
    d.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    d.renderTarget = true;
    d.global = false;
    rux::Texture target;
    rux::Output output;
    if (!target.create(d) || !output.create(&target, nullptr)) {
        state.SkipWithError("cannot create the target");
        return;
    }
    SmartReference<Image> image(Image::create(ImageDesc(target.getDesc()), "read-back bench"));
    rux::Render::setOutput(&output);
    rux::Render::clear(rux::CLEAR_COLOR0, 0.5f, 0.25f, 0.0f, 1.0f);
    const rux::Rect whole{0, 0, kFinalRenderBenchReadWidth, kFinalRenderBenchReadHeight};
    for (auto _ : state) {
        if (!rux::Render::copyOutputToMemory(image->getData(), whole, 0)) {
            state.SkipWithError("read-back failed");
            break;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    rux::Render::setOutput(nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image->getDataSize()));
}
BENCHMARK(BM_FinalRenderReadBackFloat)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinalRenderReadBackMemcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kFinalRenderBenchReadWidth) * kFinalRenderBenchReadHeight * 16;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_FinalRenderReadBackMemcpy)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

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
