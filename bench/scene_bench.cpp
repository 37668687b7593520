// The scene model's costs: undo snapshots after a one-object change (time and
// bytes added, beside the cost of copying the whole snapshot), scene file write and
// read throughput beside reading the same file from the page cache, undo latency
// with and without the stasis store, event fan-out, and id lookups (a script's loop
// over every object) through the id index beside a walk of the tree; the editor's
// tick with 10 k objects (idle, and the tick that ends an edit with its snapshot) and
// its undo step.

#include "core/Log.h"
#include "app/Input.h"
#include "app/Preferences.h"
#include "app/WindowSystem.h"
#include "core/MemoryStream.h"
#include "io/ModelLoader.h"
#include "scene/Editor.h"
#include "scene/EditorServices.h"
#include "scene/camera/CameraSceneObject.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/HistoryExtra.h"
#include "scene/MeshSceneObject.h"
#include "scene/SceneTestSupport.h"
#include "scene/StasisLocker.h"
#include "scene/SubMeshSceneObject.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qorv;

namespace {

struct SceneQuiet {
    SceneQuiet()
    {
        const char* argv[] = {"bench", "-log-error"};
        Log::boot(2, argv);
    }
} sceneQuiet;

// A grid of 2 n^2 triangles: n = 708 gives 1 M, n = 1582 gives 5 M.
uint32_t gridSideFor(uint64_t triangles)
{
    uint32_t n = 1;
    while (2ull * n * n < triangles)
        ++n;
    return n;
}

SmartReference<Scene> sceneWithObjects(int count)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    for (int i = 0; i < count; ++i) {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene.get()));
        g->name = "Object" + std::to_string(i);
        scene->addObject(g);
    }
    return scene;
}

SmartReference<Scene> sceneWithMesh(uint64_t triangles)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> mesh(new MeshSceneObject(scene.get()));
    mesh->name = "Mesh";
    scene->addObject(mesh);
    mesh->setMesh(testing::gridMesh(gridSideFor(triangles)), 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    mesh->addChild(sub.get(), false);
    sub->setSubMesh(nullptr, 0, mesh->getMesh()->indexCount, 0, mesh->getMesh()->wireframeIndexCount);
    SmartReference<GroupSceneObject> group(new GroupSceneObject(scene.get()));
    group->name = "Group";
    scene->addObject(group);
    return scene;
}

// One undo step after moving one object: time of the push, bytes it added, and
// beside it the cost of copying the whole snapshot.
void snapshotStep(benchmark::State& state, Scene* scene, SceneObject* moved)
{
    History history(Serializer::HintUndoHistory, 200);
    history.pushIfModified(scene);
    const uint64_t total = history.getCurrentState()->totalBytes();
    uint64_t added = 0;
    float x = 0;
    for (auto _ : state) {
        static_cast<TransformSceneObject*>(moved)->setPosition(vec4(x += 1, 0, 0, 1));
        history.pushIfModified(scene);
        added = history.getCurrentState()->size;
    }
    state.counters["bytes_added"] = (double)added;
    state.counters["snapshot_bytes"] = (double)total;
}

void BM_SnapshotStep10kObjects(benchmark::State& state)
{
    SmartReference<Scene> scene = sceneWithObjects(10000);
    snapshotStep(state, scene.get(), scene->findObjectByName("Object5000"));
}
BENCHMARK(BM_SnapshotStep10kObjects)->Unit(benchmark::kMillisecond);

void BM_SnapshotStep5MTriangles(benchmark::State& state)
{
    SmartReference<Scene> scene = sceneWithMesh(5000000);
    snapshotStep(state, scene.get(), scene->findObjectByName("Group"));
}
BENCHMARK(BM_SnapshotStep5MTriangles)->Unit(benchmark::kMillisecond);

// The full-copy cost beside it: memcpy of the whole snapshot of each scene.
void BM_FullCopy(benchmark::State& state)
{
    SmartReference<Scene> scene = state.range(0) ? sceneWithMesh(5000000) : sceneWithObjects(10000);
    const std::string bytes = testing::writeScene(*scene, Serializer::HintUndoHistory);
    std::vector<char> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
    }
    state.counters["bytes"] = (double)bytes.size();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_FullCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::string tempFile(const std::string& bytes)
{
    char path[] = "/tmp/lantrix_scene_benchXXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size())
            std::perror("write");
        close(fd);
    }
    return path;
}

