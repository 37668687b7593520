// Layer effect passes on one 2048 x 2048 tile on the device:
// - the pass floor: a plain full-screen converting copy of an RGBA8 and of an RGBA16
//   texture (formattedCopy);
// - the invert pass: an incremental composite of a project whose top layer is an invert
//   adjustment over a solid layer (the layer below comes from the cache), against the
//   same frame with a pass-through effect on top; the difference is the invert pass,
//   reported against the copy of the project's Albedo compositing format;
// - a fill layer from a material against one of a single colour;
// - clone of an effect against a memcpy of its stored bytes;
// - a recolor layer ("Multiple Colors", slot 0 retargeted) over four half-opaque base
//   layers (the fourth kept by the graph): a recomposite after a change of the target
//   colour (the analysis refreshes the pixel shader's records only, no scan) against one
//   after the layer below changed (it scans again); the scans are counted.
// Each iteration waits for the device. Run from the program folder (build/share/lantrix)
// so "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.

#include "core/MemoryStream.h"
#include "effects/EffectBaseColor.h"
#include "effects/EffectFactory.h"
#include "effects/EffectFill.h"
#include "effects/EffectRecolor.h"
#include "material/Material.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"
#include "texproject/compositor/FormattedCopy.h"
#include "texproject/compositor/GraphCompositor.h"
#include "texproject/compositor/TextureSetPool.h"

#include "bench/EffectsBenchProject.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qorv;

namespace {

constexpr uint32_t kEffectsBenchTile = 2048;
constexpr int32_t kEffectsBenchAlbedo = 2;

struct EffectsBenchScene {
    std::unique_ptr<LayerProject> project;
    Layer* top = nullptr;
    bool ok = false;

    EffectsBenchScene()
    {
        project = makeEffectsBenchProject(kEffectsBenchTile, kEffectsBenchAlbedo);
        if (!project)
            return;
        Layer* root = project->getRootLayer();
        for (uint32_t code : {effectTypeCode("BASE"), effectTypeCode("INVT")}) {
            SmartReference<Layer> layer(new Layer);
            SmartReference<Effect> effect = allocateEffectByType(code, layer.get());
            if (!effect)
                return;
            if (auto* base = dynamic_cast<EffectBaseColor*>(effect.get()))
                base->setChannelColor(kEffectsBenchAlbedo, 0.2f, 0.4f, 0.6f);
            layer->effect = SmartReference<LayerEffect>(effect.get());
            layer->parent = root;
            root->colorChildren.push_back(layer);
            top = layer.get();
        }
        ok = true;
    }

    GraphCompositor& compositor() { return *dynamic_cast<GraphCompositor*>(project->getFinalCompositor()); }

    void composite(bool full)
    {
        project->contentChanged(project->channels);
        compositor().gather(project->channels, full, 0);
        compositor().render(nullptr, Compositor::Config());
        rux::Render::finish();
    }

    // Milliseconds per incremental frame with the top layer's effect of the code.
    double frameMs(uint32_t code, int frames) { return frameMs(allocateEffectByType(code, top), frames); }
    double frameMs(const SmartReference<Effect>& effect, int frames)
    {
        effect->setOwner(top);
        top->effect = SmartReference<LayerEffect>(effect.get());
        composite(true);
        double seconds = 0.0;
        for (int i = 0; i < frames; ++i) {
            for (int32_t c = 0; c < kChannelCount; ++c)
                top->opacity[c] = i % 2 ? 0.6f : 0.8f;
            const auto start = std::chrono::steady_clock::now();
            composite(false);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        return 1000.0 * seconds / frames;
    }
};

EffectsBenchScene& effectsBenchScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes the scene again on the new device.
    return DeviceResident<EffectsBenchScene>::instance();
}

double effectsBenchCopyMs(const ChannelFormat& format, int copies)
{
    rux::TextureDesc d = format.getTextureDesc(kEffectsBenchTile, kEffectsBenchTile, false, true);
    d.loadStore = false;
    rux::Texture source;
    rux::Texture target;
    if (!source.create(d) || !target.create(d))
        return 0.0;
    formattedCopy(&target, format, &source, format, kFormattedCopyPlain);
    rux::Render::finish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i)
        formattedCopy(&target, format, &source, format, kFormattedCopyPlain);
    rux::Render::finish();
    return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / copies;
}

