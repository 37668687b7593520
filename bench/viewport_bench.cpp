// The 3D viewport: the pick image's refresh at 1920 x 1080 (ID render and 16 MB
// read-back) against the device's bare read-back of the same target, and the tick of
// four viewports whose view and scene do not change (animate, update, render with a
// renderer that draws nothing) against a budget of 1 ms.
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF && ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=Viewport
#include <benchmark/benchmark.h>

#include "BenchEditor.h"

#include <memory>
#include <vector>

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "render/RenderState.h"
#include "render/SceneRenderer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "viewport/ViewportScene.h"

using namespace qorv;

namespace {

// Stands in for the real raster renderer: update does nothing but call the inherited onUpdate and
// resizeBuffers just reports success, so a measured tick holds the viewport's own work and no
// drawing.
class NullRenderer : public SceneRenderer {
public:
    Type getType() const override { return Raster; }
    void update(const Scene& scene, const SceneRenderOptions& o) override { onUpdate(scene, o, false); }
    bool resizeBuffers(const SceneRenderOptions&) override { return true; }
};

void BM_ViewportPickRefresh1080(benchmark::State& state)
{
    // The device comes first. On failure the run is marked as skipped and returns before the
    // timing loop starts.
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    // Declared before the objects and the view, so it is destroyed after them; the scene pointer
    // below is taken from its editor.
    bench::GuiBenchEditor bench(1);
    Scene* scene = bench.editor.getScene();
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene));
    scene->addObject(SmartReference<SceneObject>(object.get()));
    object->setMesh(testing::gridMesh(64), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
    object->addChild(sub.get(), false);
    // The sub-mesh covers the whole mesh: both ranges start at 0 and run for the full index
    // counts. The mesh must be set on the object before this, because the counts are read from it.
    sub->setSubMesh(nullptr, 0, object->getMesh()->indexCount, 0, object->getMesh()->wireframeIndexCount);
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, 1920.0f, 1080.0f));
    matrix m;
    // Elements 12 to 14 are the translation, so the camera is placed at (32, 32, 60).
    m.m[12] = 32.0f, m.m[13] = 32.0f, m.m[14] = 60.0f;
    view->getCurrentCamera()->setWorldTransform(m);
    for (auto _ : state) {
        view->updateLookups(true, false);
        benchmark::DoNotOptimize(view->getPickImage());
    }
    // 8 bytes per pixel: 1920 * 1080 * 8 = 16,588,800 bytes per iteration, the same figure as the
    // bare read-back, so the two rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 8);
}
BENCHMARK(BM_ViewportPickRefresh1080)->Unit(benchmark::kMillisecond);

void BM_ViewportBareReadback1080(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc;
    desc.width = 1920;
    desc.height = 1080;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    desc.global = false;
    // Two 32-bit channels make 8 bytes per pixel, which the buffer size below relies on.
    desc.format = rux::PIXEL_FORMAT_RG32_UINT;
    rux::Texture ids;
    rux::OutputDesc od;
    od.attachments[0].texture = &ids;
    rux::Output output;
    // The texture must exist before the output that points at it; the short circuit keeps the
    // output from being created when the texture fails.
    if (!ids.create(desc) || !output.create(od)) {
        state.SkipWithError("no target");
        return;
    }
    std::vector<uint8_t> bytes(size_t(1920) * 1080 * 8);
    // Kept to be put back after the loop: the output is a local, and leaving it set would leave
    // the renderer with a pointer to a destroyed object.
    rux::Output* previous = rux::Render::getOutput();
    rux::Render::setOutput(&output);
    for (auto _ : state) {
        // The clear is inside the loop, so its cost counts in the measured time along with the
        // copy.
        rux::Render::clear(rux::CLEAR_COLOR_ALL, 0, 0, 0, 0, 1.0f, 0);
        rux::Render::copyOutputToMemory(bytes.data(), rux::Rect{0, 0, 1920, 1080}, 0);
        benchmark::DoNotOptimize(bytes.data());
    }
    rux::Render::setOutput(previous);
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 8);
}
BENCHMARK(BM_ViewportBareReadback1080)->Unit(benchmark::kMillisecond);

void BM_ViewportFourUnchangedTick(benchmark::State& state)
{
    bench::GuiBenchEditor bench(1);
    // Swapped before any viewport is constructed, so that raster renderers they ask for through
    // this creator are the empty ones.
    SceneRenderer::Creator old = SceneRenderer::setCreator(
        SceneRenderer::Raster, [](const SceneRendererDesc&) -> SceneRenderer* { return new NullRenderer(); });
    std::vector<SmartReference<ViewportScene>> views;
    for (int i = 0; i < 4; ++i) {
        views.emplace_back(new ViewportScene());
        views.back()->setBounds(GUIRect(0.0f, 0.0f, 480.0f, 270.0f));
    }
    uint64_t frame = 0;
    for (auto _ : state) {
        // Counted up before use: the first tick is frame 1, the four viewports share one number
        // within a tick, and no number repeats.
        ++frame;
        for (const SmartReference<ViewportScene>& v : views) {
            v->animateSelf();
            v->update(frame);
            v->renderScene();
        }
    }
    // The viewports go while the replacement creator is still installed and the editor is alive;
    // only then does the old creator return.
    views.clear();
    SceneRenderer::setCreator(SceneRenderer::Raster, old);
}
BENCHMARK(BM_ViewportFourUnchangedTick)->Unit(benchmark::kMicrosecond);

}  // namespace
