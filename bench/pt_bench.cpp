// Path-traced samples on the device: a unit sphere resting on a 10 x 10 plane under a
// uniform sky, seen from above at 128 x 128 and 256 x 256, with 1 and 4 bounces, one
// sample an iteration; the surfaces are the albedo colour alone (no material program),
// shaded by their material program (a rough GGX metalness material), the albedo
// colour under a fog slab (the volumetric passes), or the albedo colour with the first
// surfaces found by camera rays through the whole scene instead of the raster prepass
// (the first surfaces, the bounces, the running mean and its write into the main
// colour), against one full-screen pass writing the same colour target. Each
// iteration waits for the device. Run from the program folder (build/share/lantrix) so
// "data/..." resolves; set LP_NUM_THREADS to choose lavapipe's threads.
//
// Also rays a second of whole samples (camera rays and one bounce).
//
// Also the plane cut into 8 x 8 tiles of their own (64 sub-meshes, one program) with
// the hits sorted by sub-mesh before shading or not.
//
// Also the temporal denoise back end's frame (gradient, temporal accumulation, five
// a-trous levels, with depth and motion guides) at 256 x 256 and 1920 x 1080, against a
// copy of the same colour texture; and the CPU back end's accumulation of one sample
// (colour and both guides blended into their float means, the mean drawn back) at the
// same sizes, against the same copy.

#include "bench/TracedBenchRenderer.h"
#include "geometry/Mesh.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/DenoiseBackendASVGF.h"
#include "render/DenoiseBackendCPU.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "render/SkyBoxResource.h"
#include "render/TraceBackend.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRT.h"
#include "scene/SubMeshSceneObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace qorv;

namespace {

SmartReference<Mesh> ptBenchMesh(const std::vector<float>& p, const std::vector<float>& n,
                                 const std::vector<uint32_t>& idx)
{
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{uint32_t(idx.size()), uint32_t(p.size() / 3), 0, false}));
    std::memcpy(mesh->allocIndices(uint32_t(idx.size())), idx.data(), idx.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), p.data(), p.size() * 4);
    std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), n.data(), n.size() * 4);
    uint32_t* wire = mesh->allocWireframeIndices(2);
    wire[0] = 0;
    wire[1] = 1;
    return mesh;
}

struct PathBenchScene {
    SmartReference<TraceBackend> trace;
    SmartReference<Scene> scene;
    SmartReference<SkyBoxResource> sky;
    SmartReference<Material> material;
    std::vector<SmartReference<MeshSceneObject>> objects;
    SceneRendererDesc desc;
    Fog fog;
    bool ok = false;

    // `programmed`: the material has the merge and reflection slots its traced passes
    // are made from. The plane is cut into `planeTiles` x `planeTiles` objects of its own.
    explicit PathBenchScene(bool programmed, uint32_t planeTiles = 1)
    {
        if (!RenderDevice::boot(false, false))
            return;
        trace = SmartReference<TraceBackend>(new TraceBackend());
        trace->setType(TraceBackend::Generic);
        scene = new Scene(trace.get(), false);
        sky = SkyBoxResource::createConstant("path tracer bench sky");
        sky->setColor(1.0f, 1.0f, 1.0f);
        scene->activeSkyResource = sky;
        material = new Material();
        bool changed = false;
        material->setSubroutine("Albedo", 2, &changed, false);
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        material->getSubroutine(2)->setValueColor("Color", grey, 0);
        if (programmed) {
            material->setSubroutine("Merge", 15, &changed, false);
            material->setSubroutine("GGX", 5, &changed, false);
            material->setSubroutine("Roughness", 6, &changed, false);
            material->setSubroutine("Metalness", 7, &changed, false);
            material->getSubroutine(7)->setValueFloat("Metalness", 0.5f, 0);
            material->build();
        }
        fog.volumeType = 1;
        fog.maxHeight = 2.0f;
        fog.density = 0.31f;

        std::vector<float> p, n;
        std::vector<uint32_t> idx;
        constexpr uint32_t rings = 32, segments = 64;
        for (uint32_t r = 0; r <= rings; ++r)
            for (uint32_t s = 0; s < segments; ++s) {
                const float theta = 3.14159265f * float(r) / float(rings);
                const float phi = 6.2831853f * float(s) / float(segments);
                const float d[3] = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
                p.insert(p.end(), {d[0], d[1] + 1.0f, d[2]});
                n.insert(n.end(), {d[0], d[1], d[2]});
            }
        for (uint32_t r = 0; r < rings; ++r)
            for (uint32_t s = 0; s < segments; ++s) {
                const uint32_t a = r * segments + s, b = r * segments + (s + 1) % segments;
                idx.insert(idx.end(), {a, b, a + segments, b, b + segments, a + segments});
            }
        add(ptBenchMesh(p, n, idx));
        const float edge = 10.0f / float(planeTiles);
        for (uint32_t j = 0; j < planeTiles; ++j)
            for (uint32_t i = 0; i < planeTiles; ++i) {
                const float x0 = -5.0f + float(i) * edge, z0 = -5.0f + float(j) * edge;
                const float x1 = x0 + edge, z1 = z0 + edge;
                add(ptBenchMesh({x0, 0, z0, x0, 0, z1, x1, 0, z1, x1, 0, z0}, {0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0},
                                {0, 1, 2, 0, 2, 3}));
            }
        scene->update();
        desc.traceBackend = trace;
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
        ok = scene->updateRayTracing(false, false) && scene->getTraceableScene() && desc.denoiseBackend;
    }
    void add(const SmartReference<Mesh>& mesh)
    {
        SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(mesh, 0);
        SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(material, 0, mesh->indexCount, 0, mesh->wireframeIndexCount);
        objects.push_back(object);
    }
    static SceneRenderOptions options(uint32_t size, uint32_t bounces)
    {
        SceneRenderOptions o;
        o.renderer = 2;
        o.view.width = o.view.height = size;
        o.view.projection = View::kOrthographic;
        o.view.orthoHeight = 8.0f;
        o.view.transform.m[5] = 0.0f, o.view.transform.m[6] = -1.0f;
        o.view.transform.m[9] = 1.0f, o.view.transform.m[10] = 0.0f;
        o.view.transform.m[13] = 5.0f;
        o.raytraceReflectionBounceCount = bounces;
        o.raytraceAccumFrameCount = 1 << 30;  // never complete while timed
        o.denoise.rayTraceDenoiseMode = 0;
        o.fogEnabled = false;
        return o;
    }
};

