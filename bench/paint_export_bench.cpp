// The texture export of a 1024 x 1024 project (four colour fills over three channels:
// Albedo, perceptual; Roughness and Metalness, linear) into two maps, an RGB albedo PNG
// and an R+G+B mixmap TGA, on the device:
// - the whole run at 0.5x, 1x and 2x the project's size (at other sizes than the
//   project's it composites at the export size and again at its own afterwards);
// - the read-back and packing of both maps alone, at the project's size;
// - the image writers writing the same two packed images from memory, the part of the
//   run no export can avoid.
// And a 4096 x 4096 project of ten channels into five maps (PNG 8 and 16 bits, TGA,
// JPEG, another PNG), written as files: the whole run, the read-back and packing, and
// the writers writing the same images from memory; beside them ImageMagick's `convert`
// encoding the same packed images from raw files (the peer the issue names), and the
// read-back of the channels' textures against a memcpy of as many bytes.
// Run from the program folder (build/share/lantrix) so "data/..." resolves.

#include "core/FileSystem.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/RenderDevice.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/GraphEffect.h"
#include "texproject/ui/PaintExportRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

using namespace qorv;

namespace {

constexpr uint32_t kExportBenchSide = 1024;

class ExportBenchFill : public LayerEffect, public GraphCompositeEffect {
public:
    explicit ExportBenchFill(const vec4& c) : color(c) {}
    uint32_t getType() const override { return 0x46494C4C; }
    void setOwner(Layer* layer) override { owner = layer; }
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override { return SmartReference<LayerEffect>(new ExportBenchFill(color)); }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return (uint64_t(channel) << 40) ^ uint64_t(color.x * 1000.0f) ^ uint64_t(color.y * 1000000.0f);
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, nullptr, owner ? owner->uid : 0);
    }

    vec4 color;
    Layer* owner = nullptr;
};

struct ExportBenchScene {
    std::unique_ptr<LayerProject> project;
    std::string folder;
    bool ok = false;

    explicit ExportBenchScene(bool large = false)
    {
        const uint32_t side = large ? 4096u : kExportBenchSide;
        if (!RenderDevice::boot(false, false))
            return;
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->name = "Bench";
        project->options.width = project->options.height = side;
        project->options.finalFormats[2] = LayerProject::kColor8Perceptual;
        project->options.finalFormats[5] = project->options.finalFormats[6] = LayerProject::kGray8Linear;
        const std::vector<int32_t> channels =
            large ? std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 10, 13} : std::vector<int32_t>{2, 5, 6};
        for (int32_t c : channels)
            project->addChannel(c);
        project->getRootLayer()->channels = project->channels;
        project->buildPaintingTiles();
        project->rebuildChannelSets(LayerProject::kUseFinal);
        for (int i = 0; i < 4; ++i) {
            SmartReference<Layer> layer(new Layer);
            auto* fill = new ExportBenchFill(vec4(0.2f * float(i), 0.9f - 0.2f * float(i), 0.5f, 1.0f));
            fill->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(fill);
            layer->channels = project->channels;
            for (int32_t c = 0; c < kChannelCount; ++c)
                layer->opacity[c] = 0.7f;
            layer->parent = project->getRootLayer();
            project->getRootLayer()->colorChildren.push_back(layer);
        }
        project->recompositeImmediate(true, false, true, true, false);

        char pattern[] = "/tmp/lantrix-export-benchXXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = std::string(pattern) + "/";
        PaintExport::Settings& settings = project->getExportSettings();
        settings.setPath(folder);
        PaintExport::Asset albedo;
        albedo.suffix = "albedo";
        albedo.format = "png";
        albedo.type = PaintExport::kAssetRGB;
        albedo.channels[0] = 2;
        PaintExport::Asset mixmap;
        mixmap.suffix = "mixmap";
        mixmap.format = "tga";
        mixmap.type = PaintExport::kAssetRPlusGPlusB;
        mixmap.channels[0] = 5;
        mixmap.channels[1] = 6;
        mixmap.channels[2] = 5;
        settings.assets = {albedo, mixmap};
        if (large) {
            PaintExport::Asset normal;
            normal.suffix = "normal";
            normal.format = "png";
            normal.sixteenBit = true;
            normal.type = PaintExport::kAssetRGB;
            normal.channels[0] = 1;
            PaintExport::Asset rough;
            rough.suffix = "roughness";
            rough.format = "jpg";
            rough.type = PaintExport::kAssetGrayscale;
            rough.channels[0] = 5;
            PaintExport::Asset emissive;
            emissive.suffix = "emissive";
            emissive.format = "png";
            emissive.type = PaintExport::kAssetRGB;
            emissive.channels[0] = 13;
            mixmap.channels[2] = 7;
            settings.assets = {albedo, normal, mixmap, rough, emissive};
        }
        ok = true;
    }
    ~ExportBenchScene()
    {
        if (!folder.empty())
            FileSystem::deleteFolder(folder.c_str());
    }
};

