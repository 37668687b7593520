// Ray-tracing foundations: BVH builds of a million triangles against Embree's own scene
// build of the same mesh (threads of both limited alike), the compacted bytes against
// the byte-size estimate, the shaders' traversal on the device against Embree's
// tracer on the same rays, and the GPU radix sort against std::sort.

#include "render/trace/BVHBuilder.h"
#include "render/trace/ParallelSort.h"

#include "core/SmartReference.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace qorv;

namespace {

// A displaced grid of about a million triangles, like a scanned surface.
struct ScannedGridMesh {
    // Three floats a vertex, x, y, z, row by row; vertex (x, y) sits at index y * 708 + x, which
    // the index loop relies on.
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    // Fills 708 * 708 = 501,264 vertices first, then two triangles for each of the 707 * 707 cells
    // between them. The fixed seed makes the generator's sequence the same in each run, so timings
    // of separate runs compare the same surface.
    ScannedGridMesh()
    {
        constexpr uint32_t n = 708;  // 707^2 * 2 = 999,698 triangles
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                positions.push_back(float(x) * 0.1f);
                // Waves of amplitude 2 plus a bump of at most 0.3 keep the heights within about
                // -2.3 to 2.3, well below the ray origin at y = 30 in traceRays.
                positions.push_back(bump(rng) + 2.0f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f));
                positions.push_back(float(y) * 0.1f);
            }
        // The bound y + 1 < n leaves out the last row and column, which have no neighbour to form
        // a cell with.
        for (uint32_t y = 0; y + 1 < n; ++y)
            for (uint32_t x = 0; x + 1 < n; ++x) {
                // For the first cell a = 0, b = 1, c = 708, d = 709, giving triangles (0, 1, 708)
                // and (1, 709, 708). They share the edge b-c and wind the same way.
                const uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
                indices.insert(indices.end(), {a, b, c, b, d, c});
            }
    }
    uint32_t triangles() const { return uint32_t(indices.size() / 3); }
};

const ScannedGridMesh& mesh()
{
    // Built on the first call and kept until the program ends. The benchmarks call mesh() before
    // their loops, so building it is not timed, and the pointers they take into its vectors stay
    // valid throughout.
    static const ScannedGridMesh m;
    return m;
}

// The caller owns the returned device and must give it back with rtcReleaseDevice.
RTCDevice traceDevice(int threads)
{
    const std::string config = "threads=" + std::to_string(threads);
    return rtcNewDevice(config.c_str());
}

