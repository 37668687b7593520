// Raster renderer frames on the device: a plane and a sphere lit by 1, 8 or 32 omni lights
// that all cast shadows, at 256 x 256 and 512 x 512 with low-quality maps, against one
// full-screen pass writing the frame's colour target and clearing its G-buffer; and a
// viewport-sized frame of a 1M-triangle mesh with the options the viewport uses for
// Full and for Draft quality, with the time of each pass. Each iteration waits for the
// device. Run from the program folder (build/share/lantrix) so "data/..." resolves.

#include "app/RenderProfileSections.h"
#include "geometry/Mesh.h"
#include "geometry/MeshBuffer.h"
#include "material/Material.h"
#include "material/MaterialSubroutine.h"
#include "render/FrameBackingRaster.h"
#include "render/Light.h"
#include "render/RenderState.h"
#include "render/SceneRenderTypes.h"
#include "rux/src/DeviceResident.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/ShaderResource.h"
#include "scene/Scene.h"
#include "scene/SceneRenderRaster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qorv;

namespace {

SmartReference<Mesh> gridMesh(uint32_t segments, bool sphere)
{
    const uint32_t vertices = (segments + 1) * (segments + 1);
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{segments * segments * 6, vertices, 2});
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* n = mesh->allocAttrib(Mesh::AttribNormal, 3);
    for (uint32_t r = 0; r <= segments; ++r)
        for (uint32_t s = 0; s <= segments; ++s) {
            const uint32_t v = r * (segments + 1) + s;
            const float u = float(s) / float(segments), w = float(r) / float(segments);
            float x, y, z;
            if (sphere) {
                x = std::sin(3.14159265f * w) * std::cos(6.2831853f * u);
                y = std::cos(3.14159265f * w);
                z = std::sin(3.14159265f * w) * std::sin(6.2831853f * u);
                n[3 * v] = x, n[3 * v + 1] = y, n[3 * v + 2] = z;
            } else {
                x = (u - 0.5f) * 8.0f, y = 0.0f, z = (w - 0.5f) * 8.0f;
                n[3 * v] = 0, n[3 * v + 1] = 1, n[3 * v + 2] = 0;
            }
            p[3 * v] = x, p[3 * v + 1] = y, p[3 * v + 2] = z;
        }
    uint32_t k = 0;
    for (uint32_t r = 0; r < segments; ++r)
        for (uint32_t s = 0; s < segments; ++s) {
            const uint32_t a = r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            for (uint32_t q : {a, b, c, b, d, c})
                mesh->indices[k++] = sphere ? q : (q == b ? c : q == c ? b : q);
        }
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    return mesh;
}

struct RasterBenchScene {
    SmartReference<Scene> scene;
    SmartReference<Material> material;
    SmartReference<Mesh> meshes[2];
    MeshRenderable renderables[2];
    SubMeshRenderable subs[2];
    std::vector<Light> lights;
    SceneRendererDesc desc;
    bool ok = false;

    RasterBenchScene()
    {
        if (!RenderDevice::boot(false, false))
            return;
        scene = new Scene();
        material = new Material();
        bool changed = false;
        material->setSubroutine("Merge", 15, &changed, false);
        material->setSubroutine("Albedo", 2, &changed, false);
        material->setSubroutine("Lambertian", 3, &changed, false);
        material->build();
        meshes[0] = gridMesh(8, false);
        meshes[1] = gridMesh(48, true);
        for (int i = 0; i < 2; ++i) {
            renderables[i].transform[13] = i == 1 ? 1.2f : 0.0f;
            AxisBounds local;
            const float* p = meshes[i]->attrib(Mesh::AttribPosition);
            for (uint32_t v = 0; v < meshes[i]->vertexCount; ++v)
                local.grow(vec3(p[3 * v], p[3 * v + 1], p[3 * v + 2]));
            renderables[i].localBounds = local;
            renderables[i].worldBounds = renderables[i].transform * local;
            renderables[i].meshBuffer = MeshBuffer::create(meshes[i], material.get());
            subs[i].meshRenderable = &renderables[i];
            subs[i].material = material;
            subs[i].range.indexCount = meshes[i]->indexCount;
            scene->addMeshRenderable(&subs[i]);
        }
        lights.resize(32);
        for (size_t i = 0; i < lights.size(); ++i) {
            const float a = 6.2831853f * float(i) / float(lights.size());
            lights[i].type = Light::Omni;
            lights[i].brightness = 10.0f;
            lights[i].transform[12] = 3.0f * std::cos(a);
            lights[i].transform[13] = 4.0f;
            lights[i].transform[14] = 3.0f * std::sin(a);
        }
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
        ok = bool(renderables[0].meshBuffer) && bool(renderables[1].meshBuffer);
    }

