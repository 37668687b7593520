// Texture resources on lavapipe: GPU BC4 compression of a 4K channel against the CPU
// encoder, and texture load jobs (decode and mips on workers, upload on the main thread).

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Timer.h"
#include "image/ImageEditor.h"
#include "image/codecs/ImageLoader.h"
#include "image/compression/TextureCompressor.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qorv;

// Times encoding a channel to BC4 on the device and on the CPU, loading PNG files through jobs,
// decoding one PNG, and refreshing one changed chunk of a sparse image. The pictures come from
// fixed arithmetic, so each run sees the same pixels, and making them stays outside the timed
// loops. Benchmarks that use the device skip themselves when it cannot be booted. Wall time is
// reported throughout, since the calling thread's CPU time would leave out work done on the device
// and on job threads.
constexpr uint32_t kSide = 4096;

// The static keeps the first answer, so after a failed boot the later device benchmarks skip
// without trying again.
bool textureDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

// Builds diagonal bands that rise by 3 for each 16-pixel step in x or y, plus 0 to 7 of noise from
// the generator's top three bits. At x = 40, y = 20 the base is (2 + 1) * 3 = 9, so the byte lies
// between 9 and 16; larger sums wrap at 256. The fixed seed gives both encoders the same input.
SmartReference<Image> noiseChannel(uint32_t side)
{
    SmartReference<Image> image = new Image(ImageDesc(side, side, ImageFormat::R8));
    uint32_t s = 12345;
    for (uint64_t i = 0; i < image->getDataSize(); ++i) {
        s = s * 1664525u + 1013904223u;
        image->getData()[i] = (uint8_t)(((i % side) / 16 + (i / side) / 16) * 3 + (s >> 29));
    }
    return image;
}

