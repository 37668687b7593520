// The layer window over a 500-layer project (50 open groups of 9 layers and one layer
// each beside them), headless:
// - a tick with nothing changed (the window checks the project, rebuilds nothing),
// - a rebuild of every row and chin after a group opened or closed,
// - beside them, a plain walk of the layers (the floor of any tick that looks at them).
// The window's tick should stay far below 0.1 ms and a rebuild below a 60 Hz frame.

#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "texproject/Layer.h"
#include "texproject/LayerEffect.h"
#include "texproject/LayerProject.h"
#include "texproject/ui/LayerWindow.h"

#include <benchmark/benchmark.h>

using namespace qorv;

namespace {

// A content effect that holds nothing: the window only reads the tree.
class LayerWindowBenchEffect : public LayerEffect {
public:
    uint32_t getType() const override { return kEffectTypeFill; }
    void setOwner(Layer*) override {}
    void write(Serializer&) const override {}
    void read(Serializer&) override {}
    SmartReference<LayerEffect> clone() const override
    {
        return SmartReference<LayerEffect>(new LayerWindowBenchEffect());
    }
    uint64_t getHash(uint32_t, const UDIMTile&) const override { return 0; }
};

struct LayerWindowBenchProject {
    LayerWindowBenchProject()
    {
        project.channels = ChannelBitmask(0x6u);
        Layer* root = project.getRootLayer();
        for (int g = 0; g < 50; ++g) {
            SmartReference<Layer> group(new Layer());
            group->groupExpanded = true;
            root->addColorChild(group, nullptr);
            groups.push_back(group.get());
            for (int i = 0; i < 9; ++i) {
                SmartReference<Layer> layer(new Layer());
                layer->effect = new LayerWindowBenchEffect();
                group->addColorChild(layer, nullptr);
            }
            SmartReference<Layer> beside(new Layer());
            beside->effect = new LayerWindowBenchEffect();
            root->addColorChild(beside, nullptr);
        }
        LayerProject::setSelectedProject(&project);
        window = new LayerWindow();
        window->setBounds(GUIRect(0.0f, 0.0f, 306.0f, 800.0f));
        window->syncUI();
    }
    ~LayerWindowBenchProject()
    {
        window = nullptr;
        LayerWindow::getItemList().clear();
        LayerProject::setSelectedProject(nullptr);
    }
    LayerProject project;
    std::vector<Layer*> groups;
    SmartReference<LayerWindow> window;
};

size_t layerWindowBenchWalk(const Layer* layer)
{
    size_t count = 1;
    for (const SmartReference<Layer>& child : layer->colorChildren)
        count += layerWindowBenchWalk(child.get());
    for (const SmartReference<Layer>& child : layer->maskChildren)
        count += layerWindowBenchWalk(child.get());
    return count;
}

void BM_LayerWindowUnchangedTick(benchmark::State& state)
{
    LayerWindowBenchProject bench;
    for (auto _ : state)
        bench.window->update();
    state.counters["rows"] = double(bench.window->getRows().size());
}
BENCHMARK(BM_LayerWindowUnchangedTick)->Unit(benchmark::kMicrosecond);

void BM_LayerWindowRebuild(benchmark::State& state)
{
    LayerWindowBenchProject bench;
    Layer* toggled = bench.groups[25];
    for (auto _ : state) {
        toggled->groupExpanded = !toggled->groupExpanded;
        bench.window->update();
    }
    state.counters["rows"] = double(bench.window->getRows().size());
}
BENCHMARK(BM_LayerWindowRebuild)->Unit(benchmark::kMicrosecond);

void BM_LayerTreeWalk(benchmark::State& state)
{
    LayerWindowBenchProject bench;
    for (auto _ : state)
        benchmark::DoNotOptimize(layerWindowBenchWalk(bench.project.getRootLayer()));
}
BENCHMARK(BM_LayerTreeWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