ExportBenchScene& exportBenchScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return DeviceResident<ExportBenchScene>::instance();
}

ExportBenchScene& largeExportBenchScene()
{
    static ExportBenchScene scene(true);
    return scene;
}

void BM_ExportRun(benchmark::State& state)
{
    ExportBenchScene& scene = exportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    PaintExport::Settings& settings = scene.project->getExportSettings();
    settings.expMult = float(state.range(0)) / 100.0f;
    for (auto _ : state) {
        const std::vector<std::string> written = PaintExportRun::exportAllAssets(*scene.project, settings);
        if (written.size() != 2) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    settings.expMult = 1.0f;
    state.counters["side"] = double(kExportBenchSide) * double(state.range(0)) / 100.0;
}
BENCHMARK(BM_ExportRun)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportReadBackAndPack(benchmark::State& state)
{
    ExportBenchScene& scene = exportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        for (const PaintExport::Asset& asset : scene.project->getExportSettings().assets)
            benchmark::DoNotOptimize(PaintExportRun::buildAssetImage(*scene.project, asset, 0));
}
BENCHMARK(BM_ExportReadBackAndPack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportWritersFromMemory(benchmark::State& state)
{
    ExportBenchScene& scene = exportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const auto& assets = scene.project->getExportSettings().assets;
    SmartReference<Image> images[2] = {PaintExportRun::buildAssetImage(*scene.project, assets[0], 0),
                                       PaintExportRun::buildAssetImage(*scene.project, assets[1], 0)};
    const std::string paths[2] = {scene.folder + "memory_albedo.png", scene.folder + "memory_mixmap.tga"};
    for (auto _ : state)
        for (int i = 0; i < 2; ++i)
            if (!images[i] || !ImageLoader::writeFile(images[i].get(), paths[i].c_str())) {
                state.SkipWithError("a writer failed");
                return;
            }
}
BENCHMARK(BM_ExportWritersFromMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Export4096Run(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    PaintExport::Settings& settings = scene.project->getExportSettings();
    for (auto _ : state) {
        const std::vector<std::string> written = PaintExportRun::exportAllAssets(*scene.project, settings);
        if (written.size() != settings.assets.size()) {
            state.SkipWithError("the export failed");
            break;
        }
    }
    uint64_t bytes = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scene.folder, error))
        if (entry.is_regular_file(error))
            bytes += entry.file_size(error);
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Export4096Run)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Export4096ReadBackAndPack(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        for (const PaintExport::Asset& asset : scene.project->getExportSettings().assets)
            benchmark::DoNotOptimize(PaintExportRun::buildAssetImage(*scene.project, asset, 0));
}
BENCHMARK(BM_Export4096ReadBackAndPack)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Export4096WritersFromMemory(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const auto& assets = scene.project->getExportSettings().assets;
    std::vector<SmartReference<Image>> images;
    std::vector<std::string> paths;
    for (const PaintExport::Asset& asset : assets) {
        images.push_back(PaintExportRun::buildAssetImage(*scene.project, asset, 0));
        paths.push_back(scene.folder + "memory_" + asset.suffix + "." + asset.format);
    }
    for (auto _ : state)
        for (size_t i = 0; i < images.size(); ++i)
            if (!images[i] || !ImageLoader::writeFile(images[i].get(), paths[i].c_str())) {
                state.SkipWithError("a writer failed");
                return;
            }
}
BENCHMARK(BM_Export4096WritersFromMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The packed image as a raw file `convert` reads ("gray:", "bgra:", "rgba:" at 8 or 16
// bits, little-endian), and the arguments that read it; false for another layout.
bool writeRawForConvert(const Image& image, const std::string& path, std::vector<std::string>& args)
{
    const uint8_t format = image.getFormat();
    const char* layout = format == ImageFormat::R8 || format == ImageFormat::R16 ? "gray"
                         : format == ImageFormat::BGRA8                          ? "bgra"
                         : format == ImageFormat::RGBA16                         ? "rgba"
                                                                                 : nullptr;
    if (!layout)
        return false;
    const uint32_t pixel = image.getPixelSize(), width = image.getWidth();
    std::ofstream out(path, std::ios::binary);
    for (uint32_t y = 0; y < image.getHeight(); ++y)
        out.write(reinterpret_cast<const char*>(image.getData() + uint64_t(y) * image.getRowSize()),
                  std::streamsize(uint64_t(width) * pixel));
    if (!out)
        return false;
    const bool sixteen = format == ImageFormat::R16 || format == ImageFormat::RGBA16;
    args = {"convert", "-size", std::to_string(width) + "x" + std::to_string(image.getHeight()), "-depth",
            sixteen ? "16" : "8", "-endian", "LSB", std::string(layout) + ":" + path};
    return true;
}

// Runs the program by its argument vector; true when it exits with 0.
bool runConvert(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ImageMagick writing the five packed maps from raw files of their pixels: the decode of
// a raw file is a copy, so this is mostly its encoders against Images I's writers above.
void BM_Export4096Convert(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    std::vector<std::vector<std::string>> commands;
    for (const PaintExport::Asset& asset : scene.project->getExportSettings().assets) {
        SmartReference<Image> image = PaintExportRun::buildAssetImage(*scene.project, asset, 0);
        std::vector<std::string> args;
        if (!image || !writeRawForConvert(*image, scene.folder + "raw_" + asset.suffix, args)) {
            state.SkipWithError("no raw image");
            return;
        }
        // The maps without alpha are written without it, as the export writes them.
        const bool alpha = asset.type == PaintExport::kAssetRGBPlusA || asset.type == PaintExport::kAssetRGBA ||
                           asset.type == PaintExport::kAssetRPlusGPlusBPlusA;
        if (!alpha && image->getFormat() != ImageFormat::R8 && image->getFormat() != ImageFormat::R16)
            args.insert(args.end(), {"-alpha", "off"});
        args.push_back(scene.folder + "convert_" + asset.suffix + "." + asset.format);
        commands.push_back(args);
    }
    for (auto _ : state)
        for (const std::vector<std::string>& args : commands)
            if (!runConvert(args)) {
                state.SkipWithError("convert failed (is ImageMagick installed?)");
                return;
            }
}
BENCHMARK(BM_Export4096Convert)->Unit(benchmark::kMillisecond)->Iterations(1);

// The channels' final textures read back to memory, as the export reads them before it
// packs, against a memcpy of as many bytes.
void BM_Export4096ReadBack(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    uint64_t bytes = 0;
    for (auto _ : state)
        for (int32_t c = 0; c < kChannelCount; ++c) {
            const TextureResourceSet* set = scene.project->channels.has(c) ? scene.project->getChannelSet(c) : nullptr;
            TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr;
            if (!texture)
                continue;
            SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false);
            bytes += back ? back->getDataSize() : 0;
            benchmark::DoNotOptimize(back);
        }
    state.counters["MB"] = double(bytes) / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_Export4096ReadBack)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Export4096Memcpy(benchmark::State& state)
{
    ExportBenchScene& scene = largeExportBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    // As many bytes as the read-back gives (read once, untimed).
    uint64_t bytes = 0;
    for (int32_t c = 0; c < kChannelCount; ++c)
        if (const TextureResourceSet* set = scene.project->channels.has(c) ? scene.project->getChannelSet(c) : nullptr)
            if (TextureResource* texture = set->firstValidOrDefault(nullptr))
                if (SmartReference<Image> back = LayerPaintSupport::downloadTexture(texture, false))
                    bytes += back->getDataSize();
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_Export4096Memcpy)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
