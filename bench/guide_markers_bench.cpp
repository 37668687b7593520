// The light and camera markers at 1600 x 1000: 100 point lights and 100 cameras in view,
// their markers (and with one light selected its reach lines) drawn each frame and
// finished on the device, against the bare frame (clear and finish). And the same view
// with every guide of the scene's list at once, in the list's order (the lights' shapes
// in the scene pass, markers and reach, the scale reference, a keyed object's motion
// path, the outline and selection highlight of a selected grid, the watermark), against
// the same frame with none.
//   cmake -S . -B build-bench -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF && ninja -C build-bench lantrix_bench
//   cd build-bench/share/lantrix && ../../bench/lantrix_bench --benchmark_filter=GuideMarkers
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "BenchGuideScene.h"

#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/GUIDrawRecorder.h"
#include "render/FrameBacking.h"
#include "render/Light.h"
#include "render/VPDrawParams.h"
#include "rux/src/Mat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Editor.h"
#include "scene/LightSceneObject.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"
#include "anim/AnimatedPropertySet.h"
#include "scene/Scene.h"
#include "scene/camera/CameraSceneObject.h"
#include "viewport/VPGuideMisc.h"
#include "viewport/VPGuidePath.h"
#include "viewport/VPGuideScaleRef.h"
#include "viewport/VPGuideSelection.h"
#include "viewport/VPGuideWatermark.h"
#include "viewport/ViewportScene.h"

#include <memory>
#include <vector>

using namespace qorv;

namespace {

constexpr uint16_t kMarkersBenchW = 1600, kMarkersBenchH = 1000;

class MarkersBenchBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

// guides 0: the bare frame; 1: the markers; 2: the markers with one light selected.
void BM_GuideMarkersFrame(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(1);
    Scene* scene = bench.editor.getScene();
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, float(kMarkersBenchW), float(kMarkersBenchH)));
    matrix eye;
    eye.m[14] = 30.0f;
    view->getCurrentCamera()->setWorldTransform(eye);
    std::vector<SmartReference<SceneObject>> objects;
    for (int i = 0; i < 200; ++i) {
        SmartReference<SceneObject> object;
        if (i % 2 == 0) {
            SmartReference<LightSceneObject> light(new LightSceneObject(scene));
            light->getLight().type = Light::Omni;
            light->getLight().brightness = 0.4f;
            object = SmartReference<SceneObject>(light.get());
        } else {
            object = SmartReference<SceneObject>(new CameraSceneObject(scene));
        }
        scene->root->addChild(object.get(), false);
        matrix at;
        at.m[12] = -19.0f + 2.0f * float(i % 20);
        at.m[13] = -9.0f + 2.0f * float(i / 20);
        object->setWorldTransform(at);
        objects.push_back(object);
    }
    const int64_t guides = state.range(0);
    scene->selection.clear();
    if (guides == 2)
        scene->selection.push_back(objects.front());
    MarkersBenchBacking backing;
    rux::TextureDesc color = FrameBacking::targetDesc(kMarkersBenchW, kMarkersBenchH, rux::PIXEL_FORMAT_RGBA8, false);
    if (!backing.resize(kMarkersBenchW, kMarkersBenchH, color, true)) {
        state.SkipWithError("no target");
        return;
    }
    VPGuideMisc markers;
    for (auto _ : state) {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 1, 1.0f, 0);
        if (guides != 0) {
            VPDrawParams params;
            params.scene = scene;
            params.viewport = view.get();
            params.view = view->getView();
            params.view.width = kMarkersBenchW;
            params.view.height = kMarkersBenchH;
            params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
            params.view.pushViewMatrix();
            markers.drawInterface(params);
            for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                rux::Mat::setMode(mode);
                rux::Mat::pop();
            }
            rux::Mat::setMode(rux::Mat::MODEL);
        }
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
    scene->selection.clear();
    for (const SmartReference<SceneObject>& object : objects)
        scene->root->removeChild(object.get());
    view = nullptr;
}
BENCHMARK(BM_GuideMarkersFrame)->Arg(0)->Arg(1)->Arg(2)->ArgName("guides")->Unit(benchmark::kMillisecond);

// guides 0: the bare frame (no guide drawn); 1: every guide.
void BM_GuideEveryGuideFrame(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::GuiBenchEditor bench(1);
    Scene* scene = bench.editor.getScene();
    SmartReference<ViewportScene> view(new ViewportScene());
    view->setBounds(GUIRect(0.0f, 0.0f, float(kMarkersBenchW), float(kMarkersBenchH)));
    view->getSettings().showScaleReference = true;
    matrix eye;
    eye.m[14] = 30.0f;
    view->getCurrentCamera()->setWorldTransform(eye);
    bench::GuideBenchScene built = bench::buildGuideBenchScene(scene, 0.0f, 8, vec4(0.0f, 0.0f, 0.0f, 0.0f));
    const std::vector<SmartReference<SceneObject>>& objects = built.objects;
    const SmartReference<GroupSceneObject>& keyed = built.keyed;
    MarkersBenchBacking backing;
    rux::TextureDesc color = FrameBacking::targetDesc(kMarkersBenchW, kMarkersBenchH, rux::PIXEL_FORMAT_RGBA8, false);
    if (!backing.resize(kMarkersBenchW, kMarkersBenchH, color, true)) {
        state.SkipWithError("no target");
        return;
    }
    VPGuideMisc misc;
    VPGuideWatermark watermark;
    VPGuideScaleRef scaleRef;
    VPGuidePath path;
    VPGuideOutline outline;
    VPGuideSelection selection;
    const bool on = state.range(0) != 0;
    for (auto _ : state) {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH | rux::CLEAR_STENCIL, 0, 0, 0, 1, 1.0f, 0);
        if (on) {
            VPDrawParams params;
            params.scene = scene;
            params.viewport = view.get();
            params.view = view->getView();
            params.view.width = kMarkersBenchW;
            params.view.height = kMarkersBenchH;
            params.drawGuides = true;
            params.view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
            params.view.pushViewMatrix();
            // The scene pass, then the interfaces, then the overlay, as a viewport frame
            // asks them; the selection guides take the frame's backing as the viewport's
            // renderer would give it.
            const std::initializer_list<VPGuide*> guides = {&misc, &watermark, &scaleRef, &path};
            for (VPGuide* guide : guides)
                guide->drawScene(params);
            for (VPGuide* guide : guides)
                guide->drawInterface(params);
            outline.draw(*scene, backing);
            selection.draw(*scene, backing, 2, 0.0);
            rux::Render::setOutput(&backing.mainOutput);
            watermark.drawOverlay(params);
            for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
                rux::Mat::setMode(mode);
                rux::Mat::pop();
            }
            rux::Mat::setMode(rux::Mat::MODEL);
        }
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
    state.counters["pathUpdates"] = double(path.getMeshUpdates());
    scene->selection.clear();
    scene->outlineObjects.clear();
    for (const SmartReference<SceneObject>& object : objects)
        scene->root->removeChild(object.get());
    scene->root->removeChild(keyed.get());
    view = nullptr;
}
BENCHMARK(BM_GuideEveryGuideFrame)->Arg(0)->Arg(1)->ArgName("guides")->Unit(benchmark::kMillisecond);

}  // namespace
