// The USD scene previewer on the device: a 128 x 128 thumbnail of a small model (a
// fresh previewer per iteration: import, camera, light, shadow plane, sky, 64 samples
// of a 256 x 256 view, post-processing and the read back) against one raster frame of
// the same scene and view size. Each iteration waits for the device. Run from the
// program folder (build/share/lantrix) so "data/..." resolves.
//   ninja -C build-bench lantrix_bench && (cd build-bench/share/lantrix &&
//     ../../bench/lantrix_bench --benchmark_filter=UsdPreview)

#include "core/Log.h"
#include "image/Image.h"
#include "io/USDScenePreviewer.h"
#include "render/DenoiseBackend.h"
#include "render/RenderState.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"
#include "scene/camera/CameraSceneObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace qorv;

namespace {

constexpr int kUsdPreviewSize = 128;

// A model of two boxes and a lamp in a private folder; empty when no device starts.
const std::string& usdPreviewBenchFile()
{
    static const std::string path = []() -> std::string {
        const char* argv[] = {"bench", "-log-none"};
        Log::boot(2, argv);
        if (!RenderDevice::boot(false, false))
            return {};
        char pattern[] = "/tmp/lantrix-usd-preview-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return {};
        const std::string file = std::string(pattern) + "/model.usda";
        std::ofstream(file) << "#usda 1.0\n( upAxis = \"Y\" metersPerUnit = 0.01 )\n"
                               "def Mesh \"Base\" { int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
                               " int[] faceVertexIndices = [0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5]\n"
                               " point3f[] points = [(-5, 0, -2), (5, 0, -2), (-5, 2, -2), (5, 2, -2), (-5, 0, 2), (5, 0, 2),"
                               " (-5, 2, 2), (5, 2, 2)] }\n"
                               "def Mesh \"Top\" { int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
                               " int[] faceVertexIndices = [0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5]\n"
                               " point3f[] points = [(-1, 2, -1), (1, 2, -1), (-1, 5, -1), (1, 5, -1), (-1, 2, 1), (1, 2, 1),"
                               " (-1, 5, 1), (1, 5, 1)] }\n"
                               "def SphereLight \"Lamp\" { float inputs:intensity = 10 }\n";
        return file;
    }();
    return path;
}

void BM_UsdPreview128(benchmark::State& state)
{
    const std::string& file = usdPreviewBenchFile();
    if (file.empty()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
        previewer->loadUSDFile(file.c_str());
        SmartReference<Image> image = previewer->drawPreview(kUsdPreviewSize, kUsdPreviewSize);
        rux::Render::finish();
        if (!image) {
            state.SkipWithError("no preview");
            return;
        }
    }
}
BENCHMARK(BM_UsdPreview128)->Unit(benchmark::kMillisecond)->UseRealTime();

// One sample of the previewed scene at the preview's view size, shaders and scene data
// already made.
void BM_UsdPreviewOneRasterFrame(benchmark::State& state)
{
    const std::string& file = usdPreviewBenchFile();
    if (file.empty()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<USDScenePreviewer> previewer(new USDScenePreviewer());
    previewer->loadUSDFile(file.c_str());
    if (!previewer->drawPreview(kUsdPreviewSize, kUsdPreviewSize)) {
        state.SkipWithError("no preview");
        return;
    }
    Scene& scene = *previewer->getScene();
    SceneObject* camera = scene.findObjectByName(USDScenePreviewer::kCameraName);
    SceneRendererDesc desc;
    desc.denoiseBackend = DenoiseBackend::create(0);
    SmartReference<SceneRenderer> renderer(SceneRenderRaster::createInstance(desc));
    SceneRenderOptions options;
    options.view = static_cast<CameraSceneObject*>(camera)->getView();
    options.view.width = options.view.height = 2 * kUsdPreviewSize;
    scene.findOptimalZPlanes(options.view);
    // Not a final frame: every update starts the accumulation again, so each iteration
    // draws a whole first sample.
    options.rasterSampleAccumulation = 1;
    renderer->update(scene, options);
    if (!renderer->resizeBuffers(options)) {
        state.SkipWithError("no frame");
        return;
    }
    for (auto _ : state) {
        renderer->update(scene, options);
        renderer->render(scene, options, 1.0f);
        rux::Render::finish();
    }
}
BENCHMARK(BM_UsdPreviewOneRasterFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
