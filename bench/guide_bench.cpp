// The viewport guides' cost per frame at 1600 x 1000: the selection highlight and the
// outline over 1 or 100 selected grids (a flat mask, then one full-screen triangle each)
// and the watermark, alone and together, each frame finished on the device; against the
// bare frame (clear and finish) that any frame pays. And the motion path of a still
// selected object: frames that change nothing rewrite no line mesh ("updateMesh" 0).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=Guide
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "render/FrameBacking.h"
#include "render/VPDrawParams.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/RenderSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "anim/AnimatedPropertySet.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"
#include "viewport/VPGuidePath.h"
#include "viewport/VPGuideSelection.h"
#include "viewport/VPGuideWatermark.h"

#include <memory>
#include <vector>

namespace {

using namespace qorv;

const bench::QuietLog kGuideBenchQuietLog;
constexpr unsigned kGuideBenchW = 1600, kGuideBenchH = 1000;

class GuideBenchBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

// The state the guide benchmarks share. The device is booted before the editor is made; if that
// fails, scene stays null and ok false, so callers test ok first. The grids are declared last but
// for ok and so are released before the backing and the editor.
struct GuideBenchScene {
    GuideBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        editor = std::make_unique<bench::BenchEditor>();
        scene = editor->editor.getScene();
        rux::TextureDesc color = FrameBacking::targetDesc(kGuideBenchW, kGuideBenchH, rux::PIXEL_FORMAT_RGBA8, false);
        ok = backing.resize(kGuideBenchW, kGuideBenchH, color, true);
        scene->render->watermarkEnabled = true;
    }
    // `count` grids in a row, all selected and outlined.
    void select(int count)
    {
        // Both lists still hold the previous run's objects: after a run with 100, a run with 1
        // must not highlight the rest.
        scene->selection.clear();
        scene->outlineObjects.clear();
        // Grids are made only up to the largest count asked for, and kept. After 100, a call with
        // 1 creates nothing and takes grids[0]; the other 99 stay in the scene, unselected.
        while (int(grids.size()) < count) {
            SmartReference<MeshSceneObject> grid(new MeshSceneObject(scene));
            scene->addObject(SmartReference<SceneObject>(grid.get()));
            grid->setMesh(testing::gridMesh(2), 0);
            const float i = float(grids.size());
            // Rows of 100, 0.2 apart: grid 0 is at x = -10, y = -1, grid 99 at x = 9.8, and grid
            // 100 would start the next row at x = -10, y = -0.8.
            grid->setPosition(vec4(-10.0f + 0.2f * float(int(i) % 100), -1.0f + 0.2f * float(int(i) / 100), 0, 0));
            SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene));
            grid->addChild(sub.get(), false);
            // Spans the mesh's whole index and wireframe ranges. The counts are read from the
            // grid's mesh, so setMesh() has to come first.
            sub->setSubMesh(nullptr, 0, grid->getMesh()->indexCount, 0, grid->getMesh()->wireframeIndexCount);
            grids.push_back(grid);
        }
        for (int i = 0; i < count; ++i) {
            scene->selection.push_back(SmartReference<SceneObject>(grids[i].get()));
            scene->addObjectOutline(grids[i].get());
        }
    }
    void beginFrame()
    {
        rux::Render::setOutput(&backing.mainOutput);
        // The rectangle is that of the output just set, so these two lines cannot be swapped.
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 1, 1.0f, 0);
    }
    void endFrame()
    {
        rux::Render::setOutput(nullptr);
        // Finishing inside each frame counts its device work in that frame, so none piles up
        // behind the loop.
        rux::Render::finish();
    }
    // One finished frame: cleared, the view's matrices pushed around `draw`.
    template <typename Draw>
    void frame(View& view, Draw draw)
    {
        beginFrame();
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        draw();
        // Undoes the two pushes in reverse order. pop() acts on the current mode's stack, so the
        // mode is set before each one; without the pops both stacks would grow with every frame.
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        endFrame();
    }

    std::unique_ptr<bench::BenchEditor> editor;
    Scene* scene = nullptr;
    GuideBenchBacking backing;
    std::vector<SmartReference<MeshSceneObject>> grids;
    bool ok = false;
};

