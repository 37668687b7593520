// Tile G-buffers on the device: a grid of n x n quads (2 n^2 triangles) over one tile
// rendered into the coverage flags of four levels, then the surface (world positions
// and normals) of the full-size level on first request; then moved to CPU memory (first
// deflate: one read-back per texture) and back (inflate: uploads). The counters give
// the bytes written and the rate (wall clock) they are written at.
// The padding: a grid of separate quads (islands with a band of empty texels around
// each) refreshed (fringe marks and limiter masks of the four levels) and a texture
// padded through the full-size level's limiter mask, through its seam data, and, for
// scale, copied whole; the padding look-up a paint surface's upscale makes.
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "BenchMeshGrid.h"
#include "geometry/Mesh.h"
#include "image/texture/TextureResource.h"
#include "material/Material.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Averager.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerProject.h"
#include "texproject/PaddingLookup.h"
#include "texproject/SeamPadding.h"
#include "texproject/compositor/TileGBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace qorv;

namespace {

// n x n quads, each with its own corners, inset by an eighth of its cell.
SmartReference<Mesh> gbufferBenchIslands(uint32_t n)
{
    MeshDesc desc;
    desc.vertexCount = 4 * n * n;
    desc.indexCount = 6 * n * n;
    desc.wireframeIndexCount = 8 * n * n;
    SmartReference<Mesh> mesh(new Mesh(desc));
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* nrm = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t q = 0; q < n * n; ++q)
        for (uint32_t corner = 0; corner < 4; ++corner) {
            const uint32_t v = 4 * q + corner;
            const float x = float(q % n) + 0.125f + 0.75f * float(corner & 1);
            const float y = float(q / n) + 0.125f + 0.75f * float(corner >> 1);
            p[3 * v] = x, p[3 * v + 1] = y, p[3 * v + 2] = 0.0f;
            nrm[3 * v] = 0, nrm[3 * v + 1] = 0, nrm[3 * v + 2] = 1;
            uv[2 * v] = x / float(n), uv[2 * v + 1] = y / float(n);
        }
    for (uint32_t q = 0; q < n * n; ++q) {
        const uint32_t a = 4 * q;
        const uint32_t tri[6] = {a, a + 1, a + 3, a, a + 3, a + 2};
        std::copy(tri, tri + 6, mesh->indices + 6 * q);
        const uint32_t lines[8] = {a, a + 1, a + 1, a + 3, a + 3, a + 2, a + 2, a};
        std::copy(lines, lines + 8, mesh->wireframeIndices + 8 * q);
    }
    return mesh;
}

struct GBufferBenchScene {
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
    std::unique_ptr<LayerProject> project;
    bool ok = false;

    // `islands`: the quads apart, each inset by an eighth of its cell.
    explicit GBufferBenchScene(uint32_t n, bool islands = false)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<Material> paint = scene->materials.create("Paint");
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(islands ? gbufferBenchIslands(n) : benchMeshGrid(n), 0);
        sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(paint, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        project = std::make_unique<LayerProject>();
        project->owner = object.get();
        project->linkedMaterials = {paint.get()};
        // Gathered without G-buffers: the benchmark makes them itself.
        GBuffer::generator = nullptr;
        project->validateLinkedMeshes();
        ok = !project->linkedMeshes.getTileMeshes(UDIMTile{0, 0}).empty();
    }
};

// Bytes of the coverage flags of the four levels of a side x side G-buffer (1 a texel).
double gbufferBenchBytes(uint32_t side)
{
    double bytes = 0.0;
    for (uint32_t level = 0; level < GBuffer::kLevelCount; ++level) {
        const double s = double(std::max(1u, side >> level));
        bytes += s * s;
    }
    return bytes;
}

// Arguments: tile side, grid quads per side.
void BM_TileGBufferGenerate(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0)), n = uint32_t(state.range(1));
    GBufferBenchScene bench(n);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        SmartReference<GBuffer> made = TileGBuffer::generate(bench.project->linkedMeshes, side, side, UDIMTile{0, 0}, 0);
        rux::Render::finish();
        if (!made) {
            state.SkipWithError("no G-buffer");
            return;
        }
    }
    state.counters["triangles"] = double(2 * n * n);
    state.counters["MB"] = gbufferBenchBytes(side) / 1e6;
    state.counters["write_rate"] =
        benchmark::Counter(gbufferBenchBytes(side), benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TileGBufferGenerate)
    ->Args({1024, 64})
    ->Args({2048, 64})
    ->Args({2048, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The full-size level's surface (16 + 8 bytes a texel) rendered on first request.
void BM_TileGBufferSurface(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0)), n = uint32_t(state.range(1));
    GBufferBenchScene bench(n);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SmartReference<GBuffer> made = TileGBuffer::generate(bench.project->linkedMeshes, side, side, UDIMTile{0, 0}, 0);
        rux::Render::finish();
        state.ResumeTiming();
        if (!made || !made->getPositionTexture(0)) {
            state.SkipWithError("no surface");
            return;
        }
        rux::Render::finish();
    }
    const double bytes = double(side) * double(side) * 24.0;
    state.counters["triangles"] = double(2 * n * n);
    state.counters["MB"] = bytes / 1e6;
    state.counters["write_rate"] =
        benchmark::Counter(bytes, benchmark::Counter::kIsIterationInvariantRate, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TileGBufferSurface)
    ->Args({2048, 64})
    ->Args({2048, 256})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The first deflate reads every texture back; later ones only release, inflates upload.
