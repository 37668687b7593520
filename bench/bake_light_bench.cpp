// The lighting maps on the device: a 512^2 "Complete Lighting" map of a plane with a box
// over it (lightSamples 16: 16 iterations of 4 path-tracing calls, bounces 2) baked to
// its end, modal (256 budget units a call, at most four flushes in flight) and
// interactive (1 unit a call, as the bake queue gives one a tick). The counters are the
// calls a bake took and the longest call, which an interactive bake adds to a frame.
// The path tracer's programs are compiled by a first bake outside the timing.
// BM_BakeLightDenoise measures what the denoiser does to such a bake (see there).
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=BakeLight
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "bake/engine/Baker.h"
#include "bake/engine/BakerFileWriteJob.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerState.h"
#include "core/Resource.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "image/Image.h"
#include "image/ImageEditor.h"
#include "image/texture/TextureResource.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace qorv;

const bench::QuietLog kBakeLightBenchQuietLog;

MeshSceneObject* bakeLightBenchObject(Scene& scene, const char* name, const std::vector<float>& positions,
                                      const std::vector<uint32_t>& triangles) {
    SmartReference<MeshSceneObject> object(new MeshSceneObject(&scene));
    object->name = name;
    scene.addObject(object);
    const uint32_t vertices = (uint32_t)positions.size() / 3;
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{(uint32_t)triangles.size(), vertices, 2, false}));
    std::memcpy(mesh->allocIndices((uint32_t)triangles.size()), triangles.data(), triangles.size() * 4);
    uint32_t* wire = mesh->allocWireframeIndices(2);
    wire[0] = triangles[0];
    wire[1] = triangles[1];
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
    float* normals = mesh->allocAttrib(Mesh::AttribNormal, 3);
    float* uvs = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t v = 0; v < vertices; ++v) {
        normals[3 * v] = normals[3 * v + 1] = 0.0f;
        normals[3 * v + 2] = 1.0f;
        uvs[2 * v] = (positions[3 * v] + 2.0f) / 4.0f;
        uvs[2 * v + 1] = (positions[3 * v + 1] + 2.0f) / 4.0f;
    }
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> part(new SubMeshSceneObject(&scene));
    object->addChild(part.get(), false);
    part->setSubMesh(nullptr, 0, (uint32_t)triangles.size(), 0, 2);
    return object.get();
}

struct BakeLightBenchScene {
    BakeLightBenchScene() {
        if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false))
            return;
        backend = new TraceBackend();
        backend->setType(TraceBackend::Generic);
        scene = new Scene(backend.get(), true);
        const std::vector<float> plane = {-2, -2, 0, 2, -2, 0, 2, 2, 0, -2, 2, 0};
        const std::vector<uint32_t> quad = {0, 1, 2, 0, 2, 3};
        // The plane with a box's top and two sides standing over it.
        std::vector<float> high = plane;
        std::vector<uint32_t> triangles = quad;
        const float box[3][12] = {{-0.5f, -0.5f, 1, 0.5f, -0.5f, 1, 0.5f, 0.5f, 1, -0.5f, 0.5f, 1},
                                  {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, -0.5f, 1, -0.5f, -0.5f, 1},
                                  {0.5f, -0.5f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 1, 0.5f, -0.5f, 1}};
        for (const auto& face : box) {
            const uint32_t base = (uint32_t)high.size() / 3;
            high.insert(high.end(), face, face + 12);
            triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        }
        highObject = bakeLightBenchObject(*scene, "Box_high", high, triangles);
        lowObject = bakeLightBenchObject(*scene, "Box_low", plane, quad);
        scene->update();
        ok = scene->updateRayTracing(false, false);
    }

    BakerGroup group() const {
        BakerGroup g;
        const TraceableScene* traced = scene->getTraceableScene();
        for (size_t i = 0; traced && i < traced->meshCount(); ++i)
            if (traced->getMesh(i).mesh && traced->getMesh(i).mesh->getRenderable() == &highObject->getRenderable())
                g.sources.push_back(traced->getMesh(i).mesh);
        for (const auto& child : lowObject->children)
            g.destinations.push_back(static_cast<SubMeshSceneObject*>(child.get()));
        g.offsetMasks.resize(1);
        g.directionMasks.resize(1);
        g.offsetMin = -0.05f;
        g.offsetMax = 0.05f;
        return g;
    }

    // One bake of the map to its end; the calls it took and the longest, in ms. With
    // `map`, the baked (and, with denoiseStrength > 0, denoised) map read back as
    // 32-bit float RGBA, bottom row first.
    void bake(bool modal, int64_t& calls, double& longest, uint32_t lightSamples = 16, float denoiseStrength = 0.0f,
              SmartReference<Image>* map = nullptr, uint32_t side = 512) {
        BakerDesc desc;
        desc.traceScene = scene->getTraceableScene();
        desc.scene = scene.get();
        desc.writeFiles = false;
        desc.width = desc.height = side;
        desc.runAtOnce = modal;
        if (map)
            desc.pixelFormat = rux::PIXEL_FORMAT_RGBA16;  // no 8-bit steps in the noise measured
        BakerPassLightFull light;
        light.lightSamples = lightSamples;
        light.bounces = 2;
        light.denoiseStrength = denoiseStrength;
        Baker baker;
        BakerState state(desc, {group()}, {&light});
        calls = 0;
        longest = 0.0;
        // The bake lets go of its map at the end (nothing displays it): holding it keeps
        // the map, denoised, for the read-back. Calls of one unit until the map is made.
        SmartReference<TextureResource> held;
        for (bool done = false; !done; ++calls) {
            if (map && !held && !state.results.empty())
                held = state.results[0].texture;
            const auto start = std::chrono::steady_clock::now();
            done = baker.process(state, modal && (!map || held) ? 256 : 1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, ms);
        }
        rux::Render::wait(rux::Render::flush());
        if (map && held) {
            SmartReference<Image> read = bakerReadBackTexture(*held, nullptr);
            *map = read ? ImageEditor::convertPixelFormat(read.get(), ImageFormat::RGBA_FLOAT32) : nullptr;
            Resource::remove(held.get());
        }
    }

    SmartReference<TraceBackend> backend;
    SmartReference<Scene> scene;
    MeshSceneObject* highObject = nullptr;
    MeshSceneObject* lowObject = nullptr;
    bool ok = false;
};

