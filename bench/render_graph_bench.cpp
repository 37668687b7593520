// The layer compositor's render graph on a large frame: declaring 10,000 passes with
// 20,000 attachments and building it (ordering, hashes and merging, allocation), beside
// a plain hash-map insert loop of the same size as a yardstick.

#include "texproject/compositor/RenderGraph.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <unordered_map>

namespace {

constexpr int kGraphBenchPasses = 10000;

// Each pass writes two attachments and reads up to three earlier ones; every 50th
// attachment is a requested output, every 7th carries a key.
void declareGraphBenchFrame(qorv::RenderGraph& graph)
{
    std::mt19937 rng(5);
    graph.newFrame();
    std::vector<qorv::SmartReference<qorv::GraphAttachment>> attachments;
    attachments.reserve(2 * kGraphBenchPasses);
    for (int p = 0; p < kGraphBenchPasses; ++p) {
        qorv::SmartReference<qorv::RenderPass> pass = graph.declareRenderPass();
        const size_t inputs = attachments.empty() ? 0 : rng() % 4;
        for (size_t i = 0; i < inputs; ++i)
            pass->addInput(attachments[attachments.size() - 1 - rng() % std::min<size_t>(attachments.size(), 64)]);
        for (int o = 0; o < 2; ++o) {
            qorv::GraphAttachment::CreateInfo info;
            info.desc.width = info.desc.height = (rng() % 2) ? 1024 : 2048;
            info.desc.format = rux::PIXEL_FORMAT_RGBA16;
            info.desc.renderTarget = true;
            if (attachments.size() % 7 == 0)
                info.key = 1000 + attachments.size();
            attachments.push_back(graph.declareAttachment(info));
            pass->addOutput(attachments.back());
            if (attachments.size() % 50 == 0)
                attachments.back()->setOutput(true);
        }
    }
}

void declareAndBuild(benchmark::State& state)
{
    qorv::SmartReference<qorv::RenderGraph> graph(new qorv::RenderGraph);
    for (auto _ : state) {
        declareGraphBenchFrame(*graph);
        benchmark::DoNotOptimize(graph->build(0));
    }
    state.counters["passes"] = double(graph->getRenderList().size());
    state.counters["pool"] = double(graph->getAllocationPool().size());
}
BENCHMARK(declareAndBuild)->Unit(benchmark::kMillisecond);

void hashMapInserts(benchmark::State& state)
{
    for (auto _ : state) {
        std::unordered_map<uint64_t, uint64_t> map;
        map.max_load_factor(1.0f);
        for (uint64_t i = 0; i < 2 * kGraphBenchPasses; ++i)
            map.emplace(i * 0x9E3779B97F4A7C15ull, i);
        benchmark::DoNotOptimize(map.size());
    }
}
BENCHMARK(hashMapInserts)->Unit(benchmark::kMillisecond);

} // namespace
