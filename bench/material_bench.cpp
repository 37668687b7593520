// Material text throughput and compositor parameter records.
//   MaterialTextWrite / MaterialTextRead: an eight-layer mask material with a field of
//   each kind per subroutine, written and read (bytes/s = text bytes).
//   WordScanBaseline: the bare word scan of the same text (the reader's floor).
//   CompositorRecords: 1000 materials x 8 layers of Mask compositor blocks through the
//   binder, against MemcpyRecords of the same bytes.
//   MaskMaterial40Read: a mask material whose 40 masks are 4096 x 4096 PNGs, read from
//   its text (the masks decode on workers, upload on the main thread): wall time, with
//   CPU time being the main thread's. MaskDecodeSerial: the same 40 files decoded one
//   after the other on one thread (each mask's load job: decode and mip chain); counters slowest_ms (the longest single decode) and
//   per_core_ms (the serial total divided by the worker count): the floors the parallel
//   read is measured against.

#include "core/FileSystem.h"
#include "core/JobQueue.h"
#include "core/Timer.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "material/MaterialLayerCompositor.h"
#include "material/MaterialTestSupport.h"
#include "render/Binder.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qorv;

struct MaterialFixture {
    MaterialFixture()
    {
        material = new Material();
        material->fromString(getDefaultMaterialText());
        material->setCompositionMode(LayeringMask);
        for (uint32_t layer = 1; layer < 8; ++layer)
            material->addLayer(layer);
        text = material->toString();
    }
    testing::TestDataClasses classes;
    SmartReference<Material> material;
    std::string text;
};

MaterialFixture& materialFixture()
{
    static MaterialFixture f;
    return f;
}

void MaterialTextWrite(benchmark::State& state)
{
    MaterialFixture& f = materialFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.material->toString());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(MaterialTextWrite)->Unit(benchmark::kMillisecond);

