// The image viewer on the device: the difference sums of two 4096 x 4096 images
// against the RMS worked out on the CPU, and the colour under the pointer of a
// 4096 x 4096 RGBA float texture read texel by texel against downloading it whole.
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResource.h"
#include "image/ui/ImageDiff.h"
#include "image/ui/TexelReadback.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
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

}  // namespace
}  // namespace qorv