    void setLights(size_t count)
    {
        for (const Light& l : lights)
            scene->removeLight(&l);
        for (size_t i = 0; i < count; ++i)
            scene->addLight(&lights[i]);
        ++scene->changeCount;
    }

    static SceneRenderOptions options(uint32_t size)
    {
        SceneRenderOptions o;
        o.view.width = o.view.height = size;
        o.view.transform[12] = 0.0f;
        o.view.transform[13] = 6.0f;
        o.view.transform[14] = 7.0f;
        o.view.transform.lookAt(vec3(0, 0, 0));
        o.shadowQuality = 0;
        o.rasterSampleAccumulation = 1;
        o.fogEnabled = false;
        return o;
    }
};

// A raster renderer over the scene with its targets sized and one frame drawn, so that
// shaders and targets are made outside the timing; null, the benchmark skipped with the
// reason, when a step fails.
SmartReference<SceneRenderer> warmRenderer(benchmark::State& state, const SceneRendererDesc& desc, Scene& scene,
                                           const SceneRenderOptions& o)
{
    // Made directly: the factory's registration lives in an object file of the scene
    // library that nothing in this program would otherwise pull in.
    SmartReference<SceneRenderer> r(SceneRenderRaster::createInstance(desc));
    if (!r) {
        state.SkipWithError("no renderer");
        return nullptr;
    }
    r->update(scene, o);
    if (!r->resizeBuffers(o)) {
        state.SkipWithError("no frame storage");
        return nullptr;
    }
    r->render(scene, o, 1.0f);
    rux::Render::finish();
    return r;
}

RasterBenchScene& benchScene()
{
    // Device objects: a benchmark that restarts the device lets them go, and the next
    // use makes them again on the new device.
    return DeviceResident<RasterBenchScene>::instance();
}

void BM_RasterFrame(benchmark::State& state)
{
    RasterBenchScene& s = benchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t size = uint32_t(state.range(0));
    s.setLights(size_t(state.range(1)));
    const SceneRenderOptions o = RasterBenchScene::options(size);
    SmartReference<SceneRenderer> r = warmRenderer(state, s.desc, *s.scene, o);
    if (!r)
        return;
    for (auto _ : state) {
        r->render(*s.scene, o, 1.0f);
        rux::Render::finish();
    }
}
BENCHMARK(BM_RasterFrame)->ArgsProduct({{172, 256, 512}, {1, 8, 32}})->Unit(benchmark::kMillisecond);

// A viewport's usual light: one shadow-casting sun over the plane and sphere, fog on, at
// the shadow qualities "Low" and "High" (1536 and 4096 maps), with cascades off and on.
// Every iteration is one more accumulation frame of an unchanged scene, as a viewport
// draws while its picture refines.
void BM_RasterFrameSun(benchmark::State& state)
{
    RasterBenchScene& s = benchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    s.setLights(0);
    Light sun;
    sun.type = Light::Directional;
    sun.brightness = 3.0f;
    sun.transform.lookAt(vec3(-0.4f, -1.0f, -0.3f));
    s.scene->addLight(&sun);
    ++s.scene->changeCount;
    SceneRenderOptions o = RasterBenchScene::options(512);
    o.shadowQuality = int32_t(state.range(0));
    o.rasterUseShadowCascades = state.range(1) != 0;
    o.fogEnabled = true;
    o.rasterSampleAccumulation = 128;
    SmartReference<SceneRenderer> r = warmRenderer(state, s.desc, *s.scene, o);
    if (r) {
        for (auto _ : state) {
            r->render(*s.scene, o, 1.0f);
            rux::Render::finish();
        }
    }
    r = nullptr;
    s.scene->removeLight(&sun);
    ++s.scene->changeCount;
}
BENCHMARK(BM_RasterFrameSun)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The floor: the same targets cleared and the colour target written by one full-screen
// pass.
void BM_RasterFullScreenPass(benchmark::State& state)
{
    RasterBenchScene& s = benchScene();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t size = uint32_t(state.range(0));
    FrameBackingRaster backing;
    FrameBackingRaster::Options bo;
    backing.resize(size, size, bo);
    SmartReference<ShaderResource> shader = ShaderResource::create(
        "data/shader/scene/fullscreenAuto.vert", "data/shader/scene/indirectComposite.frag", ShaderResourceDesc());
    if (!shader || !shader->finalize()) {
        state.SkipWithError("no shader");
        return;
    }
    for (auto _ : state) {
        rux::Render::setOutput(&backing.prepassOutput);
        rux::Render::clear(797, 0, 0, 0, 0, 1.0f, 0);
        rux::Render::setOutput(&backing.mainOutput);
        rux::Render::setViewRect(rux::Render::getOutputRect());
        rux::Render::setShader(&shader->getShader());
        rux::Render::setParamTex(RUX_PARAM("tIndirectColor"), &backing.prepassNormal);
        rux::Render::setParamTex(RUX_PARAM("tIndirectMask"), &backing.prepassNormal);
        rux::Render::setVertexLayout(nullptr);
        rux::Render::setPrimitiveType(rux::PRIMITIVE_TRIANGLES);
        rux::Render::draw(3);
        rux::Render::setOutput(nullptr);
        rux::Render::finish();
    }
}
BENCHMARK(BM_RasterFullScreenPass)->Arg(256)->Arg(512)->Unit(benchmark::kMillisecond);

