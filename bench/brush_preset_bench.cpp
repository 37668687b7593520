// Brush presets: "Save Preset to Disk..." as a whole (document, 1024 x 1024 preview
// rendered from the written file, its 256 x 256 copy, two PNGs) against one 1024 x 1024
// thumbnail render plus one PNG write; and a brush's stored blocks and JSON object, each
// written and read back, against a copy of the block bytes; the brush editor's 512 x 256
// sample-stroke preview against writing its bytes once.

#include "core/FileSystem.h"
#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/codecs/ImageLoader.h"
#include "paint/BrushExport.h"
#include "paint/BrushPreviewStroke.h"
#include "paint/BrushThumbnail.h"
#include "texproject/MaterialSurface.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace qorv;

namespace {

std::string brushPresetBenchFolder()
{
    std::string pattern = "/tmp/lantrix-brush-bench-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_BrushPresetSaveToDisk(benchmark::State& state)
{
    const std::string folder = brushPresetBenchFolder();
    const Brush brush;
    const MaterialSurface surface;
    const JSONObject document = BrushExport::buildPresetJSON(BrushExport::presetManifest(), surface, brush,
                                                             ChannelBitmask(0xFFFFFF), JSONObject());
    std::vector<std::string> refs;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BrushExport::savePresetFromJSON(document.duplicate(), folder.c_str(), "./", "Bench", true, true, refs));
    FileSystem::deleteFolder(folder.c_str());
}
BENCHMARK(BM_BrushPresetSaveToDisk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BrushPresetOneRenderAndPNG(benchmark::State& state)
{
    const std::string folder = brushPresetBenchFolder();
    const Brush brush;
    const MaterialSurface surface;
    const std::string path = folder + "/one.png";
    for (auto _ : state) {
        SmartReference<Image> image =
            BrushExport::createToolThumbnail(&brush, &surface, ChannelBitmask(0xFFFFFF), 1024, 1024);
        benchmark::DoNotOptimize(ImageLoader::writeFile(image.get(), path.c_str()));
    }
    FileSystem::deleteFolder(folder.c_str());
}
BENCHMARK(BM_BrushPresetOneRenderAndPNG)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string brushPresetBenchBlocks(const Brush& brush)
{
    MemoryWriteStream out(0, 1 << 12);
    Serializer serializer(&out, Serializer::HintUndoHistory);
    brush.write(serializer);
    return std::string(reinterpret_cast<const char*>(out.data), size_t(out.length()));
}

void BM_BrushBlocksRoundTrip(benchmark::State& state)
{
    const Brush brush;
    for (auto _ : state) {
        const std::string bytes = brushPresetBenchBlocks(brush);
        MemoryReadStream in(bytes.data(), int64_t(bytes.size()));
        Serializer serializer(&in, Serializer::HintUndoHistory);
        Brush back;
        back.read(serializer);
        benchmark::DoNotOptimize(back.size.value);
    }
}
BENCHMARK(BM_BrushBlocksRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BrushJSONRoundTrip(benchmark::State& state)
{
    const Brush brush;
    const JSONObject manifest = Brush::presetManifest();
    for (auto _ : state) {
        Brush back;
        back.fromJSON(brush.toJSON(manifest));
        benchmark::DoNotOptimize(back.size.value);
    }
}
BENCHMARK(BM_BrushJSONRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_BrushBytesCopy(benchmark::State& state)
{
    const std::string bytes = brushPresetBenchBlocks(Brush());
    std::string copy(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_BrushBytesCopy)->Unit(benchmark::kMicrosecond);

// What the editor pays when the brush changes: one preview picture of the default brush.
void BM_BrushPreviewStroke(benchmark::State& state)
{
    const Brush brush;
    for (auto _ : state)
        benchmark::DoNotOptimize(BrushPreviewStroke::render(brush, 512, 256).get());
}
BENCHMARK(BM_BrushPreviewStroke)->Unit(benchmark::kMillisecond);

// The floor: filling the picture's 512 x 256 BGRA bytes once.
void BM_BrushPreviewFill(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(512) * 256 * 4);
    for (auto _ : state) {
        std::memset(pixels.data(), 5, pixels.size());
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_BrushPreviewFill)->Unit(benchmark::kMillisecond);

}  // namespace
