// The bake project's walks over its tree: building the bake groups of 1 k and 10 k
// groups (each one low mesh object of two sub-meshes, per tile mode, masks included), a
// destination's stored masks written and read back (one 512^2 offset mask an entry), and
// reloading a quick-loader file of 1 k and 10 k objects into the groups it made before
// (the model reader hands over ready objects, so the sorting and placing is measured).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=Bake
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "bake/BakerSceneObjects.h"
#include "core/MemoryStream.h"
#include "scene/Editor.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TransformSceneObject.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace qorv;

const bench::QuietLog kBakeBenchQuietLog;

// A project of `groups` groups, each destination holding one mesh object of two
// sub-meshes (without mesh data: the walk does not read it, and device buffers for 10 k
// meshes would only measure the device).
struct BakeBenchProject {
    explicit BakeBenchProject(int groups) : scene(new Scene()), project(new BakerSceneObject(scene.get()))
    {
        scene->addObject(SmartReference<SceneObject>(project.get()));
        for (int i = 0; i < groups; ++i) {
            SmartReference<GroupSceneObject> group = project->addBakeGroup("G" + std::to_string(i));
            SmartReference<MeshSceneObject> low(new MeshSceneObject(scene.get()));
            group->children[1]->addChild(low.get(), false);
            for (int k = 0; k < 2; ++k) {
                SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(scene.get()));
                low->addChild(part.get(), false);
            }
        }
    }
    SmartReference<Scene> scene;
    SmartReference<BakerSceneObject> project;
};

void BM_BakePairings(benchmark::State& state)
{
    BakeBenchProject bench((int)state.range(0));
    bench.project->tileMode = (uint32_t)state.range(1);
    size_t destinations = 0;
    for (auto _ : state) {
        const std::vector<BakerGroup> groups = bench.project->findPairings(true, false);
        destinations = groups.empty() ? 0 : groups.size() * groups[0].destinations.size();
        benchmark::DoNotOptimize(groups.data());
    }
    state.counters["sub-meshes"] = (double)destinations;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BakePairings)->ArgsProduct({{1000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_BakeMaskStore(benchmark::State& state)
{
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerDestinationSceneObject> destination(new BakerDestinationSceneObject(scene.get()));
    destination->masks.resize((size_t)state.range(0));
    for (BakerMask& entry : destination->masks)
        entry.offset.image = SmartReference<BakerPaintImageRef>(
            new BakerPaintImageRef(entry.tile, BakerDestinationSceneObject::makeMaskImage(128)));
    int64_t bytes = 0;
    for (auto _ : state) {
        MemoryWriteStream out(1 << 22, 1 << 22);
        Serializer writer(&out, Serializer::HintUndoHistory);
        destination->write(writer);
        SmartReference<BakerDestinationSceneObject> copy(new BakerDestinationSceneObject(scene.get()));
        MemoryReadStream in(out.data, out.length());
        Serializer reader(&in, Serializer::HintUndoHistory);
        copy->read(reader);
        bytes += out.length();
        benchmark::DoNotOptimize(copy->masks.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BakeMaskStore)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// The objects of one model file: "G<i>_high" and "G<i>_low" for half the count each.
int sBakeBenchReloadObjects = 0;

SmartReference<SceneObject> bakeBenchReadModel(Scene& scene, const char*, const char* name, std::string*)
{
    SmartReference<GroupSceneObject> root(new GroupSceneObject(&scene));
    root->name = name;
    for (int i = 0; i < sBakeBenchReloadObjects; ++i) {
        SmartReference<MeshSceneObject> mesh(new MeshSceneObject(&scene));
        mesh->name = "G" + std::to_string(i / 2) + (i % 2 ? "_low" : "_high");
        root->addChild(mesh.get(), false);
        SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
        mesh->addChild(part.get(), false);
    }
    return SmartReference<SceneObject>(root.get());
}

void BM_BakeReloadMeshes(benchmark::State& state)
{
    char path[] = "/tmp/bake_bench_modelXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    close(fd);
    auto* saved = Editor::ReadModelHook;
    Editor::ReadModelHook = &bakeBenchReadModel;
    sBakeBenchReloadObjects = (int)state.range(0);
    SmartReference<Scene> scene(new Scene());
    SmartReference<BakerSceneObject> project(new BakerSceneObject(scene.get()));
    scene->addObject(SmartReference<SceneObject>(project.get()));
    project->importModel(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(project->reloadMeshes(-1));
    state.counters["groups"] = (double)project->children.size();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    Editor::ReadModelHook = saved;
    std::remove(path);
}
BENCHMARK(BM_BakeReloadMeshes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
