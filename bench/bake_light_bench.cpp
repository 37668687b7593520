// The lighting maps on the device: a 512^2 "Complete Lighting" map of a plane with a box
// over it (lightSamples 16: 16 iterations of 4 path-tracing calls, bounces 2) baked to
// its end, modal (256 budget units a call, at most four flushes in flight) and
// interactive (1 unit a call, as the bake queue gives one a tick). The counters are the
// calls a bake took and the longest call, which an interactive bake adds to a frame.
// The path tracer's programs are compiled by a first bake outside the timing.
//   cmake -S . -B build -DLANTRIX_BENCH=ON && ninja -C build lantrix_bench
//   build/bench/lantrix_bench --benchmark_filter=BakeLight
#include <benchmark/benchmark.h>

#include "BenchEditor.h"
#include "bake/engine/Baker.h"
#include "bake/engine/BakerPassLight.h"
#include "bake/engine/BakerState.h"
#include "core/Timer.h"
#include "geometry/Mesh.h"
#include "render/TraceBackend.h"
#include "render/TraceableMesh.h"
#include "render/TraceableScene.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"

#include <algorithm>
#include <chrono>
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

    // One bake of the map to its end; the calls it took and the longest, in ms.
    void bake(bool modal, int64_t& calls, double& longest) {
        BakerDesc desc;
        desc.traceScene = scene->getTraceableScene();
        desc.scene = scene.get();
        desc.writeFiles = false;
        desc.width = desc.height = 512;
        desc.runAtOnce = modal;
        BakerPassLightFull light;
        light.lightSamples = 16;
        light.bounces = 2;
        light.denoiseStrength = 0.0f;
        Baker baker;
        BakerState state(desc, {group()}, {&light});
        calls = 0;
        longest = 0.0;
        for (bool done = false; !done; ++calls) {
            const auto start = std::chrono::steady_clock::now();
            done = baker.process(state, modal ? 256 : 1);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longest = std::max(longest, ms);
        }
        rux::Render::wait(rux::Render::flush());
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

}  // namespace
