// The procedural sky on the device: one whole generation at the program's sizes (six
// 2048 x 2048 background faces, six 256 x 256 lighting faces with their read-back, the
// importance map and the encodings), the lighting pass alone at a small background, and
// the GPU importance map of a 256 x 256 cube. Run from the data folder (shaders are read
// by path):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=Sky
#include <benchmark/benchmark.h>

#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/SkyBoxResource.h"

namespace {

using namespace qorv;

bool device()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

void generate(benchmark::State& state, uint32_t backgroundSize, uint32_t lightingSize)
{
    if (!device()) {
        state.SkipWithError("no device");
        return;
    }
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky bench");
    SkyBoxResource::ProceduralSkyParams params;
    params.time = 10.0f;
    for (auto _ : state) {
        sky->generateSky(params, backgroundSize, lightingSize);
        rux::Render::finish();
        params.time += 0.01f;
    }
    sky->releaseTextures();
}

void BM_SkyGenerateProgramSizes(benchmark::State& state) { generate(state, 2048, 256); }
void BM_SkyGenerateLightingOnly(benchmark::State& state) { generate(state, 16, 256); }

void BM_SkyImportanceMapGPU(benchmark::State& state)
{
    if (!device()) {
        state.SkipWithError("no device");
        return;
    }
    SkyBoxResource* sky = SkyBoxResource::createConstant("sky bench importance");
    SkyBoxResource::ProceduralSkyParams params;
    sky->generateSky(params, 16, 256);
    for (auto _ : state) {
        float mean = 0.0f;
        SmartReference<TextureResource> map = SkyBoxResource::createImportanceMapGPU(sky->getReflectionTexture(), -1, &mean);
        benchmark::DoNotOptimize(mean);
    }
    sky->releaseTextures();
}

BENCHMARK(BM_SkyGenerateProgramSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SkyGenerateLightingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyImportanceMapGPU)->Unit(benchmark::kMillisecond);

}  // namespace
