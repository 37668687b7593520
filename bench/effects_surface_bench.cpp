// Effects bound to the surface, on the device:
// - the palette analysis of an identification map (processInputMap: the 2^24-bin
//   histogram cleared, counted and gathered, read back and clustered) at 512 and 2048,
//   64 flat colours in 8 x 8 blocks; compare with numpy's np.unique over the same
//   24-bit values (see the note of the run);
// - the blur against its radius: an incremental frame with a blur layer on top of a
//   checkered layer that changes every frame, less the frame with a pass-through on top, at sizes 0.1 to 25 on tiles
//   of 512 and 2048. Only the plain path exists: no G-buffer here carries seam data;
// - the blur over a 2 x 2 grid of UDIM tiles, all tiles in one pass against tile by tile;
// - the colour selection mask on a 2048 tile (a third of 64 block colours selected).
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "effects/EffectBlur.h"
#include "effects/EffectCheckered.h"
#include "effects/EffectColorMask.h"
#include "effects/EffectFactory.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "rux/src/Render.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/GraphCompositor.h"

#include "bench/EffectsBenchProject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

using namespace qorv;

namespace {

constexpr int32_t kSurfaceBenchAlbedo = 2;

SmartReference<TextureResource> surfaceBenchIdMap(uint32_t n)
{
    SmartReference<Image> image = Image::create(ImageDesc(n, n, ImageFormat::BGRA8), "bench id map");
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x) {
            const uint32_t block = (x * 8 / n) + 8 * (y * 8 / n);
            uint8_t* p = image->getData() + uint64_t(y) * image->getRowSize() + x * 4;
            p[0] = uint8_t(block * 4), p[1] = uint8_t(255 - block * 4), p[2] = uint8_t((block * 37) & 255), p[3] = 255;
        }
    return TextureResource::create(ChannelFormat(4, 8, false).getTextureDesc(n, n, false, false), image, 0, 1001);
}

void BM_EffectsPaletteAnalysis(benchmark::State& state)
{
    const uint32_t side = uint32_t(state.range(0));
    std::unique_ptr<LayerProject> project = makeEffectsBenchProject(64, kSurfaceBenchAlbedo);
    if (!project) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<TextureResource> map = surfaceBenchIdMap(side);
    rux::Render::finish();
    size_t colors = 0;
    for (auto _ : state) {
        if (!EffectColorMask::processInputMap(*project, INPUT_MATERIAL_ID, UDIMTile{}, map.get())) {
            state.SkipWithError("analysis failed");
            return;
        }
        colors = project->inputMapColors[INPUT_MATERIAL_ID][UDIMTile{}].colors.size();
    }
    state.counters["colors"] = double(colors);
    state.counters["texels"] = double(side) * side;
}
BENCHMARK(BM_EffectsPaletteAnalysis)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(3);

struct SurfaceBenchBlurScene {
    std::unique_ptr<LayerProject> project;
    Layer* top = nullptr;
    EffectCheckered* below = nullptr;

    // `grid` tiles a side laid out as UDIM tiles (1001, 1002, 1011, ...) when above 1.
    explicit SurfaceBenchBlurScene(uint32_t tile, uint32_t grid = 1)
    {
        project = makeEffectsBenchProject(tile, kSurfaceBenchAlbedo);
        if (!project)
            return;
        if (grid > 1) {
            project->options.tmode = LayerProject::kTileModeUDIM;
            project->paintingTiles.clear();
            for (uint32_t v = 0; v < grid; ++v)
                for (uint32_t u = 0; u < grid; ++u) {
                    PaintingTileDesc desc;
                    desc.width = desc.height = tile;
                    desc.tile = UDIMTile{int32_t(u), int32_t(v)};
                    project->paintingTiles.emplace_back(desc, true, project.get());
                }
            project->setChannelSet(kSurfaceBenchAlbedo,
                                   createTextureSet(project->paintingTiles,
                                                    project->getFinalChannelFormat(kSurfaceBenchAlbedo), false));
        }
        Layer* root = project->getRootLayer();
        for (uint32_t code : {effectTypeCode("CXRD"), effectTypeCode("DIST")}) {
            SmartReference<Layer> layer(new Layer);
            SmartReference<Effect> effect = allocateEffectByType(code, layer.get());
            if (!effect) {
                project.reset();
                return;
            }
            if (auto* checkered = dynamic_cast<EffectCheckered*>(effect.get()))
                below = checkered;
            layer->effect = SmartReference<LayerEffect>(effect.get());
            layer->parent = root;
            root->colorChildren.push_back(layer);
            top = layer.get();
        }
    }

