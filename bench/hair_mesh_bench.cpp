// The groom's ribbon pass (HairSceneObject::generateGeometry: the geometry pass and the
// bounds pass, waited for) on grooms of linear curves: 2,000 and 100,000 curves of 16
// points, and 1,000,000 curves of 4 points. A million 16-point curves do not fit: the
// shaders see at most 128 MiB of a storage buffer on the test device, and such a groom
// needs 512 MB of evaluated points and 384 MB of ribbon positions; at 16 points no more
// than about 260,000 curves fit (32 bytes an evaluated point), at 4 points a million do.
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

CurveDesc hairMeshGroom(uint32_t curves, uint32_t points)
{
    std::mt19937 random(31);
    std::uniform_real_distribution<float> where(-1.0f, 1.0f), unit(0.0f, 1.0f);
    CurveDesc d;
    d.type = CurveDesc::kLinear;
    d.basis = CurveDesc::kNone;
    for (uint32_t c = 0; c < curves; ++c) {
        d.curves.push_back(CurveSegment{(uint32_t)d.controlPoints.size(), points, 0, 0});
        vec4 p(where(random), 0.0f, where(random), 0.05f);
        for (uint32_t k = 0; k < points; ++k) {
            d.controlPoints.push_back(p);
            d.colors.push_back(vec3(unit(random), unit(random), unit(random)));
            p = vec4(p.x + 0.1f * where(random), p.y + 0.1f, p.z + 0.1f * where(random), 0.05f);
        }
    }
    return d;
}

bool hairMeshDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

void HairMesh_GenerateGeometry(benchmark::State& state)
{
    if (!hairMeshDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<HairSceneObject> hair(new HairSceneObject(scene.get()));
    scene->addObject(hair);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    hair->addChild(sub, false);
    const uint32_t curves = (uint32_t)state.range(0), points = (uint32_t)state.range(1);
    hair->setCurveDesc(hairMeshGroom(curves, points), HairSceneObject::WidthPerPoint);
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
    state.counters["strands"] = curves;
    state.counters["points"] = points;
    state.counters["ribbon vertices"] = (double)hair->getMesh()->vertexCount;
}
BENCHMARK(HairMesh_GenerateGeometry)
    ->Args({2000, 16})
    ->Args({100000, 16})
    ->Args({1000000, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
