// Hair strand evaluation on the CPU (curve classes alone, and the whole evaluation with
// its buffer uploads) and by the compute shaders, on grooms whose shape matches
// scripts/bench_hair_scipy.py, which times scipy's BSpline and BPoly on equal curves:
// 2,000 curves of 8 points (cubic B-splines) or 4 points (cubic Bezier), tessellation
// 0.5 (5.5 samples per point).
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=Hair
//   /usr/bin/python3 scripts/bench_hair_scipy.py
#include <benchmark/benchmark.h>

#include <random>

#include "render/HairStrandEval.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

namespace {

using namespace qorv;

constexpr uint32_t kCurves = 2000;

CurveDesc hairGroom(uint32_t type, uint32_t basis, uint32_t points, bool gpu)
{
    std::mt19937 random(22);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), unit(0.0f, 1.0f);
    CurveDesc d;
    d.type = type;
    d.basis = basis;
    d.gpuEvaluable = gpu;
    const uint32_t p = d.degree();
    for (uint32_t c = 0; c < kCurves; ++c) {
        CurveSegment curve{(uint32_t)d.controlPoints.size(), points, (uint32_t)d.knots.size(), 0};
        for (uint32_t k = 0; k < points; ++k) {
            d.controlPoints.push_back(vec4(where(random), where(random), where(random), 0.05f));
            d.colors.push_back(vec3(unit(random), unit(random), unit(random)));
        }
        if (basis == CurveDesc::kBSpline) {
            curve.knotCount = points + p + 1;
            for (uint32_t i = 0; i < curve.knotCount; ++i)
                d.knots.push_back((float)i);
        }
        d.curves.push_back(curve);
    }
    return d;
}

bool hairDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

// The curve classes alone: every strand's points and colours, no buffers.
template <class Make>
void evaluateAll(benchmark::State& state, const CurveDesc& d, Make make)
{
    const uint32_t v = HairStrandEval::strandVertexCount(d.curves[0].controlPointCount, 0.5f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const CurveSegment& curve : d.curves) {
            auto [points, colors] = make(curve);
            for (uint32_t k = 0; k < v; ++k) {
                const float s = (float)k / (float)(v - 1);
                sum += points.evaluate(s).x + colors.evaluate(s).x;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["vertices/s"] =
        benchmark::Counter((double)v * kCurves * (double)state.iterations(), benchmark::Counter::kIsRate);
}

void Hair_BSplineCurvesCpu(benchmark::State& state)
{
    const CurveDesc d = hairGroom(CurveDesc::kCubic, CurveDesc::kBSpline, 8, false);
    evaluateAll(state, d, [&](const CurveSegment& c) {
        return std::make_pair(
            BSplineCurve<vec4>(3, &d.controlPoints[c.firstControlPoint], c.controlPointCount, &d.knots[c.firstKnot]),
            BSplineCurve<vec3>(3, &d.colors[c.firstControlPoint], c.controlPointCount, &d.knots[c.firstKnot]));
    });
}
BENCHMARK(Hair_BSplineCurvesCpu)->Unit(benchmark::kMillisecond);

void Hair_CubicBezierCurvesCpu(benchmark::State& state)
{
    const CurveDesc d = hairGroom(CurveDesc::kCubic, CurveDesc::kBezier, 4, false);
    evaluateAll(state, d, [&](const CurveSegment& c) {
        return std::make_pair(CubicBezierCurve<vec4>(&d.controlPoints[c.firstControlPoint]),
                              CubicBezierCurve<vec3>(&d.colors[c.firstControlPoint]));
    });
}
BENCHMARK(Hair_CubicBezierCurvesCpu)->Unit(benchmark::kMillisecond);

// The whole evaluation: subset, records, vertices and uploads, on the CPU (arg 0) or
// by the compute shaders (arg 1, waiting for the GPU).
void Hair_EvaluateCurve(benchmark::State& state)
{
    if (!hairDevice()) {
        state.SkipWithError("no device");
        return;
    }
    const bool gpu = state.range(0) != 0;
    const CurveDesc d = hairGroom(CurveDesc::kCubic, CurveDesc::kBSpline, 8, gpu);
    HairRenderCache cache;
    HairStrandEval::evaluateCurve(d, 0.5f, 1.0f, cache);  // builds the shader once
    rux::Render::finish();
    for (auto _ : state) {
        HairDesc hair = HairStrandEval::evaluateCurve(d, 0.5f, 1.0f, cache);
        rux::Render::finish();
        benchmark::DoNotOptimize(hair.vertices.data);
    }
}
BENCHMARK(Hair_EvaluateCurve)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
