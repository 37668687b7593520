// Discretized spline paths: the no-op rebuild of an unchanged spline (200 shapes of 20
// points) against an FNV-1 pass over its point bytes, which is what the key costs at
// the least; and path building (sides, corners, course correction, decimation) in
// samples per second on a wavy closed stroke.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=SplinePaths
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/Hash.h"
#include "spline/DiscretizedSpline.h"
#include "spline/SplineBase.h"

namespace {

qorv::SmartReference<qorv::SplineBase> splinePathsBenchSpline()
{
    qorv::SmartReference<qorv::SplineBase> spline(new qorv::SplineBase);
    for (int s = 0; s < 200; ++s) {
        qorv::SplineShape& shape = spline->addShape();
        const float cx = 0.05f + 0.9f * float(s % 20) / 20.0f, cy = 0.05f + 0.9f * float(s / 20) / 10.0f;
        for (int i = 0; i < 20; ++i) {
            const float a = 6.2831853f * float(i) / 20.0f;
            qorv::SplinePoint p;
            p.position = qorv::vec4(cx + 0.02f * std::cos(a), cy + 0.02f * std::sin(a), 0.0f, 1.0f);
            shape.points.push_back(p);
        }
        shape.looped = true;
    }
    return spline;
}

void SplinePathsNoopPreprocess(benchmark::State& state)
{
    qorv::SmartReference<qorv::SplineBase> spline = splinePathsBenchSpline();
    qorv::DiscretizedSpline::BuildParams params;
    params.tiles.push_back({qorv::UDIMTile{0, 0}, 0});
    spline->preprocess(params);
    for (auto _ : state) {
        spline->preprocess(params);
        benchmark::DoNotOptimize(spline->preprocessedHash);
    }
}
BENCHMARK(SplinePathsNoopPreprocess);

void SplinePathsFnvOfPointBytes(benchmark::State& state)
{
    qorv::SmartReference<qorv::SplineBase> spline = splinePathsBenchSpline();
    for (auto _ : state) {
        qorv::Hash h;
        for (const qorv::SplineShape& shape : spline->shapes)
            h.bytes(shape.points.data(), shape.points.size() * sizeof(qorv::SplinePoint));
        benchmark::DoNotOptimize(h.get());
    }
}
BENCHMARK(SplinePathsFnvOfPointBytes);

void SplinePathsAddPaths(benchmark::State& state)
{
    const int samples = int(state.range(0));
    std::vector<qorv::DSpline::Point> wave(size_t(samples) + 64);
    for (int i = 0; i < samples; ++i) {
        const float a = 6.2831853f * float(i) / float(samples - 1);
        qorv::DSpline::Point& p = wave[size_t(i)];
        const float r = 0.3f + 0.05f * std::sin(12.0f * a);
        p.position = qorv::vec4(0.5f + r * std::cos(a), 0.5f + r * std::sin(a), 0.0f, 1.0f);
        p.curveT = float(i % 64) / 64.0f;
        p.kind = i % 64 == 0 ? 3 : 2;
    }
    wave[size_t(samples - 1)].position = wave[0].position;
    qorv::DiscretizedSpline::BuildParams params;
    params.looped = params.loopedWhole = true;
    std::vector<qorv::DSpline::Point> run;
    for (auto _ : state) {
        state.PauseTiming();
        run = wave;
        qorv::DiscretizedSpline ds;
        state.ResumeTiming();
        ds.addPaths(run.data(), uint32_t(samples), false, true, 0, 0, params);
        benchmark::DoNotOptimize(ds.getPaths().data());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(SplinePathsAddPaths)->Arg(1024)->Arg(16384);

} // namespace
