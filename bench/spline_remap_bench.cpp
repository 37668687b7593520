// Finding surface points again by their texture coordinate when a model was replaced
// (the re-binding of a surface spline's shapes): the texture-space grid, built once and
// asked for 1,000 points, against the scan of every triangle a point took before, on a
// grid mesh of about a million triangles.
//   ninja -C build lantrix_bench && build/bench/lantrix_bench --benchmark_filter=SplineRemapUV
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/MeshTestShapes.h"
#include "spline/MeshUVGrid.h"

namespace {

// A point inside the texture triangle: the test the re-binding makes of each candidate.
bool splineRemapInside(const qorv::Mesh& mesh, uint32_t t, float u, float v)
{
    const float* uv = mesh.attrib(qorv::Mesh::AttribTexCoord);
    float tu[3], tv[3];
    for (int k = 0; k < 3; ++k) {
        tu[k] = uv[size_t(mesh.indices[3 * t + k]) * 2];
        tv[k] = uv[size_t(mesh.indices[3 * t + k]) * 2 + 1];
    }
    const float d = (tu[1] - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (tv[1] - tv[0]);
    const float w1 = ((u - tu[0]) * (tv[2] - tv[0]) - (tu[2] - tu[0]) * (v - tv[0])) / d;
    const float w2 = ((tu[1] - tu[0]) * (v - tv[0]) - (u - tu[0]) * (tv[1] - tv[0])) / d;
    return w1 >= -1e-5f && w2 >= -1e-5f && 1.0f - w1 - w2 >= -1e-5f;
}

const qorv::Mesh& splineRemapMesh()
{
    static qorv::SmartReference<qorv::Mesh> mesh = qorv::test::makeGrid(708, 1.0f);  // 1,002,528 triangles
    return *mesh;
}

float splineRemapCoordinate(int i) { return std::fmod(0.61803398f * float(i + 1), 1.0f); }

// Arg: points looked up. The grid's build is part of every iteration (it is made for each
// re-binding).
void SplineRemapUVGrid(benchmark::State& state)
{
    const qorv::Mesh& mesh = splineRemapMesh();
    const int points = int(state.range(0));
    for (auto _ : state) {
        const qorv::MeshUVGrid grid(mesh);
        int hits = 0;
        for (int i = 0; i < points; ++i) {
            const float u = splineRemapCoordinate(i), v = splineRemapCoordinate(i * 7 + 3);
            grid.forEachCandidate(u, v, [&](uint32_t t) {
                hits += splineRemapInside(mesh, t, u, v) ? 1 : 0;
                return true;
            });
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * points);
}
BENCHMARK(SplineRemapUVGrid)->Arg(1000)->Unit(benchmark::kMillisecond);

// The scan of every triangle for each point; a few points (a thousand take seconds).
void SplineRemapUVScan(benchmark::State& state)
{
    const qorv::Mesh& mesh = splineRemapMesh();
    const int points = int(state.range(0));
    const uint32_t triangles = mesh.indexCount / 3;
    for (auto _ : state) {
        int hits = 0;
        for (int i = 0; i < points; ++i) {
            const float u = splineRemapCoordinate(i), v = splineRemapCoordinate(i * 7 + 3);
            for (uint32_t t = 0; t < triangles; ++t)
                hits += splineRemapInside(mesh, t, u, v) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * points);
}
BENCHMARK(SplineRemapUVScan)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
