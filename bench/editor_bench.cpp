// The editor's per-tick cost with a large scene (update, event dispatch and an undo
// snapshot when the scene changed) against the 16.7 ms frame budget, and what a
// document load adds on top of reading the scene file alone.

#include "app/Input.h"
#include "bench/BenchEditor.h"
#include "app/Preferences.h"
#include "core/FileStream.h"
#include "core/Log.h"
#include "scene/Editor.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/SubMeshSceneObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using namespace qorv;

namespace {

const bench::QuietLog editorQuiet;
using bench::BenchEditor;

// Ticks with one object moved per tick: update, processEvents, and the undo snapshot
// the history check takes because the scene changed.
void BM_EditorTick10kObjects(benchmark::State& state)
{
    BenchEditor bench;
    Scene& scene = *bench.editor.getScene();
    for (int i = 0; i < 10000; ++i) {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(&scene));
        g->name = "Object" + std::to_string(i);
        scene.addObject(g);
    }
    bench.editor.processEvents();
    auto* moved = static_cast<TransformSceneObject*>(scene.findObjectByName("Object5000"));
    float x = 0.0f;
    for (auto _ : state) {
        moved->setPosition(vec4(x += 1.0f, 0, 0, 1));
        ++scene.changeCount;
        EventQueue::pushEvent(SmartReference<Event>(new EventVRAMCommit()), "tick");
        bench.editor.update();
        bench.editor.processEvents();
        if (scene.changeCount != bench.editor.getLastSeenChangeStamp()) {
            bench.editor.getHistory()->pushIfModified(&scene);
            bench.editor.setLastSeenChangeStamp(scene.changeCount);
        }
    }
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_EditorTick10kObjects)->Unit(benchmark::kMillisecond);

// The snapshot work at the end of an edit with 10 k objects, track by track. Every
// iteration renames one object (a change of the main history) and, for arg 3, also
// toggles one object's outline flag (a change of the object track).
// Arg 0: the main history's snapshot; 1: the camera track; 2: the object track with
// nothing changed in it; 3: the object track with one object changed; 4: the whole
// history check of the editor (all three).
void BM_EndOfEdit10kObjects(benchmark::State& state)
{
    BenchEditor bench;
    Editor& editor = bench.editor;
    Scene& scene = *editor.getScene();
    for (int i = 0; i < 10000; ++i) {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(&scene));
        g->name = "Object" + std::to_string(i);
        scene.addObject(g);
    }
    editor.sceneWasLoaded();
    EventQueue::clearEvents();
    SceneObject* edited = scene.findObjectByName("Object5000");
    SceneObject* folded = scene.findObjectByName("Object7000");
    const int64_t part = state.range(0);
    Input input;
    input.anyReleased = true;
    uint64_t n = 0;
    for (auto _ : state) {
        edited->name = "Edited" + std::to_string(n++);
        if (part == 3)
            folded->flags ^= SceneObject::FlagCollapsed;
        switch (part) {
        case 0: benchmark::DoNotOptimize(editor.getHistory()->pushIfModified(&scene)); break;
        case 1: benchmark::DoNotOptimize(editor.getCameraTrack()->pushIfModified()); break;
        case 2:
        case 3: benchmark::DoNotOptimize(editor.getObjectTrack()->pushIfModified()); break;
        default: editor.historyCheck(input); break;
        }
    }
    static const char* const labels[] = {"main history", "camera track", "object track, unchanged",
                                         "object track, one changed", "history check"};
    state.SetLabel(labels[part]);
    state.counters["budget_ms"] = 16.7;
}
BENCHMARK(BM_EndOfEdit10kObjects)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

std::string sceneFileOf(uint64_t triangles)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    uint32_t n = 1;
    while (2ull * n * n < triangles)
        ++n;
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
    mesh->name = "Mesh";
    scene->addObject(mesh);
    mesh->setMesh(testing::gridMesh(n), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    mesh->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, mesh->getMesh()->indexCount, 0, mesh->getMesh()->wireframeIndexCount);
    const std::string bytes = testing::writeScene(*scene);
    char path[] = "/tmp/lantrix_editor_benchXXXXXX.lqscene";
    const int fd = mkstemps(path, 8);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
            std::perror("write");
        close(fd);
    }
    return path;
}

// Arg 0: Editor::loadScene end to end (scripted: no ray-tracing set-up); arg 1: the
// bare Scene::read of the same file.
void BM_LoadScene5MTriangles(benchmark::State& state)
{
    const std::string path = sceneFileOf(5000000);
    BenchEditor bench;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            benchmark::DoNotOptimize(bench.editor.loadScene(path.c_str(), Editor::Document, false, true));
        } else {
            SmartReference<Scene> scene(new Scene(nullptr, true));
            FileStream file(path.c_str(), FileStream::Read);
            benchmark::DoNotOptimize(scene->read(file));
        }
    }
    unlink(path.c_str());
    state.SetLabel(state.range(0) == 0 ? "Editor::loadScene" : "Scene::read");
}
BENCHMARK(BM_LoadScene5MTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
