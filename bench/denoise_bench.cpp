// Denoiser figures at 1920 x 1080: milliseconds per megapixel for each quality with 2
// and 8 threads (colour, albedo and normal as 16-byte float pixels, a separate output),
// against a plain copy of the bytes the run reads and writes.

#include "render/denoise/DenoiseDevice.h"
#include "render/denoise/DenoiseFilter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kDenoiseBenchWidth = 1920, kDenoiseBenchHeight = 1080;
// The product is taken in 32-bit integers, where 2,073,600 fits, and the division then gives
// 2.0736.
constexpr double kDenoiseBenchMegapixels = kDenoiseBenchWidth * kDenoiseBenchHeight / 1e6;

struct DenoiseBenchImages {
    std::vector<float> color, albedo, normal, output;
    DenoiseBenchImages()
    {
        // Four floats a pixel make 8,294,400 floats, about 33 MB an image. The resize calls zero
        // them, so the fourth float of each pixel stays 0.
        const size_t floats = size_t(kDenoiseBenchWidth) * kDenoiseBenchHeight * 4;
        color.resize(floats);
        albedo.resize(floats);
        normal.resize(floats);
        output.resize(floats);
        // The fixed seed gives the same noise in each run, so timings compare on equal input.
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        for (uint32_t y = 0; y < kDenoiseBenchHeight; ++y)
            for (uint32_t x = 0; x < kDenoiseBenchWidth; ++x) {
                const size_t p = (size_t(y) * kDenoiseBenchWidth + x) * 4;
                // A checkerboard of 40-pixel squares: x = 40, y = 0 gives 1 % 2 and 0.8, while x =
                // 40, y = 40 gives 2 % 2 and 0.2.
                const float a = ((x / 40 + y / 40) % 2) ? 0.8f : 0.2f;
                for (int c = 0; c < 3; ++c) {
                    albedo[p + c] = a;
                    // Each channel draws on its own, keeping the albedo about 70% of the time and
                    // dropping to black otherwise.
                    color[p + c] = a * (uniform(rng) < 0.7f ? 1.0f : 0.0f);
                }
                // The other components keep their zeros, so the normal is (0, 1, 0) everywhere.
                normal[p + 1] = 1.0f;
            }
    }
};

DenoiseBenchImages& denoiseBenchImages()
{
    // Built on first use and shared by both benchmarks, which overwrite only the output.
    static DenoiseBenchImages images;
    return images;
}

void BM_DenoiseFilter(benchmark::State& state)
{
    DenoiseBenchImages& images = denoiseBenchImages();
    std::shared_ptr<DenoiseDevice> device = DenoiseDevice::create();
    device->set("numThreads", int32_t(state.range(1)));
    if (!device->commit()) {
        state.SkipWithError("no denoise device");
        return;
    }
    std::unique_ptr<DenoiseFilter> filter = device->newFilter("RT");
    const uint32_t w = kDenoiseBenchWidth, h = kDenoiseBenchHeight;
    // Float3 with a 16-byte pixel stride takes three floats and steps over the fourth.
    filter->setImage("color", images.color.data(), DenoiseFormat::Float3, w, h, 0, 16);
    filter->setImage("albedo", images.albedo.data(), DenoiseFormat::Float3, w, h, 0, 16);
    filter->setImage("normal", images.normal.data(), DenoiseFormat::Float3, w, h, 0, 16);
    filter->setImage("output", images.output.data(), DenoiseFormat::Float3, w, h, 0, 16);
    filter->set("quality", int32_t(state.range(0)));
    // The albedo and normal made above carry no noise, which is what this flag tells the filter.
    filter->set("cleanAux", true);
    if (!filter->commit()) {
        state.SkipWithError("filter does not commit");
        return;
    }
    double ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!filter->execute())
            state.SkipWithError("denoise failed");
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    // ms sums all iterations and kAvgIterations divides by their number: 207.36 ms over 10
    // iterations is 100 / 10 = 10 ms/MP.
    state.counters["ms/MP"] = benchmark::Counter(ms / kDenoiseBenchMegapixels, benchmark::Counter::kAvgIterations);
}
// Six runs, with quality as range(0) and threads as range(1). Real time is used because work on
// other threads is missing from the main thread's CPU time.
BENCHMARK(BM_DenoiseFilter)
    ->ArgsProduct({ { 4, 5, 6 }, { 2, 8 } })
    ->ArgNames({ "quality", "threads" })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: copying the three inputs and the output once.
void BM_DenoiseTouchedBytesCopy(benchmark::State& state)
{
    DenoiseBenchImages& images = denoiseBenchImages();
    std::vector<float> target(images.color.size() * 4);
    const size_t bytes = images.color.size() * sizeof(float);
    double ms = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), images.color.data(), bytes);
        std::memcpy(target.data() + images.color.size(), images.albedo.data(), bytes);
        std::memcpy(target.data() + 2 * images.color.size(), images.normal.data(), bytes);
        // This fourth copy stands for the output write, bringing each iteration to 4 x 33,177,600
        // bytes.
        std::memcpy(images.output.data(), target.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms/MP"] = benchmark::Counter(ms / kDenoiseBenchMegapixels, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DenoiseTouchedBytesCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
