// The transform gizmo's hit test, run on every pointer move over a viewport: the full
// gizmo over one selected object, the pointer on the centre, on an arrow, on a ring and
// on empty space (the ring search dominates: it steps along the ray near the gizmo);
// against a bare projection of the gizmo's centre, the least any hit test does.
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=Gizmo
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"
#include "scene/TransformSceneObject.h"
#include "viewport/VPInputParams.h"
#include "viewport/VPToolTransform.h"

namespace {

using namespace qorv;

const bench::QuietLog kGizmoBenchQuietLog;

// An orthographic front view 10 units high, 200 x 200, and the event through a point.
VPInputParams gizmoBenchEvent(const vec3& at)
{
    VPInputParams params;
    params.view.projection = View::kOrthographic;
    params.view.orthoHeight = 10.0f;
    params.view.width = params.view.height = 200;
    params.view.transform.m[14] = 30.0f;
    params.viewWidth = params.viewHeight = 200.0f;
    params.rayOrigin = vec4(at.x, at.y, 30.0f, 1.0f);
    params.rayDirection = vec4(0.0f, 0.0f, -1.0f, 0.0f);
    const vec4 screen = params.view.project(vec4(at.x, at.y, at.z, 1.0f));
    params.x = screen.x;
    params.y = screen.y;
    return params;
}

struct GizmoBenchScene {
    GizmoBenchScene()
    {
        Scene* scene = editor.editor.getScene();
        box = new GroupSceneObject(scene);
        scene->root->addChild(box.get(), false);
        editor.editor.getWindow<SceneWindow>("scene")->getOutline()->select(box.get(), false, false);
        tool = new VPToolTransform(new VPToolTransform::TargetScene(scene), VPToolTransform::kFullFlags);
        tool->loadSettings();
    }
    bench::BenchEditor editor;
    SmartReference<GroupSceneObject> box;
    SmartReference<VPToolTransform> tool;
};

void BM_GizmoHitTest(benchmark::State& state)
{
    static GizmoBenchScene scene;
    const vec3 points[4] = {{0.2f, 0.2f, 0}, {5.4f, 0, 0}, {2.828f, 2.828f, 0}, {4.0f, -3.0f, 0}};
    const VPInputParams event = gizmoBenchEvent(points[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.tool->handleAt(event));
}
// point: 0 the centre, 1 an arrow, 2 a ring, 3 empty space.
BENCHMARK(BM_GizmoHitTest)->DenseRange(0, 3)->ArgName("point");

void BM_GizmoBareProjection(benchmark::State& state)
{
    const VPInputParams event = gizmoBenchEvent({0.2f, 0.2f, 0});
    for (auto _ : state)
        benchmark::DoNotOptimize(event.view.project(vec4(0, 0, 0, 1)));
}
BENCHMARK(BM_GizmoBareProjection);

}  // namespace
