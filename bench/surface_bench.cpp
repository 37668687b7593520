// Surface paths and fills against plain references (benchmarks only):
//   the flood fill of a 4096^2 R16 tile, UV-only and across a 1 M-triangle mesh,
//   against a memcpy of the image's bytes (the bandwidth floor) in the same run;
//   A* over 100 k to 4 M triangles against a binary-heap Dijkstra over the same
//   triangle graph; self-crossings against pairing every two segments; the
//   crawler's records of 1 M triangles against a memcpy of as many records.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Surface
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <queue>
#include <vector>

#include "geometry/GeomUtil.h"
#include "geometry/Mesh.h"
#include "paint/surface/SurfaceCrawler.h"
#include "paint/surface/SurfaceFlooder.h"
#include "paint/surface/SurfaceTracer.h"

namespace {

using namespace qorv;

// An n x n grid of quads over the unit square in xz, UVs = (x, z); wavy
// grids ripple by 2 % so neighbouring normals differ.
SmartReference<Mesh> surfaceBenchGrid(uint32_t n, bool wavy = true)
{
    const uint32_t side = n + 1;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6 * n * n, side * side, 0});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t z = 0; z < side; ++z)
        for (uint32_t x = 0; x < side; ++x) {
            const uint32_t v = z * side + x;
            p[3 * v] = (float)x / (float)n;
            p[3 * v + 1] = wavy ? 0.02f * std::sin(0.05f * (float)(x + z)) : 0.0f;
            p[3 * v + 2] = (float)z / (float)n;
            uv[2 * v] = (float)x / (float)n;
            uv[2 * v + 1] = (float)z / (float)n;
        }
    uint32_t* out = mesh->indices;
    for (uint32_t z = 0; z < n; ++z)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t a = z * side + x, b = a + 1, c = a + side, d = c + 1;
            const uint32_t tris[6] = {a, c, b, b, c, d};
            std::memcpy(out, tris, sizeof tris);
            out += 6;
        }
    return mesh;
}

// A 4096^2 R16 tile: white with a grey disc, so the fill has a boundary.
SmartReference<Image> surfaceBenchTile()
{
    const uint32_t size = 4096;
    SmartReference<Image> image = new Image(ImageDesc(size, size, ImageFormat::R16));
    uint16_t* px = (uint16_t*)image->getData();
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float dx = (float)x - 2048.0f, dy = (float)y - 2048.0f;
            px[y * size + x] = dx * dx + dy * dy < 600.0f * 600.0f ? 20000 : 65535;
        }
    return image;
}

void SurfaceFloodUV4096(benchmark::State& state)
{
    SmartReference<Image> tile = surfaceBenchTile();
    SmartReference<SurfaceFlooder> flooder = new SurfaceFlooder();
    for (auto _ : state) {
        auto result = flooder->doFill(0, {{UDIMTile{0, 0}, tile}}, vec4(0.01f, 0.01f, 0, 0), 0.2f, false, false);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)tile->getDataSize());
}
BENCHMARK(SurfaceFloodUV4096)->Unit(benchmark::kMillisecond);

void SurfaceFloodAcrossMesh4096(benchmark::State& state)
{
    SmartReference<Image> tile = surfaceBenchTile();
    SmartReference<Mesh> mesh = surfaceBenchGrid(708); // about 1 M triangles
    SmartReference<SurfaceFlooder> flooder = new SurfaceFlooder();
    flooder->setMesh(mesh);
    flooder->setConnectivityData(new MeshConnectivityData(mesh));
    for (auto _ : state) {
        auto result = flooder->doFill(0, {{UDIMTile{0, 0}, tile}}, vec4(0.0005f, 0.0005f, 0, 0), 0.2f, false, true);
        benchmark::DoNotOptimize(result);
    }
    state.counters["triangles"] = (double)flooder->mFilledTriangles;
}
BENCHMARK(SurfaceFloodAcrossMesh4096)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: copying the tile's bytes once.
void SurfaceFloodFloorMemcpy4096(benchmark::State& state)
{
    SmartReference<Image> tile = surfaceBenchTile();
    std::vector<uint8_t> copy(tile->getDataSize());
    for (auto _ : state) {
        std::memcpy(copy.data(), tile->getData(), copy.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)copy.size());
}
BENCHMARK(SurfaceFloodFloorMemcpy4096)->Unit(benchmark::kMillisecond);

// Grid sides giving about 100 k, 1 M and 4 M triangles, flat (0) and wavy (1).
// On the wavy grids the normal-change term of the estimate lets nodes reopen
// and the search runs into its 0.125 s limit (an empty path).
// A tracer on the benchmark's grid with its node table built, searching
// corner to corner.
struct SurfaceBenchSearch {
    SmartReference<Mesh> mesh;
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    vec4 a = vec4(0.001f, 0, 0.002f, 1), b = vec4(0.998f, 0, 0.997f, 1);
    uint32_t ta = 0, tb = 0;
    explicit SurfaceBenchSearch(const benchmark::State& state)
        : mesh(surfaceBenchGrid((uint32_t)state.range(0), state.range(1) != 0))
    {
        tracer->setMesh(mesh);
        tb = mesh->indexCount / 3 - 1;
        tracer->findPathAStar(ta, a, tb, b, 1, false); // builds the node table
    }
};