GuideBenchScene& guideBenchScene()
{
    // Built on the first call, not at program start, so a run filtered to other benchmarks does
    // not boot a device for it. Later calls get the same scene, with whatever an earlier benchmark
    // left in it.
    static GuideBenchScene scene;
    return scene;
}

void BM_GuideFrame(benchmark::State& state)
{
    GuideBenchScene& s = guideBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    s.select(int(state.range(0)));
    VPGuideSelection selection;
    VPGuideOutline outline;
    VPGuideWatermark watermark;
    View view;
    view.width = kGuideBenchW;
    view.height = kGuideBenchH;
    view.transform.m[14] = 12.0f;
    VPDrawParams params;
    params.scene = s.scene;
    params.view = view;
    for (auto _ : state)
        s.frame(view, [&] {
            const int64_t guides = state.range(1);
            if (guides & 1)
                selection.draw(*s.scene, s.backing, 2, 0.0);
            if (guides & 2)
                outline.draw(*s.scene, s.backing);
            // The guides above are handed the whole backing and may leave another output bound;
            // the overlay belongs on the main one.
            rux::Render::setOutput(&s.backing.mainOutput);
            if (guides & 4)
                watermark.drawOverlay(params);
        });
}
// guides: 1 the selection highlight, 2 the outline, 4 the watermark, 7 all three.
BENCHMARK(BM_GuideFrame)
    ->ArgsProduct({{1, 100}, {1, 2, 4, 7}})
    ->ArgNames({"selected", "guides"})
    ->Unit(benchmark::kMillisecond);

// Runs just the clear and the finish of frame(), without view matrices or a selection, as the
// figure to subtract from the guide timings.
void BM_GuideBareFrame(benchmark::State& state)
{
    GuideBenchScene& s = guideBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        s.beginFrame();
        s.endFrame();
    }
}
BENCHMARK(BM_GuideBareFrame)->Unit(benchmark::kMillisecond);

void BM_GuidePathStill(benchmark::State& state)
{
    GuideBenchScene& s = guideBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<GroupSceneObject> object(new GroupSceneObject(s.scene));
    s.scene->root->addChild(object.get(), false);
    AnimatedProperty* x = object->animator->properties.findAnimatedProperty("Translation X");
    AnimatedProperty* z = object->animator->properties.findAnimatedProperty("Translation Z");
    if (!x || !z) {
        state.SkipWithError("no animated translation");
        return;
    }
    // X runs in a straight line from -4 at frame 0 to 4 at frame 255, about 0.016 at frame 128; Z
    // gets a single key, -2 at frame 128.
    for (const auto& [frame, value] : {std::pair{0u, -4.0}, std::pair{255u, 4.0}})
        x->sequence.setValueAtFrameIndex(value, frame, KeyFrameInterpolationStyle::Linear);
    z->sequence.setValueAtFrameIndex(-2.0, 128, KeyFrameInterpolationStyle::Linear);
    // The scene is shared, so a selection left by BM_GuideFrame is dropped and this object alone
    // is selected.
    s.scene->selection.clear();
    s.scene->selection.push_back(SmartReference<SceneObject>(object.get()));
    VPGuidePath path;
    View view;
    view.width = kGuideBenchW;
    view.height = kGuideBenchH;
    view.transform.m[14] = 12.0f;
    VPDrawParams params;
    params.scene = s.scene;
    params.view = view;
    for (auto _ : state)
        s.frame(view, [&] { path.drawInterface(params); });
    state.counters["updateMesh"] = double(path.getMeshUpdates());
    // Cleans up for the same reason: the object would otherwise stay selected, and in the shared
    // scene, for the next benchmark.
    s.scene->selection.clear();
    s.scene->root->removeChild(object.get());
}
BENCHMARK(BM_GuidePathStill)->Unit(benchmark::kMillisecond);

}  // namespace