// Args: quality, threads.
void BM_TraceBVHBuild(benchmark::State& state)
{
    const ScannedGridMesh& m = mesh();
    RTCDevice dev = traceDevice(int(state.range(1)));
    // As the software mesh structures build at compaction factor 4.
    BVHBuilder::Config config;
    config.quality = int32_t(state.range(0));
    // Triangle splitting goes with quality 2 only, so the quality argument changes two settings at
    // once.
    config.splitTriangles = config.quality == 2;
    config.minLeafSize = 4;
    config.maxLeafSize = 32;
    config.traversalCost = 1.0f;
    config.intersectionCost = 1.0f;
    const BVHBuilder::MeshDesc desc{m.positions.data(), m.indices.data(), 3, uint32_t(m.positions.size() / 3)};
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Builder and compacted BVH live inside the loop, so each iteration starts from nothing,
        // and loading the mesh and freeing the results count in the time.
        BVHBuilder builder(dev, config);
        builder.loadMesh(desc, {{0, m.triangles()}});
        if (!builder.build()) {
            state.SkipWithError("build failed");
            break;
        }
        CompactBVH<CompactBVH2Node> bvh;
        builder.compact(bvh);
        // Taken from the latest build; the node array plus 4 bytes for each primitive reference.
        // It stays 0 if the first build fails.
        bytes = bvh.nodes.count * sizeof(CompactBVH2Node) + bvh.primitives.count * 4;
        benchmark::DoNotOptimize(bvh.nodes.data);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bytes/estimate"] = double(bytes) / double(BVHBuilder::estimateByteSize(m.triangles(), 4));
    state.counters["Mtri/s"] =
        benchmark::Counter(double(m.triangles()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    rtcReleaseDevice(dev);
}
// Four runs: both qualities at 2 and at 8 threads. Wall-clock time is used because the CPU time of
// the calling thread would miss what Embree's worker threads do.
BENCHMARK(BM_TraceBVHBuild)
    ->ArgsProduct({{1, 2}, {2, 8}})
    ->ArgNames({"quality", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Embree's own scene build of the same mesh. Arg: threads.
void BM_TraceEmbreeCommitScene(benchmark::State& state)
{
    const ScannedGridMesh& m = mesh();
    RTCDevice dev = traceDevice(int(state.range(0)));
    for (auto _ : state) {
        RTCScene scene = rtcNewScene(dev);
        RTCGeometry geometry = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Embree reads the vector in place, 12 bytes a vertex, without copying it, so the mesh
        // must stay alive and unchanged while the scene uses it.
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m.positions.data(), 0,
                                   12, m.positions.size() / 3);
        rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, m.indices.data(), 0, 12,
                                   m.triangles());
        // The geometry has to be committed before the scene commit, which is where the BVH gets
        // built.
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(scene, geometry);
        // Attaching gave the scene its own reference, so dropping this one leaves the geometry
        // alive until the scene is released.
        rtcReleaseGeometry(geometry);
        rtcCommitScene(scene);
        rtcReleaseScene(scene);
    }
    state.counters["Mtri/s"] =
        benchmark::Counter(double(m.triangles()) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    rtcReleaseDevice(dev);
}
BENCHMARK(BM_TraceEmbreeCommitScene)->Arg(2)->Arg(8)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

// 8 floats a ray (origin, tmin, direction, tmax): a camera's rays in scan order, from
// above the surface through a 1000 x 1000 grid of pixels.
std::vector<float> traceRays(uint32_t count)
{
    std::vector<float> rays;
    // For 1,000,000 rays the side is 1000. A count that is no perfect square rounds the side down,
    // and the surplus rays run past the last row: for 10 rays the side is 3 and ray 9 gets z = 3 /
    // 3 - 0.5 = 0.5.
    const uint32_t side = uint32_t(std::sqrt(double(count)));
    for (uint32_t i = 0; i < count; ++i) {
        const float x = float(i % side) / float(side) - 0.5f, z = float(i / side) / float(side) - 0.5f;
        // Ray 0 has x = z = -0.5, so d = (-0.7, -1, -0.7). From y = 30 it reaches height 0 at x =
        // z = 35 - 0.7 * 30 = 14; the opposite corner lands near 56. The whole fan thus falls
        // inside the mesh, which spans 0 to 70.7.
        float d[3] = {x * 1.4f, -1.0f, z * 1.4f};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        rays.insert(rays.end(), {35.0f, 30.0f, 35.0f, 0.0f, d[0] / len, d[1] / len, d[2] / len, 1e30f});
    }
    return rays;
}

constexpr uint32_t kTraceRays = 1000000;

// The shaders' traversal of the compacted BVH (quality 2, leaves of 1) on the device.
void BM_TraceMeshRaysDevice(benchmark::State& state)
{
    using namespace rux::literals;
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const ScannedGridMesh& m = mesh();
    BVHBuilder::Config config;
    config.quality = 2;
    config.splitTriangles = true;
    config.minLeafSize = config.maxLeafSize = 1;
    config.traversalCost = 0.5f;
    BVHBuilder builder(BVHBuilder::defaultEmbreeDevice(), config);
    builder.loadMesh({m.positions.data(), m.indices.data(), 3, uint32_t(m.positions.size() / 3)}, {{0, m.triangles()}});
    CompactBVH<CompactBVH2Node> bvh;
    // compact() runs only after a successful build, and either failure ends the benchmark before
    // any buffer is made.
    if (!builder.build() || !builder.compact(bvh)) {
        state.SkipWithError("build failed");
        return;
    }
    const std::vector<float> rays = traceRays(kTraceRays);
    // Creates a raw buffer, shader-readable and, when writable, open to shader stores too. Null
    // data means the buffer has no initial contents, as for the hits.
    auto raw = [](rux::Buffer& b, const void* data, uint64_t bytes, bool writable) {
        rux::BufferDesc desc;
        desc.type = writable ? (rux::BUFFER_SHADER_RAW | rux::BUFFER_LOAD_STORE_RAW) : rux::BUFFER_SHADER_RAW;
        desc.size = bytes;
        desc.data = data;
        return b.create(desc);
    };
    const uint32_t none = 0;
    rux::Buffer nodes, refs, rayBuffer, positions, indices, hits;
    // The 64 is the byte size of a node and has to agree with sizeof(CompactBVH2Node). With no
    // primitive references, one zero word is passed instead, so a buffer of size 0 is never
    // requested. The hits take 12 bytes a ray, 12,000,000 in all.
    bool ok = raw(nodes, bvh.nodes.data, bvh.nodes.count * 64, false) &&
              raw(refs, bvh.primitives.count ? (const void*)bvh.primitives.data : &none,
                  bvh.primitives.count ? bvh.primitives.count * 4 : 4, false) &&
              raw(rayBuffer, rays.data(), rays.size() * 4, false) &&
              raw(positions, m.positions.data(), m.positions.size() * 4, false) &&
              raw(indices, m.indices.data(), m.indices.size() * 4, false) &&
              raw(hits, nullptr, uint64_t(kTraceRays) * 12, true);
    rux::OutputDesc od;
    // The hits are reached through the output's load-store attachment 0, unlike the inputs, which
    // are bound by name.
    od.loadStoreAttachments[0].buffer = &hits;
    rux::Output output;
    SmartReference<ShaderResource> shader =
        ShaderResource::create("data/shader/trace/generic/traceMeshTest.comp", ShaderResourceDesc());
    // The order matters: the output is created only once its hit buffer exists, and finalize() is
    // called only on a shader that was found.
    if (!ok || !output.create(od) || !shader || !shader->finalize()) {
        state.SkipWithError("set-up failed");
        return;
    }
    // The first dispatch also compiles the pipeline on the device: not timed.
    for (bool warm = false;; warm = true) {
        // KeepRunning() starts the clock at its first call, which the first pass skips. N timed
        // iterations therefore make N + 1 dispatches, and state.iterations() leaves the extra one
        // out of the rate.
        if (warm && !state.KeepRunning())
            break;
        // Bound anew in each pass, since the end of the pass unbinds the output.
        rux::Render::setOutput(&output);
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParamBuf("bBottomLevelBVH"_sp, &nodes);
        rux::Render::setParamBuf("bBottomLevelBVHRefs"_sp, &refs);
        rux::Render::setParamBuf("bRays"_sp, &rayBuffer);
        rux::Render::setParamBuf("bPositions"_sp, &positions);
        rux::Render::setParamBuf("bIndices"_sp, &indices);
        rux::Render::setParam1i("uRayCount"_sp, int32_t(kTraceRays));
        // 1,000,000 / 64 = 15,625 exactly. A ray count that is no multiple of 64 would round down
        // here and leave the last rays out.
        rux::Render::dispatch(kTraceRays / 64, 1, 1);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
    state.counters["Mrays/s"] =
        benchmark::Counter(double(kTraceRays) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceMeshRaysDevice)->Unit(benchmark::kMillisecond)->UseRealTime();

// Embree's tracer on the same rays, one ray at a time on 8 threads (the cores the
// device's CPU driver uses).
void BM_TraceMeshRaysEmbree(benchmark::State& state)
{
    const ScannedGridMesh& m = mesh();
    RTCDevice dev = traceDevice(8);
    RTCScene scene = rtcNewScene(dev);
    RTCGeometry geometry = rtcNewGeometry(dev, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m.positions.data(), 0, 12,
                               m.positions.size() / 3);
    rtcSetSharedGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, m.indices.data(), 0, 12,
                               m.triangles());
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    const std::vector<float> rays = traceRays(kTraceRays);
    for (auto _ : state) {
        // Threads are started and joined in each iteration, so that cost is part of the measured
        // time.
        std::vector<std::thread> threads;
        // w is captured by value because the loop changes it while the threads start. The rest is
        // captured by reference, which holds because the threads are joined before the iteration
        // ends.
        for (uint32_t w = 0; w < 8; ++w)
            threads.emplace_back([&, w] {
                RTCIntersectContext context;
                rtcInitIntersectContext(&context);
                // Thread w takes rays w, w + 8, w + 16 and so on, 125,000 each. No ray is traced
                // twice, and neighbouring pixels are spread over the threads, which evens out
                // their load.
                for (uint32_t i = w; i < kTraceRays; i += 8) {
                    const float* r = &rays[size_t(i) * 8];
                    RTCRayHit rh = {};
                    rh.ray.org_x = r[0];
                    rh.ray.org_y = r[1];
                    rh.ray.org_z = r[2];
                    rh.ray.tnear = r[3];
                    rh.ray.dir_x = r[4];
                    rh.ray.dir_y = r[5];
                    rh.ray.dir_z = r[6];
                    rh.ray.tfar = r[7];
                    // The zero initialisation leaves the mask 0, with which an Embree built with
                    // ray masks would hit nothing.
                    rh.ray.mask = ~0u;
                    // Embree writes the hit only when there is one, so a geomID left at 0 would
                    // read as a hit on the first geometry.
                    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
                    rtcIntersect1(scene, &context, &rh);
                    // Uses the result so that the compiler cannot drop the trace.
                    benchmark::DoNotOptimize(rh.hit.primID);
                }
            });
        for (std::thread& t : threads)
            t.join();
    }
    state.counters["Mrays/s"] =
        benchmark::Counter(double(kTraceRays) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
    rtcReleaseScene(scene);
    rtcReleaseDevice(dev);
}
BENCHMARK(BM_TraceMeshRaysEmbree)->Unit(benchmark::kMillisecond)->UseRealTime();

// The range includes both ends, so the keys fit 16 bits. The fixed seed gives the device sort and
// std::sort the same keys; a million draws from 65,536 values must contain many duplicates.
std::vector<uint32_t> sortKeys(uint32_t count)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<uint32_t> key(0, 65535);
    std::vector<uint32_t> keys(count);
    for (uint32_t& k : keys)
        k = key(rng);
    return keys;
}

// One million 16-bit keys with 32-bit values on the device, four passes.
void BM_TraceParallelSort(benchmark::State& state)
{
    constexpr uint32_t kCount = 1000000;
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<uint32_t> keys32 = sortKeys(kCount);
    std::vector<uint16_t> keys(keys32.begin(), keys32.end());
    std::vector<uint32_t> values(kCount);
    for (uint32_t i = 0; i < kCount; ++i)
        values[i] = i;
    rux::Buffer keyBuffers[2], valueBuffers[2];
    rux::BufferDesc desc;
    desc.type = rux::BUFFER_SHADER | rux::BUFFER_LOAD_STORE;
    desc.format = rux::BUFFER_FORMAT_R16_UINT;
    desc.size = kCount * 2;
    desc.data = keys.data();
    // Both key buffers start with the same contents, and so do both value buffers below.
    bool ok = keyBuffers[0].create(desc) && keyBuffers[1].create(desc);
    desc.format = rux::BUFFER_FORMAT_R32_UINT;
    desc.size = kCount * 4;
    desc.data = values.data();
    ok = ok && valueBuffers[0].create(desc) && valueBuffers[1].create(desc);
    ParallelSort sorter;
    ok = ok && sorter.init(kCount, 800);
    sorter.setKeyBuffers(&keyBuffers[0], &keyBuffers[1]);
    sorter.setValueBuffers(&valueBuffers[0], &valueBuffers[1]);
    // The key and value buffers are handed to the sorter before commit().
    if (!ok || !sorter.commit()) {
        state.SkipWithError("sort set-up failed");
        return;
    }
    // The first sort also compiles the pipelines on the device: not timed.
    for (bool warm = false;; warm = true) {
        if (warm && !state.KeepRunning())
            break;
        // 65535 is the largest key that sortKeys can draw.
        sorter.sort(kCount, 65535);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
    state.counters["Mkeys/s"] = benchmark::Counter(double(kCount) * double(state.iterations()) / 1e6,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceParallelSort)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sorts bare 32-bit keys on one thread, without the values that the device sort carries along.
void BM_TraceStdSort(benchmark::State& state)
{
    const std::vector<uint32_t> keys = sortKeys(1000000);
    for (auto _ : state) {
        // Copied anew each time, since otherwise later iterations would sort an already sorted
        // array. The copy is part of the time.
        std::vector<uint32_t> copy = keys;
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["Mkeys/s"] = benchmark::Counter(1e6 * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TraceStdSort)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
