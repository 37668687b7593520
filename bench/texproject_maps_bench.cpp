// The CPU maps of a texture project's tiles, per 1024 x 1024 tile:
// - the padding lookup (triangle raster of two UV islands, the 17-pass smear of a 1024
//   tile's padding reach, the numbered records) against copying the tile's RGBA8 texels
//   once per pass, the bound a pass-per-copy scheme would cost;
// - the surface maps from a normal map (curvature, height at 64 and 256 passes,
//   occlusion at 12 directions) against one copy of the tile's float normals;
// - on the device: curvature, occlusion (12 directions) and height (64 and 256 passes)
//   of that normal map, and the blend and contrast, each per 1024 tile with the device waited for, against one
//   device copy of the tile;
// - the tile volumes of 1 M triangles spread over 1 to 8 UDIM tiles (one octree job per
//   tile on the job queue) against a single pass over the triangles' positions.

#include "geometry/Mesh.h"
#include "material/Material.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "geometry/MeshBuffer.h"
#include "texproject/LayerPaddingLUT.h"
#include "texproject/LayerPaddingRaster.h"
#include "texproject/LayerProject.h"
#include "texproject/LayerUtil.h"
#include "texproject/LinkedMeshes.h"
#include "texproject/SurfaceReconstruction.h"
#include "texproject/SurfaceReconstructionMaps.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "rux/src/Texture.h"
#include "texproject/TileVolumetricData.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace qorv;

constexpr uint32_t kMapsSide = 1024;

std::vector<PaddingUVTriangle> mapsTwoIslands()
{
    std::vector<PaddingUVTriangle> t;
    const float r[2][4] = {{0.05f, 0.05f, 0.45f, 0.9f}, {0.55f, 0.1f, 0.95f, 0.6f}};
    for (uint32_t i = 0; i < 2; ++i) {
        const float* q = r[i];
        t.push_back({{vec2(q[0], q[1]), vec2(q[2], q[1]), vec2(q[2], q[3])}, 1 + 2 * i});
        t.push_back({{vec2(q[0], q[1]), vec2(q[2], q[3]), vec2(q[0], q[3])}, 2 + 2 * i});
    }
    return t;
}

void BM_PaddingLookup1024(benchmark::State& state)
{
    const std::vector<PaddingUVTriangle> triangles = mapsTwoIslands();
    for (auto _ : state) {
        LayerPaddingRaster raster;
        raster.rasterTriangles(kMapsSide, kMapsSide, 0, 0, 0, triangles);
        raster.smear(17);
        raster.buildRecords();
        benchmark::DoNotOptimize(raster.skirtPixels.data());
    }
}
BENCHMARK(BM_PaddingLookup1024)->Unit(benchmark::kMillisecond);