    void composite(bool full)
    {
        project->contentChanged(project->channels);
        auto& compositor = *dynamic_cast<GraphCompositor*>(project->getFinalCompositor());
        compositor.gather(project->channels, full, 0);
        compositor.render(nullptr, Compositor::Config());
        rux::Render::finish();
    }

    // Milliseconds per incremental frame with the given effect on top; the checkered
    // layer below changes every frame, so the effect on top runs again.
    double frameMs(const SmartReference<Effect>& effect, int frames)
    {
        effect->setOwner(top);
        top->effect = SmartReference<LayerEffect>(effect.get());
        composite(true);
        double seconds = 0.0;
        for (int i = 0; i < frames; ++i) {
            below->tileCount = i % 2 ? 64 : 128;
            const auto start = std::chrono::steady_clock::now();
            composite(false);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return 1000.0 * seconds / frames;
    }
};

void BM_EffectsBlurAgainstRadius(benchmark::State& state)
{
    const uint32_t tile = uint32_t(state.range(0));
    SurfaceBenchBlurScene scene(tile);
    if (!scene.project) {
        state.SkipWithError("no device");
        return;
    }
    const float sizes[] = {0.1f, 1.0f, 5.0f, 25.0f};
    double frames[4] = {}, through = 0.0;
    for (auto _ : state) {
        for (size_t i = 0; i < 4; ++i) {
            SmartReference<EffectBlur> blur(new EffectBlur());
            blur->size = sizes[i];
            frames[i] = scene.frameMs(SmartReference<Effect>(blur.get()), 3);
        }
        through = scene.frameMs(allocateEffectByType(effectTypeCode("DIST"), scene.top), 3);
    }
    const char* names[] = {"size0.1_ms", "size1_ms", "size5_ms", "size25_ms"};
    for (size_t i = 0; i < 4; ++i)
        state.counters[names[i]] = frames[i] - through;
    state.counters["through_ms"] = through;
}
BENCHMARK(BM_EffectsBlurAgainstRadius)->Arg(512)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);

// The blur over a 2 x 2 grid of UDIM tiles: with Seamless, one pass over all tiles
// reading each other through the global table, against Seamless off, each tile alone
// (both less the pass-through frame; no seam data here, so neither pads).
void BM_EffectsBlurAcrossTiles(benchmark::State& state)
{
    SurfaceBenchBlurScene scene(uint32_t(state.range(0)), 2);
    if (!scene.project) {
        state.SkipWithError("no device");
        return;
    }
    double frames[2] = {}, through = 0.0;
    for (auto _ : state) {
        for (int seamless = 0; seamless < 2; ++seamless) {
            SmartReference<EffectBlur> blur(new EffectBlur());
            blur->size = 1.0f;
            blur->seamless = seamless != 0;
            frames[seamless] = scene.frameMs(SmartReference<Effect>(blur.get()), 3);
        }
        through = scene.frameMs(allocateEffectByType(effectTypeCode("DIST"), scene.top), 3);
    }
    state.counters["tile_by_tile_ms"] = frames[0] - through;
    state.counters["all_tiles_ms"] = frames[1] - through;
    state.counters["through_ms"] = through;
}
BENCHMARK(BM_EffectsBlurAcrossTiles)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

// The colour selection mask over a 2048 tile from a 2048 map of 64 blocks, a third of
// its colours selected, each frame with the layer below changed: the frame less the
// pass-through frame (the palette is found once, before timing).
void BM_EffectsColorMaskFrame(benchmark::State& state)
{
    SurfaceBenchBlurScene scene(2048);
    if (!scene.project) {
        state.SkipWithError("no device");
        return;
    }
    scene.project->setInputMap(INPUT_MATERIAL_ID, surfaceBenchIdMap(2048), UDIMTile{});
    double frame = 0.0, through = 0.0;
    for (auto _ : state) {
        SmartReference<EffectColorMask> mask(new EffectColorMask());
        for (uint32_t block = 0; block < 64; block += 4)
            mask->addColor(vec4(float((block * 37) & 255) / 255.0f, float(255 - block * 4) / 255.0f,
                                float(block * 4) / 255.0f, 1.0f));
        frame = scene.frameMs(SmartReference<Effect>(mask.get()), 3);
        through = scene.frameMs(allocateEffectByType(effectTypeCode("DIST"), scene.top), 3);
    }
    state.counters["mask_ms"] = frame - through;
    state.counters["through_ms"] = through;
}
BENCHMARK(BM_EffectsColorMaskFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
