// Painting on the device (lavapipe): dabs a second laid into a device stroke buffer, 13
// to a pass against one a pass (per-dab mode), on 1024 and 4096 tiles; and one stroke
// hand-over (the precomposite and the paint compositor over an RGBA16 layer) against
// the CPU hand-over it replaces (read the layer back, lay the stroke, upload). The
// device passes cover the blocks the stroke touched, as the sink gives them.
//
// BM_DeviceMeshStrokeDabs lays the same dabs by drawing a plane mesh in UV space, as the
// engine does on paintable meshes.
//
// BM_DevicePainterEvent is the whole path one drag event takes (walk, stamp on the CPU and
// the device, precomposite, composite into a paint layer of a project), against the
// 16.7 ms tick.
//
// Bounds: "dab_bytes/s" is what the dabs must write (4 bytes a covered texel of the
// stroke buffer, 4 more for the mask, 8 for the RGBA16 layer) at the rate the run
// reached; "memcpy_B/s" is a memcpy of the same buffer size in the same process, the
// ceiling a CPU device can reach. A hand-over's floor is w x h x bpp x 2 over the touched
// blocks (read the copy, write the layer) at that rate. Each iteration waits for the device. Run from the
// program folder (build/share/lantrix) so "data/..." resolves; LP_NUM_THREADS sets
// lavapipe's threads (2 and 8 in the notes).

#include "PaintBenchPlane.h"

#include "effects/EffectPaint.h"
#include "effects/EffectPaintStroke.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "image/Image.h"
#include "paint/StrokeBuffer.h"
#include "paint/Brush.h"
#include "paint/StrokeBufferGpu.h"
#include "paint/PaintMeshTestSupport.h"
#include "paint/StrokeMeshPaint.h"
#include "paint/StrokePrecomposite.h"
#include "paint/BrushSymmetrySettings.h"
#include "paint/StrokeTube.h"
#include "paint/StrokeTubePaint.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "texproject/PaintSurfaceData.h"
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/PaintCompositor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

using namespace qorv;

