// Hybrid frames on the device: a unit sphere resting on a 10 x 10 plane under a uniform
// sky, seen from above at 128 x 128 and 256 x 256 (the traced scene of the renderer's
// device tests), one frame an iteration with the filter on and off, against one
// path-traced sample of the same view and bounce count. Each iteration waits for the
// device. Mode 3 is mode 1 with both meshes under a white map (colour 0.5, the same
// picture): every bounce is then traced and shaded by the materials' programs, which
// the plain material of the other modes lets the indirect pass skip. Mode 4 is mode 3
// with the plane's material of another shading group (its diffusion named): each
// bounce's hits are then sorted by group and each group's program runs over its own.
// Run from the program folder (build/share/lantrix) so "data/..." resolves; set
// LP_NUM_THREADS to choose lavapipe's threads.
//
// The passes of one hybrid frame at the same sizes: each top-level profile group and
// each group inside "Lighting Hybrid" is timed apart (the device is waited for as each
// opens and closes), in milliseconds a frame. The second argument 0 renders at the
// default quality; 1 at Full Quality (every pixel traces its bounce, whose light is
// resampled), timing the groups deeper down too (the bounce light's "GI Temporal" and
// "GI Spatial"); 2 as 1 with every frame started without history (a material rename
// before it), as the first frame of a view: a still view's "GI Spatial" stops asking
// neighbours after three frames, so 1 and 2 give its cost at both ends.
//
// Also the hybrid frame backing's bytes at 640 x 360, 1280 x 720 and 1920 x 1080 (its
// default options), as counters of one resize.

#include "bench/TracedBenchRenderer.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/subroutines/SRAlbedo.h"
#include "render/DenoiseBackend.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "render/hybrid/FrameBackingHybrid.h"
#include "render/hybrid/FrameBackingHybridClosedForm.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Scene.h"
#include "scene/SceneRenderHybrid.h"
#include "scene/SubMeshSceneObject.h"
#include "scene/TopDownSceneTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include <chrono>
#include <map>
#include <string>
#include <vector>

using namespace qorv;

namespace {

struct HybridBenchScene {
    SmartReference<TraceBackend> trace;
    SmartReference<Scene> scene;
    SmartReference<SkyBoxResource> sky;
    SmartReference<Material> material;
    // A 1 x 1 white map under a colour of 0.5 (mode 3).
    SmartReference<Image> whiteImage;
    SmartReference<TextureResource> whiteTexture;
    SmartReference<Material> mapped;
    // The same with its diffusion named: a material of another shading group (mode 4).
    SmartReference<Material> mappedOtherGroup;
    std::vector<SmartReference<MeshSceneObject>> objects;
    SceneRendererDesc desc;
    bool ok = false;

    HybridBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        trace = SmartReference<TraceBackend>(new TraceBackend());
        trace->setType(TraceBackend::Generic);
        scene = new Scene(trace.get(), false);
        sky = SkyBoxResource::createConstant("hybrid bench sky");
        sky->setColor(1.0f, 1.0f, 1.0f);
        scene->activeSkyResource = sky;
        material = testing::topDownLambert(0.5f);
        objects.push_back(testing::addTopDownObject(*scene, testing::topDownSphere(), "Sphere", material));
        objects.push_back(testing::addTopDownObject(*scene, testing::topDownPlane(false), "Plane", material));
        scene->update();
        desc.traceBackend = trace;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::resolveType(DenoiseBackend::ASVGF));
        ok = scene->updateRayTracing(false, false) && scene->getTraceableScene() && desc.denoiseBackend;
        whiteImage = Image::create(ImageDesc(1, 1, ImageFormat::BGRA8), "hybrid bench white");
        if (whiteImage) {
            std::fill(whiteImage->getData(), whiteImage->getData() + 4, uint8_t(255));
            rux::TextureDesc t;
            t.width = t.height = 1;
            t.format = rux::PIXEL_FORMAT_BGRA8;
            whiteTexture = TextureResource::create(t, whiteImage, 0, 1001);
        }
        mapped = whiteMapped(false);
        mappedOtherGroup = whiteMapped(true);
    }
    SmartReference<Material> whiteMapped(bool namedDiffusion) const
    {
        SmartReference<Material> m(new Material());
        const std::string text = std::string("@Sub SRAlbedo = SRAlbedoMap\n    Color = 0.5 0.5 0.5\n@End\n") +
                                 (namedDiffusion ? "@Sub SRDiffusion = SRDiffusionLambertian\n@End\n" : "") +
                                 "@Sub SRTexture = SRTextureUv\n@End\n@Sub SRMerge = SRMerge\n@End\n";
        if (whiteTexture && m->fromString(text.c_str()))
            if (auto* albedo = dynamic_cast<SRAlbedoMapData*>(m->getSubroutine(2)->getLayerData(0)))
                albedo->albedoMap = TextureResourceSet::create(whiteTexture);
        return m;
    }
    // Puts `m` on the sphere and `plane` (or `m`) on the plane, and traces the scene
    // again.
    bool use(const SmartReference<Material>& m, const SmartReference<Material>& plane = nullptr)
    {
        for (size_t k = 0; k < objects.size(); ++k)
            static_cast<SubMeshSceneObject*>(objects[k]->children[0].get())->setMaterial(k == 1 && plane ? plane : m,
                                                                                         false);
        scene->update();
        return scene->updateRayTracing(false, false) && scene->getTraceableScene();
    }
};

