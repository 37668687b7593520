// Clone and smudge on the CPU, per hand-over of a 1024 x 1024 tile: the clone's copy
// under a stroke of hard dabs (radius 0.05) against the painter laying its colour under
// the same stroke (the floor: one read and one write per covered texel), and the smudge
// replaying a stroke of 100 and 1,000 dabs (every hand-over replays the whole stroke over
// the tile as it was before it) against handing the growing stroke over through the kept
// tile. Counters: dabs, hand-overs per stroke.
// The clone's copy along the surface on a 64 x 64-quad plane: the stroke's first
// hand-over (both stickers solved, grown until they reach the stroke, the texels mapped
// and laid) and a later one (the map kept: mapped and laid), against the UV copy above;
// and the smudge of 100 dabs on that plane, one sticker reused while the dabs stay in its
// margin against a sticker pair per dab, and against the smudge replay in the texture's
// layout.
// On the device (lavapipe): clone dabs on that plane on a 1024 x 1024 RGBA16 tile, the
// two passes alone (stickers solved before) and with each dab's two sticker solves, in
// dabs a second (a 20 ms tick lays a fiftieth); a device smudge stroke of 100 dabs (two
// sticker solves and the passes a dab), on the plane and across a UV seam; and the stack
// merge (one full-tile pass) at 1024 and 2048, the floor a composite of the tile costs; a
// device clone stroke of 100 and 400 dabs, fresh sticker pairs against stitched layouts.

#include "image/Image.h"
#include "paint/StrokeBuffer.h"
#include "paint/transfer/CloneStickerBuffer.h"
#include "paint/transfer/CloneStampTool.h"
#include "paint/transfer/SmudgeTileStroke.h"
#include "paint/transfer/SmudgeTool.h"
#include "paint/sticker/StickerBuffer.h"
#include "paint/sticker/StickerSolver.h"
#include "paint/sticker/StickerTestShapes.h"
#include "paint/transfer/CloneDeviceStroke.h"
#include "paint/transfer/TransferMergePass.h"
#include "paint/transfer/TransferStickerComposite.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/Render.h"
#include "rux/src/RenderDevice.h"
#include "scene/SubMeshSceneObject.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace qorv;

constexpr int kTransferBenchSide = 1024;

std::vector<float> transferBenchTile()
{
    std::vector<float> rgba(size_t(kTransferBenchSide) * kTransferBenchSide * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = float((i * 2654435761u) % 1000u) / 1000.0f;
    return rgba;
}

// `count` dabs of radius 0.05 along a sine across the tile.
std::vector<StrokePoint> transferBenchDabs(int count)
{
    std::vector<StrokePoint> dabs;
    for (int i = 0; i < count; ++i) {
        const float t = float(i) / float(count);
        StrokePoint dab;
        dab.uvPosition = vec4(0.1f + 0.8f * t, 0.5f + 0.3f * std::sin(12.0f * t), 0, 0);
        dab.radius = 0.05f;
        dabs.push_back(dab);
    }
    return dabs;
}

StrokeBuffer transferBenchStroke(const std::vector<StrokePoint>& dabs)
{
    StrokeBuffer stroke(kTransferBenchSide, kTransferBenchSide);
    for (const StrokePoint& dab : dabs)
        stroke.stampDab(dab, 1);
    return stroke;
}

void BM_TransferCloneLay(benchmark::State& state)
{
    const StrokeBuffer stroke = transferBenchStroke(transferBenchDabs(100));
    const std::vector<float> tile = transferBenchTile();
    std::vector<float> rgba;
    for (auto _ : state) {
        state.PauseTiming();
        rgba = tile;
        state.ResumeTiming();
        CloneStampTool::layClone(stroke, 1.0f, vec4(-0.05f, 0.1f, 0, 0), rgba, kTransferBenchSide,
                                 kTransferBenchSide);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_TransferCloneLay)->Unit(benchmark::kMillisecond);

// The plane's contact at texture coordinate (u, v): u runs along x, v along z.
SurfaceContact transferBenchPlaneContact(SubMeshSceneObject* sub, float u, float v)
{
    constexpr int n = 64;
    const int i = std::min(int(u * n), n - 1), j = std::min(int(v * n), n - 1);
    const float fu = u * n - float(i), fv = v * n - float(j);
    SurfaceContact c;
    c.uv = vec4(u, v, 0, 0);
    c.subMesh = sub;
    c.triIndex = int64_t(2 * (j * n + i) + (fv >= fu ? 0 : 1));
    c.hitPos = vec4(u - 0.5f, 0.0f, v - 0.5f, 1.0f);
    return c;
}

void transferBenchCloneSurface(benchmark::State& state, bool keepMap)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(64));
    const std::vector<StrokePoint> dabs = transferBenchDabs(100);
    const StrokeBuffer stroke = transferBenchStroke(dabs);
    const std::vector<float> tile = transferBenchTile();
    std::vector<float> rgba = tile;
    CloneStampTool clone;
    clone.setCloneStampContact(transferBenchPlaneContact(plane.sub(), 0.15f, 0.4f), true, true);
    clone.startRunning(true);
    const SurfaceContact start = transferBenchPlaneContact(plane.sub(), dabs[0].uvPosition.x, dabs[0].uvPosition.y);
    clone.beginStrokeAt(start);
    if (keepMap)
        clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kTransferBenchSide, kTransferBenchSide);
    for (auto _ : state) {
        state.PauseTiming();
        rgba = tile;
        if (!keepMap)
            clone.beginStrokeAt(start);
        state.ResumeTiming();
        clone.layStroke(UDIMTile{0, 0}, stroke, 1.0f, rgba, kTransferBenchSide, kTransferBenchSide);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.counters["map_half_size"] = double(clone.surfaceMap().size());
}

