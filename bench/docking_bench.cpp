// Docking: reading and writing a workspace file's text, and laying out a row of 20
// stacks for one resize event.
#include <benchmark/benchmark.h>

#include "gui/GUIDraw.h"
#include "gui/docking/WindowRow.h"
#include "gui/docking/WindowStack.h"
#include "gui/Workspace.h"

#include <string>

namespace {

using namespace qorv;

void BM_WorkspaceWriteDefault(benchmark::State& state)
{
    Workspace w;
    w.loadDefault();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.writeText());
}
BENCHMARK(BM_WorkspaceWriteDefault);

void BM_WorkspaceReadDefault(benchmark::State& state)
{
    Workspace w;
    w.loadDefault();
    const std::string text = w.writeText();
    for (auto _ : state) {
        Workspace back;
        benchmark::DoNotOptimize(back.readText(text.data(), text.size()));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_WorkspaceReadDefault);

// A resize event of a row of N stacks, alternating between two widths so that each
// step both squeezes and restores stacks.
void BM_RowRelayoutPerResize(benchmark::State& state)
{
    const int n = int(state.range(0));
    SmartReference<WindowRow> row(new WindowRow(1.0f));
    const float S = WindowRow::separatorWidth();
    row->setBounds(GUIRect(0, 0, n * (150 + S) - S, 400));
    for (int i = 0; i < n; ++i) {
        SmartReference<Window> w(new Window("W"));
        w->setId("w" + std::to_string(i));
        w->setMinimumWidth(120);
        SmartReference<WindowStack> stack(new WindowStack());
        stack->addWindow(w);
        const float x = i * (150 + S);
        stack->setBounds(GUIRect(x, 0, x + 150, 400));
        row->addStack(stack);
    }
    row->createSeparators();
    const float wide = n * (150 + S) - S, narrow = n * (110 + S) - S;
    bool toggle = false;
    for (auto _ : state) {
        row->setBounds(GUIRect(0, 0, toggle ? wide : narrow, 400));
        toggle = !toggle;
    }
}
BENCHMARK(BM_RowRelayoutPerResize)->Arg(4)->Arg(20);

}  // namespace