void BM_EffectsInvertPassAgainstCopy(benchmark::State& state)
{
    EffectsBenchScene& scene = effectsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    double invert = 0.0, through = 0.0;
    for (auto _ : state) {
        invert = scene.frameMs(effectTypeCode("INVT"), 5);
        through = scene.frameMs(effectTypeCode("DIST"), 5);
    }
    const ChannelFormat format = scene.project->getFinalChannelFormat(kEffectsBenchAlbedo);
    const double copy = effectsBenchCopyMs(format, 5);
    state.counters["copy8_ms"] = effectsBenchCopyMs(ChannelFormat(4, 8, false), 5);
    state.counters["copy16_ms"] = effectsBenchCopyMs(ChannelFormat(4, 16, false), 5);
    state.counters["frame_invert_ms"] = invert;
    state.counters["frame_through_ms"] = through;
    state.counters["invert_pass_ms"] = invert - through;
    state.counters["invert_over_copy"] = copy > 0.0 ? (invert - through) / copy : 0.0;
    state.counters["format_bits"] = double(format.bits);
}
BENCHMARK(BM_EffectsInvertPassAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

// The adjustment layers' passes (default settings: every one still runs its full pass;
// sharpen at radius 1), each the frame with it on top less the pass-through frame,
// against the copy floor of the Albedo compositing format.
void BM_EffectsAdjustmentPassesAgainstCopy(benchmark::State& state)
{
    EffectsBenchScene& scene = effectsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    const char* codes[] = {"HSVF", "LEVL", "CURV", "GRMP", "SHRP"};
    const uint32_t types[] = {effectTypeCode("HSVF"), effectTypeCode("LEVL"), effectTypeCode("CURV"),
                              effectTypeCode("GRMP"), effectTypeCode("SHRP")};
    double frames[5] = {}, through = 0.0;
    for (auto _ : state) {
        for (size_t i = 0; i < 5; ++i)
            frames[i] = scene.frameMs(types[i], 5);
        through = scene.frameMs(effectTypeCode("DIST"), 5);
    }
    const double copy = effectsBenchCopyMs(scene.project->getFinalChannelFormat(kEffectsBenchAlbedo), 5);
    state.counters["copy_ms"] = copy;
    for (size_t i = 0; i < 5; ++i) {
        const std::string name(codes[i]);
        state.counters[name + "_pass_ms"] = frames[i] - through;
        state.counters[name + "_over_copy"] = copy > 0.0 ? (frames[i] - through) / copy : 0.0;
    }
}
BENCHMARK(BM_EffectsAdjustmentPassesAgainstCopy)->Unit(benchmark::kMillisecond)->Iterations(1);

// A fill layer's Albedo from a material (the material's paint pass drawn over the tile
// by the surface's own fill, inside the frame's graph) against the same layer filled
// with one colour (a colour composite), each less the pass-through frame.
void BM_EffectsMaterialFillAgainstColourFill(benchmark::State& state)
{
    EffectsBenchScene& scene = effectsBenchScene();
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Material> material(new Material());
    material->name = "Bench Slate";
    if (!material->fromString("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.8 0.4 0.2\n@End\n"
                              "@Sub SRMerge = SRMerge\n@End\n")) {
        state.SkipWithError("the material did not parse");
        return;
    }
    double fromMaterial = 0.0, colour = 0.0, through = 0.0;
    for (auto _ : state) {
        SmartReference<Effect> fill = allocateEffectByType(effectTypeCode("FILL"), nullptr);
        dynamic_cast<EffectFill&>(*fill).setMaterial(material);
        fromMaterial = scene.frameMs(fill, 5);
        colour = scene.frameMs(effectTypeCode("FILL"), 5);
        through = scene.frameMs(effectTypeCode("DIST"), 5);
    }
    state.counters["material_fill_ms"] = fromMaterial - through;
    state.counters["colour_fill_ms"] = colour - through;
    state.counters["frame_through_ms"] = through;
}
BENCHMARK(BM_EffectsMaterialFillAgainstColourFill)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EffectsCloneAgainstMemcpy(benchmark::State& state)
{
    SmartReference<Effect> effect = allocateEffectByType(effectTypeCode("BASE"), nullptr);
    MemoryWriteStream out(4096, 4096);
    Serializer writer(&out, Serializer::HintSceneFile);
    effect->write(writer);
    std::vector<uint8_t> copy(size_t(out.length()));
    double cloneSeconds = 0.0, memcpySeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SmartReference<LayerEffect> clone = effect->clone();
        benchmark::DoNotOptimize(clone.get());
        cloneSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), out.data, copy.size());
        benchmark::DoNotOptimize(copy.data());
        memcpySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["bytes"] = double(copy.size());
    state.counters["clone_us"] = 1e6 * cloneSeconds / double(state.iterations());
    state.counters["memcpy_us"] = 1e6 * memcpySeconds / double(state.iterations());
}
BENCHMARK(BM_EffectsCloneAgainstMemcpy)->Unit(benchmark::kMicrosecond);

