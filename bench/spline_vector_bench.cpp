// The vector layer on the device (lavapipe): drawing a 1024 x 1024 tile's lookup for a
// zigzag tube of N segment records, against one composite of the tile's Albedo that reads
// it (the whole layer stack of a transparent project: the layer's pass and the copy).
// The lookup is drawn again when the stroke changes (each step of a point drag), the
// layer's pass after every edit of the layer (each composite below follows a change of its
// colour, which leaves the lookup alone); the composite's figure is against the 16.7 ms
// tick. Each iteration waits for the device. Run from the program folder
// (build/share/lantrix) so "data/..." resolves; LP_NUM_THREADS sets lavapipe's threads.
// A Solid fill whose stroke profile varies (a ridge) on Bump and Normal, against the same
// fill with the flat default profile: what the bevel at the fill's edge costs a composite.
// A Solid fill of many small squares: its lookup against the number of shapes.
// Brush strokes: painting again after a drag of one shape against after a brush change.
// A Solid fill on a mesh's surface: its lookup with the project's mesh linked (texels on
// the triangles the outline crosses find their side) and without (every texel does).
// Short Tube strokes in one corner or two opposite ones, against a zigzag across the
// tile: what the empty part of a tile costs the lookup.

#include "effects/EffectFactory.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineProfilePresets.h"
#include "spline/tools/EffectSpline.h"
#include "material/Material.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/Projector.h"
#include "texproject/compositor/GraphCompositor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using namespace qorv;

