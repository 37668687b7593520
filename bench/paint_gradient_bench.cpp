// The gradient tool on a paint layer: one drag step of a canvas gradient (the layer's
// ramp laid over the tile's pre-press pixels by the device pass, the project asked to
// composite) against one composite of the same project, on a 1024 and a 2048 tile
// painted over a 64 x 64 grid (8,192 triangles). The first press also makes the tile's
// compositor and copies; it is timed apart. "device_lays" counts the tile lays the device
// pass made (0: the CPU laid them). Run from the program folder (build/share/lantrix) so
// "data/..." resolves.

#include "EffectsBenchProject.h"

#include "effects/EffectPaint.h"
#include "effects/EffectPaintGradient.h"
#include "paint/VPToolPaintGradient.h"
#include "rux/src/Render.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/Layer.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace qorv;

namespace {

constexpr int32_t kGradientBenchAlbedo = 2;

void BM_GradientDragStepAgainstComposite(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    std::unique_ptr<LayerProject> project = makeEffectsBenchProject(side, kGradientBenchAlbedo);
    if (!project) {
        state.SkipWithError("no device");
        return;
    }
    registerPaintLayerGradient();
    SmartReference<Layer> layer(new Layer);
    SmartReference<EffectPaint> paint(new EffectPaint());
    paint->setOwner(layer.get());
    layer->effect = SmartReference<LayerEffect>(paint.get());
    layer->parent = project->getRootLayer();
    project->getRootLayer()->colorChildren.push_back(layer);
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    SmartReference<Mesh> mesh = testing::gridMesh(64);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
    project->linkedMeshes.setMeshes({sub.get()}, {{UDIMTile{0, 0}, {sub.get()}}});
    LayerProject::selected = project.get();
    if (!project->select(layer.get())) {
        state.SkipWithError("the paint layer cannot be edited");
        return;
    }
    auto* compositor = dynamic_cast<GraphCompositor*>(project->getFinalCompositor());
    auto composite = [&]() {
        project->contentChanged(project->channels);
        compositor->gather(project->channels, false, 0);
        compositor->render(nullptr, Compositor::Config());
        rux::Render::finish();
    };
    composite();

    const uint64_t deviceLays = paintLayerGradientDeviceLays();
    VPToolPaintGradient tool;
    VPToolPaintGradient::GradientCanvas canvas;
    canvas.button = 1;
    canvas.uv = vec2(0.1f, 0.5f);
    const auto pressStart = std::chrono::steady_clock::now();
    tool.press2D(canvas);
    rux::Render::finish();
    const double pressMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressStart).count();

    double stepMs = 0.0, compositeMs = 0.0;
    int steps = 0;
    for (auto _ : state) {
        canvas.uv = vec2(0.2f + 0.7f * float(steps % 8) / 8.0f, 0.5f);
        const auto a = std::chrono::steady_clock::now();
        tool.drag2D(canvas);
        rux::Render::finish();
        const auto b = std::chrono::steady_clock::now();
        composite();
        const auto c = std::chrono::steady_clock::now();
        stepMs += std::chrono::duration<double, std::milli>(b - a).count();
        compositeMs += std::chrono::duration<double, std::milli>(c - b).count();
        ++steps;
    }
    tool.release2D(canvas);
    state.counters["device_lays"] = double(paintLayerGradientDeviceLays() - deviceLays);
    state.counters["press_ms"] = pressMs;
    state.counters["step_ms"] = stepMs / double(std::max(steps, 1));
    state.counters["composite_ms"] = compositeMs / double(std::max(steps, 1));
    LayerProject::selected = nullptr;
    LayerProject::clearRecompositePile();
    VPToolPaintGradient::RenderHook = nullptr;
    VPToolPaintGradient::ChannelsHook = nullptr;
    VPToolPaintGradient::FinishHook = nullptr;
}

}  // namespace

BENCHMARK(BM_GradientDragStepAgainstComposite)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5);