void BM_EffectsRecolorSettingsAgainstInputChange(benchmark::State& state)
{
    std::unique_ptr<LayerProject> project = makeEffectsBenchProject(kEffectsBenchTile, kEffectsBenchAlbedo);
    if (!project) {
        state.SkipWithError("no device");
        return;
    }
    Layer* root = project->getRootLayer();
    EffectBaseColor* below = nullptr;
    EffectRecolor* recolor = nullptr;
    for (int i = 0; i < 5; ++i) {
        SmartReference<Layer> layer(new Layer);
        SmartReference<Effect> effect =
            allocateEffectByType(effectTypeCode(i < 4 ? "BASE" : "RECO"), layer.get());
        if (!effect) {
            state.SkipWithError("no effect");
            return;
        }
        if (auto* base = dynamic_cast<EffectBaseColor*>(effect.get())) {
            base->setChannelColor(kEffectsBenchAlbedo, 0.5f, 0.5f, 0.5f);
            below = base;
        }
        recolor = dynamic_cast<EffectRecolor*>(effect.get());
        // Half opacity: each base layer composites into an attachment of its own (an
        // opaque one clears the layer below in place, an alias the analysis cannot
        // know unchanged).
        for (int32_t c = 0; c < kChannelCount && i < 4; ++c)
            layer->opacity[c] = 0.5f;
        layer->effect = SmartReference<LayerEffect>(effect.get());
        layer->parent = root;
        root->colorChildren.push_back(layer);
    }
    if (!recolor || !below) {
        state.SkipWithError("no recolor layer");
        return;
    }
    EffectRecolor::Channel& channel = recolor->channelSettings(kEffectsBenchAlbedo);
    channel.mode = EffectRecolor::kMultipleColors;
    CommonRecolor::ColorData& global = channel.mainColors[0];
    global.hasTarget = 1;
    GraphCompositor& compositor = *dynamic_cast<GraphCompositor*>(project->getFinalCompositor());
    auto compositeMs = [&]() {
        const auto start = std::chrono::steady_clock::now();
        project->contentChanged(project->channels);
        compositor.gather(project->channels, false, 0);
        compositor.render(nullptr, Compositor::Config());
        rux::Render::finish();
        return 1000.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    compositeMs();  // shaders, caches
    double settingsMs = 0.0, inputMs = 0.0;
    uint32_t settingsScans = 0, inputScans = 0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        global.target[0] = step % 2 ? 0.2f : 0.7f;
        uint32_t scans = recolor->getHistogramBuildCount();
        settingsMs = compositeMs();
        settingsScans = recolor->getHistogramBuildCount() - scans;
        below->setChannelColor(kEffectsBenchAlbedo, step % 2 ? 0.4f : 0.5f, 0.5f, 0.5f);
        scans = recolor->getHistogramBuildCount();
        inputMs = compositeMs();
        inputScans = recolor->getHistogramBuildCount() - scans;
    }
    state.counters["settings_ms"] = settingsMs;
    state.counters["settings_scans"] = double(settingsScans);
    state.counters["input_change_ms"] = inputMs;
    state.counters["input_change_scans"] = double(inputScans);
}
BENCHMARK(BM_EffectsRecolorSettingsAgainstInputChange)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
