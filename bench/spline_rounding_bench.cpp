// Rounded corners of a surface shape on a UV sphere of 2 n^2 triangles (n bands, 2 n
// segments): a four-point loop about the equator with every corner rounded (off the
// sphere's seam, whose curves would run along the mesh's edges). Its rounded copy made
// again after one point moved (each step of a drag: two new curves, and the fits and
// splits of the three corners they touch) against a redraw of the same shape (every fit
// and cut read from the kept ones), and the 16.7 ms of a tick.

#include "geometry/MeshEditor.h"
#include "paint/surface/SurfaceTestShapes.h"
#include "paint/surface/SurfaceTracer.h"
#include "spline/GeodesicSpline.h"
#include "spline/GeodesicTestPoints.h"

#include <benchmark/benchmark.h>


using namespace qorv;

namespace {

class RoundingBenchSpline : public GeodesicSpline {
public:
    explicit RoundingBenchSpline(uint32_t bands) { tracer->setMesh(test::surfaceSphere(bands, 2 * bands)); }
    SurfaceTracer* getTracer(int32_t) const override { return tracer.get(); }
    SmartReference<SurfaceTracer> tracer{new SurfaceTracer()};
};

SplinePoint roundingBenchPoint(const RoundingBenchSpline& spline, float lat, float lon)
{
    SplinePoint p = test::geodesicSpherePoint(spline.tracer->getMesh().get(), lat, lon);
    p.radius = 0.1f;
    return p;
}

void roundingBenchShape(RoundingBenchSpline& spline)
{
    SplineShape& shape = spline.addShape();
    shape.meshID = 1;
    shape.looped = true;
    for (const auto& [lat, lon] : {std::pair{-0.4f, 0.05f}, {-0.4f, 0.85f}, {0.4f, 0.85f}, {0.4f, 0.05f}})
        shape.points.push_back(roundingBenchPoint(spline, lat, lon));
}

// Range 0: the bands; range 1: 1 moves a point before every copy, 0 redraws the same shape.
void BM_GeodesicRoundedCopy(benchmark::State& state)
{
    RoundingBenchSpline spline(uint32_t(state.range(0)));
    roundingBenchShape(spline);
    const bool moved = state.range(1) != 0;
    int step = 0;
    int32_t corners = 0;
    for (auto _ : state) {
        if (moved) {
            // Every step a new place (placing it on the mesh is not timed).
            state.PauseTiming();
            spline.shapes[0].points[1] = roundingBenchPoint(spline, -0.4f, 0.85f + 1e-5f * float(++step));
            state.ResumeTiming();
        }
        const SplineShape rounded = spline.getModifiedShape(spline.getShape(0), -1, nullptr);
        corners = rounded.size() - spline.getShape(0).size();
        benchmark::DoNotOptimize(rounded.points.data());
    }
    state.counters["rounded"] = double(corners);
    state.counters["triangles"] = double(2u * uint32_t(state.range(0)) * uint32_t(state.range(0)));
}
BENCHMARK(BM_GeodesicRoundedCopy)
    ->Args({64, 0})
    ->Args({64, 1})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
