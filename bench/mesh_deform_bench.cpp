// GPU mesh deformation of a 1000 x 1000-quad grid (1,002,001 vertices) by a "Height"
// displacement: MeshDeform::renderComputeMesh with its seam pass, waited for, against a
// CPU loop that moves every vertex along its normal by a height read from the same
// 256 x 256 map (nearest texel), the least a CPU path would do. The GPU run also runs in
// ranges of vertices under a smaller binding range, for what the ranges cost.
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLANTRIX_BENCH=ON -DLANTRIX_TESTS=OFF
//   ninja -C build-bench lantrix_bench && build-bench/bench/lantrix_bench --benchmark_filter=MeshDeform
#include <benchmark/benchmark.h>

#include "BenchMeshGrid.h"
#include "image/Image.h"
#include "image/texture/TextureResource.h"
#include "image/texture/TextureResourceSet.h"
#include "material/Material.h"
#include "material/subroutines/SRDisplacement.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/Event.h"
#include "scene/MeshDeform.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"

#include <cmath>
#include <vector>

namespace {

using namespace qorv;

constexpr uint32_t kMeshDeformBenchSide = 1000;
constexpr uint32_t kMeshDeformBenchMap = 256;

bool meshDeformBenchDevice()
{
    static const bool ok = RenderDevice::isBooted() || RenderDevice::boot(false, false);
    return ok;
}

uint8_t meshDeformBenchTexel(uint32_t x, uint32_t y) { return uint8_t((x * 37 + y * 11) & 255); }

void MeshDeform_GPU(benchmark::State& state)
{
    if (!meshDeformBenchDevice()) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    if (!object->setMesh(benchMeshGrid(kMeshDeformBenchSide), 0)) {
        state.SkipWithError("no mesh buffer");
        return;
    }
    SmartReference<Image> image =
        Image::create(ImageDesc(kMeshDeformBenchMap, kMeshDeformBenchMap, rux::PIXEL_FORMAT_R8), "deform bench");
    for (uint32_t y = 0; y < kMeshDeformBenchMap; ++y)
        for (uint32_t x = 0; x < kMeshDeformBenchMap; ++x)
            image->getData()[uint64_t(y) * image->getRowSize() + x] = meshDeformBenchTexel(x, y);
    rux::TextureDesc desc;
    desc.format = rux::PIXEL_FORMAT_R8;
    SmartReference<TextureResource> map = TextureResource::create(desc, image, TextureFlags::MipOneLevel, 1002);
    SmartReference<Material> material(new Material());
    if (!map || !material->fromString("@Sub SRDisplacement = SRDisplacementHeight\n    Scale = 0.5\n@End\n"
                                      "@Sub SRMerge = SRMerge\n@End\n")) {
        state.SkipWithError("no material");
        return;
    }
    auto* height = dynamic_cast<SRDisplacementHeightData*>(material->getSubroutine(0)->getLayerData(0));
    if (!height) {
        state.SkipWithError("no height displacement");
        return;
    }
    height->map = TextureResourceSet::create(map);
    material->build();
    // The argument, when not 0, stands in for the device's binding range, so the passes
    // run in ranges of vertices as they do for meshes past 128 MiB.
    rux::Context& context = rux::Render::context();
    const uint64_t savedRange = context.maxStorageBufferRange;
    if (state.range(0) > 0)
        context.maxStorageBufferRange = uint64_t(state.range(0));
    rux::Render::finish();
    for (auto _ : state) {
        if (!MeshDeform::renderComputeMesh(*material, *object, nullptr))
            state.SkipWithError("renderComputeMesh failed");
        rux::Render::finish();
    }
    context.maxStorageBufferRange = savedRange;
    EventQueue::clearEvents();
    state.counters["vertices"] = (double)object->getMesh()->vertexCount;
    state.SetItemsProcessed((int64_t)object->getMesh()->vertexCount * state.iterations());
}
// 0: every buffer bound whole; 4 MiB and 1 MiB bindings: about 4 and 16 ranges.
BENCHMARK(MeshDeform_GPU)->Arg(0)->Arg(4 << 20)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void MeshDeform_CPULoop(benchmark::State& state)
{
    SmartReference<Mesh> mesh = benchMeshGrid(kMeshDeformBenchSide);
    const uint32_t n = mesh->vertexCount;
    const float* p = mesh->attrib(Mesh::AttribPosition);
    const float* normal = mesh->attrib(Mesh::AttribNormal);
    const float* uv = mesh->attrib(Mesh::AttribTexCoord);
    std::vector<float> out(3ull * n);
    for (auto _ : state) {
        for (uint32_t v = 0; v < n; ++v) {
            const uint32_t x = std::min(uint32_t(uv[2 * v] * kMeshDeformBenchMap), kMeshDeformBenchMap - 1);
            const uint32_t y = std::min(uint32_t(uv[2 * v + 1] * kMeshDeformBenchMap), kMeshDeformBenchMap - 1);
            const float d = 0.5f * float(meshDeformBenchTexel(x, y)) / 255.0f;
            for (int a = 0; a < 3; ++a)
                out[3 * v + a] = p[3 * v + a] + normal[3 * v + a] * d;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["vertices"] = (double)n;
    state.SetItemsProcessed((int64_t)n * state.iterations());
}
BENCHMARK(MeshDeform_CPULoop)->Unit(benchmark::kMillisecond);

}  // namespace
