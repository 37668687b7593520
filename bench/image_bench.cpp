// Image figures: PNG decoding spread over the job queue against one thread, mip chain
// generation against a plain copy, QIMG writing and reading of a 4K RGBA16 image, and
// the CPU block encoders (megapixels per second, one thread and the queue's workers).

#include "core/Job.h"
#include "core/JobQueue.h"
#include "core/MemoryStream.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qorv;

namespace {

// A picture with smooth areas and some noise, like a photographed texture.
SmartReference<Image> picture(uint32_t w, uint32_t h, uint8_t format)
{
    SmartReference<Image> image(new Image(ImageDesc(w, h, format)));
    // The fixed seed makes each call with the same size and format give the same bytes, so runs
    // can be compared.
    uint32_t state = 12345;
    const uint32_t size = image->getPixelSize();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // A linear congruential step that relies on unsigned wrap-around at 32 bits. Its low
            // bits repeat after short periods, so the noise below takes the top three, a value
            // from 0 to 7.
            state = state * 1664525u + 1013904223u;
            uint8_t* p = image->getData() + ((uint64_t)y * w + x) * size;
            // Works byte by byte, not channel by channel, so a 16-bit channel gets two separately
            // computed bytes. At x = 170, y = 90, byte 0 is 170 / 17 + 90 / 9 = 20 plus the noise,
            // and byte 1 is 340 / 17 + 10 = 30 plus the same noise. The mask wraps the ramps at
            // 256.
            for (uint32_t c = 0; c < size; ++c)
                p[c] = (uint8_t)((x * (c + 1) / 17 + y / 9 + (state >> 29)) & 0xff);
        }
    // Byte 3 of each BGRA8 pixel is alpha; it is made opaque, over the ramp written above.
    if (format == ImageFormat::BGRA8)
        for (uint64_t i = 3; i < image->getDataSize(); i += 4)
            image->getData()[i] = 255;
    return image;
}

const std::string& png4k()
{
    // Encoded on the first call and kept for the whole run. The benchmark calls this before its
    // timed loop, so the encoding is not measured.
    static const std::string bytes = [] {
        SmartReference<Image> image = picture(4096, 4096, ImageFormat::BGRA8);
        MemoryWriteStream out(0, 1 << 20);
        ImageLoader::writeStreamPNG(image, out, false);
        return std::string((const char*)out.data, (size_t)out.length());
    }();
    return bytes;
}

struct DecodeJob : Job {
    // Borrowed, not owned: the string has to outlive the job. The static one from png4k() does.
    const std::string* bytes = nullptr;
    void execute() override
    {
        // Each job reads through its own stream, so parallel decodes share only the constant bytes
        // and no read position.
        MemoryReadStream in(bytes->data(), (int64_t)bytes->size());
        SmartReference<Image> image = ImageLoader::readStreamPNG(in);
        benchmark::DoNotOptimize(image.get());
    }
};

// 64 decodes of one 4K PNG: one after another on this thread (Arg 0) or on the queue.
void BM_DecodePNG64(benchmark::State& state)
{
    const std::string& bytes = png4k();
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (int i = 0; i < 64; ++i) {
                MemoryReadStream in(bytes.data(), (int64_t)bytes.size());
                SmartReference<Image> image = ImageLoader::readStreamPNG(in);
                benchmark::DoNotOptimize(image.get());
            }
        } else {
            std::vector<SmartReference<DecodeJob>> jobs(64);
            for (auto& job : jobs) {
                job = new DecodeJob;
                job->bytes = &bytes;
                JobQueue::Main.submit(job);
            }
            // Waiting for all 64 inside the iteration makes the measured time cover the decodes
            // and not just their submission.
            for (auto& job : jobs)
                JobQueue::Main.wait(job);
        }
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
// Wall time is needed because the queue's decodes may run on other threads, which this thread's
// CPU time would miss.
BENCHMARK(BM_DecodePNG64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GenerateMipmaps4K(benchmark::State& state)
{
    SmartReference<Image> source = picture(4096, 4096, ImageFormat::BGRA8);
    for (auto _ : state) {
        // Each iteration needs a fresh copy without mips, and making that copy is kept out of the
        // time.
        state.PauseTiming();
        SmartReference<Image> image(source->duplicate());
        state.ResumeTiming();
        ImageEditor::generateMipmaps(image, state.range(0) != 0);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)source->getDataSize());
}
BENCHMARK(BM_GenerateMipmaps4K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Memcpy4K(benchmark::State& state)
{
    SmartReference<Image> source = picture(4096, 4096, ImageFormat::BGRA8);
    // The vector zero-fills its memory, so the target's pages are already touched before the first
    // timed copy.
    std::vector<uint8_t> target(source->getDataSize());
    for (auto _ : state) {
        std::memcpy(target.data(), source->getData(), target.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)source->getDataSize());
}
BENCHMARK(BM_Memcpy4K)->Unit(benchmark::kMillisecond);

void BM_QIMG4K(benchmark::State& state)
{
    SmartReference<Image> image = picture(4096, 4096, ImageFormat::RGBA16);
    MemoryWriteStream packed(0, 1 << 20);
    // Packed once before timing: the read case decodes it, and both cases take the ratio from its
    // length.
    ImageLoader::writeStreamQIMG(image, packed);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            MemoryWriteStream out(0, 1 << 20);
            ImageLoader::writeStreamQIMG(image, out);
        } else {
            MemoryReadStream in(packed.data, packed.length());
            SmartReference<Image> back = ImageLoader::readStreamQIMG(in);
            benchmark::DoNotOptimize(back.get());
        }
    }
    // Both directions count uncompressed bytes, 4096 x 4096 x 8 = 128 MiB an iteration, so their
    // rates compare directly.
    state.SetBytesProcessed(state.iterations() * (int64_t)image->getDataSize());
    state.counters["ratio"] = (double)packed.length() / (double)image->getDataSize();
}
BENCHMARK(BM_QIMG4K)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Block encoders over a 1024 x 1024 picture: Arg 0 one thread, Arg 1 the queue.
template <SmartReference<Image> (*Encode)(Image*, bool, JobQueue*), uint8_t Format>
void BM_Encode(benchmark::State& state)
{
    SmartReference<Image> source = picture(1024, 1024, ImageFormat::BGRA8);
    // Converted before the loop, so the encoder's time excludes it; only the BC6H run below needs
    // it.
    if (Format != ImageFormat::BGRA8)
        source = ImageEditor::convertPixelFormat(source, Format);
    for (auto _ : state) {
        SmartReference<Image> out = Encode(source, state.range(0) != 0, nullptr);
        benchmark::DoNotOptimize(out.get());
    }
    // One iteration is 1024 x 1024 / 1e6, about 1.05 megapixels; kIsRate divides the total by the
    // elapsed time.
    state.counters["Mpix/s"] = benchmark::Counter((double)state.iterations() * 1024 * 1024 / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_Encode, ImageEditor::encodeBC4, ImageFormat::BGRA8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Encode, ImageEditor::encodeBC5, ImageFormat::BGRA8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Encode, ImageEditor::encodeBC7, ImageFormat::BGRA8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Encode, ImageEditor::encodeBC6H, ImageFormat::RGBA_FLOAT16)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