void SurfaceAStar(benchmark::State& state)
{
    SurfaceBenchSearch search(state);
    SurfaceTracer* tracer = search.tracer.get();
    const vec4 a = search.a, b = search.b;
    const uint32_t ta = search.ta, tb = search.tb;
    for (auto _ : state) {
        SurfacePath path = tracer->findPathAStar(ta, a, tb, b, 999999999, false);
        benchmark::DoNotOptimize(path);
    }
    state.counters["expanded"] = (double)tracer->getLastExpansions();
}
BENCHMARK(SurfaceAStar)->ArgsProduct({{224, 708, 1415}, {0, 1}})->Unit(benchmark::kMillisecond);

void SurfaceDijkstraReference(benchmark::State& state)
{
    SurfaceBenchSearch search(state);
    SurfaceTracer* tracer = search.tracer.get();
    const uint32_t ta = search.ta, tb = search.tb;
    const SurfaceTracer::TriNode* nodes = tracer->getNodeTable();
    const float D = std::sqrt(2.0f);
    std::vector<float> cost(tracer->getTriCount());
    for (auto _ : state) {
        std::fill(cost.begin(), cost.end(), 1e30f);
        using Item = std::pair<float, uint32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
        cost[tb] = 0;
        heap.push({0.0f, tb});
        while (!heap.empty()) {
            const auto [c, t] = heap.top();
            heap.pop();
            if (t == ta)
                break;
            if (c > cost[t])
                continue;
            for (int k = 0; k < 3; ++k) {
                const uint32_t m = nodes[t].neighbors[k];
                if (m == TriNeighborData::kNone)
                    continue;
                const float next = c + nodes[t].neighborDist[k] / D + nodes[t].neighborTwist[k];
                if (next < cost[m]) {
                    cost[m] = next;
                    heap.push({next, m});
                }
            }
        }
        benchmark::DoNotOptimize(cost[ta]);
    }
}
BENCHMARK(SurfaceDijkstraReference)->ArgsProduct({{224, 708, 1415}, {0, 1}})->Unit(benchmark::kMillisecond);

// A spiral of 10 k points that crosses itself nowhere, on one triangle.
SurfacePath surfaceBenchSpiral()
{
    SurfacePath path;
    for (int i = 0; i < 10000; ++i) {
        const float a = 0.01f * (float)i, r = 0.1f + 0.001f * (float)i;
        SurfaceTracePoint p;
        p.pos = vec4(r * std::cos(a), 0, r * std::sin(a), 1);
        p.normal = vec4(0, 1, 0, 0);
        p.tri = 0;
        path.points.push_back(p);
    }
    path.populateDistanceValues(false);
    return path;
}

void SurfaceSelfIntersects(benchmark::State& state)
{
    const SurfacePath path = surfaceBenchSpiral();
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    for (auto _ : state)
        benchmark::DoNotOptimize(tracer->checkSelfIntersects(path));
}
BENCHMARK(SurfaceSelfIntersects)->Unit(benchmark::kMillisecond);

void SurfaceSelfIntersectsAllPairs(benchmark::State& state)
{
    const SurfacePath path = surfaceBenchSpiral();
    const size_t n = path.points.size() - 1;
    for (auto _ : state) {
        int crossings = 0;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 2; j < n; ++j)
                crossings += GeomUtil::closestSegmentApproach(path.points[i].pos, path.points[i + 1].pos,
                                                              path.points[j].pos, path.points[j + 1].pos) < 1e-6f;
        benchmark::DoNotOptimize(crossings);
    }
}
BENCHMARK(SurfaceSelfIntersectsAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

void SurfaceCrawlerRecords1M(benchmark::State& state)
{
    SmartReference<Mesh> mesh = surfaceBenchGrid(708);
    SurfaceCrawler::TileMap tiles;
    tiles[UDIMTile{0, 0}].push_back({1, mesh, 0, mesh->indexCount});
    SmartReference<SurfaceCrawler> crawler = new SurfaceCrawler();
    for (auto _ : state) {
        std::vector<SurfaceCrawler::TrianglePatchShaderInfo> records;
        crawler->generateTrianglePatches(tiles, records, UDIMTile{0, 0});
        benchmark::DoNotOptimize(records);
    }
}
BENCHMARK(SurfaceCrawlerRecords1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void SurfaceCrawlerRecordsFloorMemcpy1M(benchmark::State& state)
{
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> from(708u * 708u * 2u), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(to[0]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SurfaceCrawlerRecordsFloorMemcpy1M)->Unit(benchmark::kMillisecond);

} // namespace