void BM_TileGBufferDeflateInflate(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    GBufferBenchScene bench(64);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    double firstDeflate = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        SmartReference<GBuffer> made = TileGBuffer::generate(bench.project->linkedMeshes, side, side, UDIMTile{0, 0}, 0);
        // With the full-size surface, as a positional composite leaves it.
        if (made)
            made->getPositionTexture(0);
        rux::Render::finish();
        state.ResumeTiming();
        if (!made) {
            state.SkipWithError("no G-buffer");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        made->deflate(GBuffer::kDeflated);
        firstDeflate += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        made->inflate();
        made->deflate(GBuffer::kDeflated);
        made->inflate();
        rux::Render::finish();
    }
    state.counters["first_deflate_ms"] = firstDeflate / double(state.iterations());
    state.counters["MB"] = (gbufferBenchBytes(side) + double(side) * double(side) * 24.0) / 1e6;
}
// Refreshing the samples of an islands G-buffer: the fringe and limiter-mask passes of
// its four levels. Argument: tile side (16 x 16 islands).
void BM_TileGBufferRefreshSamples(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    GBufferBenchScene bench(16, true);
    SmartReference<GBuffer> made =
        bench.ok ? TileGBuffer::generate(bench.project->linkedMeshes, side, side, UDIMTile{0, 0}, 0) : nullptr;
    rux::Render::finish();
    if (!made || !made->getLimiterMask(0)) {
        state.SkipWithError("no G-buffer with a limiter mask");
        return;
    }
    uint32_t padding = 0;
    for (auto _ : state) {
        made->refreshGBufferSamples(1, 2 + (padding++ & 7), true);
        rux::Render::finish();
    }
}
BENCHMARK(BM_TileGBufferRefreshSamples)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One RGBA8 texture padded at the full level: 0 through the limiter mask, 1 through the
// seam data, 2 a plain copy of the same size. Arguments: tile side, path.
void BM_TileGBufferPadding(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const int64_t path = state.range(1);
    GBufferBenchScene bench(16, true);
    SmartReference<GBuffer> made =
        bench.ok ? TileGBuffer::generate(bench.project->linkedMeshes, side, side, UDIMTile{0, 0}, 0) : nullptr;
    LayerPaddingLUT* lut = made ? made->getPaddingLUT(0) : nullptr;
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    rux::Texture source, target;
    Averager::AverageBuffer average;
    Averager::setAverageColor(average, 10, 20, 30, 1);
    if (!lut || !source.create(desc) || !target.create(desc)) {
        state.SkipWithError("no G-buffer with seam data");
        return;
    }
    made->refreshGBufferSamples(1, 8, true);
    rux::Render::finish();
    for (auto _ : state) {
        const bool done = path == 0   ? made->applyPadding(0, source, target, UDIMTile{0, 0}, average.buffer)
                          : path == 1 ? SeamPadding::apply(target, source, *lut, average, made->getPaddingReach())
                                      : target.copyFrom(source);
        rux::Render::finish();
        if (!done) {
            state.SkipWithError("not padded");
            return;
        }
    }
}
BENCHMARK(BM_TileGBufferPadding)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({1024, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// What a paint surface's upscale adds: the padding look-up of its old size from the tile's
// UV triangles (CPU raster, one smear step, upload), 0 alone, 1 with the texture padded
// through it. Arguments: old side, what is timed (0 or 1).
void BM_PaddingLookupForAnUpscale(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    const bool pad = state.range(1) == 1;
    GBufferBenchScene bench(16, true);
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    rux::Texture source, target;
    if (!bench.ok || !source.create(desc) || !target.create(desc)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<SubMeshSceneObject*>& meshes = bench.project->linkedMeshes.getTileMeshes(UDIMTile{0, 0});
    for (auto _ : state) {
        SmartReference<TextureResource> lookup =
            PaddingLookup::computePaddingLUT(side, side, 1, meshes, UDIMTile{0, 0}, 0);
        const bool done = lookup && (!pad || PaddingLookup::padTexture(&source, &target, lookup.get()));
        rux::Render::finish();
        if (!done) {
            state.SkipWithError("no look-up");
            return;
        }
    }
}
BENCHMARK(BM_PaddingLookupForAnUpscale)
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Args({2048, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

BENCHMARK(BM_TileGBufferDeflateInflate)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
