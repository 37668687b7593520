// Dabs a second on a long stroke at spacing 0.01 (a dab every hundredth of the brush's
// size) on one 1024 x 1024 tile: the whole painter (dabs laid into the stroke buffer and
// handed over after each input, to a sink that takes them and does nothing) with a brush
// 51 texels wide against one about a texel wide, where the dab records and the walk are
// nearly all the cost.

#include "paint/LayerPainter.h"

#include <benchmark/benchmark.h>

using namespace qorv;

namespace {

// Argument: ten times the brush size (100: a radius of 0.05 UV, 51 texels; 1: half a
// texel).
void BM_PainterLongStroke(benchmark::State& state)
{
    const float size = float(state.range(0)) / 10.0f;
    LayerPainter painter;
    painter.setTarget(1024, 1024, [](const UDIMTile&, const StrokeBuffer&, bool) { return true; });
    painter.getActiveBrush().setValue(BrushSlot::Size, size);
    painter.getActiveBrush().setValue(BrushSlot::Spacing, 0.01f);
    const Input::StylusState mouse{};
    size_t dabs = 0;
    for (auto _ : state) {
        painter.getContact().uv = vec4(0.1f, 0.5f, 0, 0);
        painter.on3DClick(mouse, false);
        // 64 inputs along 0.8 UV, as a quick drag brings them.
        for (int i = 1; i <= 64; ++i) {
            painter.getContact().uv = vec4(0.1f + 0.8f * float(i) / 64.0f, 0.5f, 0, 0);
            painter.on3DDrag(mouse, false);
        }
        dabs += painter.getPaintStroke().paintedPoints.size();
        painter.on3DRelease();
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PainterLongStroke)->Arg(1000)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
