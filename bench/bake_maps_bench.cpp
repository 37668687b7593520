// The memory of a large bake: one 4096^2 map, the same again, then six, baked modal (one
// sample, files written) from a bumpy 64 x 64 grid onto a plane, in one process. The
// counters are the process's peak resident memory (VmHWM) before, after the first
// one-map bake, after the second and after the six-map bake, in MB, the resident memory
// and the device memory still allocated after each, and the size of one map's 8-bit
// target. The second one-map bake should raise the peak by little (the device layer
// destroys what a finished bake held when the bake's last submission is waited for, not
// at a later commit); six maps after that by no more than about one map (the engine
// writes and evicts each map before it bakes the next, and no preview reads a file back
// until one is shown).
// Run from the build's share/lantrix folder (the shaders are read from it).
//   build/bench/lantrix_bench --benchmark_filter=BakeMapsMemory
#include <benchmark/benchmark.h>

#include "BenchBakeGrid.h"
#include "BenchEditor.h"
#include "bake/BakerQueue.h"
#include "bake/BakerSceneObjects.h"
#include "bake/engine/BakerPass.h"
#include "core/FileSystem.h"
#include "render/TraceBackend.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/vulkan/VulkanForTests.h"
#include "scene/Scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace qorv;

const bench::QuietLog kBakeMapsBenchQuietLog;

// A field of /proc/self/status ("VmHWM:" the peak resident set, "VmRSS:" the current
// one) in MB, 0 if unread.
double bakeMapsStatusMB(const char* field) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    double kb = 0.0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kb = std::atof(line + std::strlen(field));
    std::fclose(f);
    return kb / 1024.0;
}

double bakeMapsPeakMB() {
    return bakeMapsStatusMB("VmHWM:");
}

// Lists and ticks the first `count` of six geometric maps, the others unlisted.
bool bakeMapsChoose(BakerSceneObject& project, int count) {
    for (BakerPass* pass : project.mapPasses())
        BakerSceneObject::setListed(*pass, false);
    const char* names[] = {"Normals", "Normals (Object)", "Height", "Position", "Curvature", "Material ID"};
    for (int i = 0; i < count; ++i) {
        BakerPass* pass = project.findMap(names[i]);
        if (!pass)
            return false;
        BakerSceneObject::setListed(*pass, true);
        BakerSceneObject::setTicked(*pass, true);
    }
    return true;
}

void BM_BakeMapsMemory(benchmark::State& state) {
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    char folder[] = "/tmp/lantrix-bake-maps-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    SmartReference<TraceBackend> backend(new TraceBackend());
    backend->setType(TraceBackend::Generic);
    SmartReference<Scene> scene(new Scene(backend.get(), true));
    MeshSceneObject* high = bench::bakeBenchGrid(*scene, "Bumps_high", 64, 0.0f, 0.02f);
    MeshSceneObject* low = bench::bakeBenchGrid(*scene, "Bumps_low", 1, 0.0f, 0.0f);
    scene->update();
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    bool ok = scene->updateRayTracing(false, false);
    if (ok) {
        project->name = "Bumps";
        scene->addObject(project);
        SmartReference<GroupSceneObject> group = project->addBakeGroup("Bumps");
        group->children[0]->addChild(high, false);
        group->children[1]->addChild(low, false);
        project->masterTextureSet.width = project->masterTextureSet.height = 4096;
        project->outputSamples = 1;
        project->outputPath = std::string(folder) + "/bumps.png";
    }
    double before = 0.0, peaks[3] = {}, resident[3] = {}, device[3] = {};
    for (auto _ : state) {
        before = bakeMapsPeakMB();
        const int counts[3] = {1, 1, 6};
        for (int i = 0; i < 3; ++i) {
            ok = ok && bakeMapsChoose(*project, counts[i]) &&
                 project->bake(BakerSceneObject::BakeRequest{1, 0, 1, 0});
            rux::Render::wait(rux::Render::flush());
            peaks[i] = bakeMapsPeakMB();
            resident[i] = bakeMapsStatusMB("VmRSS:");
            device[i] = (double)rux::vulkanAllocatedBytes() / (1024.0 * 1024.0);
        }
    }
    BakerQueue::cancel(nullptr);
    FileSystem::deleteFolder(folder);
    if (!ok) {
        state.SkipWithError("the bake did not run");
        return;
    }
    state.counters["peak_before_MB"] = before;
    state.counters["peak_one_map_MB"] = peaks[0];
    state.counters["peak_one_map_again_MB"] = peaks[1];
    state.counters["peak_six_maps_MB"] = peaks[2];
    // What stays between bakes: the resident set and the device memory still allocated.
    state.counters["resident_one_map_MB"] = resident[0];
    state.counters["resident_one_map_again_MB"] = resident[1];
    state.counters["resident_six_maps_MB"] = resident[2];
    state.counters["device_one_map_MB"] = device[0];
    state.counters["device_one_map_again_MB"] = device[1];
    state.counters["device_six_maps_MB"] = device[2];
    state.counters["map_MB"] = 4096.0 * 4096.0 * 4.0 / (1024.0 * 1024.0);
}
BENCHMARK(BM_BakeMapsMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
