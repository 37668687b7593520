// The bake's share of the program's tick: a project of a bumpy 64 x 64 grid over a plane
// queues an interactive bake of 512^2 Normals and Ambient Occlusion, and every tick runs
// the queue with the tick's budget, then drains the device as the viewport's next frame
// would wait for it. Against idle ticks (nothing queued) the counters are the p50 and p95
// of the queue step and of the drain behind it, the longest drain, in ms, and the ticks
// the bake took. Run from the build's share/lantrix folder (the shaders are read from it).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=BakeTick
#include <benchmark/benchmark.h>

#include "BenchBakeGrid.h"
#include "BenchEditor.h"
#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "geometry/Mesh.h"
#include "render/TraceBackend.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace qorv;

const bench::QuietLog kBakeTickBenchQuietLog;

struct BakeTickBenchScene {
    BakeTickBenchScene() {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        char folder[] = "/tmp/lantrix-bake-tick-XXXXXX";
        if (!mkdtemp(folder))
            return;
        outputFolder = folder;
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        scene = new Scene(backend.get(), true);
        MeshSceneObject* high = bench::bakeBenchGrid(*scene, "Bumps_high", 64, 0.0f, 0.02f);
        MeshSceneObject* low = bench::bakeBenchGrid(*scene, "Bumps_low", 1, 0.0f, 0.0f);
        scene->update();
        if (!scene->updateRayTracing(false, false))
            return;
        project = new BakerSceneObject(scene.get());
        project->name = "Bumps";
        scene->addObject(project);
        SmartReference<GroupSceneObject> group = project->addBakeGroup("Bumps");
        group->children[0]->addChild(high, false);
        group->children[1]->addChild(low, false);
        project->masterTextureSet.width = project->masterTextureSet.height = 512;
        project->outputSamples = 1;
        project->outputPath = outputFolder + "/bumps.png";
        for (BakerPass* pass : project->mapPasses())
            BakerSceneObject::setListed(*pass, false);
        for (const char* name : {"Normals", "Ambient Occlusion"}) {
            BakerPass* pass = project->findMap(name);
            if (!pass)
                return;
            BakerSceneObject::setListed(*pass, true);
            BakerSceneObject::setTicked(*pass, true);
        }
        ok = true;
    }
    ~BakeTickBenchScene() {
        BakerQueue::cancel(nullptr);
        if (!outputFolder.empty())
            FileSystem::deleteFolder(outputFolder.c_str());
    }

    // Ticks until the queue is empty (at least `minTicks`), timing each tick's queue step
    // and the drain behind it.
    // Returns the ticks the bake took (0 idle).
    size_t tick(bool queued, size_t minTicks, std::vector<double>& steps, std::vector<double>& drains) {
        if (queued && !project->bake(BakerSceneObject::BakeRequest{0, 0, 0, 0}))
            return 0;
        size_t baking = 0;
        for (size_t ticks = 0; ticks < minTicks || BakerQueue::inProgress(); ++ticks) {
            if (BakerQueue::inProgress())
                baking = ticks + 1;
            const auto start = std::chrono::steady_clock::now();
            BakerQueue::process(BakerQueue::defaultBudget());
            const auto stepped = std::chrono::steady_clock::now();
            rux::Render::wait(rux::Render::flush());
            const auto drained = std::chrono::steady_clock::now();
            steps.push_back(std::chrono::duration<double, std::milli>(stepped - start).count());
            drains.push_back(std::chrono::duration<double, std::milli>(drained - stepped).count());
        }
        return baking;
    }

    std::string outputFolder;
    SmartReference<TraceBackend> backend;
    SmartReference<Scene> scene;
    SmartReference<BakerSceneObject> project;
    bool ok = false;
};

double bakeTickBenchPercentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0.0;
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
    std::nth_element(values.begin(), values.begin() + (ptrdiff_t)at, values.end());
    return values[at];
}

void BM_BakeTick(benchmark::State& state) {
    BakeTickBenchScene bench;
    if (!bench.ok) {
        state.SkipWithError("no device or trace scene");
        return;
    }
    const bool queued = state.range(0) != 0;
    std::vector<double> steps, drains;
    bench.tick(true, 1, steps, drains);  // compiles the programs
    steps.clear();
    drains.clear();
    size_t baking = 0;
    for (auto _ : state)
        baking = bench.tick(queued, queued ? 0 : 200, steps, drains);
    state.counters["ticks"] = (double)steps.size();
    state.counters["bake_ticks"] = (double)baking;
    state.counters["drain_max_ms"] = drains.empty() ? 0.0 : *std::max_element(drains.begin(), drains.end());
    state.counters["step_p50_ms"] = bakeTickBenchPercentile(steps, 0.5);
    state.counters["step_p95_ms"] = bakeTickBenchPercentile(steps, 0.95);
    state.counters["drain_p50_ms"] = bakeTickBenchPercentile(drains, 0.5);
    state.counters["drain_p95_ms"] = bakeTickBenchPercentile(drains, 0.95);
}
BENCHMARK(BM_BakeTick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