namespace {

constexpr uint32_t kVectorBenchSide = 1024;
constexpr int32_t kVectorBenchNormal = 1, kVectorBenchAlbedo = 2, kVectorBenchBump = 12;

// A project of one side x side tile painting `channels` (8-bit targets), its top layer a
// vector layer on a plain (UV) spline of the given width.
struct VectorBenchBase {
    VectorBenchBase(uint32_t side, ChannelBitmask channels, float width)
    {
        Compositor::setFactory(&GraphCompositor::create);
        project = std::make_unique<LayerProject>();
        Compositor::setFactory(nullptr);
        project->channels = channels;
        project->getRootLayer()->channels = channels;
        project->options.width = project->options.height = side;
        PaintingTileDesc desc;
        desc.width = desc.height = side;
        project->paintingTiles.assign(1, PaintingTile(desc, true, project.get()));
        for (int32_t c = channels.firstOrdered(); c < kChannelCount; c = channels.nextOrdered(c)) {
            rux::TextureDesc textureDesc = ChannelFormat(4, 8, false).getTextureDesc(side, side, false, true);
            textureDesc.loadStore = false;
            project->setChannelSet(c, TextureResourceSet::create(TextureResource::create(textureDesc, nullptr, 0, 1001)));
        }
        effect = SmartReference<EffectSpline>(new EffectSpline());
        effect->spline = SmartReference<SplineBase>(new SplineBase());
        effect->spline->width = width;
        SmartReference<Layer> layer(new Layer);
        effect->setOwner(layer.get());
        layer->effect = SmartReference<LayerEffect>(effect.get());
        layer->parent = project->getRootLayer();
        project->getRootLayer()->colorChildren.push_back(layer);
    }
    ~VectorBenchBase()
    {
        effect = nullptr;
        project.reset();
    }
    SplineShape& addShape(const std::vector<vec4>& points)
    {
        SplineShape& shape = effect->spline->addShape();
        for (const vec4& at : points) {
            SplinePoint p;
            p.position = p.uv = at;
            shape.points.push_back(p);
        }
        return shape;
    }
    // Another colour for the layer's channels: the compositor keeps an unchanged layer's
    // result, so the next composite runs the layer's pass again only after an edit (this
    // one leaves the lookup alone).
    void recolour()
    {
        const float value = ++mRecoloured % 2 ? 0.502f : 0.5f;
        const ChannelBitmask channels = project->channels;
        for (int32_t c = channels.firstOrdered(); c < kChannelCount; c = channels.nextOrdered(c))
            effect->style().surface.setColor(c, vec4(value, 0.5f, 1.0f, 1.0f));
    }
    // The whole layer stack of the project's channels, waited for.
    void composite()
    {
        project->contentChanged(project->channels);
        Compositor* compositor = project->getFinalCompositor();
        compositor->gather(project->channels, true, 0);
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

private:
    int mRecoloured = 0;
};

// A zigzag of `points` points from u0 to u1 about the height v, `amplitude` up and down.
std::vector<vec4> vectorBenchZigzag(int32_t points, float u0, float u1, float v, float amplitude)
{
    std::vector<vec4> zigzag;
    for (int32_t i = 0; i < points; ++i) {
        const float u = u0 + (u1 - u0) * float(i) / float(points - 1);
        zigzag.emplace_back(u, v + (i % 2 ? amplitude : -amplitude), 0.0f, 1.0f);
    }
    return zigzag;
}

// The 1024 x 1024 Albedo tile under a Tube holding one zigzag of `points` points across
// the tile (190 records at 128 points).
struct VectorBenchProject : VectorBenchBase {
    explicit VectorBenchProject(int32_t points)
        : VectorBenchBase(kVectorBenchSide, ChannelBitmask(1u << kVectorBenchAlbedo), 0.01f)
    {
        addShape(vectorBenchZigzag(points, 0.05f, 0.95f, 0.5f, 0.2f));
    }
};

// What the empty part of a tile costs the lookup: one short stroke in a corner (layout
// 0: every other texel lies outside the records' bounds), one in each of two opposite
// corners (1: the bounds span the tile, and the texels between the strokes find empty
// cells of the record grid), against a zigzag of 128 points across the tile (2). Layout 1
// near layout 0 says an empty region costs about what a bounds test costs.
struct SparseTubeBenchProject : VectorBenchBase {
    explicit SparseTubeBenchProject(int32_t layout)
        : VectorBenchBase(kVectorBenchSide, ChannelBitmask(1u << kVectorBenchAlbedo), 0.01f)
    {
        if (layout == 2) {
            addShape(vectorBenchZigzag(128, 0.05f, 0.95f, 0.5f, 0.2f));
            return;
        }
        addShape({vec4(0.05f, 0.05f, 0, 1), vec4(0.1f, 0.08f, 0, 1)});
        if (layout == 1)
            addShape({vec4(0.9f, 0.92f, 0, 1), vec4(0.95f, 0.95f, 0, 1)});
    }
};

// False, the benchmark skipped, without a device.
bool vectorBenchBoot(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return false;
    }
    registerEffectServices();
    registerVectorLayerEffect();
    return true;
}

// After a first composite, each iteration draws the tile's lookup again (a changed key, as
// each step of a point drag gives), waited for.
void runLookupDraws(benchmark::State& state, VectorBenchBase& bench)
{
    bench.composite();
    for (auto _ : state) {
        for (auto& [tile, data] : bench.effect->spline->discretized.getTileData())
            data.lookupKey ^= 1;
        bench.effect->updateLookup(UDIMTile{});
        rux::Render::finish();
    }
    state.counters["records"] = double(bench.records());
}

// After a first composite, each iteration composites the recoloured layer (the lookup kept).
void runComposites(benchmark::State& state, VectorBenchBase& bench)
{
    bench.composite();
    for (auto _ : state) {
        bench.recolour();
        bench.composite();
    }
    state.counters["records"] = double(bench.records());
}

void BM_VectorLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    VectorBenchProject bench(int32_t(state.range(0)));
    runLookupDraws(state, bench);
}
BENCHMARK(BM_VectorLookupDraw)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorSparseTubeLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    SparseTubeBenchProject bench(int32_t(state.range(0)));
    runLookupDraws(state, bench);
}
BENCHMARK(BM_VectorSparseTubeLookupDraw)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VectorComposite(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    VectorBenchProject bench(int32_t(state.range(0)));
    runComposites(state, bench);
}
BENCHMARK(BM_VectorComposite)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond)->UseRealTime();