HybridBenchScene& hybridBenchScene()
{
    static HybridBenchScene s;
    return s;
}

// Mode 0: a hybrid frame with its filter; 1: without; 2: one path-traced sample; 3: mode
// 1 with the bounces shaded by the materials' programs; 4: mode 3 with two shading
// groups, the bounce hits sorted by group.
void BM_HybridFrame(benchmark::State& state)
{
    HybridBenchScene& s = hybridBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device or scene structure");
        return;
    }
    const int64_t mode = state.range(1);
    SceneRenderOptions o;
    testing::lookStraightDown(o, uint32_t(state.range(0)));
    o.fogEnabled = false;
    o.renderer = mode == 2 ? 2 : 1;
    o.hybridFilter.enabled = mode == 0;
    if (!s.use(mode >= 3 ? s.mapped : s.material, mode == 4 ? s.mappedOtherGroup : nullptr)) {
        state.SkipWithError("no scene structure");
        return;
    }
    o.hAcm = 1 << 30;  // never complete while timed
    o.raytraceAccumFrameCount = 1 << 30;
    o.raytraceReflectionBounceCount = uint32_t(o.hDBC);
    o.denoise.rayTraceDenoiseMode = 0;
    SmartReference<SceneRenderer> r = warmedBenchRenderer(state, SceneRenderer::choose(o), s.desc, *s.scene, o);
    if (!r)
        return;
    for (auto _ : state) {
        r->render(*s.scene, o, 1.0f);
        rux::Render::finish();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HybridFrame)->ArgsProduct({{128, 256}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Waits for the device at each group of the first two levels and adds up the time to
// the next such wait under the group's name.
class HybridPassTimer : public rux::Render::ProfileListener {
public:
    using Clock = std::chrono::steady_clock;
    explicit HybridPassTimer(int deepest) : mDeepest(deepest) {}
    void onPushProfileGroup(const char* name, int depth) override
    {
        if (depth > mDeepest)
            return;
        stamp();
        mOpen.push_back(std::string(size_t(2 * depth), ' ') + name);
    }
    void onPopProfileGroup(const char*, int depth) override
    {
        if (depth > mDeepest || mOpen.empty())
            return;
        stamp();
        mOpen.pop_back();
    }
    void stamp()
    {
        rux::Render::finish();
        const Clock::time_point now = Clock::now();
        if (!mOpen.empty())
            milliseconds[mOpen.back()] += std::chrono::duration<double, std::milli>(now - mLast).count();
        mLast = now;
    }
    std::map<std::string, double> milliseconds;

private:
    int mDeepest;
    std::vector<std::string> mOpen;
    Clock::time_point mLast = Clock::now();
};

void BM_HybridPasses(benchmark::State& state)
{
    HybridBenchScene& s = hybridBenchScene();
    if (!s.ok) {
        state.SkipWithError("no device or scene structure");
        return;
    }
    if (!s.use(s.material)) {
        state.SkipWithError("no scene structure");
        return;
    }
    SceneRenderOptions o;
    testing::lookStraightDown(o, uint32_t(state.range(0)));
    o.fogEnabled = false;
    o.renderer = 1;
    o.hybridFilter.enabled = true;
    o.hAcm = 1 << 30;
    if (state.range(1) > 0)
        o.hSQ = 2;
    SmartReference<SceneRenderer> r = warmedBenchRenderer(state, SceneRenderer::Hybrid, s.desc, *s.scene, o);
    if (!r)
        return;
    // A still view's reservoirs and filter settle first (as the default's runs do over
    // their iterations).
    for (uint32_t f = 0; state.range(1) == 1 && f < 8; ++f)
        r->render(*s.scene, o, 1.0f);
    const bool fresh = state.range(1) == 2;
    SmartReference<Material> renamed;
    if (fresh)
        renamed = s.scene->materials.create("Hybrid bench reset", nullptr, true);
    HybridPassTimer timer(state.range(1) > 0 ? 3 : 1);
    rux::Render::ProfileListener* before = rux::Render::setProfileListener(&timer);
    uint32_t frame = 0;
    for (auto _ : state) {
        if (fresh) {
            state.PauseTiming();
            s.scene->materials.rename(renamed.get(), ++frame & 1u ? "Hybrid bench reset 1" : "Hybrid bench reset 2");
            r->update(*s.scene, o);
            state.ResumeTiming();
        }
        r->render(*s.scene, o, 1.0f);
        timer.stamp();
    }
    if (renamed)
        s.scene->materials.remove(renamed.get());
    rux::Render::setProfileListener(before);
    for (const auto& [name, ms] : timer.milliseconds)
        state.counters[name] = ms / double(std::max<int64_t>(state.iterations(), 1));
}
BENCHMARK(BM_HybridPasses)->ArgsProduct({{128, 256}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HybridBackingBytes(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    // What the renderer asks for a view of this size: checkerboarded rays; below Full
    // Quality (a third argument of 1) the half-size reduced-resolution histories.
    FrameBackingHybrid::Options options;
    options.checkerboard = 1;
    if (state.range(2) != 0)
        for (uint32_t axis = 0; axis < 2; ++axis)
            options.historyExtentA[axis] = options.historyExtentB[axis] = std::max((axis ? h : w) / 2, 1u);
    uint64_t bytes = 0, buffers = 0, textures = 0, reservoirs = 0, histories = 0;
    for (auto _ : state) {
        FrameBackingHybrid backing;
        if (!backing.resize(w, h, options)) {
            state.SkipWithError("the backing cannot be made at this size");
            return;
        }
        buffers = backing.bufferBytes;
        textures = backing.textureBytes;
        bytes = buffers + textures;
        // The reservoir buffers the frame resamples in.
        reservoirs = histories = 0;
        for (const FrameBackingHybrid::BytesUsedEntry& e : backing.allBytesUsed) {
            if (e.name.find("reservoirs") != std::string::npos || e.name.find("samples") != std::string::npos)
                reservoirs += e.bytes;
            // The bounce light's and the reflections' half-resolution reservoirs of the last frame.
            if (e.name.find("(history)") != std::string::npos)
                histories += e.bytes;
        }
    }
    state.counters["reservoir MiB"] = double(reservoirs) / double(1 << 20);
    state.counters["history MiB"] = double(histories) / double(1 << 20);
    state.counters["MiB"] = double(bytes) / double(1 << 20);
    state.counters["buffer MiB"] = double(buffers) / double(1 << 20);
    state.counters["texture MiB"] = double(textures) / double(1 << 20);
    state.counters["bytes/pixel"] = double(bytes) / double(uint64_t(w) * h);
    // The tables' sum for the same options; "off by" is the backing's excess over it.
    const testing::HybridBackingBytes closed =
        testing::hybridBackingClosedForm(w, h, options, rux::Render::getContext().radianceTextures);
    state.counters["closed form MiB"] = double(closed.total()) / double(1 << 20);
    state.counters["off by bytes"] = double(int64_t(bytes) - int64_t(closed.total()));
}
BENCHMARK(BM_HybridBackingBytes)
    ->Args({640, 360, 0})
    ->Args({1280, 720, 0})
    ->Args({1920, 1080, 0})
    ->Args({640, 360, 1})
    ->Args({1280, 720, 1})
    ->Args({1920, 1080, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
