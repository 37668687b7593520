// From a drag event to the screen, counted in ticks, not time: one drag event a tick
// (the pointer moves on by 0.8 / 11 of the tile), then the engine's tick (`update`),
// then the frame reads what the layer shows, which is what that tick's composite draws.
// An event shows once the layer holds paint under its contact; it is late by the ticks
// between its own and the first frame that shows it. After the last event the stroke
// idles (ticks without input, at most 60) until every event shows, then it is released.
//
// Strokes: regular (dabs laid and handed over in the queue run of their event), per-dab
// (every dab handed over on its own, as for a brush-placed surface or a transfer tool:
// the queue waits for three inputs and the tail is drained on idle ticks) and
// undersampled (undersampling 4 chosen for a brush with a Fade link, the kind the engine
// repaints at release). Counters: "late_max" and "late_mean" over the events,
// "unshown" the events no frame showed before the release, "stroke_sampling" what the
// engine chose for the stroke. A 512 x 512 RGBA16 layer. Run from the program folder
// (build/share/lantrix) so "data/..." resolves.

#include "PaintLayerBench.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qorv;

namespace {

constexpr int kLatencySide = 512;
constexpr int kLatencyEvents = 12;
constexpr int kLatencyIdleTicks = 60;

float paintLatencyEventU(int event) { return 0.1f + 0.8f * float(event) / float(kLatencyEvents - 1); }

// Which events the layer shows now: paint under each event's contact (row v = 0.5).
std::vector<bool> paintLatencyShown(TextureResource* layer)
{
    std::vector<bool> shown(kLatencyEvents, false);
    SmartReference<Image> image = layer ? LayerPaintSupport::downloadTexture(layer, false) : nullptr;
    if (!image)
        return shown;
    const uint32_t pixel = image->getPixelSize();
    const uint8_t* row = image->getData() + uint64_t(kLatencySide / 2) * image->getRowSize();
    for (int e = 0; e < kLatencyEvents; ++e) {
        const uint8_t* texel = row + uint64_t(paintLatencyEventU(e) * kLatencySide) * pixel;
        // The last of the four channels is alpha, whatever the channel width.
        for (uint32_t b = pixel * 3 / 4; b < pixel; ++b)
            shown[size_t(e)] = shown[size_t(e)] || texel[b] != 0;
    }
    return shown;
}

// Argument: 0 regular, 1 per-dab, 2 undersampled.
void BM_PaintStrokeTicksToScreen(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const int mode = int(state.range(0));
    int lateMax = 0, unshown = 0, sampling = 0;
    double lateSum = 0.0;
    int strokes = 0;
    for (auto _ : state) {
        bench::PaintLayerBench layer(kLatencySide);
        bench::PaintLayerBenchStroke stroke(layer, 100.0f, 0.1f);
        LayerPainter& painter = stroke.painter;
        if (mode == 1)
            painter.setFitToBrush(true);
        if (mode == 2) {
            painter.getStrokeUndersampling() = 4;
            painter.getActiveBrush().parameter(BrushSlot::Flow).pressureMode = BrushLinkFade;
            painter.update();  // the next stroke's undersampling is picked on a tick
        }
        std::vector<int> shownAt(kLatencyEvents, -1);
        const auto frame = [&](int tick) {
            painter.update();
            rux::Render::finish();
            const std::vector<bool> shown = paintLatencyShown(layer.albedo());
            for (int e = 0; e < kLatencyEvents; ++e)
                if (shown[size_t(e)] && shownAt[size_t(e)] < 0)
                    shownAt[size_t(e)] = tick;
        };
        stroke.at(paintLatencyEventU(0), 0.5f);
        painter.on3DClick(stroke.stylus, false);
        sampling = painter.strokeSampling();
        frame(0);
        for (int e = 1; e < kLatencyEvents; ++e) {
            stroke.at(paintLatencyEventU(e), 0.5f);
            painter.on3DDrag(stroke.stylus, false);
            frame(e);
        }
        for (int idle = 0; idle < kLatencyIdleTicks && shownAt.back() < 0; ++idle)
            frame(kLatencyEvents + idle);
        painter.on3DRelease();
        rux::Render::finish();
        for (int e = 0; e < kLatencyEvents; ++e) {
            if (shownAt[size_t(e)] < 0) {
                ++unshown;
                continue;
            }
            const int late = shownAt[size_t(e)] - e;
            if (late < 0) {
                state.SkipWithError("paint showed before its event: the measure is wrong");
                return;
            }
            lateMax = std::max(lateMax, late);
            lateSum += late;
        }
        ++strokes;
    }
    const int shownEvents = strokes * kLatencyEvents - unshown;
    state.counters["late_max"] = lateMax;
    state.counters["late_mean"] = shownEvents ? lateSum / shownEvents : 0.0;
    state.counters["unshown"] = strokes ? double(unshown) / strokes : 0.0;
    state.counters["stroke_sampling"] = sampling;
    state.SetLabel(mode == 0 ? "regular" : mode == 1 ? "per-dab" : "undersampled");
}
BENCHMARK(BM_PaintStrokeTicksToScreen)->Arg(0)->Arg(1)->Arg(2)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
