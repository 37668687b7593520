// The spline tools' input step: one pointer move through `updateInputParams` (the point,
// handle and segment hit tests, then the shape test, over every visible shape and point)
// on 1,000 shapes of 20 points each, seen through an orthographic camera, against the
// 2 ms the step may take of a 16.7 ms tick. "Decal" is a projected spline (its points on
// the plane in the scene, the pointer cast onto it), "Surface" a surface spline (its points
// in their mesh object's frame, here of no object) with the pointer's surface sample beside
// them. The pointer sweeps
// across the shapes, so some moves hit and most miss ("hovered": the share that hit).

#include "scene/SubMeshSceneObject.h"
#include "spline/GeodesicSpline.h"
#include "spline/SplineBase.h"
#include "spline/tools/ProjectedSpline.h"
#include "spline/tools/SplineDelegate.h"
#include "spline/tools/VPToolSpline.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

using namespace qorv;

namespace {

class BenchDelegate : public SplineDelegate {
public:
    SplineBase* getSpline() override { return spline.get(); }
    const SplineBase* getSpline() const override { return spline.get(); }
    SmartReference<SplineBase> spline;
};

class BenchTool : public VPToolSpline {
public:
    SplineDelegate* getDelegate(Viewport*) const override { return &delegate; }
    PixelSample sampleViewport(Viewport*, const vec4& pixel) override
    {
        PixelSample sample;
        // The camera shows world (x, y) at 1000 (x + 1), 1000 (y + 1) points.
        sample.position = vec4(pixel.x / 1000.0f - 1.0f, pixel.y / 1000.0f - 1.0f, 0, 1);
        sample.triangle = 0;
        sample.hitObject = surface.get();
        return sample;
    }
    mutable BenchDelegate delegate;
    SmartReference<SubMeshSceneObject> surface{new SubMeshSceneObject(nullptr)};
};

// 1,000 looped 20-point rings (15 points across) in a 40 x 25 grid over (-0.9 .. 0.9)^2.
void fillRings(SplineBase& spline)
{
    for (int32_t s = 0; s < 1000; ++s) {
        SplineShape& shape = spline.addShape();
        shape.looped = true;
        const float cx = -0.9f + 1.8f * float(s % 40) / 39.0f, cy = -0.9f + 1.8f * float(s / 40) / 24.0f;
        for (int32_t i = 0; i < 20; ++i) {
            SplinePoint p;
            const float a = float(i) * 6.2831853f / 20.0f;
            p.position = vec4(cx + 0.015f * std::cos(a), cy + 0.015f * std::sin(a), 0, 1);
            shape.points.push_back(p);
        }
    }
}

void BM_SplineToolPointerMove(benchmark::State& state)
{
    const bool decal = state.range(0) == 0;
    BenchTool tool;
    if (decal) {
        auto* projected = new ProjectedSpline;
        projected->plane.scaleFactor = 1.0f;
        projected->plane.uvScale = vec2(1.0f, 1.0f);
        tool.delegate.spline = SmartReference<SplineBase>(projected);
    } else {
        tool.delegate.spline = SmartReference<SplineBase>(new GeodesicSpline);
    }
    fillRings(*tool.delegate.spline);
    tool.delegate.spline->shapesChanged();
    tool.eventView.width = tool.eventView.height = 2000;
    tool.eventView.projection = View::kOrthographic;
    tool.eventView.orthoHeight = 2.0f;
    tool.eventView.transform.translate(0.0f, 0.0f, 5.0f);
    tool.eventPixelScale = 1.0f;
    tool.eventViewValid = true;
    tool.setMode(SplineToolAction::Edit);
    tool.setAction(SplineToolAction::Edit);
    tool.eventRayDirection = vec4(0, 0, -1, 0);
    int64_t step = 0, hits = 0;
    for (auto _ : state) {
        // Steps of 7 and 13 points across the 2000 x 2000 view, wrapping at its edges.
        const float x = 10.0f + float((step * 7) % 1980), y = 10.0f + float((step * 13) % 1980);
        tool.eventRayOrigin = vec4(x / 1000.0f - 1.0f, y / 1000.0f - 1.0f, 5.0f, 1.0f);
        tool.updateInputParams(nullptr, vec4(x, y, 0, 0), false, false);
        hits += tool.hoveredShape >= 0 ? 1 : 0;
        ++step;
    }
    state.counters["hovered"] = benchmark::Counter(double(hits) / double(std::max<int64_t>(step, 1)));
    state.SetLabel(decal ? "Decal, 1000 x 20 points" : "Surface, 1000 x 20 points");
}
BENCHMARK(BM_SplineToolPointerMove)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
