// The lasso's fill preview: the polygon drawer triangulates its outline every frame
// while the user drags (clean, cut at crossings, ear-clip), so a long drag of 2,000
// points has to fit a 60 Hz frame (16 ms) with room left for the rest of the frame.
// Two hand-drawn shapes: a wobbly loop and a figure-eight that crosses itself once.
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON && ninja -C build-bench lantrix_bench
//   build-bench/bench/lantrix_bench --benchmark_filter=Lasso
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "viewport/PolyDrawer.h"

namespace {

constexpr int kPoints = 2000;
constexpr double kBudgetMs = 16.0;

// A mouse path sampled once per pixel or so, with the hand's tremor: a few tenths of
// a pixel of deterministic noise, so the cleaning cannot drop straight runs.
qorv::PolyDrawer lasso(bool figureEight)
{
    qorv::PolyDrawer drawer;
    drawer.lassoMode = true;
    uint32_t seed = 12345u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float(seed >> 8) / float(1u << 24) - 0.5f) * 0.6f;
    };
    for (int i = 0; i < kPoints; ++i) {
        const float t = 6.2831853f * float(i) / float(kPoints);
        float x = 400.0f + 300.0f * std::cos(t);
        float y = 300.0f + 250.0f * std::sin(t);
        if (figureEight)
            y = 300.0f + 250.0f * std::sin(2.0f * t);
        drawer.addPoint(qorv::vec4(x + noise(), y + noise(), 0.0f, 0.0f));
    }
    return drawer;
}

void BM_LassoFillPreview2000(benchmark::State& state)
{
    const qorv::PolyDrawer drawer = lasso(state.range(0) != 0);
    size_t triangles = 0;
    for (auto _ : state) {
        std::vector<qorv::vec4> fill = drawer.tesselate();
        triangles = fill.size() / 3;
        benchmark::DoNotOptimize(fill.data());
    }
    state.counters["triangles"] = double(triangles);
    state.counters["budget_ms"] = kBudgetMs;
}
BENCHMARK(BM_LassoFillPreview2000)->Arg(0)->Arg(1)->ArgNames({"figureEight"})->Unit(benchmark::kMillisecond);

}  // namespace
