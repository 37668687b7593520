// The graph compositor on a 20-layer project of one 2048 x 2048 tile (colour and image
// fills, half of them masked, three channels) on the device:
// - a full composite (caches dropped first), with its executed passes and the ratio of
//   its time to a bound: per executed pass the bytes of every attachment it reads and
//   writes (and the texture it samples), at the rate of a plain full-screen converting
//   copy of an RGBA16 tile measured in the same run;
// - one opacity change of the top layer, recomposited incrementally;
// - one opacity change of the top masked layer (its kept mask runs no pass);
// - what follows a composite on a tile: the bump merged into the normals (8-bit Normal,
//   16-bit Bump), and a channel texture's mip chain made again (RGBA8 and RGBA16);
// - the stack an "All Layers" clone or smudge stroke samples, made afresh after its
//   painted (top) layer changed.
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/GraphRenderPasses.h"
#include "texproject/compositor/TextureSetPool.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kBenchTile = 2048;
constexpr int kBenchLayers = 20;
const int32_t kBenchChannels[] = {2, 5, 6}; // Albedo, Roughness, Metalness

// A colour, or an image when given, on every channel.
class BenchFillEffect : public LayerEffect, public GraphCompositeEffect {
public:
    BenchFillEffect(const vec4& c, const rux::Texture* t) : color(c), texture(t) {}
    uint32_t getType() const override { return 0x46494C4C; }
    void setOwner(Layer* layer) override { owner = layer; }
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new BenchFillEffect(color, texture));
    }
    uint64_t getHash(uint32_t channel, const UDIMTile&) const override
    {
        return (uint64_t(channel) << 40) ^ uint64_t(color.x * 1000.0f) ^ (uint64_t(reinterpret_cast<uintptr_t>(texture)) << 8);
    }
    void setupTilesAndChannels(GraphRender& context, std::vector<GraphEffectWork>& work) const override
    {
        for (GraphEffectWork& item : work)
            item.result = compositeGraphEffectWork(context, item, color, texture, owner ? owner->uid : 0);
    }

    vec4 color;
    const rux::Texture* texture;
    Layer* owner = nullptr;
};

struct CompositorBenchScene {
    std::unique_ptr<LayerProject> project;
    rux::Texture image;
    Layer* top = nullptr;
    Layer* topMasked = nullptr;
    double copyBytesPerSecond = 0.0;
    bool ok = false;

    CompositorBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        ChannelBitmask channels;
        for (int32_t c : kBenchChannels)
            channels.set(c);
        project->channels = channels;
        project->getRootLayer()->channels = channels;
        PaintingTileDesc desc;
        desc.width = desc.height = kBenchTile;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        for (int32_t c : kBenchChannels)
            project->setChannelSet(c, createTextureSet(project->paintingTiles, project->getFinalChannelFormat(c), false));

        std::mt19937 rng(3);
        std::vector<uint16_t> noise(size_t(kBenchTile) * kBenchTile * 4);
        for (uint16_t& v : noise)
            v = uint16_t(rng());
        rux::TextureDesc imageDesc = ChannelFormat(4, 16, false).getTextureDesc(kBenchTile, kBenchTile, false, true);
        imageDesc.renderTarget = imageDesc.loadStore = false;
        if (!image.create(imageDesc, noise.data()))
            return;

        Layer* root = project->getRootLayer();
        for (int i = 0; i < kBenchLayers; ++i) {
            SmartReference<Layer> layer(new Layer);
            const float shade = 0.05f + 0.045f * float(i);
            auto* fill = new BenchFillEffect(vec4(shade, 1.0f - shade, 0.5f, 1.0f), i % 2 ? &image : nullptr);
            fill->setOwner(layer.get());
            layer->effect = SmartReference<LayerEffect>(fill);
            if (i % 4 < 2) {
                auto* mask = new BenchFillEffect(vec4(0.7f, 0.7f, 0.7f, 1.0f), nullptr);
                mask->setOwner(layer.get());
                layer->maskEffect = SmartReference<LayerEffect>(mask);
            }
            for (int32_t c = 0; c < kChannelCount; ++c)
                layer->opacity[c] = 0.8f;
            layer->parent = root;
            root->colorChildren.push_back(layer);
            top = layer.get();
            if (layer->maskEffect)
                topMasked = layer.get();
        }

        // The yardstick: a plain full-screen converting copy of one RGBA16 tile.
        rux::TextureDesc targetDesc = imageDesc;
        targetDesc.renderTarget = true;
        rux::Texture target;
        if (!target.create(targetDesc))
            return;
        const ChannelFormat rgba16(4, 16, false);
        formattedCopy(&target, rgba16, &image, rgba16, kFormattedCopyPlain);
        rux::Render::finish();
        const auto start = std::chrono::steady_clock::now();
        constexpr int kCopies = 5;
        for (int i = 0; i < kCopies; ++i)
            formattedCopy(&target, rgba16, &image, rgba16, kFormattedCopyPlain);
        rux::Render::finish();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        copyBytesPerSecond = 2.0 * double(imageDesc.getMemorySize()) * kCopies / seconds;
        ok = true;
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    ChannelBitmask channels() const { return project->channels; }

    void composite(bool full)
    {
        project->contentChanged(channels());
        compositor().gather(channels(), full, 0);
        compositor().render(nullptr, Compositor::Config());
        rux::Render::finish();
    }

