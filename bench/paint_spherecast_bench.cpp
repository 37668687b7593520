// The sphere cast on the device: one dab's reduction (three axis draws of every
// triangle round the sphere into a 128 x 128 target, its 128 KB read-back and the CPU
// sum) on grids of about 100 k and 1 M triangles, against the read-back alone, which
// bounds what any cast costs. A plain tangent cast uses the hit triangle's frame and
// costs nothing here. Run from the program folder (build/share/lantrix) so "data/..."
// resolves.

#include "BenchGridScene.h"
#include "paint/SphereCast.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace qorv;

namespace {

// The grid, once the device is up (ok false without one).
struct SphereCastBenchScene {
    std::unique_ptr<BenchGridScene> grid;
    SubMeshSceneObject* sub = nullptr;
    bool ok = false;

    explicit SphereCastBenchScene(uint32_t n)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        grid = std::make_unique<BenchGridScene>(n);
        sub = grid->sub.get();
        ok = true;
    }
};

// Argument: grid quads per side.
void BM_SphereCastDab(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    SphereCastBenchScene bench(n);
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        matrix frame;
        frame.m[12] = float(n) * 0.5f, frame.m[13] = float(n) * 0.5f;
        doSpherecast(frame, vec4(0, 0, -1, 0), nullptr, bench.sub, vec4(0, 1, 0, 0));
        benchmark::DoNotOptimize(frame.m[10]);
    }
    state.counters["triangles"] = double(2 * n * n);
}
BENCHMARK(BM_SphereCastDab)->Arg(224)->Arg(708)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One 128 x 128 RGBA16 read-back (128 KB), the floor under every cast.
void BM_SphereCastReadBackOnly(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = 128;
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.renderTarget = true;
    rux::Texture texture;
    rux::Output output;
    if (!texture.create(desc) || !output.create(&texture, nullptr)) {
        state.SkipWithError("no target");
        return;
    }
    std::vector<uint16_t> pixels(128 * 128 * 4);
    rux::Output* previous = rux::Render::getOutput();
    for (auto _ : state) {
        rux::Render::setOutput(&output);
        rux::Render::clear(rux::CLEAR_COLOR0, 0.0f, 0.0f, 0.0f, 0.0f);
        rux::Render::copyOutputToMemory(pixels.data(), rux::Rect{0, 0, 128, 128}, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    rux::Render::setOutput(previous);
}
BENCHMARK(BM_SphereCastReadBackOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace
