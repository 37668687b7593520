// The scene outline's filtering over 10,000 objects: rebuilding the filter cache after
// a search change (the string matching, once per change) against filling rows from the
// cache (what every draw and hit test pays per row).

#include "bench/BenchEditor.h"
#include "scene/Scene.h"
#include "scene/SceneOutline.h"
#include "scene/SceneWindow.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace qorv;

namespace {

const bench::QuietLog outlineQuiet;

// A frameless editor whose scene holds 10,000 groups and lights under the root.
struct BenchScene : bench::BenchEditor {
    BenchScene()
    {
        Scene& scene = *editor.getScene();
        for (int i = 0; i < 10000; ++i) {
            SmartReference<SceneObject> o = scene.allocateObjectByType(i % 10 ? fourCC("GRPO") : fourCC("LITO"));
            o->name = (i % 3 ? "Object " : "Key light ") + std::to_string(i);
            scene.addObject(o);
        }
        outline = editor.getWindow<SceneWindow>("scene")->getOutline();
    }
    SceneOutline* outline = nullptr;
};

// One search change: the terms are parsed and every object is matched once.
void BM_OutlineFilter10k(benchmark::State& state)
{
    BenchScene bench;
    const std::vector<std::string> terms[2] = {{"light"}, {"lights", "object 99"}};
    size_t i = 0;
    for (auto _ : state) {
        bench.outline->setSearchStrings(terms[i++ & 1]);
        benchmark::DoNotOptimize(bench.outline->isFilterCacheValid());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10000);
}
BENCHMARK(BM_OutlineFilter10k)->Unit(benchmark::kMillisecond);

// Every row filled while a filter is active: a cache lookup per row, no matching.
void BM_OutlineFilledRows10k(benchmark::State& state)
{
    BenchScene bench;
    bench.outline->setSearchStrings({"light"});
    Scene& scene = *bench.editor.getScene();
    for (auto _ : state) {
        size_t shown = 0;
        Outline::Entry entry;
        for (const SmartReference<SceneObject>& o : scene.root->children) {
            bench.outline->fillEntry(entry, o.get());
            shown += entry.hiddenRow ? 0 : 1;
        }
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.root->children.size()));
}
BENCHMARK(BM_OutlineFilledRows10k)->Unit(benchmark::kMicrosecond);

}  // namespace
