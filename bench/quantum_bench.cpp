// The key-image compositor against the graph compositor on one 1024 x 1024 tile, Albedo
// only, with 1 to 64 layers over the edited layer, which lies on one opaque base (every
// other layer a texture fill at 0.8 opacity, Standard): a live render after the edited
// layer's paint changed, at full size and reduced (level 1, 2). The graph
// compositor recomposites every layer above the edited one; the key-image compositor
// one layer and one pass, whatever the stack. Also the key-set generation per tile
// (its first render after the stack changed), and BC7 blocks per second on 1 to 8
// threads. Each iteration waits for the device. Run from the program folder
// (build/share/lantrix) so "data/..." resolves; set LP_NUM_THREADS to choose
// lavapipe's threads.

#include "core/JobQueue.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/LayerBlendStage.h"
#include "texproject/compositor/TextureSetPool.h"
#include "texproject/compositor/quantum/QuantumCompositor.h"
#include "texproject/compositor/quantum/QuantumCompression.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kQuantumBenchTile = 1024;
constexpr int32_t kQuantumBenchAlbedo = 2;

class QuantumBenchFillEffect : public LayerEffect, public GraphCompositeEffect {
public:
    QuantumBenchFillEffect(const vec4& c, const rux::Texture* t) : color(c), texture(t) {}
    uint32_t getType() const override { return 0x51424E43; }
    void setOwner(Layer* layer) override { owner = layer; }
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new QuantumBenchFillEffect(color, texture));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return (uint64_t(channel) << 40) ^ uint64_t(color.x * 1000.0f) ^ version ^
               (uint64_t(reinterpret_cast<uintptr_t>(texture)) << 8);
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, texture, owner ? owner->uid : 0);
    }

    vec4 color;
    const rux::Texture* texture;
    uint64_t version = 0;
    Layer* owner = nullptr;
};

struct QuantumBenchScene {
    std::unique_ptr<LayerProject> project;
    rux::Texture image;
    QuantumBenchFillEffect* edited = nullptr;
    bool ok = false;

    // The layers above the edited one blend with the given mode: Standard keeps the
    // keys Linear, Overlay bends the response and makes them Piecewise.
    // finalFormat: Albedo's (0, sRGB 8-bit, keeps whole keys; 1, linear 8-bit, keeps
    // them as BC5 + BC4; 5, grey 8-bit, as BC4).
    // inGroup: the edited layer alone in a group (Standard) over the base, so that it
    // composites over nothing (the transparent key).
    explicit QuantumBenchScene(int above, uint32_t blendAbove = kBlendStandard, uint32_t finalFormat = 0,
                               bool inGroup = false)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        Compositor::setFactory(&QuantumCompositor::create);
        project = std::make_unique<LayerProject>();
        project->setLiveCompositor(Compositor::kQuantum);
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kQuantumBenchAlbedo);
        project->getRootLayer()->channels = project->channels;
        project->options.finalFormats[kQuantumBenchAlbedo] = finalFormat;
        PaintingTileDesc desc;
        desc.width = desc.height = kQuantumBenchTile;
        project->paintingTiles.assign(1, PaintingTile(desc, false, project.get()));
        project->setChannelSet(kQuantumBenchAlbedo,
                               createTextureSet(project->paintingTiles,
                                                project->getFinalChannelFormat(kQuantumBenchAlbedo), false));
        std::mt19937 rng(5);
        std::vector<uint16_t> noise(size_t(kQuantumBenchTile) * kQuantumBenchTile * 4);
        for (uint16_t& v : noise)
            v = uint16_t(rng());
        rux::TextureDesc imageDesc =
            ChannelFormat(4, 16, false).getTextureDesc(kQuantumBenchTile, kQuantumBenchTile, false, true);
        imageDesc.renderTarget = imageDesc.loadStore = false;
        if (!image.create(imageDesc, noise.data()))
            return;
        Layer* root = project->getRootLayer();
        for (int i = -1; i <= above; ++i) {
            SmartReference<Layer> layer(new Layer);
            const float shade = i < 0 ? 0.3f : 0.05f + 0.9f * float(i) / float(above + 1);
            // A grey channel takes (x, y) as its value and alpha: kept opaque there.
            const float second = finalFormat >= LayerProject::kGray8Perceptual ? 1.0f : 1.0f - shade;
            auto* fill = new QuantumBenchFillEffect(vec4(shade, second, 0.5f, 1.0f), i < 0 ? nullptr : &image);
            fill->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(fill);
            layer->uid = Layer::generateUID();
            for (int32_t c = 0; c < kChannelCount; ++c) {
                layer->opacity[c] = i < 0 ? 1.0f : 0.8f;
                layer->blend[c] = i > 0 ? blendAbove : kBlendStandard;
            }
            layer->parent = root;
            root->colorChildren.push_back(layer);
            if (i == 0 && inGroup) {
                SmartReference<Layer> group(new Layer);
                group->uid = Layer::generateUID();
                group->parent = root;
                for (int32_t c = 0; c < kChannelCount; ++c) {
                    group->opacity[c] = 1.0f;
                    group->blend[c] = kBlendStandard;
                }
                layer->parent = group.get();
                group->colorChildren.push_back(layer);
                root->colorChildren.back() = group;
            }
            if (i == 0) {
                edited = fill;
                project->select(layer.get());
            }
        }
        ok = true;
    }
    ~QuantumBenchScene() { LayerProject::selected = nullptr; }

    // level: the size shift of a reduced live composite (a preview resolution of 1:2^level).
    void composite(Compositor& compositor, uint32_t level = 0)
    {
        LayerProject::selected = project.get();
        edited->version += 1;
        project->contentChanged(project->channels);
        compositor.gather(project->channels, false, level);
        compositor.render(nullptr, Compositor::Config());
        rux::Render::finish();
    }
};

