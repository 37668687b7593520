// The vector layer on the device (lavapipe): drawing a 1024 x 1024 tile's lookup for a
// zigzag tube of N segment records, against one composite of the tile's Albedo that reads
// it (the whole layer stack of a transparent project: the layer's pass and the copy).
// The lookup is drawn again when the stroke changes (each step of a point drag), the
// composite whenever the layer is shown; the composite's figure is against the 16.7 ms
// tick. Each iteration waits for the device. Run from the program folder
// (build/share/lantrix) so "data/..." resolves; LP_NUM_THREADS sets lavapipe's threads.
// Brush strokes: painting again after a drag of one shape against after a brush change.

#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "spline/tools/EffectSpline.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/Projector.h"
#include "texproject/compositor/GraphCompositor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace qorv;

namespace {

constexpr uint32_t kVectorBenchSide = 1024;
constexpr int32_t kVectorBenchAlbedo = 2;

// A project of one 1024 x 1024 tile whose top layer is a Tube vector layer holding one
// zigzag of `points` points across the tile (about 8 records a point).
struct VectorBenchProject {
    explicit VectorBenchProject(int32_t points)
    {
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = ChannelBitmask(1u << kVectorBenchAlbedo);
        project->getRootLayer()->channels = project->channels;
        project->options.width = project->options.height = kVectorBenchSide;
        PaintingTileDesc desc;
        desc.width = desc.height = kVectorBenchSide;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        rux::TextureDesc textureDesc =
            ChannelFormat(4, 8, false).getTextureDesc(kVectorBenchSide, kVectorBenchSide, false, true);
        textureDesc.loadStore = false;
        project->setChannelSet(kVectorBenchAlbedo,
                               TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = 0.01f;
        SplineShape& shape = effect->spline->addShape();
        for (int32_t i = 0; i < points; ++i) {
            SplinePoint p;
            const float u = 0.05f + 0.9f * float(i) / float(points - 1);
            p.position = p.uv = vec4(u, 0.5f + (i % 2 ? 0.2f : -0.2f), 0, 1);
            shape.points.push_back(p);
        }
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect.get());
        layer->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(layer);
    }
    ~VectorBenchProject()
    {
        effect = nullptr;
        project.reset();
    }
    void composite()
    {
        project->contentChanged(ChannelBitmask(1u << kVectorBenchAlbedo));
        Compositor* compositor = project->getFinalCompositor();
        compositor->gather(ChannelBitmask(1u << kVectorBenchAlbedo), true, 0);
        compositor->render(nullptr, Compositor::Config());
        rux::Render::finish();
    }
    size_t records() const
    {
        const auto& tiles = effect->spline->discretized.getTileData();
        return tiles.empty() ? 0 : tiles.begin()->second.segments.size();
    }
    std::unique_ptr<LayerProject> project;
    SmartReference<EffectSpline> effect;
};

bool vectorBenchBoot()
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
        return false;
    registerEffectServices();
    registerVectorLayerEffect();
    return true;
}

void BM_VectorLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    VectorBenchProject bench(int32_t(state.range(0)));
    bench.composite();
    for (auto _ : state) {
        // A changed key: the next composite's set-up draws the lookup again.
        for (auto& [tile, data] : bench.effect->spline->discretized.getTileData())
            data.lookupKey ^= 1;
        bench.effect->updateLookup(UDIMTile{});
        rux::Render::finish();
    }
    state.counters["records"] = double(bench.records());
}
BENCHMARK(BM_VectorLookupDraw)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorComposite(benchmark::State& state)
{
    if (!vectorBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    VectorBenchProject bench(int32_t(state.range(0)));
    bench.composite();
    for (auto _ : state)
        bench.composite();
    state.counters["records"] = double(bench.records());
}
BENCHMARK(BM_VectorComposite)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// Brush strokes of `count` short strokes across a 512 x 512 tile: one step of a drag of one
// shape's point (only that shape is painted again; the others' kept strokes are laid)
// against a change of brush, which paints every shape again. Each iteration includes
// making the masks' textures.
struct BrushBenchProject {
    explicit BrushBenchProject(int32_t count)
    {
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->options.width = project->options.height = 512;
        PaintingTileDesc desc;
        desc.width = desc.height = 512;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = 0.02f;
        for (int32_t i = 0; i < count; ++i) {
            SplineShape& shape = effect->spline->addShape();
            const float v = 0.05f + 0.9f * float(i) / float(std::max(count - 1, 1));
            for (float u : {0.1f, 0.5f, 0.9f}) {
                SplinePoint p;
                p.position = p.uv = vec4(u, v, 0, 1);
                shape.points.push_back(p);
            }
        }
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect.get());
        layer->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(layer);
        effect->setRenderMode(SplineRenderMode::Brush, false);
        effect->style().surface.projector.mode = Projector::UV;
        effect->style().brush.setValue(BrushSlot::Size, 20.0f);
        effect->style().brush.setValue(BrushSlot::Spacing, 0.1f);
        effect->preprocess();
        effect->paintStrokeMasks();
    }
    ~BrushBenchProject()
    {
        effect = nullptr;
        project.reset();
    }
    std::unique_ptr<LayerProject> project;
    SmartReference<EffectSpline> effect;
};

void BM_VectorBrushDragOneShape(benchmark::State& state)
{
    if (!vectorBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    BrushBenchProject bench(int32_t(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        SplinePoint& p = bench.effect->spline->shapes[0].points[1];
        p.position.y = 0.05f + 0.01f * float(++step % 5);
        bench.effect->preprocess();
        bench.effect->paintStrokeMasks();
    }
    state.counters["shapes painted"] = double(bench.effect->shapeStrokesPainted());
}
BENCHMARK(BM_VectorBrushDragOneShape)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorBrushPaintEveryShape(benchmark::State& state)
{
    if (!vectorBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    BrushBenchProject bench(int32_t(state.range(0)));
    int step = 0;
    for (auto _ : state) {
        bench.effect->style().brush.setValue(BrushSlot::Size, 20.0f + float(++step % 2));
        bench.effect->paintStrokeMasks();
    }
    state.counters["shapes painted"] = double(bench.effect->shapeStrokesPainted());
}
BENCHMARK(BM_VectorBrushPaintEveryShape)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
