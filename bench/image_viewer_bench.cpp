// The image viewer on the device: the difference sums of two 4096 x 4096 images
// against the RMS worked out on the CPU, and the colour under the pointer of a
// 4096 x 4096 RGBA float texture read texel by texel against downloading it whole; then
// the pointer readout over the largest float textures a viewer can be handed (16384
// wide), with the process's peak memory, which the readout must not raise.
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/ui/ImageDiff.h"
#include "image/ui/TexelReadback.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qorv {
namespace {

constexpr uint32_t kViewerBenchSize = 4096;

struct ImageViewerBenchScene {
    SmartReference<TextureResource> a, b, large;
    double cpuRms = 0.0;
    bool ok = false;

    static SmartReference<TextureResource> texture(uint8_t format, const void* bytes)
    {
        SmartReference<Image> image(Image::create(ImageDesc(kViewerBenchSize, kViewerBenchSize, format)));
        if (!image)
            return {};
        std::memcpy(image->getData(), bytes, size_t(image->getTotalSize()));
        rux::TextureDesc desc;
        desc.width = desc.height = uint16_t(kViewerBenchSize);
        desc.format = format;
        return TextureResource::create(desc, image, TextureFlags::MipOneLevel, 0);
    }

    ImageViewerBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        const size_t bytes = size_t(kViewerBenchSize) * kViewerBenchSize * 4;
        std::vector<uint8_t> x(bytes), y(bytes);
        std::mt19937 rng(11);
        double sum = 0.0;
        for (size_t i = 0; i < bytes; ++i) {
            x[i] = uint8_t(rng());
            y[i] = uint8_t(rng());
            const double d = double(x[i]) - double(y[i]);
            sum += d * d;
        }
        cpuRms = std::sqrt(sum / double(bytes)) / 255.0;
        a = texture(ImageFormat::RGBA8, x.data());
        b = texture(ImageFormat::RGBA8, y.data());
        std::vector<float> floats(size_t(kViewerBenchSize) * kViewerBenchSize * 4, 0.5f);
        large = texture(ImageFormat::RGBA_FLOAT32, floats.data());
        ok = a && b && large;
    }
};

ImageViewerBenchScene& imageViewerBenchScene()
{
    static ImageViewerBenchScene scene;
    return scene;
}

void BM_ImageViewerDiff4096(benchmark::State& state)
{
    ImageViewerBenchScene& scene = imageViewerBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    ImageDiffResult result;
    for (auto _ : state) {
        result = ImageDiff::compute(&scene.a->getTexture(), &scene.b->getTexture());
        benchmark::DoNotOptimize(result);
    }
    state.counters["gpu_rms"] = result.rms;
    state.counters["cpu_rms"] = scene.cpuRms;
    state.counters["rms_error"] = std::fabs(double(result.rms) - scene.cpuRms);
}
BENCHMARK(BM_ImageViewerDiff4096)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImageViewerTexelReadback(benchmark::State& state)
{
    ImageViewerBenchScene& scene = imageViewerBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    float rgba[4] = {};
    uint32_t x = 0;
    for (auto _ : state) {
        x = (x + 97) % kViewerBenchSize;
        benchmark::DoNotOptimize(readTexel(scene.large->getTexture(), x, x, rgba));
    }
    state.counters["bytes_read"] = 16.0;
}
BENCHMARK(BM_ImageViewerTexelReadback)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ImageViewerFullDownload(benchmark::State& state)
{
    ImageViewerBenchScene& scene = imageViewerBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    double bytes = 0.0;
    for (auto _ : state) {
        SmartReference<Image> copy = LayerPaintSupport::downloadTexture(scene.large.get(), false);
        bytes = copy ? double(copy->getTotalSize()) : 0.0;
        benchmark::DoNotOptimize(copy);
    }
    state.counters["bytes_read"] = bytes;
}
BENCHMARK(BM_ImageViewerFullDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

// The process's peak resident memory in MiB (VmHWM), 0 when unknown.
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

// A device texture of the given size left empty (what it holds does not change how long
// one texel takes to come back), made only when its benchmark runs.
void texelReadbackOnEmptyTexture(benchmark::State& state, uint32_t width, uint32_t height)
{
    if (!imageViewerBenchScene().ok) {
        state.SkipWithError("no device");
        return;
    }
    const double before = peakResidentMiB();
    rux::TextureDesc desc;
    desc.width = uint16_t(width);
    desc.height = uint16_t(height);
    desc.format = ImageFormat::RGBA_FLOAT32;
    SmartReference<TextureResource> texture =
        TextureResource::create(desc, SmartReference<Image>(), TextureFlags::MipOneLevel, 0);
    if (!texture || texture->getTexture().getDesc().width != width) {
        char why[96];
        std::snprintf(why, sizeof why, "the device refused a %u x %u RGBA float texture (%.1f GiB)", width, height,
                      double(desc.getMemorySize()) / double(1u << 30));
        state.SkipWithError(why);
        return;
    }
    const double made = peakResidentMiB();
    float rgba[4] = {};
    uint32_t x = 0;
    for (auto _ : state) {
        x = (x + 4099) % width;
        benchmark::DoNotOptimize(readTexel(texture->getTexture(), x, x % height, rgba));
    }
    state.counters["texture_mib"] = double(desc.getMemorySize()) / 1048576.0;
    state.counters["peak_before_mib"] = before;
    state.counters["peak_with_texture_mib"] = made;
    state.counters["peak_after_readouts_mib"] = peakResidentMiB();
    state.counters["bytes_read"] = 16.0;
}

void BM_ImageViewerTexelReadback16384(benchmark::State& state) { texelReadbackOnEmptyTexture(state, 16384, 16384); }
BENCHMARK(BM_ImageViewerTexelReadback16384)->Unit(benchmark::kMillisecond)->Iterations(20);

// Half the height: 2 GiB, the largest single allocation lavapipe grants.
void BM_ImageViewerTexelReadback16384x8192(benchmark::State& state)
{
    texelReadbackOnEmptyTexture(state, 16384, 8192);
}
BENCHMARK(BM_ImageViewerTexelReadback16384x8192)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace qorv
