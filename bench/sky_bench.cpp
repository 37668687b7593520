// The procedural sky on the device: one whole generation at the program's sizes (six
// 2048 x 2048 background faces, six 256 x 256 lighting faces with their read-back, the
// importance map and the encodings), the lighting pass alone at a small background, and
// the GPU importance map of a 256 x 256 cube; and the same sky evaluated on the CPU over
// all of the job queue's workers at the program's sizes (six 256 x 256 lighting faces,
// six 2048 x 2048 background faces with the sun disc). Run from the data folder (shaders
// are read by path):
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=Sky
#include <benchmark/benchmark.h>

#include "core/JobQueue.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "render/SkyBoxResource.h"
#include "render/SkyModelCPU.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

namespace {

using namespace qorv;

bool skyDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

void generate(benchmark::State& state, uint32_t backgroundSize, uint32_t lightingSize)
{
    if (!skyDevice()) {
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
    if (!skyDevice()) {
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

// The CPU evaluation of one pass into a float cube allocated once; texels per second
// over all workers.
void evaluateCPU(benchmark::State& state, uint32_t size, bool backgroundPass)
{
    ImageDesc desc(size, size, ImageFormat::RGBA_FLOAT32);
    desc.faceCount = 6;
    SmartReference<Image> cube(Image::create(desc, "sky bench"));
    if (!cube) {
        state.SkipWithError("cannot allocate the cube");
        return;
    }
    SkyBoxResource::ProceduralSkyParams params;
    params.time = 10.0f;
    for (auto _ : state) {
        skymodel::evaluateCube(params, backgroundPass, *cube, JobQueue::Main);
        benchmark::DoNotOptimize(cube->getData());
        params.time += 0.01f;
    }
    state.counters["workers"] = JobQueue::Main.threadCount();
    state.SetItemsProcessed(state.iterations() * 6 * (int64_t)size * size);
}

void BM_SkyCPULighting(benchmark::State& state) { evaluateCPU(state, 256, false); }
void BM_SkyCPUBackground(benchmark::State& state) { evaluateCPU(state, 2048, true); }

BENCHMARK(BM_SkyGenerateProgramSizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SkyGenerateLightingOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyImportanceMapGPU)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkyCPULighting)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkyCPUBackground)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