void BM_SceneFile5MTriangles(benchmark::State& state)
{
    SmartReference<Scene> scene = sceneWithMesh(5000000);
    const std::string bytes = testing::writeScene(*scene);
    const int mode = (int)state.range(0);
    const std::string path = mode == 2 ? tempFile(bytes) : std::string();
    std::vector<char> buffer(bytes.size());
    for (auto _ : state) {
        if (mode == 0) {
            benchmark::DoNotOptimize(testing::writeScene(*scene).size());
        } else if (mode == 1) {
            SmartReference<Scene> target(new Scene(nullptr, true));
            testing::readScene(*target, bytes);
        } else {
            // What `cat file >/dev/null` costs from the page cache.
            const int fd = open(path.c_str(), O_RDONLY);
            size_t done = 0;
            ssize_t n;
            while (fd >= 0 && (n = read(fd, buffer.data(), buffer.size() - done)) > 0)
                done += (size_t)n;
            if (fd >= 0)
                close(fd);
        }
    }
    if (!path.empty())
        unlink(path.c_str());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
    state.SetLabel(mode == 0 ? "write" : mode == 1 ? "read" : "page cache");
}
BENCHMARK(BM_SceneFile5MTriangles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Undo (and redo) of a group move beside a 1 M-triangle mesh object.
void BM_UndoLatency(benchmark::State& state)
{
    const bool stasis = state.range(0) != 0;
    SmartReference<Scene> scene = sceneWithMesh(1000000);
    History history(Serializer::HintUndoHistory, 200);
    history.pushIfModified(scene.get());
    state.counters["initial_state_bytes"] = (double)history.getCurrentState()->size;
    static_cast<TransformSceneObject*>(scene->findObjectByName("Group"))->setPosition(vec4(1, 0, 0, 1));
    history.pushIfModified(scene.get());
    state.counters["move_state_bytes"] = (double)history.getCurrentState()->size;
    int32_t direction = -1;
    for (auto _ : state) {
        if (stasis) {
            StasisLocker::enable();
            EventStasisGather gather;
            scene->forObjects([&](SceneObject* o) { o->handleEvent(&gather); });
        }
        HistoryReadStream* stream = history.revert(direction);
        Serializer serializer(stream, Serializer::HintUndoHistory);
        scene->read(serializer);
        History::finishRevert(stream);
        StasisLocker::disable();
        EventQueue::clearEvents();
        direction = -direction;
    }
    state.SetLabel(stasis ? "with stasis" : "without stasis");
}
BENCHMARK(BM_UndoLatency)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One tick's delivery: events x objects handleEvent calls on 10 k objects.
void BM_EventFanOut(benchmark::State& state)
{
    SmartReference<Scene> scene = sceneWithObjects(10000);
    EventQueue::clearEvents();
    const int events = (int)state.range(0);
    for (auto _ : state) {
        for (int i = 0; i < events; ++i)
            EventQueue::pushEvent(SmartReference<Event>(new EventUDIMChange()));
        EventQueue::deliverAll([&](Event* e) { scene->forObjects([&](SceneObject* o) { o->handleEvent(e); }); });
    }
    state.SetItemsProcessed((int64_t)state.iterations() * events * 10004);
}
BENCHMARK(BM_EventFanOut)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The pre-order walk every id lookup used to make, for comparison.
SceneObject* walkForId(SceneObject* object, uint64_t id)
{
    if (object->id == id)
        return object;
    for (const auto& child : object->children)
        if (SceneObject* found = walkForId(child.get(), id))
            return found;
    return nullptr;
}

// Looks up every object of a scene of N objects once: the index (0) or the walk (1).
void BM_FindEveryObjectByID(benchmark::State& state)
{
    const int count = (int)state.range(0);
    SmartReference<Scene> scene = sceneWithObjects(count);
    std::vector<uint64_t> ids;
    scene->forObjects([&](SceneObject* o) { ids.push_back(o->id); });
    const bool walk = state.range(1) != 0;
    for (auto _ : state) {
        for (uint64_t id : ids) {
            SceneObject* found = walk ? walkForId(scene->root.get(), id) : scene->findObjectByID(id);
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)ids.size());
    state.SetLabel(walk ? "walk" : "index");
}
BENCHMARK(BM_FindEveryObjectByID)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 1})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

// An editor as the program starts it, without auto-saves or the update check.
void startEditor(Editor& editor)
{
    Preferences::Global.autoSaves = false;
    Preferences::Global.updateCheck = false;
    Preferences::Global.libraryAutoUpdate = false;
    WindowSystem::setHeadless(true);
    Editor::Main = &editor;
    editor.init(3);
}

