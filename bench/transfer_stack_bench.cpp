// The stack an "All Layers" clone or smudge stroke samples, brought up to date on a
// 20-layer project of one 2048 x 2048 Albedo tile (paint layers of noise at 0.8
// opacity) after a change, on the device:
// - 0: the painted (top) layer's opacity changed: its blend over the kept under-stack;
// - 1: a layer under it changed: the under-stack composited again, then the blend;
// - 2: the painted layer inside a group of its own blend (Multiply): the stack
//   composited whole, as every change did before the under-stack was kept.
// The second argument is the viewport's undersample: at 1 no under-stack is kept and the
// painted layer hands its result over as the compositor renders the tile (modes 0 and
// 1); at 2 the project's tile is 1024 x 1024, the stack still 2048 x 2048.
// The third argument, 1: after each change the live compositor renders the project as the
// viewport does between strokes (untimed), so the refresh finds what it keeps; 0: nothing
// renders between the changes.
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "EffectsBenchProject.h"

#include "effects/EffectPaint.h"
#include "effects/PaintStrokeTransferStack.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/Compositor.h"
#include "texproject/Layer.h"
#include "texproject/PaintSurfaceData.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace qorv;

namespace {

constexpr uint32_t kStackTile = 2048;
constexpr int kStackLayers = 20;
constexpr int32_t kStackChannel = 2;  // Albedo

void BM_TransferStackRefresh(benchmark::State& state)
{
    std::unique_ptr<LayerProject> project = makeEffectsBenchProject(kStackTile, kStackChannel);
    if (!project) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Image> image = Image::create(ImageDesc(kStackTile, kStackTile, ImageFormat::BGRA8), "noise");
    std::mt19937 rng(5);
    for (size_t i = 0; i < size_t(image->getDataSize()); ++i)
        image->getData()[i] = uint8_t(rng());
    rux::TextureDesc desc = ChannelFormat(4, 8, false).getTextureDesc(kStackTile, kStackTile, false, true);
    desc.loadStore = false;
    const SmartReference<TextureResource> noise = TextureResource::create(desc, image, 0, 1001);
    if (!noise) {
        state.SkipWithError("no tile");
        return;
    }
    const int mode = int(state.range(0));
    const uint32_t undersample = uint32_t(state.range(1));
    const bool viewport = state.range(2) != 0;
    std::vector<PaintingTile> tiles = project->getPaintingTiles();
    if (undersample != 1) {
        project->options.usampP = undersample;
        for (PaintingTile& tile : project->paintingTiles)
            tile.width = tile.height = kStackTile / undersample;
        project->setChannelSet(kStackChannel, createTextureSet(project->paintingTiles,
                                                               project->getFinalChannelFormat(kStackChannel), false));
    }
    Layer* root = project->getRootLayer();
    Layer* parent = root;
    if (mode == 2) {
        SmartReference<Layer> group(new Layer);
        for (int32_t c = 0; c < kChannelCount; ++c)
            group->blend[c] = kBlendMultiply;
        group->parent = root;
        root->colorChildren.push_back(group);
        parent = group.get();
    }
    std::vector<Layer*> layers;
    std::vector<EffectPaint*> paints;
    for (int i = 0; i < kStackLayers; ++i) {
        SmartReference<Layer> layer(new Layer);
        SmartReference<EffectPaint> paint(new EffectPaint());
        paint->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(paint.get());
        paint->getSurface(uint32_t(kStackChannel), UDIMTile{0, 0})->buffer = noise;
        for (int32_t c = 0; c < kChannelCount; ++c)
            layer->opacity[c] = 0.8f;
        Layer* to = i == kStackLayers - 1 ? parent : root;
        layer->parent = to;
        to->colorChildren.push_back(layer);
        layers.push_back(layer.get());
        paints.push_back(paint.get());
    }
    Layer* top = layers.back();
    PaintStrokeTransferStack kept;
    if (!kept.refresh(*project, *top, *paints.back(), kStackChannel, tiles, nullptr)) {
        state.SkipWithError("no stack");
        return;
    }
    rux::Render::finish();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        Layer* changed = mode == 1 ? layers.front() : top;
        for (int32_t c = 0; c < kChannelCount; ++c)
            changed->opacity[c] = flip ? 0.6f : 0.8f;
        if (viewport) {
            state.PauseTiming();
            Compositor* live = project->getLiveCompositor();
            project->contentChanged(project->channels);
            live->gather(project->channels, false, 0);
            live->render(nullptr, Compositor::Config());
            rux::Render::finish();
            state.ResumeTiming();
        }
        if (!kept.refresh(*project, *top, *paints.back(), kStackChannel, tiles, nullptr)) {
            state.SkipWithError("no stack");
            return;
        }
        rux::Render::finish();
    }
    const PaintStrokeTransferStack::Counts& counts = kept.lastCounts();
    state.counters["merged"] = double(counts.merged);
    state.counters["under_made"] = double(counts.underMade);
    state.counters["composited"] = double(counts.composited);
    state.counters["handed_over"] = double(counts.handedOver);
}
BENCHMARK(BM_TransferStackRefresh)
    ->ArgsProduct({{0, 1, 2}, {1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
