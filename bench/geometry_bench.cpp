// Mesh data and geometry against independent references (benchmarks only; the
// references are never linked into the program):
//   mesh tree build (its 8 jobs on the job queue's workers, and on one CPU) and ray
//   casts vs Embree 3, weld vs meshoptimizer's remap,
//   point-tree radius queries vs nanoflann, tangents per method, MeshBuffer::create
//   vs memcpy of the same bytes, the sparse-mask GPU pass vs a CPU loop.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Geometry
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>
#include <meshoptimizer.h>
#include <nanoflann.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <random>
#include <sched.h>
#include <vector>

#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "geometry/MeshEditor.h"
#include "geometry/MeshTree.h"
#include "geometry/PointTree.h"
#include "geometry/SparseMesh.h"
#include "geometry/TangentGenerator.h"
#include "rux/src/RenderDevice.h"

namespace {

using namespace qorv;

// Small random triangles in a 100-unit box, three vertices each.
SmartReference<Mesh> soup(uint32_t triangles)
{
    // The fixed seed gives the same triangles on each run, so the mesh tree and Embree are timed
    // on identical input.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> where(-50.0f, 50.0f), size(-0.5f, 0.5f);
    // The counts are indices, vertices, then wireframe indices. No vertex is shared, so the first
    // two are equal.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{3 * triangles, 3 * triangles, 2});
    float* p = mesh->allocAttrib(0, 3);
    for (uint32_t t = 0; t < triangles; ++t) {
        // A triangle is a random centre plus an offset of at most 0.5 per axis for each corner. It
        // therefore spans at most one unit per axis, and positions can reach 50.5.
        const float c[3] = {where(random), where(random), where(random)};
        for (uint32_t k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a)
                p[9ull * t + 3 * k + a] = c[a] + size(random);
            mesh->indices[3ull * t + k] = 3 * t + k;
        }
    }
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

// A grid of n x n quads with normals and UVs (2 n^2 triangles).
SmartReference<Mesh> geometryGrid(uint32_t n)
{
    const uint32_t side = n + 1;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6 * n * n, side * side, 2});
    float* p = mesh->allocAttrib(0, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    const float up[3] = {0, 1, 0};
    mesh->allocAttrib(Mesh::AttribNormal, 3, up);
    for (uint32_t z = 0; z < side; ++z)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = z * side + x;
            p[3ull * v] = (float)x;
            // Heights are multiples of 0.01 from 0 to 0.10, so the grid is not perfectly flat: x =
            // 2, z = 1 gives 17 % 11 = 6, a height of 0.06.
            p[3ull * v + 1] = 0.01f * (float)((x * 7 + z * 3) % 11);
            p[3ull * v + 2] = (float)z;
            // UVs run from 0 to 1 inclusive across the grid, so n must not be 0.
            uv[2ull * v] = (float)x / (float)n;
            uv[2ull * v + 1] = (float)z / (float)n;
        }
    uint32_t* out = mesh->indices;
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            // The corners of one quad, with b and c on the shared diagonal. For n = 2 (side 3), x
            // = 1, z = 0 they are 1, 2, 4, 5, giving triangles 1 4 2 and 2 4 5. Both wind so that
            // their face normal points to +y, in line with the up normal.
            const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tris[6] = {a, c, b, b, c, d};
            std::memcpy(out, tris, sizeof tris);
            out += 6;
        }
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

// Builds the soup for a triangle count on first use and keeps it until the process ends, so setup
// is paid once per size. All callers share the same mesh: a change made by one benchmark is seen
// by the next. The returned reference stays valid because map entries do not move when others are
// added.
SmartReference<Mesh>& cachedSoup(uint32_t triangles)
{
    static std::map<uint32_t, SmartReference<Mesh>> cache;
    SmartReference<Mesh>& mesh = cache[triangles];
    if (!mesh)
        mesh = soup(triangles);
    return mesh;
}

