// The sticker solver on a 50 k-triangle sphere (radius 1, 224 x 112 quads): a dab of
// half-size 0.05 at 30, 60 and 360 rays, with the fold check at 30, and a half-size of
// 0.25 (a decal, about 25 times the triangles) at 30 and 360 rays, against the floor of
// laying the same triangles out by a planar projection onto the start frame (what a
// projected dab costs per triangle). Counters: triangles in the sticker.

#include "paint/sticker/StickerSolver.h"
#include "paint/sticker/StickerTestShapes.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qorv;

struct StickerBenchScene {
    SmartReference<Scene> scene = new Scene(nullptr, true);
    test::StickerMeshObject sphere{scene.get(), test::stickerSphereMesh(224, 112)};
    uint32_t triangle = 0;
    vec4 centre;
    StickerBenchScene()
    {
        Mesh* mesh = sphere.object->getMesh().get();
        const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(
            mesh, vec4(2, 0.3f, 0.2f, 1), vec4(-1, 0, 0, 0), true, 0, mesh->indexCount);
        triangle = hit.triangle;
        centre = vec4(2, 0.3f, 0.2f, 1) + vec4(-1, 0, 0, 0) * hit.distance;
        centre.w = 1.0f;
    }
};

StickerBenchScene& stickerBenchScene()
{
    static StickerBenchScene scene;
    return scene;
}

void BM_StickerSolve(benchmark::State& state)
{
    StickerBenchScene& s = stickerBenchScene();
    StickerSolver solver;
    const int rays = (int)state.range(0);
    const bool folds = state.range(1) != 0;
    const float size = (float)state.range(2) / 100.0f;
    for (auto _ : state) {
        solver.generateSticker(s.sphere.sub(), size, s.triangle, s.centre, vec4(0, 0, 1, 0), rays, false, folds);
        benchmark::DoNotOptimize(solver.mSticker.data());
    }
    state.counters["triangles"] = (double)solver.mSticker.size();
}
BENCHMARK(BM_StickerSolve)
    ->Args({30, 0, 5})
    ->Args({30, 1, 5})
    ->Args({60, 0, 5})
    ->Args({360, 0, 5})
    ->Args({30, 0, 25})
    ->Args({360, 0, 25})
    ->Unit(benchmark::kMicrosecond);

void BM_StickerPlanarFloor(benchmark::State& state)
{
    StickerBenchScene& s = stickerBenchScene();
    StickerSolver solver;
    solver.generateSticker(s.sphere.sub(), 0.05f, s.triangle, s.centre, vec4(0, 0, 1, 0), 30, false, false);
    std::vector<uint32_t> triangles;
    for (const UVTri& t : solver.mSticker)
        triangles.push_back((uint32_t)t.triangle);
    const Mesh* mesh = s.sphere.object->getMesh().get();
    const vec3 N = vec3(s.centre.x, s.centre.y, s.centre.z) / length(vec3(s.centre.x, s.centre.y, s.centre.z));
    vec3 T = vec3(0, 0, 1) - N * N.z;
    T = T / length(T);
    const vec3 B = cross(N, T);
    std::vector<UVTri> out(triangles.size());
    for (auto _ : state) {
        for (size_t i = 0; i < triangles.size(); ++i) {
            MeshEditor::Triangle t;
            MeshEditor::getTriangle(mesh, triangles[i], t);
            for (int c = 0; c < 3; ++c) {
                const vec3 p(t.corners[c].values[0] - s.centre.x, t.corners[c].values[1] - s.centre.y,
                             t.corners[c].values[2] - s.centre.z);
                out[i].worldPos[c] = vec4(t.corners[c].values[0], t.corners[c].values[1], t.corners[c].values[2], 1);
                out[i].stickerUV[c] = vec4(0.5f + 10.0f * dot(p, T), 0.5f + 10.0f * dot(p, B), 0, 1);
            }
            out[i].triangle = (int32_t)triangles[i];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["triangles"] = (double)out.size();
}
BENCHMARK(BM_StickerPlanarFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
