// The groom's ribbon pass (HairSceneObject::generateGeometry: the geometry pass and the
// bounds pass, waited for) on a groom of 2,000 linear curves of 16 points.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=HairMesh
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/Mesh.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Event.h"
#include "scene/HairSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

namespace {

using namespace qorv;

constexpr uint32_t kCurves = 2000;
constexpr uint32_t kPoints = 16;

CurveDesc groom()
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), unit(0.0f, 1.0f);
    CurveDesc d;
    d.type = CurveDesc::kLinear;
    d.basis = CurveDesc::kNone;
    for (uint32_t c = 0; c < kCurves; ++c) {
        d.curves.push_back(CurveSegment{(uint32_t)d.controlPoints.size(), kPoints, 0, 0});
        vec4 p(where(random), 0.0f, where(random), 0.05f);
        for (uint32_t k = 0; k < kPoints; ++k) {
            d.controlPoints.push_back(p);
            d.colors.push_back(vec3(unit(random), unit(random), unit(random)));
            p = vec4(p.x + 0.1f * where(random), p.y + 0.1f, p.z + 0.1f * where(random), 0.05f);
        }
    }
    return d;
}

bool device()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

void HairMesh_GenerateGeometry(benchmark::State& state)
{
    if (!device()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<HairSceneObject> hair(new HairSceneObject(scene.get()));
    scene->addObject(hair);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    hair->addChild(sub, false);
    hair->setCurveDesc(groom(), HairSceneObject::WidthPerPoint);
    if (!hair->getRenderable().meshBuffer) {
        state.SkipWithError("no strand mesh");
        return;
    }
    rux::Render::finish();
    for (auto _ : state) {
        hair->generateGeometry();
        rux::Render::finish();
    }
    EventQueue::clearEvents();
    state.counters["strands"] = kCurves;
    state.counters["ribbon vertices"] = (double)hair->getMesh()->vertexCount;
}
BENCHMARK(HairMesh_GenerateGeometry)->Unit(benchmark::kMillisecond);

}  // namespace