// The smudge laid over a fresh copy of the tile each run (the copy outside the timing).
void transferBenchTimeSmudge(benchmark::State& state, const std::vector<StrokePoint>& dabs, bool reuse = true)
{
    const std::vector<float> tile = transferBenchTile();
    std::vector<float> rgba;
    int solves = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rgba = tile;
        state.ResumeTiming();
        SmudgeTileStroke smudge;
        smudge.setStickerReuse(reuse);
        smudge.layStroke(dabs, UDIMTile{0, 0}, 1.0f, rgba, kTransferBenchSide, kTransferBenchSide);
        solves = smudge.stickerSolves();
        benchmark::DoNotOptimize(rgba.data());
    }
    state.counters["dabs"] = double(dabs.size());
    state.counters["sticker_solves"] = double(solves);
}

// Second argument 1: one sticker reused while the dabs stay in its margin; 0: a pair of
// dab stickers per dab.
void BM_TransferSmudgeSurface(benchmark::State& state)
{
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(64));
    std::vector<StrokePoint> dabs = transferBenchDabs(int(state.range(0)));
    for (StrokePoint& dab : dabs) {
        const SurfaceContact c = transferBenchPlaneContact(plane.sub(), dab.uvPosition.x, dab.uvPosition.y);
        dab.subMesh = c.subMesh;
        dab.triangle = int32_t(c.triIndex);
        dab.position = c.hitPos;
    }
    transferBenchTimeSmudge(state, dabs, state.range(1) != 0);
}
BENCHMARK(BM_TransferSmudgeSurface)->Args({100, 1})->Args({100, 0})->Unit(benchmark::kMillisecond);

void BM_TransferCloneSurfaceFirstHandOver(benchmark::State& state) { transferBenchCloneSurface(state, false); }
BENCHMARK(BM_TransferCloneSurfaceFirstHandOver)->Unit(benchmark::kMillisecond);
void BM_TransferCloneSurfaceLaterHandOver(benchmark::State& state) { transferBenchCloneSurface(state, true); }
BENCHMARK(BM_TransferCloneSurfaceLaterHandOver)->Unit(benchmark::kMillisecond);

