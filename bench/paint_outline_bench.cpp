// The painted selection's outline in a 3D view: the prepass over the project's meshes
// into the frame backing's scratch target and the full-view outline pass, on a grid of
// about 100 k triangles in a 256 x 256 and a 1024 x 1024 view, against clearing and
// reading nothing back (the floor: one full-view target cleared and the frame waited
// for). Run from the program folder (build/share/lantrix) so "data/..." resolves.

#include "BenchGridScene.h"
#include "image/texture/TextureResource.h"
#include "paint/PaintSelectionOutline.h"
#include "render/FrameBacking.h"
#include "render/View.h"
#include "rux/src/Mat.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "texproject/LayerProject.h"
#include "texproject/PaintingTile.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace qorv;

namespace {

class OutlineBenchBacking : public FrameBacking {
public:
    rux::Texture* getPrepassDepth() override { return nullptr; }
};

struct OutlineBenchScene {
    std::unique_ptr<BenchGridScene> grid;
    LayerProject project;
    OutlineBenchBacking backing;
    View view;
    bool ok = false;

    OutlineBenchScene(uint32_t quads, uint16_t side)
    {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        grid = std::make_unique<BenchGridScene>(quads);
        project.options.width = project.options.height = 1024;
        PaintingTileDesc desc;
        desc.width = desc.height = 1024;
        desc.tile = UDIMTile{0, 0};
        project.paintingTiles.emplace_back(desc, true, &project);
        project.linkedMeshes.meshes = {grid->sub.get()};
        rux::TextureDesc mask;
        mask.width = mask.height = 1024;
        mask.format = rux::PIXEL_FORMAT_R8;
        mask.renderTarget = true;
        project.setPixelSelection(UDIMTile{0, 0}, TextureResource::create(mask, SmartReference<Image>(), 0, 1001));
        rux::TextureDesc color = FrameBacking::targetDesc(side, side, rux::PIXEL_FORMAT_RGBA8, false);
        if (!backing.resize(side, side, color, true))
            return;
        view.width = view.height = side;
        // The grid spans 0..quads in x and y: look at its middle from above.
        view.transform.m[12] = float(quads) * 0.5f;
        view.transform.m[13] = float(quads) * 0.5f;
        view.transform.m[14] = float(quads) * 1.3f;
        ok = project.hasPixelSelection();
    }

    void frame(bool outline)
    {
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::clear(rux::CLEAR_COLOR0 | rux::CLEAR_DEPTH, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f);
        view.pushProjectionMatrix(0.0f, 0.0f, 0.0f);
        view.pushViewMatrix();
        if (outline)
            benchmark::DoNotOptimize(drawPaintSelectionOutline(project, backing, {}).drawn);
        for (rux::Mat::Mode mode : {rux::Mat::VIEW, rux::Mat::PROJECTION}) {
            rux::Mat::setMode(mode);
            rux::Mat::pop();
        }
        rux::Mat::setMode(rux::Mat::MODEL);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
};

// Argument: the view's side in pixels.
void BM_SelectionOutline(benchmark::State& state)
{
    OutlineBenchScene bench(224, uint16_t(state.range(0)));
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    bench.frame(true);  // programs built outside the timing
    for (auto _ : state)
        bench.frame(true);
    state.counters["triangles"] = double(2 * 224 * 224);
}
BENCHMARK(BM_SelectionOutline)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SelectionOutlineFloor(benchmark::State& state)
{
    OutlineBenchScene bench(224, uint16_t(state.range(0)));
    if (!bench.ok) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        bench.frame(false);
}
BENCHMARK(BM_SelectionOutlineFloor)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
