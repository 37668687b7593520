// Tile G-buffers on the device: a grid of n x n quads (2 n^2 triangles) over one tile
// rendered into the coverage flags of four levels, then the surface (world positions
// and normals) of the full-size level on first request; then moved to CPU memory (first
// deflate: one read-back per texture) and back (inflate: uploads). The counters give
// the bytes written and the rate (wall clock) they are written at.
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "BenchMeshGrid.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/TileGBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace qorv;

namespace {

struct GBufferBenchScene {
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
    std::unique_ptr<LayerProject> project;
    bool ok = false;

    explicit GBufferBenchScene(uint32_t n)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        SmartReference<Material> paint = scene->materials.create("Paint");
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(benchMeshGrid(n), 0);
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
BENCHMARK(BM_TileGBufferDeflateInflate)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
