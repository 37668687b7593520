// Embedded Python: scene-object wrappers over scenes of 1 k and 10 k groups against a
// plain attribute read, the per-tick cost of frame callbacks, and qorv.Mesh built from
// lists against array.array over the same lists.
#include "python/PluginSystem.h"
#include "python/PythonInstance.h"

#include "core/Timer.h"
#include "lantrix/LantrixServices.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace qorv {
namespace {

void bootPython()
{
    static bool booted = false;
    if (booted)
        return;
    booted = true;
    std::string home = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp") + "/.cache/lantrix-bench";
    setenv("XDG_DATA_HOME", home.c_str(), 0);
    PythonInstance::init({}, "");
    // Registered as the program does before it makes its editor.
    LantrixServices::registerEditorServices();
    if (!Editor::Main)
        Editor::Main = new Editor();
}

// A console-like instance (no owner: it never stops by itself).
PythonInstance& console()
{
    // Never destroyed: no Python object may be released while the process ends.
    static PythonInstance* instance = nullptr;
    if (!instance) {
        bootPython();
        instance = new PythonInstance(nullptr, "");
        instance->start();
        instance->runString("import qorv, array, time");
    }
    return *instance;
}

void fillScene(int64_t groups)
{
    Editor::Main->newScene(false);
    Scene* scene = Editor::Main->getScene();
    for (int64_t i = 0; i < groups; ++i) {
        SmartReference<SceneObject> group(new GroupSceneObject(scene));
        group->name = "G" + std::to_string(i);
        scene->addObject(group);
    }
}

// getAllObjects() and one .name per object: the look-up by id per access is the cost.
void BM_GetAllObjectsNames(benchmark::State& state)
{
    PythonInstance& python = console();
    fillScene(state.range(0));
    for (auto _ : state)
        python.runString("for o in qorv.getAllObjects():\n    o.name\n");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetAllObjectsNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: a plain attribute read of a Python object, as many times.
void BM_PythonAttributeRead(benchmark::State& state)
{
    PythonInstance& python = console();
    python.runString((std::string("class _P:\n    pass\n_p = _P()\n_p.name = 'x'\n_objs = [_p] * ") + std::to_string(state.range(0))).c_str());
    for (auto _ : state)
        python.runString("for o in _objs:\n    o.name\n");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PythonAttributeRead)->Arg(10000)->Unit(benchmark::kMillisecond);

// One tick of the plug-in system with ten plug-ins that each set an empty frame callback.
void BM_TenFrameCallbacks(benchmark::State& state)
{
    bootPython();
    PluginSystem system(false);
    for (int i = 0; i < 10; ++i) {
        auto instance = std::make_unique<PythonInstance>(&system, "");
        PythonInstance* raw = instance.get();
        system.addPlugin("", "bench" + std::to_string(i), std::move(instance), PluginSystem::User);
        raw->start();
        raw->runString("import qorv\nqorv.callbacks.onFrameUpdate = lambda: None\n");
    }
    for (auto _ : state) {
        AppClock::tick(-1.0f);
        system.update();
    }
    size_t running = 0;
    for (const auto& entry : system.getEntries())
        running += entry->instance->isRunning() ? 1 : 0;
    state.counters["running"] = double(running);
}
BENCHMARK(BM_TenFrameCallbacks)->Unit(benchmark::kMicrosecond);

// A mesh of 1 M triangles from lists, against array.array of the same lists.
void BM_MeshFromLists(benchmark::State& state)
{
    PythonInstance& python = console();
    python.runString("n = 1000000\n"
                     "_v = [float(i % 1000) for i in range(3 * (n + 2))]\n"
                     "_t = [j for i in range(n) for j in (i, i + 1, i + 2)]\n");
    python.runString("_z = [0.0] * len(_v)\n_uv = [0.0] * (2 * (n + 2))\n");
    // 0: array.array of both lists; 1: the mesh with every attribute given (the list
    // conversions alone); 2: the mesh computing normals, tangents and UVs itself.
    static const char* const kCode[] = {
        "_a = array.array('f', _v)\n_b = array.array('I', _t)\n_a = _b = None\n",
        "_m = qorv.Mesh(_t, _v, uvs=_uv, normals=_z, tangents=_z, bitangents=_z)\n_m = None\n",
        "_m = qorv.Mesh(_t, _v)\n_m = None\n",
    };
    const std::string code = kCode[state.range(0)];
    for (auto _ : state)
        python.runString(code.c_str());
}
BENCHMARK(BM_MeshFromLists)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qorv
