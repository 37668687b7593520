// The viewport guides and the area selection inside full raster frames of a 1600 x 1000
// 3D viewport (animate, update, render the scene with the raster renderer, draw the
// interfaces, finish on the device), the scene rendered again each frame:
// - every guide of the program's list (as the viewport services install it) against
//   the same frame with the list empty, over 100 omni lights (ten showing their shape;
//   without shadows, whose 100 maps would bury the guides' cost in seconds of a software
//   device's frame; shadows:1 keeps them) and 100 cameras in view, a selected and outlined grid, a keyed object's motion path,
//   the scale reference and the watermark;
// - the frame of a grid cut into 100, 1,000 and 10,000 sub-meshes, the scene the area
//   selection benchmark selects from: one selection pass against one frame;
// - the area selection of that scene after its frame, with and without shadowing (the
//   difference is the selection's own depth pass).
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF && ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=RasterFrame
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "BenchGuideScene.h"

#include "anim/AnimatedPropertySet.h"
#include "render/Light.h"
#include "render/VPGuides.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/VPToolAreaSelect.h"
#include "viewport/ViewportScene.h"
#include "viewport/ViewportServices.h"

#include <vector>

using namespace qorv;

namespace {

constexpr float kFrameBenchW = 1600.0f, kFrameBenchH = 1000.0f;

// One viewport frame as the program's tick runs it, the scene marked changed so that it
// renders again, finished on the device.
void rasterFrame(ViewportScene& view, Scene& scene, uint64_t& frame)
{
    ++scene.changeCount;
    view.animateSelf();
    view.update(++frame);
    view.renderScene();
    rux::Render::finish();
}

SmartReference<ViewportScene> frameBenchView(float eyeDistance)
{
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, kFrameBenchW, kFrameBenchH));
    // One sample a frame: each frame is one full render, not a step of an accumulation.
    view->getSettings().antiAliasing = 0;
    matrix eye;
    eye.m[14] = eyeDistance;
    view->getCurrentCamera()->setWorldTransform(eye);
    return view;
}

// guides 0: the list empty; 1: the program's guides. shadows 1: the lights cast shadows.
void BM_GuideRasterFrame(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    registerViewportServices();
    bench::GuiBenchEditor bench(3);
    Scene* scene = bench.editor.getScene();
    bench::GuideBenchScene built = bench::buildGuideBenchScene(scene, 1.0f, 16, vec4(-8.0f, -8.0f, 0.0f, 0.0f));
    const std::vector<SmartReference<SceneObject>>& objects = built.objects;
    const SmartReference<GroupSceneObject>& keyed = built.keyed;
    for (const SmartReference<SceneObject>& object : objects)
        if (auto* light = dynamic_cast<LightSceneObject*>(object.get())) {
            light->getLight().sphereDiameter = 0.5f;
            light->getLight().castShadows = state.range(1) != 0;
        }

    const bool on = state.range(0) != 0;
    if (on)
        VPGuide::resetSceneGuides();
    else
        VPGuide::sceneGuides().clear();
    SmartReference<ViewportScene> view = frameBenchView(30.0f);
    view->getSettings().showScaleReference = true;
    uint64_t frame = 0;
    rasterFrame(*view, *scene, frame);  // the renderer, its targets and the guides' resources made
    for (auto _ : state)
        rasterFrame(*view, *scene, frame);
    state.counters["guides"] = double(VPGuide::sceneGuides().size());
    state.counters["renders"] = double(view->getSceneRenderCount());
    VPGuide::sceneGuides().clear();
    scene->selection.clear();
    scene->outlineObjects.clear();
    view = nullptr;
    for (const SmartReference<SceneObject>& object : objects)
        scene->root->removeChild(object.get());
    scene->root->removeChild(keyed.get());
}
BENCHMARK(BM_GuideRasterFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"guides", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The area selection benchmark's scene (a 100 x 100 grid cut into `count` one-quad
// sub-meshes, seen whole), one raster frame of it.
void BM_AreaSelectSceneRasterFrame(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(3);
    Scene* scene = bench.editor.getScene();
    VPGuide::sceneGuides().clear();
    const int count = int(state.range(0));
    SmartReference<MeshSceneObject> grid = bench::buildAreaSelectGrid(scene, count);
    SmartReference<ViewportScene> view = frameBenchView(160.0f);
    uint64_t frame = 0;
    rasterFrame(*view, *scene, frame);
    for (auto _ : state)
        rasterFrame(*view, *scene, frame);
    state.counters["objects"] = double(grid->children.size());
    view = nullptr;
}
BENCHMARK(BM_AreaSelectSceneRasterFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene's area selection after a frame, with and without shadowing. With
// shadowing the selection tests against that frame's depth (frameDepth 1) instead of
// drawing a depth pass of its own; without, it tests against nothing.
void BM_AreaSelectAfterFrame(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(3);
    Scene* scene = bench.editor.getScene();
    VPGuide::sceneGuides().clear();
    const int count = int(state.range(0));
    SmartReference<MeshSceneObject> grid = bench::buildAreaSelectGrid(scene, count);
    SmartReference<ViewportScene> view = frameBenchView(160.0f);
    uint64_t frame = 0;
    rasterFrame(*view, *scene, frame);
    SmartReference<VPToolAreaSelectMarquee> tool(new VPToolAreaSelectMarquee());
    tool->loadSettings();
    auto* settings = dynamic_cast<VPToolAreaSelect::AreaSelectSettings*>(tool->getToolSettings());
    if (!settings) {
        state.SkipWithError("no settings record");
        return;
    }
    const bool before = settings->shadowing;
    settings->shadowing = state.range(1) != 0;
    AreaSelectMask mask{int(kFrameBenchW), int(kFrameBenchH)};
    mask.fillRectangle(vec4(0.0f, 0.0f, 0.0f, 0.0f), vec4(kFrameBenchW, kFrameBenchH, 0.0f, 0.0f));
    for (auto _ : state)
        tool->selectFromBuffer(&mask, view.get());
    settings->shadowing = before;
    state.counters["objects"] = double(grid->children.size());
    state.counters["frameDepth"] = VPToolAreaSelect::lastPassUsedFrameDepth() ? 1.0 : 0.0;
    tool = nullptr;
    view = nullptr;
}
BENCHMARK(BM_AreaSelectAfterFrame)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->ArgNames({"objects", "shadowing"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
