// The undo snapshot of a 4096 x 4096 RGBA16 paint layer after one dab: a click laid
// through the engine on the device (outside the timing), then the layer written under
// the undo hint as the editor's history step writes it (its surface brought up to date
// on the CPU from the dab's texture, then its chunks stored). Against the floor it
// must stay under: reading the whole layer back (4096 x 4096 x 8 bytes = 128 MiB).
// "snapshot_MiB" is what the snapshot wrote. Run from the program folder
// (build/share/lantrix) so "data/..." resolves.

#include "PaintLayerBench.h"

#include "core/MemoryStream.h"
#include "core/Serializer.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"

#include <benchmark/benchmark.h>

using namespace qorv;

namespace {

constexpr int kSnapshotSide = 4096;

uint64_t paintUndoSnapshot(const EffectPaint& paint)
{
    MemoryWriteStream out(1 << 20, 1 << 20);
    Serializer serializer(&out, Serializer::HintUndoHistory);
    paint.write(serializer);
    return uint64_t(out.length());
}

void BM_PaintUndoSnapshotAfterOneDab(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::PaintLayerBench layer(kSnapshotSide);
    // The history step before the dab: the layer's CPU copy is up to date.
    paintUndoSnapshot(*layer.paint);
    uint64_t bytes = 0;
    int dab = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A dab of radius 0.01 (41 texels) somewhere new each time.
            bench::PaintLayerBenchStroke stroke(layer, 20.0f, 0.1f);
            stroke.at(0.1f + 0.07f * float(dab % 12), 0.2f + 0.05f * float(dab / 12 % 12));
            stroke.painter.on3DClick(stroke.stylus, false);
            stroke.painter.on3DRelease();
            rux::Render::finish();
            ++dab;
            if (stroke.target.deviceComposites() == 0) {
                state.SkipWithError("the dab was not laid on the device");
                return;
            }
        }
        state.ResumeTiming();
        bytes = paintUndoSnapshot(*layer.paint);
    }
    state.counters["snapshot_MiB"] = double(bytes) / double(1 << 20);
}
BENCHMARK(BM_PaintUndoSnapshotAfterOneDab)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintLayerWholeReadBack(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    bench::PaintLayerBench layer(kSnapshotSide);
    for (auto _ : state) {
        SmartReference<Image> image = LayerPaintSupport::downloadTexture(layer.albedo(), false);
        if (!image) {
            state.SkipWithError("no read-back");
            return;
        }
        benchmark::DoNotOptimize(image->getData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSnapshotSide * kSnapshotSide * 8);
}
BENCHMARK(BM_PaintLayerWholeReadBack)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
