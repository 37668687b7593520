// Growth cost of qorv::Array against std::vector when filled by single
// appends: realloc growth for plain elements, relocation for the others.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Array.h"

namespace {

// Short enough to stay inside the string object, so the cost measured is the
// container's relocation rather than the heap traffic of the strings.
const std::string kLabel = "label";

template <class Container>
void appendInts(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Container container;
        for (int i = 0; i < n; ++i)
            container.push_back(i);
        benchmark::DoNotOptimize(container.begin());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

template <class Container>
void appendStrings(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Container container;
        for (int i = 0; i < n; ++i)
            container.push_back(kLabel);
        benchmark::DoNotOptimize(container.begin());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_ArrayPushBackInt(benchmark::State& state) { appendInts<qorv::Array<int>>(state); }
void BM_VectorPushBackInt(benchmark::State& state) { appendInts<std::vector<int>>(state); }
void BM_ArrayPushBackString(benchmark::State& state) { appendStrings<qorv::Array<std::string>>(state); }
void BM_VectorPushBackString(benchmark::State& state) { appendStrings<std::vector<std::string>>(state); }

BENCHMARK(BM_ArrayPushBackInt)->RangeMultiplier(32)->Range(16, 1 << 20);
BENCHMARK(BM_VectorPushBackInt)->RangeMultiplier(32)->Range(16, 1 << 20);
BENCHMARK(BM_ArrayPushBackString)->RangeMultiplier(32)->Range(16, 1 << 20);
BENCHMARK(BM_VectorPushBackString)->RangeMultiplier(32)->Range(16, 1 << 20);

} // namespace
