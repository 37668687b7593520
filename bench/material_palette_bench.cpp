// The material palette's thumbnails on the device.
//   MaterialThumbnail172: one tile thumbnail of the medium view (86 points at a pixel
//   ratio of 2: 172 x 172), drawn by a warm previewer (its shaders compiled) at twice the
//   size with four samples, then read back.
//   MaterialPaletteFill200: a palette of 200 materials of 20 kinds filled from nothing:
//   every tile drawn without waiting for compiles, the periodic check retrying the
//   ones still compiling. Counters: thumbnails/s and the longest single draw (ms), to
//   hold against a 16.7 ms frame.
//   SurfacePreview362x181: the surface editor's preview of a surface with Albedo and
//   Roughness (a box of 362 x 181 pixels, as many as a 256 x 256 raster frame, which
//   BM_RasterFrame/256/1 draws): the channel textures, the link and the ball drawn, then
//   one texel read back so the device has finished.

#include "core/Timer.h"
#include "gui/GUIDraw.h"
#include "image/Image.h"
#include "io/ImportServices.h"
#include "material/Material.h"
#include "material/MaterialSet.h"
#include "material/editor/MaterialEditorHooks.h"
#include "material/editor/MaterialPreviewer.h"
#include "material/editor/MaterialSurfacePreviewer.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"
#include "texproject/MaterialSurface.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/shader/ShaderCompileJob.h"
#include "scene/MaterialPalette.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using namespace qorv;

constexpr int kPaletteBenchMaterials = 200;
const char* const kPaletteBenchKinds[] = {"Unlit", "Emissive"};

bool paletteBenchDevice()
{
    static const bool booted = [] {
        registerImportServices();
        MaterialEditorHooks::install();
        return RenderDevice::boot(false, false);
    }();
    return booted;
}

SmartReference<Material> paletteBenchMaterial(MaterialSet& set, int i)
{
    SmartReference<Material> m = set.create(("Bench " + std::to_string(i)).c_str(), MaterialSet::getDefaultMaterial(), true);
    if (!m)
        return m;
    // Twenty kinds: four reflection variants times five emission and unlit choices.
    const int kind = i % 20;
    if (kind % 2)
        m->setSubroutine(kPaletteBenchKinds[0], 3, nullptr, false);
    if ((kind / 2) % 2)
        m->setSubroutine(kPaletteBenchKinds[1], 11, nullptr, false);
    m->build();
    return m;
}

void MaterialThumbnail172(benchmark::State& state)
{
    if (!paletteBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    MaterialSet set;
    SmartReference<Material> material = paletteBenchMaterial(set, 0);
    SmartReference<MaterialPreviewer> previewer(new MaterialPreviewer());
    previewer->renderImage(material, 172, 172);  // compiles once
    for (auto _ : state) {
        SmartReference<Image> image = previewer->renderImage(material, 172, 172);
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(MaterialThumbnail172)->Unit(benchmark::kMillisecond);

void SurfacePreview362x181(benchmark::State& state)
{
    if (!paletteBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    LayerProject project;
    project.channels = ChannelBitmask((1u << 2) | (1u << 5));
    LayerProject::selected = &project;
    MaterialSurface surface;
    surface.setColor(2, vec4(0.8f, 0.2f, 0.1f, 1.0f));
    surface.setColor(5, vec4(0.4f, 0.4f, 0.4f, 1.0f));
    rux::TextureDesc desc;
    desc.width = 362;
    desc.height = 181;
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    desc.renderTarget = true;
    SmartReference<TextureResource> target = TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
    SmartReference<MaterialSurfacePreviewer> previewer(new MaterialSurfacePreviewer());
    previewer->fieldOfView = 40.0f;
    previewer->updateSurfacePreview(surface, &project, project.channels, target, true, 1);  // compiles once
    rux::Output output;
    output.create(&target->getTexture(), nullptr);
    uint8_t texel[4];
    for (auto _ : state) {
        previewer->updateSurfacePreview(surface, &project, project.channels, target, true, 1);
        rux::Render::setOutput(&output);
        rux::Render::copyOutputToMemory(texel, rux::Rect{181, 90, 1, 1}, 0);
        rux::Render::setOutput(nullptr);
        benchmark::DoNotOptimize(texel[0]);
    }
    LayerProject::selected = nullptr;
}
BENCHMARK(SurfacePreview362x181)->Unit(benchmark::kMillisecond);

double sPaletteBenchNow = 0.0;

void MaterialPaletteFill200(benchmark::State& state)
{
    if (!paletteBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    GUIDraw::setPixelRatio(2.0f);
    double longest = 0.0, drawnTotal = 0.0, seconds = 0.0;
    const auto draw = MaterialPalette::thumbnails.draw;
    int64_t drawStart = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SmartReference<Scene> scene(new Scene(nullptr, true));
        for (int i = 0; i < kPaletteBenchMaterials; ++i)
            paletteBenchMaterial(scene->materials, i);
        double drawn = 0.0;
        MaterialPalette::thumbnails.draw = [&](SmartReferenceObject* previewer, const SmartReference<Material>& m,
                                               rux::Output* output, bool closeUp, bool immediate) {
            drawStart = Timer::now();
            const uint32_t pending = draw(previewer, m, output, closeUp, immediate);
            longest = std::max(longest, double(Timer::now() - drawStart) / 1000.0);
            drawn += pending == 0 ? 1.0 : 0.0;
            return pending;
        };
        MaterialPalette::clock = [] { return sPaletteBenchNow += 0.2; };
        SmartReference<MaterialPalette> palette(new MaterialPalette(scene.get()));
        palette->setBounds(GUIRect(0.0f, 0.0f, 300.0f, 2000.0f));
        state.ResumeTiming();
        const int64_t start = Timer::now();
        palette->rebuildList(true);
        for (int round = 0; round < 100000 && drawn < kPaletteBenchMaterials; ++round)
            palette->animateSelf();
        seconds += double(Timer::now() - start) / 1e6;
        drawnTotal += drawn;
    }
    MaterialPalette::thumbnails.draw = draw;
    state.counters["thumbnails_per_s"] = seconds > 0.0 ? drawnTotal / seconds : 0.0;
    state.counters["longest_draw_ms"] = longest;
}
BENCHMARK(MaterialPaletteFill200)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