// A Solid star of `points` corners over most of a 1024 x 1024 tile, shaping Bump and
// Normal by its stroke profile: the ridge (range 1 = 1), whose bevel needs each texel's
// distance to the outline, or the flat default (0), which needs none.
struct FillBevelBenchProject : VectorBenchBase {
    FillBevelBenchProject(int32_t points, bool ridged)
        : VectorBenchBase(kVectorBenchSide, ChannelBitmask((1u << kVectorBenchNormal) | (1u << kVectorBenchBump)), 0.05f)
    {
        std::vector<vec4> star;
        for (int32_t i = 0; i < points; ++i) {
            const float a = 6.2831853f * float(i) / float(points), r = i % 2 ? 0.3f : 0.45f;
            star.emplace_back(0.5f + r * std::cos(a), 0.5f + r * std::sin(a), 0.0f, 1.0f);
        }
        addShape(star).looped = true;
        effect->setRenderMode(SplineRenderMode::Solid, false);
        VectorSettings& style = effect->style().vector;
        loaded = !ridged || SplineProfilePresets::load("data/splineProfile/Ridge.json", style.contour);
        style.contourAmplitude = 1.0f;
        style.contourChannels = (1u << kVectorBenchNormal) | (1u << kVectorBenchBump);
    }
    bool loaded = false;
};

// False, the benchmark skipped, when the fill's profile is missing or does not bevel as
// its second argument asks.
bool fillBevelBenchReady(benchmark::State& state, const FillBevelBenchProject& bench)
{
    if (!bench.loaded) {
        state.SkipWithError("no ridge profile under data/ (run from the program folder)");
        return false;
    }
    if (bench.effect->fillBevelInLookup() != (state.range(1) != 0)) {
        state.SkipWithError("the profile does not bevel as asked");
        return false;
    }
    return true;
}

