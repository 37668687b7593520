// The material set's upkeep walks and the linker's full link.
//   MaterialSetCleanCache: cleanCache over 10 000 materials that are all held elsewhere
//   (nothing to evict: the walk's own cost), against MaterialSetIterate, one name-order
//   walk of the same set (the floor cleanCache is measured against).
//   LinkerLinkAllChannels: a fresh link of a 24-channel project into a default material
//   (subroutines, settings, finalize and the one rebuild), without textures.

#include "material/Material.h"
#include "material/MaterialLinker.h"
#include "material/MaterialSet.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qorv;

constexpr int kSetBenchMaterials = 10000;

struct SetFixture {
    SetFixture()
    {
        SmartReference<Material> prototype(new Material());
        prototype->fromString(MaterialSet::getDefaultMaterial());
        const std::string text = prototype->toString();
        held.reserve(kSetBenchMaterials);
        for (int i = 0; i < kSetBenchMaterials; ++i)
            held.push_back(set.create(("M" + std::to_string(i)).c_str(), text.c_str(), true));
    }
    MaterialSet set;
    std::vector<SmartReference<Material>> held;
};

SetFixture& setFixture()
{
    static SetFixture f;
    return f;
}

void MaterialSetCleanCache(benchmark::State& state)
{
    SetFixture& f = setFixture();
    for (auto _ : state)
        f.set.cleanCache();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetBenchMaterials);
}
BENCHMARK(MaterialSetCleanCache)->Unit(benchmark::kMillisecond);

void MaterialSetIterate(benchmark::State& state)
{
    SetFixture& f = setFixture();
    for (auto _ : state) {
        size_t visited = 0;
        f.set.iterate([&](Material* material) { visited += material != nullptr; });
        benchmark::DoNotOptimize(visited);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSetBenchMaterials);
}
BENCHMARK(MaterialSetIterate)->Unit(benchmark::kMillisecond);

void LinkerLinkAllChannels(benchmark::State& state)
{
    SmartReference<Material> prototype(new Material());
    prototype->fromString(MaterialSet::getDefaultMaterial());
    const std::string text = prototype->toString();
    MaterialLinker::ProjectOptions options;
    options.channels = 0xFFFFFF;
    MaterialLinker linker(nullptr, options);
    for (auto _ : state) {
        state.PauseTiming();
        SmartReference<Material> material(new Material());
        material->fromString(text.c_str());
        state.ResumeTiming();
        linker.linkMaterial(material.get(), options.channels, false);
    }
    MaterialLinker::clearCalls();
}
BENCHMARK(LinkerLinkAllChannels)->Unit(benchmark::kMillisecond);

}  // namespace
