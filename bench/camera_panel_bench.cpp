// The camera panel built for a selection of 10 cameras (every drawer, lens and post
// effect included), against the 16 ms of one frame; and one poll of every binding for
// outside changes, which the panel pays each tick while it is shown.

#include "gui/AutoWindow.h"
#include "gui/ValueTracker.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/PanelTestSupport.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace qorv;

namespace {

struct Cameras {
    explicit Cameras(int count) : scene(new Scene(nullptr, true))
    {
        for (int i = 0; i < count; ++i) {
            SmartReference<CameraSceneObject> c(new CameraSceneObject(scene.get()));
            c->moveSpeed = float(i);  // a mixed value, as a real selection has
            scene->addObject(c);
            selection.push_back(c.get());
            cameras.push_back(c);
        }
    }
    SmartReference<Scene> scene;
    std::vector<SmartReference<CameraSceneObject>> cameras;
    std::vector<SceneObject*> selection;
};

void BM_CameraPanelBuild(benchmark::State& state)
{
    Cameras set(int(state.range(0)));
    SmartReference<AutoWindow> panel(new AutoWindow());
    for (auto _ : state) {
        set.cameras.front()->placeGUIMultiSelect(panel.get(), set.selection);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CameraPanelBuild)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_CameraPanelPoll(benchmark::State& state)
{
    Cameras set(10);
    SmartReference<AutoWindow> panel(new AutoWindow());
    set.cameras.front()->placeGUIMultiSelect(panel.get(), set.selection);
    std::vector<Control*> controls;
    qorv::testing::collectControls(panel.get(), controls);
    std::vector<ValueTracker*> trackers;
    for (Control* c : controls)
        if (auto* t = dynamic_cast<ValueTracker*>(c))
            trackers.push_back(t);
    for (auto _ : state)
        for (ValueTracker* t : trackers)
            benchmark::DoNotOptimize(t->getConverter().detectChange());
    state.counters["bindings"] = double(trackers.size());
}
BENCHMARK(BM_CameraPanelPoll)->Unit(benchmark::kMicrosecond);

}  // namespace
