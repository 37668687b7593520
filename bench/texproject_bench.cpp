// Recomposite requests: many changes to many projects filed in one tick must cost one
// composite per project. The compositor records its calls and renders nothing, so the
// figure is the cost of filing, merging and scheduling, not of compositing.

#include "texproject/LayerProject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using qorv::LayerProject;

void BM_RequestsForTwentyProjectsInOneTick(benchmark::State& state)
{
    LayerProject::environment = {[] { return uint64_t(0); }, [] { return false; }, [] { return true; }};
    std::vector<std::unique_ptr<LayerProject>> projects;
    for (int i = 0; i < 20; ++i) {
        projects.push_back(std::make_unique<LayerProject>());
        projects.back()->channels = qorv::ChannelBitmask(0x26);
    }
    size_t renders = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            projects[size_t(i % 20)]->requestComposite({i % 3 == 0 ? 0x20u : 0x04u, {}}, "edit");
        LayerProject::processRecompositePile(false);
        state.PauseTiming();
        for (auto& p : projects) {
            for (const auto& call : p->getFinalCompositor()->calls)
                renders += call.rfind("render ", 0) == 0 && call.rfind("render 0x0 ", 0) != 0;
            p->getFinalCompositor()->calls.clear();
            p->getLiveCompositor()->calls.clear();
        }
        state.ResumeTiming();
    }
    state.counters["final renders per project per tick"] =
        double(renders) / double(state.iterations()) / double(projects.size());
    LayerProject::environment = LayerProject::kDefaultEnvironment;
}
BENCHMARK(BM_RequestsForTwentyProjectsInOneTick);

}  // namespace