void BM_BakeLightMap(benchmark::State& state) {
    BakeLightBenchScene bench;
    if (!bench.ok) {
        state.SkipWithError("no device or trace scene");
        return;
    }
    const bool modal = state.range(0) != 0;
    int64_t calls = 0;
    double longest = 0.0;
    bench.bake(modal, calls, longest);  // compiles the programs
    for (auto _ : state)
        bench.bake(modal, calls, longest);
    state.counters["calls"] = (double)calls;
    state.counters["longest_call_ms"] = longest;
}
BENCHMARK(BM_BakeLightMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// Noise of a lighting map against a reference of the same scene: the mean squared
// difference of the red channel over the texels covered in both (alpha > 0.5) within
// [x0, x1) x [y0, y1), and the mean of the map and of the reference there.
struct BakeLightNoise {
    double mse = 0.0, mean = 0.0, referenceMean = 0.0;
};

BakeLightNoise bakeLightNoise(const Image& map, const Image& reference, uint32_t x0, uint32_t y0, uint32_t x1,
                              uint32_t y1) {
    const float* m = reinterpret_cast<const float*>(map.getData());
    const float* r = reinterpret_cast<const float*>(reference.getData());
    const uint32_t width = map.getWidth();
    double squares = 0.0, sum = 0.0, referenceSum = 0.0;
    size_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            const size_t i = 4 * ((size_t)y * width + x);
            if (m[i + 3] <= 0.5f || r[i + 3] <= 0.5f)
                continue;
            const double d = (double)m[i] - r[i];
            squares += d * d;
            sum += m[i];
            referenceSum += r[i];
            ++n;
        }
    BakeLightNoise noise;
    if (n) {
        noise.mse = squares / n;
        noise.mean = sum / n;
        noise.referenceMean = referenceSum / n;
    }
    return noise;
}

// What the denoiser does to a real bake: a 256^2 "Complete Lighting" map at 16 samples,
// raw and denoised (strength 1), each against a 1024-sample bake of the same map (whose
// own noise is 1/64 of the raw map's). Counters: the raw map's noise over the denoised
// one's (mean squared difference to the reference; over the whole map and over a flat
// corner of the plane away from the box's shadow), and the denoised map's mean over the
// raw one's (the denoiser must not darken or brighten the map).
void BM_BakeLightDenoise(benchmark::State& state) {
    BakeLightBenchScene bench;
    if (!bench.ok) {
        state.SkipWithError("no device or trace scene");
        return;
    }
    int64_t calls = 0;
    double longest = 0.0;
    SmartReference<Image> reference, raw, denoised;
    bench.bake(true, calls, longest, 1024, 0.0f, &reference, 256);
    for (auto _ : state) {
        bench.bake(true, calls, longest, 16, 0.0f, &raw, 256);
        bench.bake(true, calls, longest, 16, 1.0f, &denoised, 256);
    }
    if (!reference || !raw || !denoised) {
        state.SkipWithError("a map could not be read back");
        return;
    }
    const BakeLightNoise rawAll = bakeLightNoise(*raw, *reference, 0, 0, 256, 256);
    const BakeLightNoise denoisedAll = bakeLightNoise(*denoised, *reference, 0, 0, 256, 256);
    const BakeLightNoise rawCorner = bakeLightNoise(*raw, *reference, 8, 8, 40, 40);
    const BakeLightNoise denoisedCorner = bakeLightNoise(*denoised, *reference, 8, 8, 40, 40);
    state.counters["noise_ratio_map"] = denoisedAll.mse > 0 ? rawAll.mse / denoisedAll.mse : 0.0;
    state.counters["noise_ratio_corner"] = denoisedCorner.mse > 0 ? rawCorner.mse / denoisedCorner.mse : 0.0;
    state.counters["mean_ratio_map"] = rawAll.mean > 0 ? denoisedAll.mean / rawAll.mean : 0.0;
    state.counters["mean_vs_reference"] = rawAll.referenceMean > 0 ? denoisedAll.mean / rawAll.referenceMean : 0.0;
    state.counters["raw_rms"] = std::sqrt(rawAll.mse);
    state.counters["reference_mean"] = rawAll.referenceMean;
}
BENCHMARK(BM_BakeLightDenoise)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