void BM_TextureGpuBC4_4K(benchmark::State& state)
{
    if (!textureDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<TextureResource> source = TextureResource::create(rux::TextureDesc(), noiseChannel(kSide), 0, 0);
    rux::TextureDesc d;
    d.width = d.height = kSide;
    d.format = rux::PIXEL_FORMAT_BC4;
    SmartReference<TextureResource> blocks = TextureResource::create(d, nullptr, 0, 0);
    if (!source || !blocks) {
        state.SkipWithError("cannot create the textures");
        return;
    }
    TextureCompressor compressor;
    for (auto _ : state) {
        if (!compressor.compressBC4({&blocks->getTexture()}, {&source->getTexture()})) {
            state.SkipWithError("compression refused");
            return;
        }
        // Waits for the device inside the timed loop; otherwise an iteration could end with the
        // encoding still running.
        rux::Render::finish();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TextureGpuBC4_4K)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextureCpuBC4_4K(benchmark::State& state)
{
    SmartReference<Image> channel = noiseChannel(kSide);
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageEditor::encodeBC4(channel.get(), true).get());
    state.SetItemsProcessed((int64_t)state.iterations() * kSide * kSide);
}
BENCHMARK(BM_TextureCpuBC4_4K)->Unit(benchmark::kMillisecond)->UseRealTime();

// `files` PNGs of side x side through load jobs; reports the main thread's share
// (createFromJob: the uploads) as a counter next to the wall time.
void BM_TextureLoadJobs(benchmark::State& state)
{
    if (!textureDevice()) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t files = (uint32_t)state.range(0), side = (uint32_t)state.range(1);
    // mkdtemp fills in the X's in place, so the array must be writable and outlive folder, which
    // points into it.
    char folderTemplate[] = "/tmp/texture-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    std::vector<std::string> paths;
    SmartReference<Image> picture = new Image(ImageDesc(side, side, ImageFormat::BGRA8));
    // Bits 24 to 29 of the product give repeatable bytes from 0 to 63: byte 1 is 2654435761 >> 24
    // = 158, masked to 30.
    for (uint64_t i = 0; i < picture->getDataSize(); ++i)
        picture->getData()[i] = (uint8_t)(i * 2654435761u >> 24 & 0x3F);
    for (uint32_t f = 0; f < files && folder; ++f) {
        paths.push_back(std::string(folder) + "/t" + std::to_string(f) + ".png");
        ImageLoader::writeFile(picture.get(), paths.back().c_str());
    }
    double mainSeconds = 0;
    for (auto _ : state) {
        std::vector<SmartReference<TextureLoadJob>> jobs;
        for (const std::string& p : paths)
            jobs.push_back(TextureResource::jobFromFile(p.c_str(), rux::TextureDesc(), TextureFlags::MipFull, true));
        for (auto& job : jobs)
            JobQueue::Main.submit(job);
        for (auto& job : jobs)
            JobQueue::Main.wait(job.get());
        // The clock starts after every job has been waited for, which keeps the workers' decoding
        // out of main_ms. Ticks are taken as nanoseconds.
        const uint64_t start = Timer::ticks();
        for (auto& job : jobs)
            benchmark::DoNotOptimize(TextureResource::createFromJob(job.get()).get());
        rux::Render::finish();
        mainSeconds += (double)(Timer::ticks() - start) / 1e9;
        state.PauseTiming();
        // The next iteration loads the same paths, so the jobs and cached textures of this one are
        // dropped first, off the clock.
        jobs.clear();
        Resource::clearCache(TextureResource::kType);
        state.ResumeTiming();
    }
    state.counters["main_ms"] = benchmark::Counter(1000.0 * mainSeconds / state.iterations());
    for (const std::string& p : paths)
        FileSystem::deleteFile(p.c_str());
    if (folder)
        FileSystem::deleteFolder(folder);
}
BENCHMARK(BM_TextureLoadJobs)->Args({16, 2048})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
// 64 pictures of 4096 x 4096: about 5.4 GB of textures with their mips.
BENCHMARK(BM_TextureLoadJobs)->Args({64, 4096})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Reads one file and builds its mips on the calling thread, giving the cost of a single picture
// without the job queue or an upload.
void BM_TextureDecodeOne(benchmark::State& state)
{
    const uint32_t side = (uint32_t)state.range(0);
    char folderTemplate[] = "/tmp/texture-bench-XXXXXX";
    const char* folder = mkdtemp(folderTemplate);
    const std::string path = std::string(folder ? folder : "/tmp") + "/one.png";
    SmartReference<Image> picture = new Image(ImageDesc(side, side, ImageFormat::BGRA8));
    for (uint64_t i = 0; i < picture->getDataSize(); ++i)
        picture->getData()[i] = (uint8_t)(i * 2654435761u >> 24 & 0x3F);
    ImageLoader::writeFile(picture.get(), path.c_str());
    for (auto _ : state) {
        SmartReference<Image> image = ImageLoader::readFile(path.c_str());
        ImageEditor::generateMipmaps(image.get(), false);
        benchmark::DoNotOptimize(image.get());
    }
    FileSystem::deleteFile(path.c_str());
    if (folder)
        FileSystem::deleteFolder(folder);
}
BENCHMARK(BM_TextureDecodeOne)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// A painted 4096 x 4096 layer in 128-pixel chunks; one chunk is painted again and the
// sparse image refreshed. "encodes" counts the chunks whose blob was made anew (1).
void BM_TextureSparseUpdateOneChunk4K(benchmark::State& state)
{
    if (!textureDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Image> picture = new Image(ImageDesc(kSide, kSide, ImageFormat::BGRA8));
    // Setting the low bit leaves no byte zero and so no chunk blank; the check below expects all
    // 32 * 32 = 1024 chunks.
    for (uint64_t i = 0; i < picture->getDataSize(); ++i)
        picture->getData()[i] = (uint8_t)(i * 2654435761u >> 24) | 1;
    rux::TextureDesc d;
    d.format = ImageFormat::BGRA8;
    SmartReference<TextureResource> before = TextureResource::create(d, picture, TextureFlags::MipOneLevel, 1001);
    SparseImage base = sparseImageFromTexture(before ? &before->getTexture() : nullptr, 128);
    // Changes one byte of the pixel at x = 2000, y = 1000, which lies in chunk column 15, row 7.
    // base has to be taken before this, as it stands for the unchanged layer.
    picture->getData()[(uint64_t)1000 * picture->getRowSize() + 2000 * 4] ^= 0x5a;
    SmartReference<TextureResource> after = TextureResource::create(d, picture, TextureFlags::MipOneLevel, 1001);
    if (!before || !after || base.getChunkCount() != (kSide / 128) * (kSide / 128)) {
        state.SkipWithError("cannot build the layer");
        return;
    }
    uint64_t encodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration updates a new copy of base, because a copy already updated would no
        // longer differ from the texture.
        SparseImage sparse = base;
        state.ResumeTiming();
        sparse.updateWithDiff(&after->getTexture());
        state.PauseTiming();
        encodes = 0;
        for (uint32_t i = 0; i < sparse.getChunkCount(); ++i) {
            bool kept = false;
            // Blobs are compared by address, so one encoded again to equal bytes still counts as
            // new. Searching all of base means the chunk order need not match.
            for (uint32_t j = 0; j < base.getChunkCount() && !kept; ++j)
                kept = base.getChunk(j).blob.get() == sparse.getChunk(i).blob.get();
            encodes += kept ? 0 : 1;
        }
        state.ResumeTiming();
    }
    state.counters["encodes"] = benchmark::Counter((double)encodes);
    releaseSparseImageGpuPrograms();
}
BENCHMARK(BM_TextureSparseUpdateOneChunk4K)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