void BM_VectorFillBevelComposite(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    FillBevelBenchProject bench(int32_t(state.range(0)), state.range(1) != 0);
    if (fillBevelBenchReady(state, bench))
        runComposites(state, bench);
}
BENCHMARK(BM_VectorFillBevelComposite)
    ->Args({128, 0})
    ->Args({128, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same fill's lookup drawn again (each step of a drag): with the bevel it also holds
// each texel's depth in from the outline.
void BM_VectorFillBevelLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    FillBevelBenchProject bench(int32_t(state.range(0)), state.range(1) != 0);
    if (fillBevelBenchReady(state, bench))
        runLookupDraws(state, bench);
}
BENCHMARK(BM_VectorFillBevelLookupDraw)
    ->Args({128, 0})
    ->Args({128, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A Solid fill of `count` small squares in rows across the 1024 x 1024 tile (Albedo only):
// its lookup drawn again, as on each step of a drag. Each texel finds its inside and its
// distance among the records near it, so this grows with the records along the outlines
// a texel lies near, not with every shape's records.
struct FillShapesBenchProject : VectorBenchBase {
    explicit FillShapesBenchProject(int32_t count)
        : VectorBenchBase(kVectorBenchSide, ChannelBitmask(1u << kVectorBenchAlbedo), 0.01f)
    {
        const int32_t across = int32_t(std::ceil(std::sqrt(float(count))));
        const float step = 0.9f / float(across), side = 0.6f * step;
        for (int32_t i = 0; i < count; ++i) {
            const float u = 0.05f + step * float(i % across), v = 0.05f + step * float(i / across);
            addShape({vec4(u, v, 0, 1), vec4(u + side, v, 0, 1), vec4(u + side, v + side, 0, 1), vec4(u, v + side, 0, 1)})
                .looped = true;
        }
        effect->setRenderMode(SplineRenderMode::Solid, false);
    }
};

void BM_VectorFillShapesLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    FillShapesBenchProject bench(int32_t(state.range(0)));
    runLookupDraws(state, bench);
}
BENCHMARK(BM_VectorFillShapesLookupDraw)->Arg(16)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

// A surface spline on a grid of `kSurfaceBenchCells` x `kSurfaceBenchCells` cells over the
// unit square (mesh x, z, texture coordinates (x, z)); the mesh sits in the world's xy plane,
// where a project without meshes lays its tile: world (u, v, 0).
constexpr uint32_t kSurfaceBenchCells = 64;
class SurfaceBenchSpline : public GeodesicSpline {
public:
    explicit SurfaceBenchSpline(const SmartReference<Mesh>& mesh) { tracer->setMesh(mesh); }
    SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
    SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
};

// A filled star of `points` corners on the grid, on the project's linked grid or with no
// mesh linked.
struct SurfaceFillBenchProject : VectorBenchBase {
    SurfaceFillBenchProject(int32_t points, bool meshed)
        : VectorBenchBase(kVectorBenchSide, ChannelBitmask(1u << kVectorBenchAlbedo), 0.01f)
    {
        saved = GeodesicSpline::meshServices();
        mesh = test::surfaceGrid(kSurfaceBenchCells, 1.0f);
        // The grid in the world's xy plane without linked meshes (their tile's square lies
        // there), as it lies when linked.
        matrix world;
        if (!meshed) {
            world.m[5] = world.m[10] = 0.0f;
            world.m[6] = world.m[9] = 1.0f;
        }
        GeodesicSpline::meshServices().findMeshObject = [this, world](uint64_t id, GeodesicSpline::MeshObjectInfo& out) {
            if (id != 1)
                return false;
            out.mesh = mesh;
            out.world = world;
            return true;
        };
        if (meshed) {
            scene = SmartReference<Scene>(new Scene(nullptr, true));
            SmartReference<Material> paint = scene->materials.create("Paint");
            object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
            scene->addObject(object);
            uint32_t* line = mesh->allocWireframeIndices(2);
            line[0] = 0;
            line[1] = 1;
            mesh->wireframeIndexCount = 2;
            object->setMesh(mesh, 0);
            sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
            object->addChild(sub.get(), false);
            sub->setSubMesh(paint, 0, mesh->indexCount, 0, 2);
            project->owner = object.get();
            project->linkedMaterials = {paint.get()};
            project->validateLinkedMeshes();
            GeodesicSpline::meshServices().parentMeshID = [this](const SubMeshSceneObject* s) {
                return s == sub.get() ? uint64_t(1) : uint64_t(0);
            };
        }
        auto* surface = new SurfaceBenchSpline(mesh);
        effect->spline = SmartReference<SplineBase>(surface);
        effect->spline->width = 0.01f;
        SplineShape& star = effect->spline->addShape();
        for (int32_t i = 0; i < points; ++i) {
            const float a = 6.2831853f * float(i) / float(points), r = i % 2 ? 0.3f : 0.45f;
            SplinePoint p;
            p.position = p.uv = vec4(0.5f + r * std::cos(a), 0.0f, 0.5f + r * std::sin(a), 1.0f);
            p.normal = vec4(0, 1, 0, 0);
            p.triangle = int32_t(test::surfaceGridTriangle(kSurfaceBenchCells, 1.0f, p.position.x, p.position.z));
            star.points.push_back(p);
        }
        star.looped = true;
        star.meshID = 1;
        effect->setRenderMode(SplineRenderMode::Solid, false);
    }
    ~SurfaceFillBenchProject()
    {
        effect = nullptr;
        project.reset();
        sub = nullptr;
        object = nullptr;
        scene = nullptr;
        GeodesicSpline::meshServices() = saved;
    }
    GeodesicSpline::MeshServices saved;
    SmartReference<Mesh> mesh;
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
};

void BM_VectorSurfaceFillLookupDraw(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
    SurfaceFillBenchProject bench(int32_t(state.range(0)), state.range(1) != 0);
    runLookupDraws(state, bench);
}
BENCHMARK(BM_VectorSurfaceFillLookupDraw)
    ->Args({48, 1})
    ->Args({192, 1})
    ->Args({960, 1})
    ->Args({48, 0})
    ->Args({192, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Brush strokes of `count` short strokes across a 512 x 512 tile: one step of a drag of one
// shape's point (only that shape is painted again; the others' kept strokes are laid)
// against a change of brush, which paints every shape again. Each iteration includes
// making the masks' textures.
struct BrushBenchProject : VectorBenchBase {
    explicit BrushBenchProject(int32_t count) : VectorBenchBase(512, ChannelBitmask(1u << kVectorBenchAlbedo), 0.02f)
    {
        for (int32_t i = 0; i < count; ++i) {
            const float v = 0.05f + 0.9f * float(i) / float(std::max(count - 1, 1));
            addShape({vec4(0.1f, v, 0, 1), vec4(0.5f, v, 0, 1), vec4(0.9f, v, 0, 1)});
        }
        effect->setRenderMode(SplineRenderMode::Brush, false);
        effect->style().surface.projector.mode = Projector::UV;
        effect->style().brush.setValue(BrushSlot::Size, 20.0f);
        effect->style().brush.setValue(BrushSlot::Spacing, 0.1f);
        effect->preprocess();
        effect->paintStrokeMasks();
    }
};

void BM_VectorBrushDragOneShape(benchmark::State& state)
{
    if (!vectorBenchBoot(state))
        return;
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
    if (!vectorBenchBoot(state))
        return;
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