// The editor's per-tick work with 10 k objects: scene update, event delivery and
// the history check. Arg 0: an idle tick; arg 1: the tick that ends an edit (one
// object renamed, a key released), which takes the snapshot of all three tracks.
void BM_EditorTick10k(benchmark::State& state)
{
    Editor editor;
    startEditor(editor);
    Scene* scene = editor.getScene();
    for (int i = 0; i < 10000; ++i) {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene));
        g->name = "Object" + std::to_string(i);
        scene->addObject(g);
    }
    editor.sceneWasLoaded();
    EventQueue::clearEvents();
    SceneObject* edited = scene->findObjectByName("Object5000");
    const bool edit = state.range(0) != 0;
    Input input;
    input.anyReleased = edit;
    uint64_t n = 0;
    for (auto _ : state) {
        if (edit)
            edited->name = "Edited" + std::to_string(n++);
        scene->update();
        EditorServices::processEvents();
        editor.historyCheck(input);
    }
    state.SetLabel(edit ? "end of an edit" : "idle");
    Editor::Main = nullptr;
}
BENCHMARK(BM_EditorTick10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Undo and redo of a one-object change in a scene of 10 k objects, through the editor
// (stasis, scene re-read, both extra tracks).
void BM_EditorUndo10k(benchmark::State& state)
{
    Editor editor;
    startEditor(editor);
    Scene* scene = editor.getScene();
    for (int i = 0; i < 10000; ++i) {
        SmartReference<GroupSceneObject> g(new GroupSceneObject(scene));
        g->name = "Object" + std::to_string(i);
        scene->addObject(g);
    }
    editor.sceneWasLoaded();
    scene->findObjectByName("Object5000")->name = "Edited";
    editor.forceHistory();
    int32_t offset = -1;
    for (auto _ : state) {
        editor.historyRevert(offset);
        offset = -offset;
    }
    Editor::Main = nullptr;
}
BENCHMARK(BM_EditorUndo10k)->Unit(benchmark::kMillisecond);

}  // namespace

// Deep hierarchies: a chain of 30 k objects built through the scene API (mesh objects,
// each placed after it joins, as an import does) and imported from an ASCII FBX file
// of 30 k nested models; then moving the chain's top (one walk of the whole chain) and
// asking the leaf for its world. Costs once grew with depth squared.

namespace {

constexpr int kDeepChain = 30000;

void BM_DeepChainBuild(benchmark::State& state)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    const matrix step(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.01f, 0, 0, 1);
    for (auto _ : state) {
        SmartReference<SceneObject> top(new MeshSceneObject(scene.get()));
        SceneObject* leaf = top.get();
        for (int i = 0; i < kDeepChain; ++i) {
            SmartReference<SceneObject> o(new MeshSceneObject(scene.get()));
            leaf->addChild(o.get(), false);
            o->setLocalTransform(step);
            leaf = o.get();
        }
        benchmark::DoNotOptimize(leaf->getWorldTransform());
        state.PauseTiming();
        top = nullptr;
        EventQueue::clearEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeepChainBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DeepChainMoveTop(benchmark::State& state)
{
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<SceneObject> top(new MeshSceneObject(scene.get()));
    SceneObject* leaf = top.get();
    for (int i = 0; i < kDeepChain; ++i) {
        SmartReference<SceneObject> o(new MeshSceneObject(scene.get()));
        leaf->addChild(o.get(), false);
        leaf = o.get();
    }
    float x = 0.0f;
    for (auto _ : state) {
        x += 1.0f;
        top->setLocalTransform(matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1));
        benchmark::DoNotOptimize(leaf->getWorldTransform());
    }
    top = nullptr;
    EventQueue::clearEvents();
}
BENCHMARK(BM_DeepChainMoveTop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeepChainImportFBX(benchmark::State& state)
{
    char folder[] = "/tmp/lantrix-deepchain-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(folder) + "/chain.fbx";
    {
        std::string objects, links;
        for (int k = 1; k <= kDeepChain; ++k) {
            objects += "Model: " + std::to_string(k) + ", \"Model::m" + std::to_string(k) +
                       "\", \"Null\" {\n Properties70: {\n  P: \"Lcl Translation\", \"Lcl Translation\", \"\", "
                       "\"A\",1,0,0\n }\n}\n";
            // Every model is an empty node (kept only in a full-scene import).
            objects += "NodeAttribute: " + std::to_string(100000 + k) + ", \"NodeAttribute::\", \"Null\" {\n}\n";
            links += "C: \"OO\"," + std::to_string(k) + "," + std::to_string(k - 1) + "\n";
            links += "C: \"OO\"," + std::to_string(100000 + k) + "," + std::to_string(k) + "\n";
        }
        const std::string text =
            "; FBX 7.4.0 project file\nObjects: {\n" + objects + "}\nConnections: {\n" + links + "}\n";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
            if (f)
                std::fclose(f);
            state.SkipWithError("cannot write the chain file");
            return;
        }
        std::fclose(f);
    }
    SmartReference<Scene> scene(new Scene(nullptr, true));
    ModelLoader::Params params;
    params.scene = scene.get();
    params.tangentMethod = 0;
    params.loadFullScene = true;
    for (auto _ : state) {
        SmartReference<SceneObject> root = ModelLoader::readFile(path.c_str(), params);
        state.PauseTiming();
        int depth = 0;
        for (const SceneObject* o = root.get(); o && !o->children.empty(); o = o->children[0].get())
            ++depth;
        state.counters["depth"] = depth;
        root = nullptr;
        EventQueue::clearEvents();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_DeepChainImportFBX)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