namespace {

bool paintDeviceBenchBoot()
{
    return RenderDevice::isBooted() || RenderDevice::boot(false, false);
}

// Bytes a second of a memcpy of `bytes`, measured now.
double paintDeviceBenchMemcpyRate(size_t bytes)
{
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    do {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        ++rounds;
    } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(bytes) * rounds / seconds;
}

// A stroke of `count` dabs across the tile, radius 0.01 (10 texels at 1024).
std::vector<StrokePoint> paintDeviceBenchDabs(int count)
{
    std::vector<StrokePoint> dabs(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        StrokePoint& d = dabs[size_t(i)];
        d.uvPosition = vec4(0.05f + 0.9f * float(i) / float(count), 0.5f, 0, 0);
        d.radius = 0.01f;
        d.hardness = 0.5f;
        d.flow = 0.5f;
    }
    return dabs;
}

// Arguments: tile side, dabs a pass (13 or 1).
void BM_DeviceStrokeDabs(benchmark::State& state)
{
    const int side = int(state.range(0));
    const size_t perPass = size_t(state.range(1));
    StrokeBufferGpu buffer;
    if (!paintDeviceBenchBoot() || !buffer.create(side, side)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<StrokePoint> dabs = paintDeviceBenchDabs(130);
    std::vector<std::vector<StrokePoint>> passes;
    for (size_t i = 0; i < dabs.size(); i += perPass)
        passes.emplace_back(dabs.begin() + long(i), dabs.begin() + long(std::min(dabs.size(), i + perPass)));
    for (auto _ : state) {
        for (const std::vector<StrokePoint>& pass : passes)
            buffer.stampDabs(pass);
        rux::Render::finish();
    }
    const double r = 0.01 * side;
    const double texels = 3.14159 * r * r;
    state.counters["dabs/s"] =
        benchmark::Counter(double(dabs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["dab_bytes/s"] =
        benchmark::Counter(double(dabs.size()) * texels * 16.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["memcpy_B/s"] = paintDeviceBenchMemcpyRate(size_t(side) * size_t(side) * 4);
}
BENCHMARK(BM_DeviceStrokeDabs)
    ->Args({1024, 13})
    ->Args({1024, 1})
    ->Args({4096, 13})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: tile side, dabs a draw (13 or 1). The same 130 dabs drawn over a plane mesh
// (2048 triangles covering the tile's UVs), as surface dabs; the bound is the compute
// stamp's figure above.
void BM_DeviceMeshStrokeDabs(benchmark::State& state)
{
    const int side = int(state.range(0));
    const bool perDab = state.range(1) == 1;
    StrokeBufferGpu buffer;
    if (!paintDeviceBenchBoot() || !buffer.create(side, side)) {
        state.SkipWithError("no device");
        return;
    }
    testing::GBufferTestScene scene(bench::paintBenchPlaneFaces(), uint32_t(side), uint32_t(side));
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    Brush brush;
    GenerateSplotData data;
    data.initialize(brush, side, side, 1.0f, 0.001f);
    std::vector<GPUSplot> splots;
    for (StrokePoint p : paintDeviceBenchDabs(130)) {
        p.surfacePosition = vec4(-1.0f + 2.0f * p.uvPosition.x, -1.0f + 2.0f * p.uvPosition.y, 0.0f, 1.0f);
        p.radius *= 2.0f;  // the plane spans 2 units for 1 of UV
        splots.push_back(generateGPUSplot(p, data, p.flow));
        splots.back().subMesh = scene.sub.get();
    }
    StrokeMeshPainter painter;
    PaintPortion portion;
    portion.oneDabPerDraw = perDab;
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(1u << 2);
    for (auto _ : state) {
        painter.paintStrokePortion(buffer, {draw}, splots, brush, portion, situation);
        rux::Render::finish();
    }
    state.counters["dabs/s"] =
        benchmark::Counter(double(splots.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeviceMeshStrokeDabs)
    ->Args({1024, 13})
    ->Args({1024, 1})
    ->Args({4096, 13})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Arguments: tile side; 1 the zeroer clears the blocks one dab's pass marked (per-dab
// mode clears so after every dab), 0 the whole stroke buffer is cleared instead.
void BM_DeviceZeroMarkedBlocks(benchmark::State& state)
{
    const int side = int(state.range(0));
    StrokeBufferGpu buffer;
    if (!paintDeviceBenchBoot() || !buffer.create(side, side)) {
        state.SkipWithError("no device");
        return;
    }
    testing::GBufferTestScene scene(bench::paintBenchPlaneFaces(), uint32_t(side), uint32_t(side));
    Brush brush;
    GenerateSplotData data;
    data.initialize(brush, side, side, 1.0f, 0.001f);
    StrokePoint p = paintDeviceBenchDabs(1).front();
    p.surfacePosition = vec4(-1.0f + 2.0f * p.uvPosition.x, -1.0f + 2.0f * p.uvPosition.y, 0.0f, 1.0f);
    p.radius *= 2.0f;
    GPUSplot splot = generateGPUSplot(p, data, p.flow);
    splot.subMesh = scene.sub.get();
    StrokeMeshPainter painter;
    PaintPortion portion;
    portion.sparseRef = 5;
    PaintShaderSituation situation;
    situation.activeChannels = ChannelBitmask(1u << 2);
    painter.paintStrokePortion(buffer, {testing::paintSceneDraw(scene)}, {splot}, brush, portion, situation);
    rux::Render::finish();
    const bool blocks = state.range(1) != 0;
    for (auto _ : state) {
        // The marks stay: each run zeroes the same blocks.
        if (blocks)
            buffer.zeroMarkedBlocks(5);
        else
            buffer.clear();
        rux::Render::finish();
    }
}
BENCHMARK(BM_DeviceZeroMarkedBlocks)
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Args({4096, 1})
    ->Args({4096, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

struct PaintDeviceBenchTarget : PaintCompositorTarget {
    bool valid() const override { return true; }
    bool isMaskEffect() const override { return false; }
    bool insideMask() const override { return false; }
    uint32_t paintChannelMask() const override { return 1u << 2; }
    SmartReference<TextureResource> channelBuffer(uint32_t, const UDIMTile&) override { return layer; }
    void dirtyChannel(uint32_t, const UDIMTile&) override {}
    SmartReference<TextureResource> layer;
};

rux::TextureDesc paintDeviceBenchLayerDesc(int side)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    return desc;
}

// Argument: tile side. One hand-over of a stroke on the device.
void BM_DeviceStrokeHandOver(benchmark::State& state)
{
    const int side = int(state.range(0));
    StrokeBufferGpu stroke;
    if (!paintDeviceBenchBoot() || !stroke.create(side, side)) {
        state.SkipWithError("no device");
        return;
    }
    stroke.stampDabs(paintDeviceBenchDabs(13));
    // What the sink gives both passes: the blocks the stroke touched.
    StrokeBuffer cpu(side, side);
    for (const StrokePoint& dab : paintDeviceBenchDabs(13))
        cpu.stampDab(dab, 1);
    int x = 0, y = 0, w = 0, h = 0;
    cpu.touchedBounds(x, y, w, h);
    const rux::Rect region{uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h)};
    PaintDeviceBenchTarget target;
    target.layer = TextureResource::create(paintDeviceBenchLayerDesc(side), SmartReference<Image>(), 0, 1001);
    SmartReference<PaintCompositor> compositor(new PaintCompositor());
    compositor->setTargetEffect(&target, UDIMTile{0, 0}, true);
    compositor->prepOutputs();
    StrokePrecomposite precomposite;
    PaintCompositor::CompositeSettings settings;
    settings.layer = &target;
    settings.mode = PaintCompositor::kModeMaterial;
    settings.useColour = true;
    settings.colour = vec4(1, 0, 0, 1);
    settings.region = region;
    for (auto _ : state) {
        settings.mask =
            precomposite.precompositeStrokeBuffer(stroke.texture(), StrokePrecomposite::Selection::kNone, nullptr, true,
                                                  region);
        compositor->composite(settings);
        rux::Render::finish();
    }
    // The stroke's band: 0.9 of the width, two radii high, rounded to whole blocks.
    const double floor = double(w) * double(h) * 8.0 * 2.0;
    state.counters["floor_B"] = floor;
    state.counters["memcpy_B/s"] = paintDeviceBenchMemcpyRate(size_t(floor));
}
BENCHMARK(BM_DeviceStrokeHandOver)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: tile side. The same hand-over on the CPU: the layer read back, the stroke
// laid over it, the pixels uploaded as a new texture.
void BM_CpuStrokeHandOver(benchmark::State& state)
{
    const int side = int(state.range(0));
    if (!paintDeviceBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    StrokeBuffer stroke(side, side);
    for (const StrokePoint& dab : paintDeviceBenchDabs(13))
        stroke.stampDab(dab, 1);
    SmartReference<EffectPaint> paint(new EffectPaint());
    PaintSurfaceData* surface = paint->getSurface(2, UDIMTile{0, 0});
    surface->buffer = TextureResource::create(paintDeviceBenchLayerDesc(side), SmartReference<Image>(), 0, 1001);
    const SmartReference<TextureResource> base = surface->buffer;
    for (auto _ : state) {
        if (!paintStrokeOnLayer(*paint, 2, UDIMTile{0, 0}, stroke, vec4(1, 0, 0, 1), 1.0f, base.get())) {
            state.SkipWithError("the CPU hand-over failed");
            return;
        }
        rux::Render::finish();
    }
}
BENCHMARK(BM_CpuStrokeHandOver)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: tile side. A drag of 32 events across an RGBA16 paint layer, the device
// finished after every event.
void BM_DevicePainterEvent(benchmark::State& state)
{
    const int side = int(state.range(0));
    if (!paintDeviceBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    LayerProject project;
    PaintingTileDesc tile;
    tile.width = tile.height = uint32_t(side);
    project.paintingTiles.assign(1, PaintingTile(tile, true, &project));
    SmartReference<EffectPaint> paint(new EffectPaint());
    SmartReference<Layer> layer(new Layer);
    paint->setOwner(layer.get());
    layer->effect = SmartReference<LayerEffect>(paint.get());
    layer->parent = project.getRootLayer();
    project.getRootLayer()->colorChildren.push_back(layer);
    paint->getSurface(2, UDIMTile{0, 0})->buffer =
        TextureResource::create(paintDeviceBenchLayerDesc(side), SmartReference<Image>(), 0, 1001);

    constexpr int kEvents = 32;
    int device = 0, strokes = 0;
    double first = 0.0, drag = 0.0;
    for (auto _ : state) {
        PaintLayerStrokeTarget target(paint, 2, vec4(1, 0, 0, 1), 1.0f);
        LayerPainter painter;
        painter.setDeviceStrokes(true);
        target.setDevicePainter(&painter);
        painter.setTarget(side, side, target.sink());
        painter.getActiveBrush().setValue(BrushSlot::Size, 100.0f);
        painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.1f);
        const Input::StylusState mouse{};
        const auto start = std::chrono::steady_clock::now();
        painter.getContact().uv = vec4(0.1f, 0.5f, 0, 0);
        painter.on3DClick(mouse, false);
        rux::Render::finish();
        const auto clicked = std::chrono::steady_clock::now();
        for (int i = 1; i < kEvents; ++i) {
            painter.getContact().uv = vec4(0.1f + 0.8f * float(i) / float(kEvents - 1), 0.5f, 0, 0);
            painter.on3DDrag(mouse, false);
            rux::Render::finish();
        }
        const auto dragged = std::chrono::steady_clock::now();
        painter.on3DRelease();
        rux::Render::finish();
        device += target.deviceComposites();
        first += std::chrono::duration<double, std::milli>(clicked - start).count();
        drag += std::chrono::duration<double, std::milli>(dragged - clicked).count() / double(kEvents - 1);
        ++strokes;
    }
    if (device == 0)
        state.SkipWithError("nothing was laid on the device");
    state.counters["events/s"] = benchmark::Counter(double(kEvents), benchmark::Counter::kIsIterationInvariantRate);
    // The press (the stroke's buffers and the layer's copies made) and one drag event.
    state.counters["press_ms"] = strokes ? first / strokes : 0.0;
    state.counters["drag_event_ms"] = strokes ? drag / strokes : 0.0;
}
BENCHMARK(BM_DevicePainterEvent)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: tile side, dabs, 1 with the segment lookup (built in each run, as the engine
// builds it on every call), 0 every texel walking every record. One Tube stroke's draw: a
// wave of dabs (world radius 0.05) across the plane mesh, its whole tube laid into an
// RGBA16 target of the tile's size, as every run of a Tube stroke lays it.
void BM_DeviceTubeStroke(benchmark::State& state)
{
    const int side = int(state.range(0));
    const int count = int(state.range(1));
    const bool withLookup = state.range(2) == 1;
    if (!paintDeviceBenchBoot()) {
        state.SkipWithError("no device");
        return;
    }
    testing::GBufferTestScene scene(bench::paintBenchPlaneFaces(), uint32_t(side), uint32_t(side));
    const PaintMeshDraw draw = testing::paintSceneDraw(scene);
    std::vector<StrokePoint> dabs;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) / float(count - 1);
        const float u = 0.05f + 0.9f * t, v = 0.5f + 0.3f * std::sin(t * 12.566f);
        const float du = 0.9f, dv = 0.3f * 12.566f * std::cos(t * 12.566f);
        const float l = std::sqrt(du * du + dv * dv);
        StrokePoint p;
        p.uvPosition = vec4(u, v, 0, 0);
        p.surfacePosition = vec4(-1.0f + 2.0f * u, -1.0f + 2.0f * v, 0.0f, 1.0f);
        p.direction = vec4(du / l, dv / l, 0, 0);
        p.normal = vec4(0, 0, 1, 0);
        p.radius = 0.05f;
        dabs.push_back(p);
    }
    const float width = tubeWidth(100.0f, 1.0f);
    DiscretizedSpline spline;
    DiscretizedSpline::BuildParams params;
    params.width = width;
    params.useLookup = false;
    params.tiles = {{UDIMTile{0, 0}, 0}};
    params.tileWidth = params.tileHeight = uint32_t(side);
    buildTubePaths(dabs, BrushSymmetrySettings(), width, params, spline, false);
    spline.buildSegmentLookup(params, nullptr);
    const auto found = spline.getTileData().find(UDIMTile{0, 0});
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    rux::Texture target;
    if (found == spline.getTileData().end() || !found->second.segmentBuffer.valid(false) || !target.create(desc)) {
        state.SkipWithError("no tube records or target");
        return;
    }
    const DiscretizedSpline::TileData& records = found->second;
    StrokeTubePainter painter;
    TubeFill fill;
    fill.colour = vec4(1, 0, 0, 1);
    // The program is built by a first draw, outside the timing.
    painter.paintTube(target, nullptr, {draw}, records, width * 0.5f, fill, 0, 0);
    rux::Render::finish();
    for (auto _ : state) {
        rux::Buffer lookup;
        if (withLookup) {
            makeTubeSegmentLookup(records, width * 0.5f, tubeSegmentLookupReach(2.0f, uint32_t(side)), lookup,
                                  fill.segmentLookupPacked);
            fill.segmentLookup = &lookup;
        }
        painter.paintTube(target, nullptr, {draw}, records, width * 0.5f, fill, 0, 0);
        rux::Render::finish();
    }
    state.counters["records"] = double(records.segments.size());
}
BENCHMARK(BM_DeviceTubeStroke)
    ->Args({1024, 50, 0})
    ->Args({1024, 50, 1})
    ->Args({1024, 400, 0})
    ->Args({1024, 400, 1})
    ->Args({2048, 400, 0})
    ->Args({2048, 400, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
