// The Keyframes window's property explorer over one object of 1,000 animated properties
// in 50 groups, all open: what a frame costs (the root fetched, every shown row asked
// for, as the outline does to draw) against the 16.7 ms of a 60 Hz tick, and what a
// rebuild from the selection costs.

#include "anim/AnimatedPropertySet.h"
#include "gui/explorer/PropertyExplorerControl.h"
#include "scene/Scene.h"
#include "scene/SceneObjectAnimator.h"
#include "scene/TransformSceneObject.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures how the property explorer copes with a large tree. The scene struct registers the
// properties, selects their object and resets the explorer's tree, all in its constructor, so
// set-up stays outside the timed loops. One benchmark then walks the tree from the root through
// getChild as a drawing outline would, and the other resets the same tree again and again.
struct ExplorerBenchScene {
    ExplorerBenchScene()
    {
        scene = new qorv::Scene(nullptr, true);
        object = new qorv::GroupSceneObject(scene.get());
        scene->addObject(qorv::SmartReference<qorv::SceneObject>(object.get()));
        qorv::AnimatedPropertySet& set = object->animator->properties;
        // Takes its full size before any registration, so no later growth moves the floats handed
        // to the set.
        values.resize(1000);
        for (int g = 0; g < 50; ++g) {
            qorv::PropertyGroup* group = set.registerPropertyGroup(("Group " + std::to_string(g)).c_str(), nullptr, ~0u);
            group->uiCollapsed = false;
            // Numbers run on across groups: g = 3, p = 4 gives "Value 64", bound to values[64].
            for (int p = 0; p < 20; ++p)
                set.registerAnimatedProperty(("Value " + std::to_string(g * 20 + p)).c_str(), values[size_t(g * 20 + p)],
                                             group, nullptr);
        }
        set.root()->uiCollapsed = false;
        // Must precede resetTree, which builds the tree from the selection.
        scene->selection.push_back(qorv::SmartReference<qorv::SceneObject>(object.get()));
        explorer = new qorv::PropertyExplorerControl();
        explorer->resetTree(scene.get());
    }
    std::vector<float> values;
    qorv::SmartReference<qorv::Scene> scene;
    qorv::SmartReference<qorv::GroupSceneObject> object;
    qorv::SmartReference<qorv::PropertyExplorerControl> explorer;
};

// Depth-first walk: a collapsed entry counts as a row itself but hides its children. getChild
// returning false ends each level.
void explorerBenchVisit(qorv::PropertyExplorerControl& explorer, const qorv::Outline::Entry& entry, int& rows)
{
    ++rows;
    if (entry.collapsed)
        return;
    qorv::Outline::Entry child;
    for (unsigned i = 0; explorer.getChild(entry, i, child); ++i)
        explorerBenchVisit(explorer, child, rows);
}

void BM_ExplorerFrame1000(benchmark::State& state)
{
    ExplorerBenchScene s;
    int rows = 0;
    for (auto _ : state) {
        // Starts over each iteration, so the counter reports the rows of one frame and not a
        // running sum.
        rows = 0;
        qorv::Outline::Entry root;
        s.explorer->getRoot(root);
        explorerBenchVisit(*s.explorer, root, rows);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ExplorerFrame1000)->Unit(benchmark::kMicrosecond);

void BM_ExplorerRebuild1000(benchmark::State& state)
{
    ExplorerBenchScene s;
    // The constructor has already built a tree, so even the first timed call is a rebuild.
    for (auto _ : state) {
        s.explorer->resetTree(s.scene.get());
        benchmark::DoNotOptimize(s.explorer->getNodeList().size());
    }
}
BENCHMARK(BM_ExplorerRebuild1000)->Unit(benchmark::kMicrosecond);

}  // namespace