// One sphere of 708 x 708 quads (1,002,528 triangles) and one omni light.
struct MillionTriangleScene {
    SmartReference<Scene> scene;
    SmartReference<Material> material;
    SmartReference<Mesh> mesh;
    MeshRenderable renderable;
    SubMeshRenderable sub;
    Light light;
    SceneRendererDesc desc;
    bool ok = false;

    MillionTriangleScene()
    {
        RasterBenchScene& base = benchScene();  // boots the device and builds the material
        if (!base.ok)
            return;
        scene = new Scene();
        material = base.material;
        mesh = gridMesh(708, true);
        AxisBounds local;
        const float* p = mesh->attrib(Mesh::AttribPosition);
        for (uint32_t v = 0; v < mesh->vertexCount; ++v)
            local.grow(vec3(p[3 * v], p[3 * v + 1], p[3 * v + 2]));
        renderable.localBounds = local;
        renderable.worldBounds = local;
        renderable.meshBuffer = MeshBuffer::create(mesh, material.get());
        sub.meshRenderable = &renderable;
        sub.material = material;
        sub.range.indexCount = mesh->indexCount;
        scene->addMeshRenderable(&sub);
        light.type = Light::Omni;
        light.brightness = 10.0f;
        light.transform[12] = 3.0f;
        light.transform[13] = 4.0f;
        scene->addLight(&light);
        desc.denoiseBackend = DenoiseBackend::create(DenoiseBackend::CPU);
        ok = bool(renderable.meshBuffer);
    }

    // The options the viewport renders a raster frame with: Full quality keeps the
    // defaults; Draft (and every non-lighting view) turns the lighting extras off.
    static SceneRenderOptions options(bool draft)
    {
        SceneRenderOptions o;
        o.view.width = 960;
        o.view.height = 540;
        o.view.transform[13] = 1.5f;
        o.view.transform[14] = 3.0f;
        o.view.transform.lookAt(vec3(0, 0, 0));
        o.componentViewMode = draft ? 1 : 0;
        if (draft) {
            o.shadowQuality = 0;
            o.occlusionMode = 0;
            o.rasterUseScreenReflection = false;
            o.rasterUseScreenDiffuse = false;
        }
        o.renderer = 0;
        o.rasterSampleAccumulation = 128;
        return o;
    }
};

// Adds every pass of the tree as a counter "<pass> ms" (GPU time per frame, or CPU time
// without GPU timing), nested names joined with '/'.
void passCounters(benchmark::State& state, const Profiler::Group& group, const std::string& prefix)
{
    for (const Profiler::Group& child : group.children) {
        const std::string name = prefix.empty() ? child.name : prefix + "/" + child.name;
        const double seconds = child.gpuTime > 0.0 ? child.gpuTime : child.cpuTime;
        state.counters[name + " ms"] = seconds * 1000.0;
        passCounters(state, child, name);
    }
}

// Arg 0: Full quality, 1: Draft.
void BM_RasterMillionTriangles(benchmark::State& state)
{
    MillionTriangleScene& s = DeviceResident<MillionTriangleScene>::instance();
    if (!s.ok) {
        state.SkipWithError("no device");
        return;
    }
    const SceneRenderOptions o = MillionTriangleScene::options(state.range(0) != 0);
    SmartReference<SceneRenderer> r = warmRenderer(state, s.desc, *s.scene, o);
    if (!r)
        return;
    RenderProfileSections sections;
    sections.attach();
    for (auto _ : state) {
        sections.getProfiler().beginFrame("Frame", true);
        r->render(*s.scene, o, 1.0f);
        rux::Render::finish();
        sections.getProfiler().endFrame(true);
    }
    sections.detach();
    const Profiler::Group tree = sections.getProfiler().takeProfileData(true);
    passCounters(state, tree, "");
    state.SetLabel(state.range(0) ? "Draft" : "Full");
}
BENCHMARK(BM_RasterMillionTriangles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
