// Ambient occlusion rays: a 512^2 map of 64 rays a texel baked modal from a 256 x 256
// bumpy grid (131 k triangles) onto a plane under it, against Embree's rtcOccluded1 on
// rays of the same count and kind (from the bumpy surface over each texel, uniform over
// the upper hemisphere, unlimited length) on one thread. The counter is millions of rays a
// second; the device bake's includes its intersection stage and read-back.
// Run from the build's share/lantrix folder (the shaders are read from it).
//   build/bench/lantrix_bench --benchmark_filter=BakeAORays
#include <benchmark/benchmark.h>

#include "BenchBakeGrid.h"
#include "BenchEditor.h"
#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassAO.h"
#include "bake/engine/BakerState.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using namespace qorv;

const bench::QuietLog kBakeAORaysBenchQuietLog;
// Both benchmarks take their ray count from these, 512 x 512 x 64 = 16,777,216 rays a pass, so
// their rates compare directly.
constexpr uint32_t kBakeAORaysMap = 512, kBakeAORaysPerTexel = 64, kBakeAORaysGrid = 256;
constexpr float kBakeAORaysBump = 0.02f;

void BM_BakeAORaysDevice(benchmark::State& state) {
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    SmartReference<Scene> scene(new Scene(backend.get(), true));
    MeshSceneObject* high = bench::bakeBenchGrid(*scene, "Bumps_high", kBakeAORaysGrid, 0.0f, kBakeAORaysBump);
    MeshSceneObject* low = bench::bakeBenchGrid(*scene, "Bumps_low", 1, 0.0f, 0.0f);
    scene->update();
    if (!scene->updateRayTracing(false, false)) {
        state.SkipWithError("no trace scene");
        return;
    }
    BakerGroup group;
    const TraceableScene* traced = scene->getTraceableScene();
    // Sources are picked by the address of the high grid's renderable, so the low plane is not
    // taken as a source of its own bake. Entries without a mesh are skipped.
    for (size_t i = 0; i < traced->meshCount(); ++i)
        if (traced->getMesh(i).mesh && traced->getMesh(i).mesh->getRenderable() == &high->getRenderable())
            group.sources.push_back(traced->getMesh(i).mesh);
    // The cast is unchecked and relies on the grid object having nothing but sub-meshes as
    // children.
    for (const auto& child : low->children)
        group.destinations.push_back(static_cast<SubMeshSceneObject*>(child.get()));
    group.offsetMasks.resize(1);
    group.directionMasks.resize(1);
    group.offsetMin = -0.05f;
    group.offsetMax = 0.05f;
    // Each call builds its own pass, Baker and BakerState, so their construction is part of the
    // time. The state receives a pointer to the pass, which is declared first and therefore
    // outlives it.
    const auto bake = [&] {
        BakerDesc desc;
        desc.traceScene = scene->getTraceableScene();
        desc.scene = scene.get();
        desc.writeFiles = false;
        desc.width = desc.height = kBakeAORaysMap;
        desc.runAtOnce = true;
        BakerPassAO occlusion;
        occlusion.rayCount = (int32_t)kBakeAORaysPerTexel;
        Baker baker;
        BakerState baking(desc, {group}, {&occlusion});
        // The work happens in the condition: process is called again until it returns false.
        while (!baker.process(baking, 256)) {
        }
        // Without this wait the timer could stop while the device still had submitted work to do.
        rux::Render::wait(rux::Render::flush());
    };
    bake();  // compiles the programs
    for (auto _ : state)
        bake();
    // kIsRate divides the total by the elapsed time, so one pass of 16.78 million rays taking 0.5
    // s shows as about 33.6.
    state.counters["Mrays/s"] = benchmark::Counter(
        double(kBakeAORaysMap) * kBakeAORaysMap * kBakeAORaysPerTexel * double(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
}
// Real time is needed because a thread waiting for the device uses little CPU time.
BENCHMARK(BM_BakeAORaysDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BakeAORaysEmbree(benchmark::State& state) {
    SmartReference<Scene> scene(new Scene());
    const Mesh& mesh = *bench::bakeBenchGrid(*scene, "Bumps_high", kBakeAORaysGrid, 0.0f, kBakeAORaysBump)->getMesh();
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene traced = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree reads shared buffers in place instead of copying them, so the mesh, and the scene it
    // came from, must stay alive until the traced scene is released. The stride of 12 is three
    // packed floats.
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                               mesh.attrib(Mesh::AttribPosition), 0, 12, mesh.vertexCount);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, mesh.indices, 0, 12,
                               mesh.indexCount / 3);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(traced, geometry);
    // Attaching gave the traced scene its own reference, so dropping this one does not destroy the
    // geometry.
    rtcReleaseGeometry(geometry);
    // The commit builds the acceleration structure and must come before any query. Being outside
    // the loop, it is not timed.
    rtcCommitScene(traced);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int64_t occluded = 0;
    for (auto _ : state) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (uint32_t row = 0; row < kBakeAORaysMap; ++row)
            for (uint32_t column = 0; column < kBakeAORaysMap; ++column) {
                // Texel centres keep the origins inside the unit square: column 0 gives u =
                // 0.00098 and column 511 gives 0.99902.
                const float u = (column + 0.5f) / kBakeAORaysMap, v = (row + 0.5f) / kBakeAORaysMap;
                const float z = bench::bakeBenchBump(u, v, kBakeAORaysBump) + 1e-4f;
                for (uint32_t r = 0; r < kBakeAORaysPerTexel; ++r) {
                    // Uniform in solid angle over the upper hemisphere.
                    const float cosTheta = unit(rng), phi = 6.2831853f * unit(rng);
                    // The clamp keeps rounding from passing a negative number to the square root.
                    // A cosine of 0.6 gives a sine of 0.8.
                    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
                    RTCRay ray{};
                    ray.org_x = u;
                    ray.org_y = v;
                    ray.org_z = z;
                    ray.dir_x = sinTheta * std::cos(phi);
                    ray.dir_y = sinTheta * std::sin(phi);
                    ray.dir_z = cosTheta;
                    ray.tnear = 1e-4f;
                    ray.tfar = std::numeric_limits<float>::infinity();
                    // All bits are set so that no geometry is masked out; the initialiser above
                    // left the mask at zero.
                    ray.mask = ~0u;
                    rtcOccluded1(traced, &context, &ray);
                    // Embree sets tfar to minus infinity on a hit and leaves it unchanged on a
                    // miss, so the comparison adds 1 or 0.
                    occluded += ray.tfar < 0.0f;
                }
            }
    }
    benchmark::DoNotOptimize(occluded);
    state.counters["Mrays/s"] = benchmark::Counter(
        double(kBakeAORaysMap) * kBakeAORaysMap * kBakeAORaysPerTexel * double(state.iterations()) / 1e6,
        benchmark::Counter::kIsRate);
    rtcReleaseScene(traced);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_BakeAORaysEmbree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
