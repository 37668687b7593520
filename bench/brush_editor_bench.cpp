// The brush editor's sync: with the palette's brush unchanged it compares hashes and
// redraws nothing, against a rebuild of the whole window; and the preview over 100
// frames of an unchanged brush (one render when the brush first shows).

#include "paint/BrushEditor.h"
#include "paint/BrushPreview.h"
#include "paint/ToolPalette.h"

#include <benchmark/benchmark.h>

using namespace qorv;

namespace {

ToolPalette* gBrushEditorBenchPalette = nullptr;

// The edited layer's palette for the length of one benchmark.
struct BrushEditorBenchLayer {
    BrushEditorBenchLayer()
    {
        gBrushEditorBenchPalette = &palette;
        ToolPalette::editedSource = []() { return gBrushEditorBenchPalette; };
    }
    ~BrushEditorBenchLayer()
    {
        ToolPalette::editedSource = nullptr;
        gBrushEditorBenchPalette = nullptr;
    }
    ToolPalette palette;
};

void BM_BrushEditorSyncUnchanged(benchmark::State& state)
{
    BrushEditorBenchLayer layer;
    BrushEditor editor;
    for (auto _ : state)
        editor.syncUI(false);
}
BENCHMARK(BM_BrushEditorSyncUnchanged)->Unit(benchmark::kMicrosecond);

void BM_BrushEditorRebuild(benchmark::State& state)
{
    BrushEditorBenchLayer layer;
    BrushEditor editor;
    for (auto _ : state) {
        editor.placeGUI(BrushEditor::Standalone);
        editor.syncUI(true);
    }
}
BENCHMARK(BM_BrushEditorRebuild)->Unit(benchmark::kMicrosecond);

void BM_BrushEditorPreview100Frames(benchmark::State& state)
{
    BrushEditorBenchLayer layer;
    BrushEditor editor;
    const uint32_t before = editor.preview() ? editor.preview()->renderCount() : 0;
    for (auto _ : state)
        for (int frame = 0; frame < 100; ++frame)
            editor.animateSelf();
    const uint32_t after = editor.preview() ? editor.preview()->renderCount() : 0;
    state.counters["renders"] = double(after - before);
}
BENCHMARK(BM_BrushEditorPreview100Frames)->Unit(benchmark::kMicrosecond);

}  // namespace