void MaterialTextRead(benchmark::State& state)
{
    MaterialFixture& f = materialFixture();
    for (auto _ : state) {
        SmartReference<Material> m(new Material());
        benchmark::DoNotOptimize(m->fromString(f.text.c_str()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(MaterialTextRead)->Unit(benchmark::kMillisecond);

void WordScanBaseline(benchmark::State& state)
{
    MaterialFixture& f = materialFixture();
    for (auto _ : state) {
        StringParse parse(f.text);
        std::string word;
        size_t words = 0;
        while (parse.readWord(word))
            ++words;
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.text.size()));
}
BENCHMARK(WordScanBaseline)->Unit(benchmark::kMillisecond);

constexpr int kMaterials = 1000;
constexpr uint32_t kLayers = 8;

void CompositorRecords(benchmark::State& state)
{
    SmartReference<MaterialLayerCompositor> comp =
        createMaterialLayerCompositor(LayeringMask, nullptr, nullptr, nullptr, nullptr, kLayers);
    comp->matchSettingCount(kLayers);
    for (auto _ : state) {
        Binder binder;
        for (int m = 0; m < kMaterials; ++m)
            for (uint32_t layer = 0; layer < kLayers; ++layer) {
                comp->bindParams(binder, layer);
                binder.commit();
            }
        benchmark::DoNotOptimize(binder.params.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials * kLayers);
}
BENCHMARK(CompositorRecords)->Unit(benchmark::kMicrosecond);

void MemcpyRecords(benchmark::State& state)
{
    const uint8_t record[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (auto _ : state) {
        std::string bytes(size_t(kMaterials) * kLayers * sizeof(record), '\0');
        for (size_t i = 0; i < size_t(kMaterials) * kLayers; ++i)
            std::memcpy(bytes.data() + i * sizeof(record), record, sizeof(record));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMaterials * kLayers);
}
BENCHMARK(MemcpyRecords)->Unit(benchmark::kMicrosecond);


// What the mask compositor loads its masks with: a full mip chain, modification tracked.
constexpr uint32_t kMaskLoadFlags = TextureFlags::MipFull | TextureFlags::TrackModification;

// Forty 4K grey masks on disk and the text of a mask material naming them.
struct MaskFiles {
    static constexpr uint32_t kMasks = 40, kSide = 4096;
    MaskFiles()
    {
        char folderTemplate[] = "/tmp/material-bench-XXXXXX";
        if (const char* made = mkdtemp(folderTemplate))
            folder = made;
        SmartReference<Image> picture = new Image(ImageDesc(kSide, kSide, ImageFormat::R8));
        for (uint64_t i = 0; i < picture->getDataSize(); ++i)
            picture->getData()[i] = (uint8_t)((i % kSide) / 16 + (i / kSide) / 16 + (i * 2654435761u >> 29));
        std::string masks;
        for (uint32_t m = 0; m < kMasks && !folder.empty(); ++m) {
            paths.push_back(folder + "/mask" + std::to_string(m) + ".png");
            ImageLoader::writeFile(picture.get(), paths.back().c_str());
            masks += "Mask " + std::to_string(m + 1) + " = @Tex file \"" + paths.back() + "\" srgb 0 @EndTex\n";
        }
        SmartReference<Material> material(new Material());
        material->fromString(getDefaultMaterialText());
        material->setCompositionMode(LayeringMask);
        text = material->toString();
        // The masks block gets exactly these masks, in place of any the compositor made.
        const size_t at = text.find("@Masks\n"), end = text.find("@MasksEnd");
        if (at != std::string::npos && end != std::string::npos && end > at)
            text.replace(at + 7, end - at - 7, masks);
    }
    ~MaskFiles()
    {
        for (const std::string& p : paths)
            FileSystem::deleteFile(p.c_str());
        if (!folder.empty())
            FileSystem::deleteFolder(folder.c_str());
    }
    std::string folder, text;
    std::vector<std::string> paths;
};

MaskFiles& maskFiles()
{
    static MaskFiles files;
    return files;
}

bool materialDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

void MaskMaterial40Read(benchmark::State& state)
{
    if (!materialDevice()) {
        state.SkipWithError("no device");
        return;
    }
    MaskFiles& files = maskFiles();
    for (auto _ : state) {
        SmartReference<Material> m(new Material());
        if (!m->fromString(files.text.c_str())) {
            state.SkipWithError("the material did not read");
            return;
        }
        auto* mask = static_cast<MaskMaterialLayerCompositor*>(m->getCompositor());
        if (!mask || mask->getMaskCount() != MaskFiles::kMasks || !mask->getMaskTexture(MaskFiles::kMasks - 1)) {
            const size_t count = mask ? mask->getMaskCount() : 0;
            const bool loaded = count && mask->getMaskTexture(count - 1);
            state.SkipWithError(("the masks did not load: " + std::to_string(count) + " masks, last " +
                                 (loaded ? "loaded" : "empty"))
                                    .c_str());
            return;
        }
        rux::Render::finish();
        state.PauseTiming();
        m = nullptr;
        Resource::clearCache(TextureResource::kType);
        state.ResumeTiming();
    }
}
BENCHMARK(MaskMaterial40Read)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void MaskDecodeSerial(benchmark::State& state)
{
    MaskFiles& files = maskFiles();
    double slowest = 0, total = 0;
    for (auto _ : state) {
        Resource::clearCache(TextureResource::kType);
        for (const std::string& p : files.paths) {
            // The work of one mask's load job (decode and mip chain), on this thread.
            const std::string descriptor = "@Tex file \"" + p + "\" srgb 0 @EndTex";
            const uint64_t start = Timer::ticks();
            SmartReference<TextureLoadJob> job =
                TextureResource::jobFromDesc(descriptor.c_str(), rux::TextureDesc(), kMaskLoadFlags, false);
            if (!job) {
                state.SkipWithError("a mask did not open");
                return;
            }
            job->execute();
            benchmark::DoNotOptimize(job->image.get());
            const double seconds = (double)(Timer::ticks() - start) / 1e9;
            slowest = std::max(slowest, seconds);
            total += seconds;
        }
    }
    const double workers = std::max(1u, JobQueue::Main.threadCount());
    state.counters["slowest_ms"] = benchmark::Counter(1000.0 * slowest);
    state.counters["per_core_ms"] = benchmark::Counter(1000.0 * total / state.iterations() / workers);
    state.counters["workers"] = benchmark::Counter(workers);
}
BENCHMARK(MaskDecodeSerial)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
