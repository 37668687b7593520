// The texture export of a layered 4096 x 4096 project, each stage on its own: ten
// channels (Normal, Albedo, Specular, Glossiness, Roughness, Metalness, Occlusion,
// Height, Opacity, Emissive) of the program's own fill layers: three fills over the
// whole stack, a group of two, one fill masked by a half-grey fill mask. Five maps,
// written as files: an albedo PNG (8 bits), a normal PNG (16 bits), an R+G+B mixmap TGA,
// a roughness JPEG and an emissive PNG.
// - the final composite of the whole stack at the project's size until the device has
//   drawn it (the part of an export at 1x that only a project changed since its last
//   composite pays);
// - the read-back of the channels the maps take, at the maps' depths and encodings, and
//   the bare download of the same textures (the rest is converting depth and encoding);
// - the packing of the five maps from those images;
// - the image writers writing the five packed images from memory;
// - the export run as a user starts it (read-back, packing and writing, no composite:
//   the project is composited), which should stay within 1.3x the writers;
// - a memcpy of as many bytes as the read-back gives, its floor.
// Run from the program folder (build/share/lantrix) so "data/..." resolves.

#include "core/FileSystem.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "image/Image.h"
#include "image/codecs/ImageLoader.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/ui/PaintExportRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kLayersBenchSide = 4096;
const int32_t kLayersBenchChannels[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 13};

// Every channel of a fill gets its own shade of the layer's colour.
void layersBenchPaint(Layer* layer, const vec4& colour, float shift)
{
    auto* fill = layer ? dynamic_cast<EffectFill*>(layer->effect.get()) : nullptr;
    if (!fill)
        return;
    for (int32_t c : kLayersBenchChannels) {
        const float k = 0.5f + 0.05f * float(c) * shift;
        fill->setChannelColor(uint32_t(c), vec4(colour.x * k, colour.y * k, colour.z * k, 1.0f));
    }
}

PaintExport::Asset layersBenchAsset(const char* suffix, const char* format, uint32_t type,
                                    std::initializer_list<uint32_t> channels, bool sixteen = false)
{
    PaintExport::Asset asset;
    asset.suffix = suffix;
    asset.format = format;
    asset.type = type;
    asset.sixteenBit = sixteen;
    uint32_t slot = 0;
    for (uint32_t c : channels)
        asset.channels[slot++] = c;
    return asset;
}

struct LayersBenchScene {
    std::unique_ptr<LayerProject> project;
    std::string folder;
    bool ok = false;

    LayersBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        registerEffectServices();
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->name = "Layers";
        project->options.width = project->options.height = kLayersBenchSide;
        project->options.finalFormats[2] = LayerProject::kColor8Perceptual;
        project->options.finalFormats[5] = project->options.finalFormats[6] = LayerProject::kGray8Linear;
        for (int32_t c : kLayersBenchChannels)
            project->addChannel(c);
        Layer* root = project->getRootLayer();
        root->channels = project->channels;
        project->buildPaintingTiles();
        project->rebuildChannelSets(LayerProject::kUseFinal);

        // Bottom to top: three fills, a group of two at half opacity, a masked fill.
        for (int i = 0; i < 3; ++i)
            if (Layer* fill = project->addChild(root, kEffectTypeFill, false)) {
                layersBenchPaint(fill, vec4(0.3f * float(i), 0.9f - 0.3f * float(i), 0.5f, 1.0f), float(i));
                for (int32_t c = 0; c < kChannelCount; ++c)
                    fill->opacity[c] = 0.8f;
            }
        if (Layer* group = project->addChild(root, 0, false)) {
            for (int32_t c = 0; c < kChannelCount; ++c)
                group->opacity[c] = 0.5f;
            group->expand = true;
            for (int i = 0; i < 2; ++i)
                if (Layer* inner = project->addChild(group, kEffectTypeFill, false))
                    layersBenchPaint(inner, vec4(0.9f, 0.2f + 0.5f * float(i), 0.1f, 1.0f), 1.0f + float(i));
        }
        if (Layer* masked = project->addChild(root, kEffectTypeFill, false)) {
            layersBenchPaint(masked, vec4(0.1f, 0.3f, 0.95f, 1.0f), 2.0f);
            if (Layer* mask = project->addChild(masked, kEffectTypeFill, true))
                if (auto* fill = dynamic_cast<EffectFill*>(mask->effect.get()))
                    fill->setChannelColor(0, vec4(0.5f, 0.5f, 0.5f, 1.0f));
        }
        project->recompositeImmediate(true, false, true, true, false);
        rux::Render::finish();

