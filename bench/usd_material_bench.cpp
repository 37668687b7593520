// USD material import with textures (benchmarks only): a preview surface with eight
// 2048 x 2048 PNG textures, imported through the model loader (every texture job is
// submitted before the first wait, so the main job queue's workers decode them at
// once), against the same eight loads on a queue of one worker and one texture alone.
// No device is made: the figures are those of reading and decoding, not of uploads.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=UsdMaterial
#include <benchmark/benchmark.h>

#include "app/Preferences.h"
#include "core/JobQueue.h"
#include "core/Log.h"
#include "core/Resource.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "io/ModelLoader.h"
#include "material/MatField.h"
#include "scene/Scene.h"
#include "scene/SceneObject.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qorv;

constexpr int kUsdMaterialTextures = 8;
constexpr uint32_t kUsdMaterialTextureSize = 2048;

// The folder with the eight noisy PNGs and the USD layer whose material uses them.
std::string usdMaterialBenchFolder()
{
    static const std::string folder = [] {
        const char* argv[] = {"bench", "-log-none"};
        Log::boot(2, argv);
        char pattern[] = "/tmp/lantrix-usd-material-bench-XXXXXX";
        const std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
        uint32_t seed = 12345;
        for (int t = 0; t < kUsdMaterialTextures; ++t) {
            SmartReference<Image> image(
                Image::create(ImageDesc(kUsdMaterialTextureSize, kUsdMaterialTextureSize, ImageFormat::BGRA8)));
            uint8_t* p = static_cast<uint8_t*>(image->getData());
            for (size_t i = 0; i < size_t(kUsdMaterialTextureSize) * kUsdMaterialTextureSize * 4; ++i) {
                seed = seed * 1664525u + 1013904223u;
                p[i] = uint8_t((i / 4 % 251) + (seed >> 29));  // gradients with a little noise
            }
            ImageLoader::writeFile(image.get(), (dir + "/t" + std::to_string(t) + ".png").c_str());
        }
        const char* inputs[kUsdMaterialTextures] = {"color3f inputs:diffuseColor", "normal3f inputs:normal",
                                                    "float inputs:displacement", "float inputs:roughness",
                                                    "float inputs:metallic", "float inputs:occlusion",
                                                    "color3f inputs:emissiveColor", "float inputs:opacity"};
        std::string text = "#usda 1.0\ndef Mesh \"M\" {\n point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]\n"
                           " int[] faceVertexCounts = [3]\n int[] faceVertexIndices = [0, 1, 2]\n"
                           " rel material:binding = </Looks/Mat>\n}\n"
                           "def Scope \"Looks\" { def Material \"Mat\" {\n"
                           " token outputs:surface.connect = </Looks/Mat/S.outputs:surface>\n"
                           " def Shader \"S\" {\n  int inputs:useSpecularWorkflow = 0\n";
        for (int t = 0; t < kUsdMaterialTextures; ++t)
            text += std::string("  ") + inputs[t] + ".connect = </Looks/Mat/T" + std::to_string(t) + ".outputs:r>\n";
        text += " }\n";
        for (int t = 0; t < kUsdMaterialTextures; ++t)
            text += " def Shader \"T" + std::to_string(t) + "\" { asset inputs:file = @./t" + std::to_string(t) + ".png@ }\n";
        text += "} }\n";
        FILE* f = std::fopen((dir + "/material.usda").c_str(), "w");
        std::fputs(text.c_str(), f);
        std::fclose(f);
        return dir;
    }();
    return folder;
}

void BM_UsdMaterialEightTexturesImport(benchmark::State& state)
{
    const std::string folder = usdMaterialBenchFolder();
    SmartReference<Scene> scene(new Scene(nullptr, true));
    Preferences::Global.duplicateMaterialImport = 1;  // each import translates the material again
    ModelLoader::Params params;
    params.scene = scene.get();
    params.loadMaterials = true;
    params.tangentMethod = 0;
    for (auto _ : state) {
        Resource::clearCache(TextureResource::kType);
        if (!ModelLoader::readFile((folder + "/material.usda").c_str(), params))
            state.SkipWithError("import failed");
    }
    state.counters["workers"] = double(JobQueue::Main.threadCount());
    Preferences::Global.reset();
}
BENCHMARK(BM_UsdMaterialEightTexturesImport)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same texture loads on a queue of `state.range(0)` workers (1: one after another).
void BM_UsdMaterialTextureLoads(benchmark::State& state)
{
    const std::string folder = usdMaterialBenchFolder();
    const int textures = int(state.range(1));
    JobQueue queue(uint32_t(state.range(0)));
    rux::TextureDesc desc = defaultCompositorTextureDesc();
    desc.sampler.maxAnisotropy = 1;
    for (auto _ : state) {
        Resource::clearCache(TextureResource::kType);
        std::vector<SmartReference<TextureLoadJob>> jobs;
        for (int t = 0; t < textures; ++t) {
            jobs.push_back(TextureResource::jobFromFile((folder + "/t" + std::to_string(t) + ".png").c_str(), desc, 0, false));
            queue.submit(jobs.back());
        }
        for (auto& job : jobs) {
            queue.wait(job.get());
            benchmark::DoNotOptimize(TextureResource::createFromJob(job.get()));
        }
    }
}
BENCHMARK(BM_UsdMaterialTextureLoads)
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({8, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace
