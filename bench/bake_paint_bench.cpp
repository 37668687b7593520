// The bake mask painter on the device: 3D dabs into a 512^2 mask (coverage of every
// triangle of the meshes, then the composite), each waited for, and the canvas's ID
// render read back after a redraw (what a canvas click costs when the view changed),
// over a grid of 8 k and 131 k triangles.
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=BakePaint
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "BenchMeshGrid.h"
#include "bake/BakerPaintWindow.h"
#include "gui/GUIRect.h"
#include "image/Image.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <memory>

namespace {

using namespace qorv;

const bench::QuietLog kBakePaintBenchQuietLog;

// A grid of n x n quads in the editor's scene, painted through a window holding one
// mid-grey 512^2 mask.
struct BakePaintBenchScene {
    explicit BakePaintBenchScene(uint32_t n)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        editor = std::make_unique<bench::BenchEditor>();
        Scene* scene = editor->editor.getScene();
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene));
        scene->addObject(object);
        object->setMesh(benchMeshGrid(n), 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
        object->addChild(sub.get(), false);
        sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
        scene->update();
        window = SmartReference<BakerPaintWindow>(new BakerPaintWindow());
        BakerPaintWindowTarget target;
        target.image = SmartReference<BakerPaintImageRef>(
            new BakerPaintImageRef(UDIMTile{}, BakerDestinationSceneObject::makeMaskImage(128)));
        target.name = "mask";
        window->setBakerTileMode(0);
        window->setTarget({target});
        window->setUVOverlay(object.get());
        window->getCanvas().setBounds(GUIRect(0.0f, 0.0f, 512.0f, 512.0f));
        ok = window->getTarget() != nullptr;
    }
    ~BakePaintBenchScene()
    {
        window = nullptr;
        object = nullptr;
    }
    std::unique_ptr<bench::BenchEditor> editor;
    SmartReference<MeshSceneObject> object;
    SmartReference<BakerPaintWindow> window;
    bool ok = false;
};

// Argument: grid quads per side.
void BM_BakePaint3DDab(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    BakePaintBenchScene bench(n);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    const vec3 centre(float(n) * 0.5f, float(n) * 0.5f, 0.0f);
    for (auto _ : state) {
        bench.window->paint3D(centre, float(n) * 0.05f, 1.0f, BakerPaintWindow::Normal, -1);
        rux::Render::finish();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = double(2 * n * n);
}
BENCHMARK(BM_BakePaint3DDab)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BakePaintCanvasIDs(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    BakePaintBenchScene bench(n);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    BakerPaintSurface& canvas = bench.window->getCanvas();
    uint32_t id = 0, triangle = 0;
    for (auto _ : state) {
        canvas.resetView();
        benchmark::DoNotOptimize(canvas.readID(256, 256, id, triangle));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["triangles"] = double(2 * n * n);
}
BENCHMARK(BM_BakePaintCanvasIDs)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