        char pattern[] = "/tmp/lantrix-export-layers-benchXXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = std::string(pattern) + "/";
        PaintExport::Settings& settings = project->getExportSettings();
        settings.setPath(folder);
        settings.assets = {layersBenchAsset("albedo", "png", PaintExport::kAssetRGB, {2}),
                           layersBenchAsset("normal", "png", PaintExport::kAssetRGB, {1}, true),
                           layersBenchAsset("mixmap", "tga", PaintExport::kAssetRPlusGPlusB, {5, 6, 7}),
                           layersBenchAsset("roughness", "jpg", PaintExport::kAssetGrayscale, {5}),
                           layersBenchAsset("emissive", "png", PaintExport::kAssetRGB, {13})};
        ok = true;
    }
    ~LayersBenchScene()
    {
        if (!folder.empty())
            FileSystem::deleteFolder(folder.c_str());
    }

    std::vector<PaintExportRun::AssetSources> readBack() const
    {
        std::vector<PaintExportRun::AssetSources> all;
        for (const PaintExport::Asset& asset : project->getExportSettings().assets)
            all.push_back(PaintExportRun::readAssetSources(*project, asset, 0));
        return all;
    }
    std::vector<SmartReference<Image>> pack(const std::vector<PaintExportRun::AssetSources>& sources) const
    {
        std::vector<SmartReference<Image>> images;
        const auto& assets = project->getExportSettings().assets;
        for (size_t i = 0; i < assets.size() && i < sources.size(); ++i)
            images.push_back(PaintExportRun::packAssetImage(*project, assets[i], 0, sources[i]));
        return images;
    }
};

LayersBenchScene& layersBenchScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes the scene again on the new device.
    return DeviceResident<LayersBenchScene>::instance();
}

#define LAYERS_BENCH_SCENE(scene)                                                                                      \
    LayersBenchScene& scene = layersBenchScene();                                                                      \
    if (!scene.ok) {                                                                                                   \
        state.SkipWithError("no device");                                                                              \
        return;                                                                                                        \
    }

void BM_ExportLayersComposite(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    // Until the device has drawn it: the call only records the passes.
    for (auto _ : state) {
        scene.project->recompositeImmediate(true, false, true, true, false);
        rux::Render::finish();
    }
    state.counters["layers"] = 8;
}
BENCHMARK(BM_ExportLayersComposite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportLayersReadBack(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::vector<PaintExportRun::AssetSources> sources = scene.readBack();
        for (const PaintExportRun::AssetSources& set : sources)
            for (const SmartReference<Image>& image : set)
                bytes += image ? image->getDataSize() : 0;
    }
    state.counters["MB"] = double(bytes) / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_ExportLayersReadBack)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same channels' textures downloaded as they are, once per map that reads them.
void BM_ExportLayersDownload(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    uint64_t bytes = 0;
    for (auto _ : state)
        for (const PaintExport::Asset& asset : scene.project->getExportSettings().assets) {
            bool seen[kChannelCount] = {};
            for (uint32_t slot = 0; slot < 4; ++slot) {
                const uint32_t c = asset.channels[slot];
                if (c >= uint32_t(kChannelCount) || seen[c] || !scene.project->channels.has(int32_t(c)))
                    continue;
                seen[c] = true;
                const TextureResourceSet* set = scene.project->getChannelSet(int32_t(c));
                TextureResource* texture = set ? set->firstValidOrDefault(nullptr) : nullptr;
                if (SmartReference<Image> back = texture ? LayerPaintSupport::downloadTexture(texture, false) : nullptr)
                    bytes += back->getDataSize();
            }
        }
    state.counters["MB"] = double(bytes) / double(state.iterations()) / 1e6;
}
BENCHMARK(BM_ExportLayersDownload)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportLayersPack(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    const std::vector<PaintExportRun::AssetSources> sources = scene.readBack();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.pack(sources));
}
BENCHMARK(BM_ExportLayersPack)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportLayersWritersFromMemory(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    const std::vector<SmartReference<Image>> images = scene.pack(scene.readBack());
    const auto& assets = scene.project->getExportSettings().assets;
    for (auto _ : state)
        for (size_t i = 0; i < images.size(); ++i) {
            const std::string path = scene.folder + "memory_" + assets[i].suffix + "." + assets[i].format;
            if (!images[i] || !ImageLoader::writeFile(images[i].get(), path.c_str())) {
                state.SkipWithError("a writer failed");
                return;
            }
        }
}
BENCHMARK(BM_ExportLayersWritersFromMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportLayersRun(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    PaintExport::Settings& settings = scene.project->getExportSettings();
    // A project whose changes have settled: its final composite is drawn (the set-up's,
    // or the composite benchmark's) and no request waits, so the run composites nothing.
    LayerProject::clearRecompositePile();
    if (LayerProject::findRequest(scene.project.get()) || scene.project->channelSetsMissing()) {
        state.SkipWithError("the project waits for a composite");
        return;
    }
    for (auto _ : state) {
        bool all = false;
        const std::vector<std::string> written = PaintExportRun::exportAllAssets(*scene.project, settings, &all);
        if (!all || written.size() != settings.assets.size()) {
            state.SkipWithError("the export failed");
            break;
        }
    }
}
BENCHMARK(BM_ExportLayersRun)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportLayersMemcpy(benchmark::State& state)
{
    LAYERS_BENCH_SCENE(scene)
    uint64_t bytes = 0;
    for (const PaintExportRun::AssetSources& set : scene.readBack())
        for (const SmartReference<Image>& image : set)
            bytes += image ? image->getDataSize() : 0;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_ExportLayersMemcpy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