void BM_PaddingCopyBound1024(benchmark::State& state)
{
    std::vector<uint8_t> a(size_t(kMapsSide) * kMapsSide * 4, 1), b(a.size());
    for (auto _ : state) {
        for (int pass = 0; pass < 17; ++pass) {
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_PaddingCopyBound1024)->Unit(benchmark::kMillisecond);

// The same lookup on the device (two islands; 17 smear rounds at 1024, 33 at 2048, 65 at
// 4096), each iteration waiting for the device; against BM_PaddingDeviceCopyBound1024,
// the 17 rounds' worth of plain copies at 1024.
void BM_PaddingLookupDevice(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<PaddingUVTriangle> triangles = mapsTwoIslands();
    MeshDesc desc;
    desc.vertexCount = uint32_t(triangles.size() * 3);
    desc.indexCount = desc.vertexCount;
    desc.wireframeIndexCount = 2;
    SmartReference<Mesh> mesh(new Mesh(desc));
    mesh->wireframeIndices[0] = 0;
    mesh->wireframeIndices[1] = 1;
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t i = 0; i < desc.vertexCount; ++i) {
        const vec2 c = triangles[i / 3].uv[i % 3];
        p[3 * i] = c.x, p[3 * i + 1] = c.y, p[3 * i + 2] = 0.0f;
        uv[2 * i] = c.x, uv[2 * i + 1] = c.y;
        mesh->indices[i] = i;
    }
    // The buffer carries its material for callers and never reads it: the mesh stands in.
    SmartReference<MeshBuffer> buffer = MeshBuffer::create(mesh, mesh.get());
    if (!buffer || !LayerPaddingLUT::devicePrograms()) {
        state.SkipWithError("no mesh buffer or programs");
        return;
    }
    const std::vector<LayerPaddingLUT::DeviceDraw> draws = {{buffer.get(), 0, desc.indexCount, 1}};
    for (auto _ : state) {
        SmartReference<LayerPaddingLUT> lut(new LayerPaddingLUT());
        const uint32_t side = uint32_t(state.range(0));
        benchmark::DoNotOptimize(lut->generateOnDevice(side, side, UDIMTile{0, 0}, 0, draws));
        rux::Render::finish();
    }
}
BENCHMARK(BM_PaddingLookupDevice)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaddingDeviceCopyBound1024(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kMapsSide);
    desc.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    desc.renderTarget = true;
    rux::Texture a, b;
    if (!a.create(desc) || !b.create(desc)) {
        state.SkipWithError("no textures");
        return;
    }
    for (auto _ : state) {
        for (int pass = 0; pass < 17; ++pass)
            b.copyFrom(a);
        rux::Render::finish();
    }
}
BENCHMARK(BM_PaddingDeviceCopyBound1024)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<float> mapsCapNormals()
{
    std::vector<float> rgb(size_t(kMapsSide) * kMapsSide * 3);
    for (uint32_t y = 0; y < kMapsSide; ++y)
        for (uint32_t x = 0; x < kMapsSide; ++x) {
            const float dx = float(x) - 512.0f, dy = float(y) - 512.0f, d2 = dx * dx + dy * dy;
            float n[3] = {0, 0, 1};
            if (d2 < 300.0f * 300.0f) {
                const float z = std::sqrt(400.0f * 400.0f - d2);
                n[0] = dx / 400.0f;
                n[1] = dy / 400.0f;
                n[2] = z / 400.0f;
            }
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * kMapsSide + x) * 3 + c] = n[c] * 0.5f + 0.5f;
        }
    return rgb;
}