void BM_TransferColourLayFloor(benchmark::State& state)
{
    const StrokeBuffer stroke = transferBenchStroke(transferBenchDabs(100));
    const std::vector<float> tile = transferBenchTile();
    std::vector<float> rgba;
    for (auto _ : state) {
        state.PauseTiming();
        rgba = tile;
        state.ResumeTiming();
        compositeStrokeOnto(stroke, vec4(1, 0, 0, 1), 1.0f, rgba, kTransferBenchSide, kTransferBenchSide);
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_TransferColourLayFloor)->Unit(benchmark::kMillisecond);

void BM_TransferSmudgeReplay(benchmark::State& state)
{
    const std::vector<StrokePoint> dabs = transferBenchDabs(int(state.range(0)));
    transferBenchTimeSmudge(state, dabs);
}
BENCHMARK(BM_TransferSmudgeReplay)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same strokes handed over as they grow, 5 dabs at a time, through the kept tile:
// the time is the whole stroke's, the counter its hand-overs.
void BM_TransferSmudgeHandOvers(benchmark::State& state)
{
    const std::vector<StrokePoint> dabs = transferBenchDabs(int(state.range(0)));
    const std::vector<float> tile = transferBenchTile();
    std::vector<float> rgba;
    int handOvers = 0;
    for (auto _ : state) {
        SmudgeTileStroke stroke;
        for (size_t count = 5; count <= dabs.size(); count += 5) {
            rgba = tile;
            const std::vector<StrokePoint> sofar(dabs.begin(), dabs.begin() + std::ptrdiff_t(count));
            stroke.layStroke(sofar, UDIMTile{0, 0}, 1.0f, rgba, kTransferBenchSide, kTransferBenchSide);
            ++handOvers;
        }
        benchmark::DoNotOptimize(rgba.data());
    }
    state.counters["hand_overs"] = double(handOvers) / double(state.iterations());
}
BENCHMARK(BM_TransferSmudgeHandOvers)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A device texture of the tile's size (RGBA16), a render target when asked.
SmartReference<TextureResource> transferBenchDeviceTile(uint32_t side, bool renderTarget)
{
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(side);
    desc.format = rux::PIXEL_FORMAT_RGBA16;
    desc.mipLevels = 1;
    desc.renderTarget = renderTarget;
    return TextureResource::create(desc, SmartReference<Image>(), 0, 1001);
}

// The sticker of half-size 0.05 at (u, v) of the 64 x 64-quad plane.
SmartReference<StickerBuffer> transferBenchSticker(StickerSolver& solver, const test::StickerMeshObject& plane,
                                                   float u, float v)
{
    const SurfaceContact c = transferBenchPlaneContact(plane.sub(), u, v);
    solver.generateSticker(plane.sub(), 0.05f, unsigned(c.triIndex), c.hitPos, vec4(1, 0, 0, 0), 30, false, true);
    // The clone's passes read a clone sticker buffer's vertices.
    const std::vector<UVTri> laid = solver.getStickerCulledToSubmeshes({plane.sub()});
    return SmartReference<StickerBuffer>(
        new CloneStickerBuffer(laid, plane.object->getWorldTransform(),
                               CloneStickerBuffer::paintData(laid, {}, CloneStickerBuffer::PaintContext()),
                               MeshBuffer::TexCoordOffsets()));
}

// Argument 0: the passes of 20 dabs whose stickers were solved before; 1: each dab solves
// its source and destination stickers too.
void BM_TransferDeviceCloneDabs(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const bool solve = state.range(0) != 0;
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(64));
    const std::vector<StrokePoint> dabs = transferBenchDabs(20);
    StickerSolver solver;
    std::vector<SmartReference<StickerBuffer>> sources, brushes;
    for (const StrokePoint& d : dabs) {
        sources.push_back(transferBenchSticker(solver, plane, d.uvPosition.x - 0.05f, d.uvPosition.y + 0.1f));
        brushes.push_back(transferBenchSticker(solver, plane, d.uvPosition.x, d.uvPosition.y));
    }
    const SmartReference<TextureResource> stack = transferBenchDeviceTile(kTransferBenchSide, false);
    const SmartReference<TextureResource> target = transferBenchDeviceTile(kTransferBenchSide, true);
    if (!stack || !target) {
        state.SkipWithError("no tile");
        return;
    }
    TransferStickerComposite clone;
    for (auto _ : state) {
        for (size_t i = 0; i < dabs.size(); ++i) {
            if (solve) {
                sources[i] = transferBenchSticker(solver, plane, dabs[i].uvPosition.x - 0.05f, dabs[i].uvPosition.y + 0.1f);
                brushes[i] = transferBenchSticker(solver, plane, dabs[i].uvPosition.x, dabs[i].uvPosition.y);
            }
            clone.cloneDab(*sources[i], *brushes[i], stack->getTexture(), stack->getTexture(), target->getTexture(), 0, 0,
                           0.5f, 1.0f);
        }
        rux::Render::finish();
    }
    state.counters["dabs"] = double(dabs.size());
    // Against the wall clock (UseRealTime): a 20 ms tick lays a fiftieth of it.
    state.counters["dabs_per_s"] = benchmark::Counter(double(dabs.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TransferDeviceCloneDabs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plane of stickerPlaneMesh(64) with a UV seam along x = 0: its halves (32 x 64 quads
// each, no vertex shared) lie at u 0.02 to 0.5 and 0.52 to 1 of the texture.
SmartReference<Mesh> transferBenchSeamedPlane()
{
    SmartReference<Mesh> halves[2];
    for (int h = 0; h < 2; ++h)
        halves[h] = test::stickerGridMesh(32, 64, false, [h](float s, float t) {
            const float x = 0.5f * (s + float(h)) - 0.5f;
            return test::StickerSurfacePoint{{x, 0, t - 0.5f}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
        });
    const Mesh& a = *halves[0];
    SmartReference<Mesh> both = new Mesh(MeshDesc{2 * a.indexCount, 2 * a.vertexCount, 0});
    for (uint32_t slot : {Mesh::AttribPosition, Mesh::AttribNormal, Mesh::AttribTangent, Mesh::AttribBitangent,
                          Mesh::AttribTexCoord}) {
        const uint32_t c = a.components(slot);
        float* out = both->allocAttrib(slot, c);
        for (int h = 0; h < 2; ++h) {
            const float* in = halves[h]->attrib(slot);
            std::copy(in, in + c * a.vertexCount, out + size_t(h) * c * a.vertexCount);
        }
        if (slot == Mesh::AttribTexCoord)
            for (uint32_t v = 0; v < both->vertexCount; ++v)
                out[2 * v] = (v < a.vertexCount ? 0.02f : 0.52f) + 0.48f * out[2 * v];
    }
    for (uint32_t i = 0; i < a.indexCount; ++i) {
        both->indices[i] = a.indices[i];
        both->indices[a.indexCount + i] = a.indices[i] + a.vertexCount;
    }
    return both;
}

// transferBenchDabs laid on the plane of `sub` (x and z, facing +y), u along +x.
std::vector<StrokePoint> transferBenchPlaneDabs(SubMeshSceneObject* sub, int count)
{
    std::vector<StrokePoint> dabs = transferBenchDabs(count);
    for (StrokePoint& d : dabs) {
        d.subMesh = sub;
        d.axisU = vec4(1, 0, 0, 0);
        d.axisV = vec4(0, 0, 1, 0);
        d.normal = vec4(0, 1, 0, 0);
        d.surfacePosition = d.position = vec4(d.uvPosition.x - 0.5f, 0.0f, d.uvPosition.y - 0.5f, 1.0f);
    }
    return dabs;
}

// A smudge stroke of 100 dabs along the 64 x 64-quad plane (in x and z, facing +y) on
// the device, laid at once; argument 1: the plane with a UV seam across the stroke's way
// (the dabs whose stickers reach it follow the surface across it); argument 2: 1 the dabs
// reuse one sticker while they stay in its margin, 0 each dab solves its own pair.
void BM_TransferDeviceSmudgeStroke(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject plane(scene.get(),
                                  state.range(0) != 0 ? transferBenchSeamedPlane() : test::stickerPlaneMesh(64));
    const std::vector<StrokePoint> dabs = transferBenchPlaneDabs(plane.sub(), 100);
    const SmartReference<TextureResource> target = transferBenchDeviceTile(kTransferBenchSide, true);
    if (!target) {
        state.SkipWithError("no tile");
        return;
    }
    int solves = 0;
    for (auto _ : state) {
        SmudgeTool smudge;
        smudge.setSmudgeDistance(1.0f);
        smudge.setStickerReuse(state.range(1) != 0);
        smudge.lay(UDIMTile{0, 0}, dabs, 1.0f, 1.0f, target->getTexture());
        rux::Render::finish();
        solves = smudge.stickerSolves();
    }
    state.counters["dabs_per_s"] = benchmark::Counter(double(dabs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sticker_solves"] = double(solves);
}
BENCHMARK(BM_TransferDeviceSmudgeStroke)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A device clone stroke along the 64 x 64-quad plane (as the smudge stroke's, source 0.05
// to the left and 0.1 up of the start), laid at once: argument 0 with 0 each dab solves a
// fresh sticker pair (its source walked over the mesh), with 1 the dabs lay their stickers
// into the stroke's two stitched layouts; argument 1 the dabs (the stitching's cost a dab
// against the stroke's length). Counters: dabs a second, sticker solves.
void BM_TransferDeviceCloneStroke(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(64));
    std::vector<StrokePoint> dabs = transferBenchPlaneDabs(plane.sub(), int(state.range(1)));
    for (StrokePoint& d : dabs)
        d.hardness = 0.5f;
    const SurfaceContact start = transferBenchPlaneContact(plane.sub(), dabs[0].uvPosition.x, dabs[0].uvPosition.y);
    const SurfaceContact source =
        transferBenchPlaneContact(plane.sub(), dabs[0].uvPosition.x - 0.05f, dabs[0].uvPosition.y + 0.1f);
    const SmartReference<TextureResource> stack = transferBenchDeviceTile(kTransferBenchSide, false);
    const SmartReference<TextureResource> target = transferBenchDeviceTile(kTransferBenchSide, true);
    if (!stack || !target) {
        state.SkipWithError("no tile");
        return;
    }
    int solves = 0;
    for (auto _ : state) {
        CloneDeviceStroke clone;
        clone.setStitchedLayout(state.range(0) != 0);
        clone.lay(UDIMTile{0, 0}, dabs, source, start, 1.0f, 1.0f, stack->getTexture(), target->getTexture());
        rux::Render::finish();
        solves = clone.stickerSolves();
    }
    state.counters["dabs_per_s"] = benchmark::Counter(double(dabs.size()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sticker_solves"] = double(solves);
}
BENCHMARK(BM_TransferDeviceCloneStroke)
    ->Args({0, 100})
    ->Args({1, 100})
    ->Args({0, 400})
    ->Args({1, 400})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One full-tile pass: the stack merge of a masked layer.
void BM_TransferDeviceMerge(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    const uint32_t side = uint32_t(state.range(0));
    const SmartReference<TextureResource> under = transferBenchDeviceTile(side, false);
    const SmartReference<TextureResource> layer = transferBenchDeviceTile(side, false);
    const SmartReference<TextureResource> mask = transferBenchDeviceTile(side, false);
    const SmartReference<TextureResource> stack = transferBenchDeviceTile(side, true);
    if (!under || !layer || !mask || !stack) {
        state.SkipWithError("no tile");
        return;
    }
    TransferMergePass merge;
    for (auto _ : state) {
        merge.merge(stack->getTexture(), under->getTexture(), layer->getTexture(), &mask->getTexture(), 0, 0.8f);
        rux::Render::finish();
    }
}
BENCHMARK(BM_TransferDeviceMerge)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of a composite: one full-screen pass into a one-channel 16-bit 4096 x 4096
// texture (a copy of another), against which the clone's and smudge's per-tick work reads.
void BM_TransferFullScreenR16Floor(benchmark::State& state)
{
    if (!RenderDevice::boot(false, false)) {
        state.SkipWithError("no device");
        return;
    }
    rux::TextureDesc desc;
    desc.width = desc.height = uint16_t(state.range(0));
    desc.format = rux::PIXEL_FORMAT_R16;
    desc.sRGB = false;
    desc.mipLevels = 1;
    desc.renderTarget = true;
    rux::Texture from, to;
    if (!from.create(desc) || !to.create(desc)) {
        state.SkipWithError("no tile");
        return;
    }
    TransferMergePass pass;
    for (auto _ : state) {
        if (!pass.copy(to, from)) {
            state.SkipWithError("the pass cannot draw");
            return;
        }
        rux::Render::finish();
    }
}
BENCHMARK(BM_TransferFullScreenR16Floor)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
