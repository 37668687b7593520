// The symmetry plane's cut lines through a 1 M-triangle grid: the first frame after the
// settings or the meshes change (every triangle cut against the plane) against the
// steady frames that redraw the cached lines.

#include "BenchGridScene.h"
#include "paint/MirrorPlane.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qorv;

namespace {

struct MirrorPlaneBenchScene : BenchGridScene {
    BrushSymmetrySettings settings;

    explicit MirrorPlaneBenchScene(uint32_t n) : BenchGridScene(n)
    {
        // A custom mirror through the grid's middle, across its x axis.
        settings.enabled = true;
        settings.axisPreset[0] = BrushSymmetrySettings::AxisCustom;
        matrix frame;
        frame.m[12] = float(n) * 0.5f + 0.25f;
        settings.attachment[0] = frame;
    }
};

// Argument: 0 steady (the cache holds), 1 first frame (the meshes' hash changes).
void BM_MirrorPlaneCutLines(benchmark::State& state)
{
    constexpr uint32_t kQuads = 708;  // about 1 M triangles
    MirrorPlaneBenchScene bench(kQuads);
    const std::vector<SubMeshSceneObject*> meshes{bench.sub.get()};
    const bool rebuild = state.range(0) != 0;
    uint64_t hash = 1;
    size_t lines = mirrorPlaneCutLines(bench.settings, hash, meshes).size();
    for (auto _ : state) {
        if (rebuild)
            ++hash;
        lines = mirrorPlaneCutLines(bench.settings, hash, meshes).size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["triangles"] = double(2 * kQuads * kQuads);
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_MirrorPlaneCutLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