    // Bytes the last frame's executed passes read and wrote.
    double frameBytes(size_t& passes)
    {
        double bytes = 0.0;
        passes = 0;
        for (const SmartReference<RenderPass>& pass : compositor().getRenderGraph()->getRenderList()) {
            if (!pass->method)
                continue;
            ++passes;
            for (const auto* list : {&pass->inputs, &pass->outputs})
                for (const SmartReference<GraphAttachment>& attachment : *list)
                    if (!attachment->isDummy())
                        bytes += double(attachment->getDesc().getMemorySize());
            if (const auto* texture = dynamic_cast<const CompositeTexturePayload*>(pass->payload.get()))
                if (texture->source)
                    bytes += double(texture->source->getDesc().getMemorySize());
        }
        return bytes;
    }
};

CompositorBenchScene& compositorBenchScene()
{
    static CompositorBenchScene scene;
    return scene;
}

void BM_CompositorFullComposite(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    double seconds = 0.0;
    for (auto _ : state) {
        scene.compositor().clearCaches();
        const auto start = std::chrono::steady_clock::now();
        scene.composite(true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    size_t passes = 0;
    const double bytes = scene.frameBytes(passes);
    const double perFrame = seconds / double(state.iterations());
    state.counters["passes"] = double(passes);
    state.counters["bound_ms"] = 1000.0 * bytes / scene.copyBytesPerSecond;
    state.counters["time_over_bound"] = perFrame / (bytes / scene.copyBytesPerSecond);
    state.counters["copy_ms"] =
        1000.0 * 2.0 * double(scene.image.getDesc().getMemorySize()) / scene.copyBytesPerSecond;
}
BENCHMARK(BM_CompositorFullComposite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CompositorOpacityChange(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    scene.composite(true);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int32_t c = 0; c < kChannelCount; ++c)
            scene.top->opacity[c] = flip ? 0.6f : 0.8f;
        scene.composite(false);
    }
    size_t passes = 0;
    scene.frameBytes(passes);
    state.counters["passes"] = double(passes);
}
BENCHMARK(BM_CompositorOpacityChange)->Unit(benchmark::kMillisecond)->Iterations(5);

// What an "All Layers" clone or smudge stroke pays at its start when the layer it paints
// (the top one here) changed since its stack was kept: the stack of one channel
// composited afresh, uncached, in the working format. The under-stack merge would replace
// it by one full-tile pass (BM_TransferDeviceMerge, transfer_bench).
void BM_CompositorTransferStackAfterItsLayerChanged(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    scene.composite(true);
    Compositor::Config config;
    config.flags = 0x2 | 0x200;
    config.usePaintFormat = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int32_t c = 0; c < kChannelCount; ++c)
            scene.top->opacity[c] = flip ? 0.6f : 0.8f;
        SmartReference<TextureResourceSet> stack;
        if (!scene.compositor().render(scene.project->getPaintingTiles(), stack, *scene.project->getRootLayer(),
                                       uint32_t(kBenchChannels[0]), config) ||
            !stack) {
            state.SkipWithError("no stack");
            return;
        }
        rux::Render::finish();
    }
}
BENCHMARK(BM_CompositorTransferStackAfterItsLayerChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CompositorMaskedOpacityChange(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok || !scene.topMasked) {
        state.SkipWithError("no device");
        return;
    }
    scene.composite(true);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        for (int32_t c = 0; c < kChannelCount; ++c)
            scene.topMasked->opacity[c] = flip ? 0.6f : 0.8f;
        scene.composite(false);
    }
    size_t passes = 0;
    scene.frameBytes(passes);
    state.counters["passes"] = double(passes);
}
BENCHMARK(BM_CompositorMaskedOpacityChange)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bump tilting the pushed normals of one tile (a scratch copy of the Normal texture
// and one full-screen pass), against a plain copy of the tile.
void BM_CompositorBumpMerge(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    constexpr int32_t kNormal = 1, kBump = 12;
    LayerProject& project = *scene.project;
    const ChannelBitmask before = project.channels;
    project.channels = ChannelBitmask(before.word() | (1u << kNormal) | (1u << kBump));
    project.setChannelSet(kNormal, createTextureSet(project.paintingTiles, ChannelFormat(4, 8, false), false));
    project.setChannelSet(kBump, createTextureSet(project.paintingTiles, ChannelFormat(1, 16, false), false));
    GraphRender context(&project, scene.compositor().getRenderGraph(), Compositor::Config());
    const UDIMTile tile = project.paintingTiles.front().tile;
    ChannelBitmask pushed;
    pushed.set(kBump);
    scene.compositor().renderDependencies(context, pushed, tile, nullptr);
    rux::Render::finish();
    for (auto _ : state) {
        scene.compositor().renderDependencies(context, pushed, tile, nullptr);
        rux::Render::finish();
    }
    project.channels = before;
    project.setChannelSet(kNormal, SmartReference<TextureResourceSet>());
    project.setChannelSet(kBump, SmartReference<TextureResourceSet>());
    state.counters["copy_ms"] = 1000.0 * 2.0 * double(scene.image.getDesc().getMemorySize()) / scene.copyBytesPerSecond;
}
BENCHMARK(BM_CompositorBumpMerge)->Unit(benchmark::kMillisecond)->Iterations(5);

// A channel texture's mip chain made again from its first level; the argument is the
// bits per component.
void BM_CompositorChannelMipmaps(benchmark::State& state)
{
    CompositorBenchScene& scene = compositorBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc = ChannelFormat(4, int32_t(state.range(0)), false).getTextureDesc(kBenchTile, kBenchTile, true, true);
    desc.renderTarget = true;
    rux::Texture texture;
    if (!texture.create(desc)) {
        state.SkipWithError("no texture");
        return;
    }
    texture.generateMipmaps();
    rux::Render::finish();
    for (auto _ : state) {
        texture.generateMipmaps();
        rux::Render::finish();
    }
    state.counters["levels"] = double(desc.mipLevels);
}
BENCHMARK(BM_CompositorChannelMipmaps)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