void Geometry_MeshTreeBuild(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = cachedSoup((uint32_t)state.range(0));
    for (auto _ : state) {
        // A new token before each request makes the iteration time a build, not the return of a
        // tree kept from the previous one.
        mesh->genToken();
        benchmark::DoNotOptimize(MeshEditor::getMeshTree(mesh));
    }
    // The total over all iterations is given here, and kIsRate divides it by the run's time.
    state.counters["triangles/s"] = benchmark::Counter((double)state.range(0) * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate);
    // 36 bytes of positions read per triangle (three corners of 12 bytes).
    state.counters["bytes/s"] =
        benchmark::Counter(36.0 * (double)state.range(0) * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_MeshTreeBuild)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Sets the CPU affinity of every thread of this process (the job queue's workers
// included); false when a thread refused.
bool setProcessAffinity(const cpu_set_t& cpus)
{
    // Linux lists each thread of the process here under its thread id. sched_setaffinity works on
    // one thread at a time, so setting it for the caller alone would leave running workers where
    // they were.
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return false;
    bool ok = true;
    while (dirent* entry = readdir(tasks)) {
        // Skips "." and "..". atoi would turn them into 0, which means the calling thread.
        if (entry->d_name[0] == '.')
            continue;
        // The call stands on the right of &=, so it still runs for the remaining threads after one
        // has refused. A thread that ends during the walk also counts as a refusal.
        ok &= sched_setaffinity((pid_t)std::atoi(entry->d_name), sizeof cpus, &cpus) == 0;
    }
    closedir(tasks);
    return ok;
}

// The same build with every thread held to one CPU: the tree's 8 jobs per wave then
// run one after another, which is the build's cost without its workers.
void Geometry_MeshTreeBuildOneCpu(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = cachedSoup((uint32_t)state.range(0));
    cpu_set_t all, one;
    // The calling thread's mask is saved before anything is narrowed; it is what every thread gets
    // back afterwards.
    sched_getaffinity(0, sizeof all, &all);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    // A failure can come after some threads have already been pinned, so the saved mask is put
    // back before the benchmark is skipped.
    if (!setProcessAffinity(one)) {
        setProcessAffinity(all);
        state.SkipWithError("could not set the CPU affinity");
        return;
    }
    for (auto _ : state) {
        mesh->genToken();
        benchmark::DoNotOptimize(MeshEditor::getMeshTree(mesh));
    }
    // The other benchmarks run in this same process and would stay on one CPU without this.
    setProcessAffinity(all);
    state.counters["triangles/s"] = benchmark::Counter((double)state.range(0) * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_MeshTreeBuildOneCpu)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Copies the mesh into a new Embree scene and commits the geometry but not the scene. The caller
// must call rtcCommitScene before tracing, which lets that step be timed alone, and must release
// the scene.
RTCScene embreeScene(RTCDevice geometryDevice, const Mesh& mesh)
{
    RTCScene scene = rtcNewScene(geometryDevice);
    RTCGeometry g = rtcNewGeometry(geometryDevice, RTC_GEOMETRY_TYPE_TRIANGLE);
    // Embree allocates and owns this buffer, with a stride of 12 bytes for three floats. Since the
    // data is copied in, the scene does not depend on the mesh afterwards.
    float* v = (float*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, mesh.vertexCount);
    std::memcpy(v, mesh.attribs[0], 12ull * mesh.vertexCount);
    uint32_t* i = (uint32_t*)rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, mesh.indexCount / 3);
    std::memcpy(i, mesh.indices, 4ull * mesh.indexCount);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    // The scene took its own reference when the geometry was attached, so this drops only the
    // local one.
    rtcReleaseGeometry(g);
    return scene;
}

void Geometry_EmbreeCommitScene(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = cachedSoup((uint32_t)state.range(0));
    RTCDevice geometryDevice = rtcNewDevice(nullptr);
    for (auto _ : state) {
        // Each iteration needs a fresh scene, because committing an unchanged one again would not
        // repeat the build. Filling the buffers and releasing the scene stay outside the timing.
        state.PauseTiming();
        RTCScene scene = embreeScene(geometryDevice, *mesh);
        state.ResumeTiming();
        rtcCommitScene(scene);
        state.PauseTiming();
        rtcReleaseScene(scene);
        state.ResumeTiming();
    }
    rtcReleaseDevice(geometryDevice);
    state.counters["triangles/s"] = benchmark::Counter((double)state.range(0) * (double)state.iterations(),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_EmbreeCommitScene)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Pairs of origin (w = 1) and direction (w = 0). The fixed seed gives both ray benchmarks the same
// list.
std::vector<std::pair<vec4, vec4>> rays(uint32_t count)
{
    std::mt19937 random(2);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), target(-45.0f, 45.0f);
    std::vector<std::pair<vec4, vec4>> out;
    for (uint32_t i = 0; i < count; ++i) {
        vec3 d(unit(random), unit(random), unit(random));
        // The lower bound avoids a division by zero for a vector near zero. Otherwise the result
        // has unit length: (0.3, 0, 0.4) has length 0.5 and becomes (0.6, 0, 0.8).
        d = d / std::max(length(d), 1e-3f);
        const vec3 aim(target(random), target(random), target(random));
        // Starting 120 units back along the direction puts the aim point at distance 120 on the
        // ray, so each ray passes through the box that holds the triangles.
        const vec3 o = aim - d * 120.0f;
        out.push_back({vec4(o, 1), vec4(d, 0)});
    }
    return out;
}

void Geometry_RaysMeshTree(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = cachedSoup(1000000);
    // Requests the tree before the loop, so that the first ray does not pay for its build.
    MeshEditor::getMeshTree(mesh);
    const auto list = rays(100000);
    for (auto _ : state)
        for (const auto& r : list)
            benchmark::DoNotOptimize(
                MeshEditor::rayIntersectWithTree(mesh, r.first, r.second, true, 0, mesh->indexCount));
    state.counters["rays/s"] =
        benchmark::Counter((double)list.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_RaysMeshTree)->Unit(benchmark::kMillisecond)->Iterations(1);

void Geometry_RaysEmbree(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = cachedSoup(1000000);
    RTCDevice geometryDevice = rtcNewDevice(nullptr);
    RTCScene scene = embreeScene(geometryDevice, *mesh);
    rtcCommitScene(scene);
    const auto list = rays(100000);
    for (auto _ : state)
        for (const auto& r : list) {
            RTCIntersectContext context;
            rtcInitIntersectContext(&context);
            // Zeroing sets tnear to 0, but three fields need other values. A tfar of 0 would leave
            // no distance to search, a mask of 0 can hide all geometry in builds with ray masks,
            // and geomID must start as invalid because Embree leaves it untouched on a miss.
            RTCRayHit rh{};
            rh.ray.org_x = r.first.x, rh.ray.org_y = r.first.y, rh.ray.org_z = r.first.z;
            rh.ray.dir_x = r.second.x, rh.ray.dir_y = r.second.y, rh.ray.dir_z = r.second.z;
            rh.ray.tfar = INFINITY;
            rh.ray.mask = 0xFFFFFFFFu;
            rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(scene, &context, &rh);
            benchmark::DoNotOptimize(rh.hit.geomID);
        }
    rtcReleaseScene(scene);
    rtcReleaseDevice(geometryDevice);
    state.counters["rays/s"] =
        benchmark::Counter((double)list.size() * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_RaysEmbree)->Unit(benchmark::kMillisecond);

// 1 M triangles of corners picked from 400,000 distinct vertices.
SmartReference<Mesh>& weldInput()
{
    // Built on first call and shared by both weld benchmarks. With 3,000,000 corners drawn from
    // 400,000 vertices, a vertex is used 7.5 times on average.
    static SmartReference<Mesh> mesh;
    if (!mesh) {
        const uint32_t corners = 3000000;
        std::mt19937 random(3);
        std::uniform_int_distribution<int> pick(0, 399999);
        std::vector<float> pool(400000 * 8);
        for (size_t i = 0; i < pool.size(); ++i)
            pool[i] = (float)(random() % 100000) * 0.001f;
        mesh = new Mesh(MeshDesc{corners, corners, 0});
        float* p = mesh->allocAttrib(0, 3);
        float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t c = 0; c < corners; ++c) {
            // A pool row is eight floats: position at 0, normal at 3, UV at 6. Pick 2 starts at
            // float 16, with its normal at 19 and UV at 22. Corners with the same pick are
            // bit-for-bit copies, so an exact comparison finds them equal.
            const float* v = &pool[8ull * pick(random)];
            std::memcpy(p + 3ull * c, v, 12);
            std::memcpy(n + 3ull * c, v + 3, 12);
            std::memcpy(uv + 2ull * c, v + 6, 8);
            mesh->indices[c] = c;
        }
    }
    return mesh;
}

void Geometry_Weld(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = weldInput();
    for (auto _ : state)
        benchmark::DoNotOptimize(MeshEditor::weld(mesh, 0));
    state.counters["vertices/s"] =
        benchmark::Counter((double)mesh->vertexCount * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_Weld)->Unit(benchmark::kMillisecond);

void Geometry_WeldMeshoptimizer(benchmark::State& state)
{
    SmartReference<Mesh>& mesh = weldInput();
    // meshoptimizer compares vertices as raw bytes of one stream, so the three attributes are
    // packed into 32 bytes per vertex. The packing is done before the timed loop.
    std::vector<float> interleaved(8ull * mesh->vertexCount);
    for (uint32_t v = 0; v < mesh->vertexCount; ++v) {
        std::memcpy(&interleaved[8ull * v], mesh->attribs[0] + 3ull * v, 12);
        std::memcpy(&interleaved[8ull * v + 3], mesh->attribs[Mesh::AttribNormal] + 3ull * v, 12);
        std::memcpy(&interleaved[8ull * v + 6], mesh->attribs[Mesh::AttribTexCoord] + 2ull * v, 8);
    }
    // One entry per input vertex is required. The null index pointer below means the input is
    // unindexed, so the index count passed is the vertex count.
    std::vector<unsigned int> remap(mesh->vertexCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, mesh->vertexCount,
                                                             interleaved.data(), mesh->vertexCount, 32));
    state.counters["vertices/s"] =
        benchmark::Counter((double)mesh->vertexCount * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_WeldMeshoptimizer)->Unit(benchmark::kMillisecond);

// Per method; 450 x 450 quads = 405,000 triangles keeps the Mikk method below its
// 1,500,003-index limit (at 1 M triangles it falls back to the base rule).
void Geometry_Tangents(benchmark::State& state)
{
    // 450 x 450 x 6 = 1,215,000 indices.
    SmartReference<Mesh> mesh = geometryGrid(450);
    SmartReference<TangentGenerator> generator = TangentGenerator::create((int32_t)state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(generator->generate(mesh, false));
    state.counters["triangles/s"] =
        benchmark::Counter((double)(mesh->indexCount / 3) * (double)state.iterations(), benchmark::Counter::kIsRate);
}
// DenseRange includes both ends, so methods 0, 1, 2 and 3 are run.
BENCHMARK(Geometry_Tangents)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The dataset interface nanoflann expects. It holds a reference, so the vector must outlive both
// this object and the index built on it.
struct Cloud {
    const std::vector<float>& p;
    size_t kdtree_get_point_count() const { return p.size() / 3; }
    float kdtree_get_pt(size_t i, size_t d) const { return p[3 * i + d]; }
    // Returning false tells nanoflann to compute the bounding box from the points itself.
    template <class B>
    bool kdtree_get_bbox(B&) const { return false; }
};

std::vector<float>& cloud()
{
    static std::vector<float> points;
    if (points.empty()) {
        std::mt19937 random(4);
        std::uniform_real_distribution<float> where(0.0f, 100.0f);
        points.resize(3 * 100000);
        for (float& f : points)
            f = where(random);
    }
    return points;
}

void Geometry_PointTreeRadius(benchmark::State& state)
{
    std::vector<float>& points = cloud();
    PointTree tree;
    // Matches the radius of the nanoflann benchmark; keep the two in step.
    tree.tolerance = 1.0f;
    tree.makeTree(points.data(), (uint32_t)(points.size() / 3));
    Array<uint32_t> out;
    for (auto _ : state)
        for (uint32_t q = 0; q < 10000; ++q) {
            out.clear();
            // The query is itself a point of the cloud. With q below 10,000 the index q * 7
            // reaches at most 69,993, so the modulo never wraps and the 10,000 queries are all
            // different. The nanoflann loop uses the same sequence.
            tree.findClosestPoints(points.data(), &points[3 * (q * 7 % 100000)], out);
            benchmark::DoNotOptimize(out.size());
        }
    state.counters["queries/s"] = benchmark::Counter(10000.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_PointTreeRadius)->Unit(benchmark::kMillisecond);

void Geometry_NanoflannRadius(benchmark::State& state)
{
    std::vector<float>& points = cloud();
    Cloud adaptor{points};
    using Index = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, uint32_t>;
    Index index(3, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    index.buildIndex();
    std::vector<std::pair<uint32_t, float>> out;
    // Zero epsilon asks for exact results, and false leaves the matches unsorted, so no sorting
    // time is included.
    nanoflann::SearchParams params(32, 0.0f, false);
    for (auto _ : state)
        for (uint32_t q = 0; q < 10000; ++q) {
            out.clear();
            // With an L2 metric nanoflann takes the squared radius. 1.0 is right only because 1
            // squared is 1; a radius of 2 would have to be passed as 4.
            index.radiusSearch(&points[3 * (q * 7 % 100000)], 1.0f, out, params);
            benchmark::DoNotOptimize(out.size());
        }
    state.counters["queries/s"] = benchmark::Counter(10000.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_NanoflannRadius)->Unit(benchmark::kMillisecond);

struct AnyMaterial : SmartReferenceObject {};

// The static initialiser boots the device on the first call only. A failed boot is remembered too,
// so later benchmarks skip without trying again.
bool geometryDevice()
{
    static bool up = RenderDevice::boot(false, false);
    return up;
}

void Geometry_MeshBufferCreate(benchmark::State& state)
{
    if (!geometryDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Mesh> mesh = geometryGrid(700); // 491,401 vertices, 980,000 triangles
    AnyMaterial material;
    // The material lives on the stack. This extra reference keeps its count above zero when the
    // buffers let go of it, so nothing tries to delete it.
    material.acquireRef();
    // Two 12-byte values per vertex and 4 bytes per index: 11,793,624 + 11,760,000 = 23,553,624
    // bytes.
    const uint64_t bytes = 12ull * mesh->vertexCount * 2 + 4ull * mesh->indexCount;
    for (auto _ : state)
        benchmark::DoNotOptimize(MeshBuffer::create(mesh, &material));
    state.counters["MB/s"] = benchmark::Counter((double)bytes * (double)state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_MeshBufferCreate)->Unit(benchmark::kMillisecond);

void Geometry_MemcpySameBytes(benchmark::State& state)
{
    // The counts are those of geometryGrid(700): 701 x 701 vertices and 700 x 700 x 6 indices.
    // They are written out by hand, so they must change together with that grid size.
    const uint64_t bytes = 12ull * 491401 * 2 + 4ull * 2940000;
    std::vector<uint8_t> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["MB/s"] = benchmark::Counter((double)bytes * (double)state.iterations() / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(Geometry_MemcpySameBytes)->Unit(benchmark::kMillisecond);

// 200,000 triangles (a 317 x 316 grid is close: 316 x 316 quads = 199,712).
void Geometry_SparseMaskGpu(benchmark::State& state)
{
    if (!geometryDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Mesh> mesh = geometryGrid(316);
    AnyMaterial material;
    material.acquireRef();
    SmartReference<MeshBuffer> gpu = MeshBuffer::create(mesh, &material);
    SparseMesh::Source source{1, mesh, gpu, 0, mesh->indexCount};
    SparseMesh::Mask mask;
    // Sets every third cell, 0 to 255, which is 86 of 256. The CPU benchmark marks the same cells.
    for (int i = 0; i < 256; i += 3)
        mask.mask[i] = 1;
    mask.partial = true;
    // Called after the cells are filled in, so that the bounds are taken from the final mask.
    mask.calcBounds();
    double total = 0;
    for (auto _ : state) {
        SmartReference<SparseMesh> sparse = SparseMesh::generateIndexBuffer(&source, mask, 0, 0, 0.0f);
        // Sums the time the build reports for itself, apart from the benchmark's own timing of the
        // whole call. A null result adds zero but still counts in the average below.
        total += sparse ? sparse->buildMilliseconds : 0.0;
    }
    state.counters["buildMilliseconds"] = total / (double)state.iterations();
}
BENCHMARK(Geometry_SparseMaskGpu)->Unit(benchmark::kMillisecond);

void Geometry_SparseMaskCpu(benchmark::State& state)
{
    SmartReference<Mesh> mesh = geometryGrid(316);
    uint8_t mask[256] = {};
    for (int i = 0; i < 256; i += 3)
        mask[i] = 1;
    const float* uv = mesh->attribs[Mesh::AttribTexCoord];
    for (auto _ : state) {
        std::vector<uint32_t> selected;
        for (uint32_t k = 0; k < mesh->indexCount / 3; ++k) {
            // The bounds start inverted, so the first corner sets both ends.
            float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
            for (int c = 0; c < 3; ++c)
                for (int a = 0; a < 2; ++a) {
                    const float v = uv[2ull * mesh->indices[3ull * k + c] + a];
                    lo[a] = std::min(lo[a], v);
                    hi[a] = std::max(hi[a], v);
                }
            bool touches = false;
            // Tests the cells under the triangle's UV bounding box, not its exact shape. A UV of
            // 1.0 gives 16 and is clamped to 15. For the quad at x = 98, z = 32, u from 0.3101 to
            // 0.3133 covers columns 4 and 5, and v near 0.10 is row 1: cells 20 and 21. Cell 21 is
            // a multiple of 3, so the triangle is kept.
            for (int y = std::clamp((int)(lo[1] * 16), 0, 15); y <= std::clamp((int)(hi[1] * 16), 0, 15) && !touches; ++y)
                for (int x = std::clamp((int)(lo[0] * 16), 0, 15); x <= std::clamp((int)(hi[0] * 16), 0, 15); ++x)
                    touches = touches || mask[y * 16 + x];
            // The three indices are appended unchanged, so selected triangles keep their order in
            // the mesh.
            if (touches)
                selected.insert(selected.end(), mesh->indices + 3ull * k, mesh->indices + 3ull * k + 3);
        }
        benchmark::DoNotOptimize(selected.size());
    }
}
BENCHMARK(Geometry_SparseMaskCpu)->Unit(benchmark::kMillisecond);

} // namespace