PathBenchScene& pathBenchScene(bool programmed)
{
    static PathBenchScene plain(false);
    if (!programmed)
        return plain;
    static PathBenchScene shaded(true);
    return shaded;
}

// False (the benchmark skipped) without a device or a scene structure.
bool pathBenchReady(benchmark::State& state, const PathBenchScene& s)
{
    if (!s.ok)
        state.SkipWithError("no device or scene structure");
    return s.ok;
}

// The timed loop of the path-traced benchmarks: one sample an iteration of a renderer
// warmed on the scene with `o`, waiting for the device each time.
void timePathSamples(benchmark::State& state, PathBenchScene& s, const SceneRenderOptions& o)
{
    SmartReference<SceneRenderer> r = warmedBenchRenderer(state, SceneRenderer::RT, s.desc, *s.scene, o);
    if (!r)
        return;
    for (auto _ : state) {
        r->render(*s.scene, o, 1.0f);
        rux::Render::finish();
    }
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_PathTracedSample(benchmark::State& state)
{
    // Surfaces: 0 albedo colour, 1 material program, 2 albedo colour in fog, 3 albedo
    // colour without the raster prepass.
    const int64_t surfaces = state.range(2);
    PathBenchScene& s = pathBenchScene(surfaces == 1);
    if (!pathBenchReady(state, s))
        return;
    SceneRenderOptions o = PathBenchScene::options(uint32_t(state.range(0)), uint32_t(state.range(1)));
    s.scene->fogs.clear();
    if (surfaces == 2) {
        s.scene->fogs.push_back(&s.fog);
        o.fogEnabled = true;
    }
    // Traced depth of field through a closed aperture: pinhole camera rays.
    if (surfaces == 3) {
        o.dofMode = 2;
        o.dofStop = 0.0f;
    }
    timePathSamples(state, s, o);
    if (!state.error_occurred())
            state.counters["Mpixel samples/s"] = benchmark::Counter(
            double(state.iterations()) * double(state.range(0) * state.range(0)) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathTracedSample)->ArgsProduct({{128, 256}, {1, 4, 16}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond)->UseRealTime();

// What the low-discrepancy tables cost a sample against the hash alone (the bake's full
// tiling): 4 bounces of the albedo-colour scene, tables (0) or hash (1). What they buy,
// less noise at the same samples, is checked by the device test
// TheSamplerTablesStratifyEachPixelsSamples.
void BM_PathTracedSampler(benchmark::State& state)
{
    PathBenchScene& s = pathBenchScene(false);
    if (!pathBenchReady(state, s))
        return;
    SceneRenderOptions o = PathBenchScene::options(uint32_t(state.range(0)), 4);
    s.scene->fogs.clear();
    o.forceFullTiling = state.range(1) == 1;
    SmartReference<SceneRenderer> r = warmedBenchRenderer(state, SceneRenderer::RT, s.desc, *s.scene, o);
    if (!r)
        return;
    for (auto _ : state) {
        // The tables hold 256 samples a pixel: restarted before, every sample reads them.
        if (r->getAccumulatedSamples() >= 200) {
            state.PauseTiming();
            r->resetAccumulation(o, 0, true);
            state.ResumeTiming();
        }
        r->render(*s.scene, o, 1.0f);
        rux::Render::finish();
    }
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathTracedSampler)->ArgsProduct({{128, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Rays a second of whole path-traced samples, to set beside the bare traversal rate of
// the trace benchmarks (BM_TraceMeshRaysDevice): camera rays through the whole scene
// and one bounce, no lights, so a sample is exactly two rays a pixel (every pixel sees
// the plane or the sphere, and every first surface sends one bounce ray). The figure
// includes the shading, queueing and accumulation around the rays.
void BM_PathTracedRays(benchmark::State& state)
{
    PathBenchScene& s = pathBenchScene(false);
    if (!pathBenchReady(state, s))
        return;
    SceneRenderOptions o = PathBenchScene::options(uint32_t(state.range(0)), 1);
    s.scene->fogs.clear();
    s.scene->lights.clear();
    o.dofMode = 2;
    o.dofStop = 0.0f;
    timePathSamples(state, s, o);
    if (!state.error_occurred())
        state.counters["Mrays/s"] = benchmark::Counter(
            2.0 * double(state.iterations()) * double(state.range(0) * state.range(0)) / 1e6,
            benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathTracedRays)->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The direct light of a path-traced sample: the plain scene at 4 bounces lit by 1 or 8
// shadowed point lights around the sphere, against the same sample with none.
void BM_PathTracedLights(benchmark::State& state)
{
    PathBenchScene& s = pathBenchScene(false);
    if (!pathBenchReady(state, s))
        return;
    const uint32_t count = uint32_t(state.range(1));
    std::vector<Light> lights(count);
    s.scene->lights.clear();
    for (uint32_t i = 0; i < count; ++i) {
        Light& l = lights[i];
        l.type = Light::Omni;
        l.brightness = 4.0f;
        const float angle = 6.2831853f * float(i) / float(std::max(count, 1u));
        l.transform.m[12] = 3.0f * std::cos(angle);
        l.transform.m[13] = 3.0f;
        l.transform.m[14] = 3.0f * std::sin(angle);
        s.scene->lights.push_back(&l);
    }
    s.scene->fogs.clear();
    timePathSamples(state, s, PathBenchScene::options(uint32_t(state.range(0)), 4));
    s.scene->lights.clear();
}
BENCHMARK(BM_PathTracedLights)->ArgsProduct({{128, 256}, {0, 1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The hit sort: the sample of the scene whose sphere and plane tiles each have a
// material program, 4 bounces, with the hits sorted by sub-mesh before each shading
// pass (1) and without (0, every program runs over every live path).
void BM_PathTracedSort(benchmark::State& state)
{
    PathBenchScene& s = pathBenchScene(true);
    if (!pathBenchReady(state, s))
        return;
    s.scene->fogs.clear();
    SceneRenderOptions o = PathBenchScene::options(uint32_t(state.range(0)), 4);
    o.rtV2sh = state.range(1) != 0;
    timePathSamples(state, s, o);
}
BENCHMARK(BM_PathTracedSort)->ArgsProduct({{128, 256}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Hits sorted by sub-mesh (1, the default) or every material program over every pixel
// (0), with the plane in 8 x 8 tiles.
void BM_PathTracedTiles(benchmark::State& state)
{
    static PathBenchScene tiles(true, 8);
    if (!pathBenchReady(state, tiles))
        return;
    SceneRenderOptions o = PathBenchScene::options(uint32_t(state.range(0)), 1);
    o.rtV2sh = state.range(1) != 0;
    timePathSamples(state, tiles, o);
}
BENCHMARK(BM_PathTracedTiles)->ArgsProduct({{256}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// 512 samples, 16 a frame, recorded with a submit and wait after every frame (the
// program's frame loop; argument 0) or all into one recording (1), which the device
// layer splits into submissions of at most its budget of dynamic binds: the split
// recording must cost no more than the frame loop.
void BM_PathTracedLongRecording(benchmark::State& state)
{
    PathBenchScene& s = pathBenchScene(false);
    if (!pathBenchReady(state, s))
        return;
    const SceneRenderOptions o = PathBenchScene::options(128, 4);
    SmartReference<SceneRenderer> r = warmedBenchRenderer(state, SceneRenderer::RT, s.desc, *s.scene, o);
    if (!r)
        return;
    const bool oneRecording = state.range(0) != 0;
    for (auto _ : state) {
        for (int frame = 0; frame < 32; ++frame) {
            r->render(*s.scene, o, 16.0f);
            if (!oneRecording)
                rux::Render::finish();
        }
        rux::Render::finish();
    }
    state.counters["samples/s"] = benchmark::Counter(double(state.iterations()) * 512.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PathTracedLongRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

rux::TextureDesc ptBenchTarget(uint32_t w, uint32_t h, uint8_t format)
{
    rux::TextureDesc d;
    d.width = uint16_t(w);
    d.height = uint16_t(h);
    d.format = format;
    d.renderTarget = true;
    d.loadStore = true;
    d.global = false;
    return d;
}

// The timed loop of the frame benchmarks: one frame of the pass, or (copy) a texture
// copy of the colour at the same size, the floor the pass is judged against.
template <typename Frame>
void timeFrameAgainstCopy(benchmark::State& state, bool copy, rux::Texture& color, const rux::Texture& source, uint32_t w,
                          uint32_t h, Frame frame)
{
    for (auto _ : state) {
        if (copy)
            color.copyFrom(source);
        else
            frame();
        rux::Render::finish();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(state.iterations()) * double(w) * double(h) / 1e6, benchmark::Counter::kIsRate);
}

void frameAgainstCopyArgs(benchmark::internal::Benchmark* b)
{
    for (const auto& size : {std::pair{256, 256}, std::pair{1920, 1080}})
        for (int copy : {0, 1})
            b->Args({size.first, size.second, copy});
}

// Copy 0: one temporal filter frame; 1: a texture copy of the colour.
void BM_TemporalFilterFrame(benchmark::State& state)
{
    if (!pathBenchReady(state, pathBenchScene(false)))
        return;
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    std::vector<uint16_t> pixels(size_t(w) * h * 4, 0x3800);  // 0.5 in half floats
    rux::Texture color, source, depth, motion;
    if (!color.create(ptBenchTarget(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data()) ||
        !source.create(ptBenchTarget(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data()) ||
        !depth.create(ptBenchTarget(w, h, rux::PIXEL_FORMAT_R_FLOAT32)) ||
        !motion.create(ptBenchTarget(w, h, rux::PIXEL_FORMAT_RG_FLOAT16))) {
        state.SkipWithError("no targets");
        return;
    }
    SceneRenderOptions o;
    o.renderer = 2;
    o.denoise.rayTraceDenoiseMode = 1;
    o.denoise.rayTraceDenoiseTemporal = true;
    ASVGFDenoiseBackend backend;
    DenoiseBackendFrameStorage::Input input;
    input.color = &color;
    input.depth = &depth;
    input.motion = &motion;
    SmartReference<DenoiseBackendFrameStorage> storage = backend.createFrameStorage(o, input);
    if (!storage) {
        state.SkipWithError("no filter storage");
        return;
    }
    auto* filter = static_cast<ASVGFDenoiseBackendFrameStorage*>(storage.get());
    const bool copy = state.range(2) == 1;
    // Programs compiled outside the timing.
    backend.filter(*filter);
    rux::Render::finish();
    timeFrameAgainstCopy(state, copy, color, source, w, h, [&] { backend.filter(*filter); });
}
BENCHMARK(BM_TemporalFilterFrame)->Apply(frameAgainstCopyArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copy 0: one sample into the CPU back end's accumulations and the mean drawn back;
// 1: a texture copy of the colour.
void BM_CPUAccumulateFrame(benchmark::State& state)
{
    if (!pathBenchReady(state, pathBenchScene(false)))
        return;
    const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
    std::vector<uint16_t> pixels(size_t(w) * h * 4, 0x3800);  // 0.5 in half floats
    rux::Texture color, source, albedo, normal;
    for (rux::Texture* t : {&color, &source, &albedo, &normal})
        if (!t->create(ptBenchTarget(w, h, rux::PIXEL_FORMAT_RGBA_FLOAT16), pixels.data())) {
            state.SkipWithError("no targets");
            return;
        }
    SceneRenderOptions o;
    o.renderer = 2;
    o.raytraceAccumFrameCount = 1 << 30;
    std::shared_ptr<CPUDenoiseBackend> backend = CPUDenoiseBackend::create();
    DenoiseBackendFrameStorage::Input input;
    input.color = &color;
    input.albedo = &albedo;
    input.normal = &normal;
    SmartReference<DenoiseBackendFrameStorage> storage = backend ? backend->createFrameStorage(o, input) : nullptr;
    if (!storage) {
        state.SkipWithError("no accumulation storage");
        return;
    }
    const bool copy = state.range(2) == 1;
    RenderState frame(o);
    // Programs compiled, the first (overwriting) and a blended sample taken outside the
    // timing.
    backend->processFrame(storage.get(), o, frame);
    backend->processFrame(storage.get(), o, frame);
    rux::Render::finish();
    timeFrameAgainstCopy(state, copy, color, source, w, h, [&] { backend->processFrame(storage.get(), o, frame); });
}
BENCHMARK(BM_CPUAccumulateFrame)->Apply(frameAgainstCopyArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