// Argument: 0 curvature, 1 height at 64 passes, 2 height at 256 passes, 3 occlusion.
void BM_SurfaceMaps1024(benchmark::State& state)
{
    const std::vector<float> rgb = mapsCapNormals();
    SurfaceReconstructionMaps maps;
    maps.options.heightScale = state.range(0) == 1 ? 0.5f : 1.0f;
    maps.options.occlusionQuality = 0;
    maps.addTile({0, 0}, kMapsSide, kMapsSide, rgb, false);
    const InputMapID ids[] = {INPUT_CURVATURE, INPUT_HEIGHT, INPUT_HEIGHT, INPUT_AO};
    for (auto _ : state)
        benchmark::DoNotOptimize(maps.generate(ids[state.range(0)]).size());
}
BENCHMARK(BM_SurfaceMaps1024)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Argument: 0 curvature, 1 occlusion, 2 blend and contrast of a curvature map, 3 height
// at 64 passes, 4 height at 256 passes. Each iteration derives from an already packed
// context (the packing runs once a context).
void BM_SurfaceMapsDevice1024(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const std::vector<float> rgb = mapsCapNormals();
    std::vector<uint8_t> bytes(size_t(kMapsSide) * kMapsSide * 4, 255);
    for (size_t i = 0; i < size_t(kMapsSide) * kMapsSide; ++i)
        for (int c = 0; c < 3; ++c)
            bytes[4 * i + c] = uint8_t(std::lround(rgb[3 * i + c] * 255.0f));
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kMapsSide);
    desc.format = rux::PIXEL_FORMAT_RGBA8;
    rux::Texture normals;
    const rux::TextureDesc target =
        SurfaceReconstruction::getFormat(INPUT_CURVATURE, false).getTextureDesc(kMapsSide, kMapsSide, false, false);
    rux::Texture intermediate, final;
    if (!normals.create(desc, bytes.data()) || !intermediate.create(target) || !final.create(target)) {
        state.SkipWithError("no textures");
        return;
    }
    SurfaceReconstruction::Context context;
    context.sourceNormals = {{UDIMTile{0, 0}, &normals}};
    context.options.heightScale = state.range(0) == 3 ? 0.5f : 1.0f;
    const std::map<UDIMTile, rux::Texture*> intermediates = {{UDIMTile{0, 0}, &intermediate}};
    const std::map<UDIMTile, rux::Texture*> finals = {{UDIMTile{0, 0}, &final}};
    SurfaceReconstruction::generateIntermediateResult(context, intermediates, INPUT_CURVATURE);
    rux::Render::finish();
    const InputMapID id = state.range(0) == 1 ? INPUT_AO : state.range(0) >= 3 ? INPUT_HEIGHT : INPUT_CURVATURE;
    for (auto _ : state) {
        if (state.range(0) == 2)
            SurfaceReconstruction::applyBlendAndContrast(context, intermediates, finals, INPUT_CURVATURE);
        else
            SurfaceReconstruction::generateIntermediateResult(context, intermediates, id);
        rux::Render::finish();
    }
}
BENCHMARK(BM_SurfaceMapsDevice1024)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One device copy of a 16-bit tile: the bound of a single pass over it.
void BM_SurfaceDeviceCopyBound1024(benchmark::State& state)
{
    if (!RenderDevice::isBooted() && !RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(kMapsSide);
    desc.format = rux::PIXEL_FORMAT_R16;
    desc.renderTarget = true;
    rux::Texture a, b;
    if (!a.create(desc) || !b.create(desc)) {
        state.SkipWithError("no textures");
        return;
    }
    for (auto _ : state) {
        b.copyFrom(a);
        rux::Render::finish();
    }
}
BENCHMARK(BM_SurfaceDeviceCopyBound1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SurfaceCopyBound1024(benchmark::State& state)
{
    std::vector<float> a(size_t(kMapsSide) * kMapsSide * 3, 0.5f), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SurfaceCopyBound1024)->Unit(benchmark::kMillisecond);

// 1 M triangles (a 708 x 708 grid), UVs spread over `tiles` UDIM tiles in a row.
struct MapsVolumeScene {
    explicit MapsVolumeScene(uint32_t tiles)
    {
        scene = SmartReference<Scene>(new Scene(nullptr, true));
        const uint32_t n = 708, side = n + 1;
        MeshDesc desc;
        desc.vertexCount = side * side;
        desc.indexCount = n * n * 6;
        SmartReference<Mesh> mesh(new Mesh(desc));
        float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                const uint32_t v = y * side + x;
                p[3 * v] = float(x), p[3 * v + 1] = float(y), p[3 * v + 2] = 0;
                uv[2 * v] = float(x) / float(side) * float(tiles) * 0.999f;
                uv[2 * v + 1] = float(y) / float(side) * 0.999f;
            }
        uint32_t* idx = mesh->indices;
        for (uint32_t y = 0; y < n; ++y)
            for (uint32_t x = 0; x < n; ++x) {
                const uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                const uint32_t tri[6] = {a, b, d, a, d, c};
                std::memcpy(idx, tri, sizeof(tri));
                idx += 6;
            }
        object = SmartReference<MeshSceneObject>(new MeshSceneObject(scene.get()));
        scene->addObject(object);
        object->setMesh(mesh, 0);
        sub = SmartReference<SubMeshSceneObject>(new SubMeshSceneObject(scene.get()));
        object->addChild(sub.get(), false);
        sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, 0);
        meshes.meshes.push_back(sub.get());
        project.options.tmode = LayerProject::kTileModeUDIM;
        for (uint32_t t = 0; t < tiles; ++t) {
            PaintingTileDesc d;
            d.tile = UDIMTile{int32_t(t), 0};
            project.options.tiles.push_back(d);
        }
    }
    SmartReference<Scene> scene;
    SmartReference<MeshSceneObject> object;
    SmartReference<SubMeshSceneObject> sub;
    LayerProject project;
    LinkedMeshes meshes;
};

void BM_VolumeData1M(benchmark::State& state)
{
    MapsVolumeScene s(uint32_t(state.range(0)));
    std::map<UDIMTile, SmartReference<TileVolumetricData>> out;
    for (auto _ : state) {
        LayerUtil::generateVolumeData(out, s.project, s.meshes);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_VolumeData1M)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_VolumePositionsPassBound1M(benchmark::State& state)
{
    MapsVolumeScene s(1);
    const Mesh& mesh = *s.object->getMesh();
    for (auto _ : state) {
        float lo = 1e30f;
        for (uint32_t i = 0; i < mesh.indexCount; ++i)
            lo = std::min(lo, mesh.attribs[Mesh::AttribPosition][3 * mesh.indices[i]]);
        benchmark::DoNotOptimize(lo);
    }
}
BENCHMARK(BM_VolumePositionsPassBound1M)->Unit(benchmark::kMillisecond);

}  // namespace