void BM_QuantumLiveRender(benchmark::State& state)
{
    QuantumBenchScene scene(int(state.range(0)), state.range(2) ? kBlendOverlay : kBlendStandard,
                            uint32_t(state.range(3)));
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    Compositor& compositor = state.range(1) ? *scene.project->getLiveCompositor() : *scene.project->getFinalCompositor();
    const uint32_t level = uint32_t(state.range(4));
    scene.composite(compositor, level);  // keys and caches made outside the timing
    // The steady state: background compressions of the new keys finished and swapped in.
    if (auto* keys = dynamic_cast<QuantumCompositor*>(&compositor)) {
        keys->forEachTile([](QuantumCompositor::QuantumTileData* data) {
            for (QuantumCompositor::KeySet& keySet : data->keySets)
                for (const SmartReference<TextureCompressJob>& job : keySet.compressJobs)
                    TextureCompressJob::jobQueue().wait(job.get());
        });
        scene.composite(compositor, level);
    }
    for (auto _ : state)
        scene.composite(compositor, level);
    auto* quantum = dynamic_cast<QuantumCompositor*>(&compositor);
    state.counters["from_keys"] = quantum && quantum->lastKeyChannels.word() ? 1.0 : 0.0;
}
BENCHMARK(BM_QuantumLiveRender)
    ->ArgNames({"above", "quan", "overlay", "final", "level"})
    ->ArgsProduct({{1, 4, 16, 64}, {0, 1}, {0, 1}, {0}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// Keys kept in blocks (linear colour) or in one component (grey): the merge or expand
// passes they add to each live render.
BENCHMARK(BM_QuantumLiveRender)
    ->ArgNames({"above", "quan", "overlay", "final", "level"})
    ->ArgsProduct({{16}, {0, 1}, {0}, {1, 3, 5}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// Reduced live composites (preview 1:2 and 1:4): the graph compositor renders every
// layer at the reduced size, the key-image compositor the edited layer at that size and
// one full-size pass.
BENCHMARK(BM_QuantumLiveRender)
    ->ArgNames({"above", "quan", "overlay", "final", "level"})
    ->ArgsProduct({{1, 16, 64}, {0, 1}, {0}, {0}, {1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The edited layer inside a group: the key-image compositor renders it alone and one
// pass with the transparent key, whatever the stack above.
void BM_QuantumLiveRenderInGroup(benchmark::State& state)
{
    QuantumBenchScene scene(int(state.range(0)), kBlendStandard, 0, true);
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    Compositor& compositor = state.range(1) ? *scene.project->getLiveCompositor() : *scene.project->getFinalCompositor();
    scene.composite(compositor);  // keys and caches made outside the timing
    scene.composite(compositor);
    for (auto _ : state)
        scene.composite(compositor);
    auto* quantum = dynamic_cast<QuantumCompositor*>(&compositor);
    state.counters["from_keys"] = quantum && quantum->lastKeyChannels.word() ? 1.0 : 0.0;
}
BENCHMARK(BM_QuantumLiveRenderInGroup)
    ->ArgNames({"above", "quan"})
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_QuantumKeySetGeneration(benchmark::State& state)
{
    QuantumBenchScene scene(int(state.range(0)), state.range(1) ? kBlendOverlay : kBlendStandard,
                            uint32_t(state.range(2)));
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    Compositor& compositor = *scene.project->getLiveCompositor();
    for (auto _ : state) {
        compositor.clearCaches();
        scene.project->getRootLayer()->colorChildren.back()->opacity[kQuantumBenchAlbedo] += 0.001f;
        scene.composite(compositor);
    }
}
BENCHMARK(BM_QuantumKeySetGeneration)
    ->ArgNames({"above", "overlay", "final"})
    ->ArgsProduct({{4, 16}, {0, 1}, {0, 1, 5}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_QuantumBC7Blocks(benchmark::State& state)
{
    SmartReference<Image> source(Image::create(ImageDesc(512, 512, rux::PIXEL_FORMAT_BGRA8)));
    std::mt19937 rng(9);
    for (uint64_t i = 0; i < source->getRowSize() * 512; ++i)
        source->getData()[i] = uint8_t(rng() >> 3);
    JobQueue queue(uint32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageEditor::encodeBC7(source.get(), state.range(0) > 1, &queue));
    state.counters["blocks_per_s"] =
        benchmark::Counter(double(128 * 128) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QuantumBC7Blocks)->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
