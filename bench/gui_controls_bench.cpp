// LongText: the cost of appending 100 lines should not grow with the text already
// shown (only the last line group is measured again).

#include "gui/LongText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string lines(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "log line " + std::to_string(from + i) + ": something happened here\n";
    return s;
}

// Appends of 100 lines onto a text that already holds state.range(0) lines.
void BM_LongTextAppend100(benchmark::State& state)
{
    const int existing = int(state.range(0));
    qorv::SmartReference<qorv::LongText> text(new qorv::LongText(nullptr));
    std::string all = lines(0, existing);
    std::string copy = all;
    text->extendText(copy);
    int next = existing;
    for (auto _ : state) {
        state.PauseTiming();
        all += lines(next, 100);
        next += 100;
        copy = all;
        state.ResumeTiming();
        text->extendText(copy);
        benchmark::DoNotOptimize(text->getGroups().size());
    }
    state.counters["groups"] = double(text->getGroups().size());
}
BENCHMARK(BM_LongTextAppend100)->Arg(100)->Arg(10000)->Arg(100000)->Iterations(50);

}  // namespace
