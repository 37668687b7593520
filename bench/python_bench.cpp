// Embedded Python: scene-object wrappers over scenes of 1 k and 10 k groups against a
// plain attribute read, the per-tick cost of frame callbacks, qorv.Mesh built from
// lists against array.array over the same lists, the cost of one binding call against
// built-ins, texture project layers listed and converted, and a large project's export.
#include "python/PluginSystem.h"
#include "python/PythonInstance.h"

#include "core/Timer.h"
#include "lantrix/LantrixServices.h"
#include "scene/Editor.h"
#include "scene/Scene.h"
#include "scene/TransformSceneObject.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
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

// One call in a loop of 100 000, per call: a scene object's attribute, a module
// function and a run-time layer attribute against math.fabs and len.
void BM_BindingCallCost(benchmark::State& state)
{
    PythonInstance& python = console();
    Editor::Main->newScene(false);
    python.runString("import math\n"
                     "_o = qorv.TextureProjectObject()\n"
                     "_layer = _o.addLayer('Checkered')\n"
                     "_list = [1, 2, 3]\n");
    static const char* const kCode[] = {
        "for _ in range(100000):\n    _o.visible\n",
        "for _ in range(100000):\n    qorv.getLantrixVersion()\n",
        "for _ in range(100000):\n    _layer.tileCount\n",
        "for _ in range(100000):\n    math.fabs(1.0)\n",
        "for _ in range(100000):\n    len(_list)\n",
    };
    static const char* const kNames[] = {"obj.visible", "getLantrixVersion()", "layer.tileCount", "math.fabs(1.0)",
                                         "len(list)"};
    state.SetLabel(kNames[state.range(0)]);
    const char* code = kCode[state.range(0)];
    for (auto _ : state)
        if (!python.runString(code))
            state.SkipWithError("the loop failed");
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_BindingCallCost)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// What a script leaves in a file for the benchmark to read (a number).
double scriptNumber(PythonInstance& python, const std::string& expression)
{
    const std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/bench-number.txt";
    python.runString(("open(" + std::string("r'") + path + "', 'w').write(str(" + expression + "))\n").c_str());
    std::ifstream in(path);
    double value = 0.0;
    in >> value;
    return value;
}

// getAllLayers() over a project of 500 layers: a new object, maps object and
// dictionaries per layer on every call. The counter is tracemalloc's peak of one call.
void BM_GetAllLayers500(benchmark::State& state)
{
    PythonInstance& python = console();
    Editor::Main->newScene(false);
    python.runString("import tracemalloc\n"
                     "_o = qorv.TextureProjectObject()\n"
                     "for _i in range(500):\n"
                     "    _o.addLayer(('Levels', 'Perlin', 'Fill', 'Blur')[_i % 4])\n"
                     "tracemalloc.start()\n_o.getAllLayers()\n"
                     "_peak = tracemalloc.get_traced_memory()[1]\n"
                     "tracemalloc.stop()\n");
    for (auto _ : state)
        python.runString("_o.getAllLayers()\n");
    state.SetItemsProcessed(state.iterations() * 500);
    state.counters["layers"] = scriptNumber(python, "len(_o.getAllLayers())");
    state.counters["peak_bytes"] = scriptNumber(python, "_peak");
}
BENCHMARK(BM_GetAllLayers500)->Unit(benchmark::kMillisecond);

// The first conversion of a Levels layer in an interpreter (its run-time type is made)
// against a conversion that finds the type cached (0: first, 1: cached). The project
// is made by the console, so a new interpreter has converted nothing yet.
void BM_LayerConversionFirstAndCached(benchmark::State& state)
{
    PythonInstance& maker = console();
    Editor::Main->newScene(false);
    maker.runString("_o = qorv.TextureProjectObject()\n_o.addLayer('Levels')\n");
    const bool cached = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        {
            PythonInstance python(nullptr, "");
            python.start();
            python.runString("import qorv\n"
                             "_o = [o for o in qorv.getAllObjects() if isinstance(o, qorv.TextureProjectObject)][0]\n");
            // The cycles a conversion leaves are collected before the timed one.
            if (cached)
                python.runString("_o.getAllLayers()\nimport gc\ngc.collect()\n");
            state.ResumeTiming();
            if (!python.runString("assert len(_o.getAllLayers()) == 1\n"))
                state.SkipWithError("the conversion failed");
            state.PauseTiming();
            python.stop();
        }
        state.ResumeTiming();
    }
    state.SetLabel(cached ? "cached" : "first");
}
BENCHMARK(BM_LayerConversionFirstAndCached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(20);

// exportAllOutputMaps of a 4096 x 4096 project with the default maps and a fill,
// against recomposite() of the same project (the compositor's part).
void BM_ExportAllOutputMaps4096(benchmark::State& state)
{
    PythonInstance& python = console();
    Editor::Main->newScene(false);
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/bench-export";
    python.runString(("import warnings\n"
                      "_o = qorv.TextureProjectObject()\n"
                      "_o.projectWidth = 4096\n_o.projectHeight = 4096\n"
                      "_o.addDefaultProjectMaps()\n"
                      "_o.addLayer('Fill')\n"
                      "_o.outputPath = r'" + folder + "'\n").c_str());
    const bool exporting = state.range(0) == 0;
    for (auto _ : state)
        python.runString(exporting ? "with warnings.catch_warnings():\n"
                                     "    warnings.simplefilter('ignore')\n"
                                     "    _o.exportAllOutputMaps()\n"
                                   : "_o.recomposite()\n");
    state.SetLabel(exporting ? "exportAllOutputMaps" : "recomposite");
    state.counters["maps"] = scriptNumber(python, "_o.getOutputMapCount()");
}
BENCHMARK(BM_ExportAllOutputMaps4096)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qorv
