// Render data rebuilt for 10,000 renderables (eight materials sharing four shaders)
// against a plain copy of the bytes it produces: the records, the shading table and
// one parameter record per renderable.
#include "core/SmartReference.h"
#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/raster/SceneRenderData.h"
#include "rux/src/Buffer.h"
#include "rux/src/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace qorv;

namespace {

// Times repeated SceneRenderData::update calls over one fixed scene and, beside them, a memcpy of
// a size derived from the same renderable count. Both report items per second on that count, so
// their rates compare directly. The update benchmark asks for the device before it touches the
// scene, and builds the scene on first use, outside the timed loop; the copy needs neither.
constexpr uint32_t kRenderables = 10000;

bool renderDataDevice()
{
    // A device already booted elsewhere in the process is reused; the static also remembers a
    // failed boot, so it is not tried again.
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

struct Scene10k {
    std::vector<SmartReference<Material>> materials;
    // Held by pointer because subs keeps raw addresses of these objects, which must survive the
    // vector growing.
    std::vector<std::unique_ptr<MeshRenderable>> meshes;
    std::vector<SubMeshRenderable> subs;
    std::vector<const SubMeshRenderable*> slice;

    Scene10k()
    {
        for (uint32_t i = 0; i < 8; ++i) {
            SmartReference<Material> m(new Material());
            bool changed = false;
            m->setSubroutine("Merge", 15, &changed, false);
            m->setSubroutine("Albedo", 2, &changed, false);
            // Adds i % 4 layers, so materials i and i + 4 are set up alike: 2 and 6 both get
            // layers 1 and 2.
            for (uint32_t l = 1; l < 1 + i % 4; ++l)
                m->addLayer(l);
            m->build();
            materials.push_back(m);
        }
        SmartReference<MeshBuffer> buffer(new MeshBuffer());
        // Sized before the loop because slice stores element addresses; growing subs later would
        // leave them dangling.
        subs.resize(kRenderables);
        for (uint32_t i = 0; i < kRenderables; ++i) {
            auto mesh = std::make_unique<MeshRenderable>();
            // Lays out a 100 x 100 grid with unit spacing: i = 1234 gives x = 34, z = -12.
            const float x = float(i % 100), z = -float(i / 100);
            mesh->transform[12] = x;
            mesh->transform[14] = z;
            mesh->worldBounds = AxisBounds(vec3(x - 0.5f, -0.5f, z - 0.5f), vec3(x + 0.5f, 0.5f, z + 0.5f));
            mesh->meshBuffer = buffer;
            subs[i].meshRenderable = mesh.get();
            subs[i].material = materials[i % materials.size()];
            subs[i].range.indexCount = 36;
            meshes.push_back(std::move(mesh));
            slice.push_back(&subs[i]);
        }
    }
};

Scene10k& renderDataScene()
{
    static Scene10k s;
    return s;
}

void SceneRenderDataUpdate10k(benchmark::State& state)
{
    if (!renderDataDevice()) {
        state.SkipWithError("no device");
        return;
    }
    Scene10k& s = renderDataScene();
    SceneRenderOptions options;
    // Lives across iterations, so later updates run on an object that has already been filled.
    SceneRenderData data(MaterialRenderer::Raster);
    for (auto _ : state) {
        data.update(nullptr, options, Slice<const SubMeshRenderable* const>(s.slice));
        benchmark::DoNotOptimize(data.renderablesBuffer.get());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderables);
}
BENCHMARK(SceneRenderDataUpdate10k)->Unit(benchmark::kMillisecond);

// The floor: copying the bytes update writes (records, shading table, parameters).
void SceneRenderDataMemcpy10k(benchmark::State& state)
{
    const size_t bytes = size_t(kRenderables) * (SceneRenderData::kRecordSize + 8 + 64);
    // Both vectors are written here, before timing starts.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderables);
}
BENCHMARK(SceneRenderDataMemcpy10k)->Unit(benchmark::kMillisecond);

}  // namespace
