// The console's frame with a long log: the cost of one frame's refresh when a line was
// logged, and of an idle frame, with 100,000 lines already in the log.

#include "core/Log.h"
#include "gui/GUIDraw.h"
#include "gui/LongText.h"
#include "shell/ConsoleWindow.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void fillLog(int lines)
{
    static int logged = 0;
    // -log-all keeps the in-memory buffer the console shows; nothing is printed twice.
    for (; logged < lines; ++logged)
        qorv::Log::plainInfo(("log line " + std::to_string(logged) + ": something happened here\n").c_str());
}

void BM_ConsoleFrame(benchmark::State& state)
{
    const bool newLine = state.range(1) != 0;
    fillLog(int(state.range(0)));
    qorv::SmartReference<qorv::ConsoleWindow> console(new qorv::ConsoleWindow());
    console->setHidden(false);
    console->updateText(true);
    int n = 0;
    for (auto _ : state) {
        if (newLine) {
            state.PauseTiming();
            qorv::Log::plainInfo(("one more line " + std::to_string(n++) + "\n").c_str());
            state.ResumeTiming();
        }
        console->animate();
        benchmark::DoNotOptimize(console->getOutput()->getTextLength());
    }
    state.counters["chars"] = double(console->getOutput()->getTextLength());
    console = nullptr;
    qorv::GUIDraw::destroy();
}
// Args: lines in the log, whether a line arrives each frame.
BENCHMARK(BM_ConsoleFrame)->Args({100000, 1})->Args({100000, 0})->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
