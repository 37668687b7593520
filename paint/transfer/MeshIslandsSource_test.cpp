// The clone source's side of the islands' search: the source's way running into another
// sub-mesh, the jump onto it with both sides re-anchored, and the source fall-off.
#include "paint/transfer/MeshIslandsMgr.h"

#include "geometry/MeshEditor.h"
#include "paint/StrokePoint.h"
#include "paint/sticker/StickerTestShapes.h"
#include "paint/transfer/CloneStickerStroke.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qorv {
namespace {

// A floor (y = 0, x and z in [-0.5, 0.5], facing +y), a wall standing through it at
// x = 0.2 (y in [-0.25, 0.25], facing the floor's -x side) and a plane the stroke paints.
struct FloorAndWall {
    SmartReference<Scene> scene{new Scene(nullptr, true)};
    test::StickerMeshObject floor{scene.get(), test::stickerPlaneMesh(8)};
    test::StickerMeshObject wall{scene.get(), test::stickerGridMesh(4, 4, false, [](float s, float t) {
                                     return test::StickerSurfacePoint{
                                         {0.2f, 0.5f * s - 0.25f, t - 0.5f}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}};
                                 })};
    test::StickerMeshObject canvas{scene.get(), test::stickerPlaneMesh(8)};
    std::vector<SubMeshSceneObject*> both{floor.sub(), wall.sub()};
};

// The triangle of the y = 0 plane `object` under (x, z) and the weights there.
int32_t triangleAt(const test::StickerMeshObject& object, float x, float z, float w[3])
{
    const Mesh* mesh = object.object->getMesh().get();
    for (uint32_t t = 0; t < mesh->indexCount / 3; ++t) {
        MeshEditor::Triangle tri;
        MeshEditor::getTriangle(mesh, t, tri);
        const float* a = tri.corners[0].values;
        const float* b = tri.corners[1].values;
        const float* c = tri.corners[2].values;
        const float det = (b[0] - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (b[2] - a[2]);
        w[1] = ((x - a[0]) * (c[2] - a[2]) - (c[0] - a[0]) * (z - a[2])) / det;
        w[2] = ((b[0] - a[0]) * (z - a[2]) - (x - a[0]) * (b[2] - a[2])) / det;
        w[0] = 1.0f - w[1] - w[2];
        if (w[0] >= -1e-6f && w[1] >= -1e-6f && w[2] >= -1e-6f)
            return int32_t(t);
    }
    return -1;
}

// Lays every triangle of the y = 0 plane `object` into `stroke` as one sticker centred at
// (cx, 0, 0): one stroke UV unit is one world unit, u along +x and v along -z (as a
// sticker facing +y lays them), the centre at stroke UV 0, two units a sticker.
void layPlane(CloneStickerStroke& stroke, const test::StickerMeshObject& object, float cx)
{
    const Mesh* mesh = object.object->getMesh().get();
    constexpr float kScale = 2.0f;
    std::vector<UVTri> tris;
    for (uint32_t t = 0; t < mesh->indexCount / 3; ++t) {
        MeshEditor::Triangle tri;
        MeshEditor::getTriangle(mesh, t, tri);
        UVTri u;
        u.triangle = int32_t(t);
        u.step = 0;
        for (int c = 0; c < 3; ++c) {
            const float* v = tri.corners[c].values;
            u.worldPos[c] = vec4(v[0], v[1], v[2], 1);
            u.meshUV[c] = vec4(v[3], v[4], 0, 1);
            u.normal[c] = vec4(0, 1, 0, 0);
            u.tangent[c] = vec4(1, 0, 0, 0);
            u.bitangent[c] = vec4(0, 0, 1, 0);
            u.stickerUV[c] = vec4((v[0] - cx) / kScale + 0.5f, -v[2] / kScale + 0.5f, 0, 1);
        }
        tris.push_back(u);
    }
    float w[3];
    stroke.setSticker(vec4(0, 0, 0, 0), kScale, triangleAt(object, cx, 0.0f, w), vec4(cx, 0, 0, 1),
                      vec4(0, 1, 0, 0));
    // As the clone stamp lays a solved sticker.
    stroke.clearFresh();
    stroke.addTris(tris, false);
    stroke.stitchBrushSticker(false);
}

SurfacePath floorPath(const test::StickerMeshObject& floor, std::initializer_list<float> xs)
{
    SurfacePath path;
    for (float x : xs) {
        SurfaceTracePoint p;
        float w[3];
        p.pos = vec4(x, 0, 0, 1);
        p.tri = uint64_t(triangleAt(floor, x - 1e-3f, 0.01f, w));
        path.points.push_back(p);
    }
    return path;
}

TEST(MeshIslandsSourceTest, ASourcesPathHitsTheFirstOtherSubMeshItsSegmentsReach)
{
    const FloorAndWall scene;
    MeshIslandsMgr::IslandStroke source;
    source.subMesh = scene.floor.sub();
    struct Case {
        const char* what;
        std::initializer_list<float> xs;
        std::vector<SubMeshSceneObject*> others;
        float bestBefore;
        bool hits;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"across the wall", {-0.4f, 0.0f, 0.4f}, scene.both, inf, true},
        {"stopping before it", {-0.4f, 0.0f, 0.1f}, scene.both, inf, false},
        {"its own sub-mesh only", {-0.4f, 0.0f, 0.4f}, {scene.floor.sub()}, inf, false},
        {"a shorter way known already", {-0.4f, 0.0f, 0.4f}, scene.both, 0.5f, false},
        {"a single point", {-0.4f}, scene.both, inf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SurfacePath path = floorPath(scene.floor, c.xs);
        MeshEditor::TriangleIntersection hit;
        const SubMeshSceneObject* hitSubMesh = nullptr;
        vec4 hitPos;
        int32_t hitTri = -1;
        float best = c.bestBefore;
        ASSERT_EQ(MeshIslandsMgr::checkSurfacePathHit(source, path, c.others, hit, hitSubMesh, hitPos, hitTri, best),
                  c.hits);
        if (!c.hits) {
            EXPECT_EQ(hitSubMesh, nullptr);
            continue;
        }
        EXPECT_EQ(hitSubMesh, scene.wall.sub());
        EXPECT_NEAR(hitPos.x, 0.2f, 1e-5f);
        EXPECT_NEAR(hitPos.y, 0.0f, 1e-5f);
        EXPECT_NEAR(hit.distance, 0.2f, 1e-5f) << "from the segment's start";
        EXPECT_NEAR(hitPos.w, 1.2f, 1e-5f) << "the start's w advanced by the hit";
        EXPECT_NEAR(best, 0.6f, 1e-5f) << "the way walked to the hit";
        EXPECT_EQ(hitTri, int32_t(path.points[2].tri)) << "the segment's end on the source's own mesh";
    }
}

// The first splot starts the pair at the running source; both layouts are laid round
// x = -0.3. The next splot lies 0.55 on: its source, read from the source's layout, is
// past the wall, so the source's way runs into the wall and the source jumps onto it.
struct JumpRun {
    const FloorAndWall& scene;
    MeshIslandsMgr islands;
    MeshIslandsMgr::MeshIslandStickerStrokes* first = nullptr;
    MeshIslandsMgr::MeshIslandStickerStrokes* second = nullptr;

    JumpRun(const FloorAndWall& s, const std::vector<SubMeshSceneObject*>& candidates) : scene(s)
    {
        SurfaceContact running;
        float w[3];
        running.subMesh = scene.floor.sub();
        running.triIndex = triangleAt(scene.floor, -0.3f, 0.0f, w);
        running.hitPos = vec4(-0.3f, 0, 0, 1);
        running.uv = vec4(0.2f, 0.5f, 0, 0);
        first = islands.prepareGenerationBrushStickers(candidates, splotAt(-0.3f), running);
        if (!first)
            return;
        layPlane(first->source, scene.floor, -0.3f);
        layPlane(first->destination, scene.canvas, -0.3f);
        second = islands.prepareGenerationBrushStickers(candidates, splotAt(0.25f), running);
    }
    StrokePoint splotAt(float x) const
    {
        StrokePoint splot;
        float w[3];
        splot.subMesh = scene.canvas.sub();
        splot.triangle = triangleAt(scene.canvas, x, 0.0f, w);
        splot.barycentric = vec3(w[0], w[1], w[2]);
        splot.surfacePosition = vec4(x, 0, 0, 1);
        return splot;
    }
};

TEST(MeshIslandsSourceTest, TheSearchPlacesBothSidesInTheirOwnMeshsSpace)
{
    // The floor moved by (0, 1, 0) and the canvas by (2, 0, 0): the first splot's source
    // (the running source) and destination lie in each mesh's own space.
    struct Case {
        const char* what;
        vec4 floorAt, canvasAt;
    };
    const Case cases[] = {{"moved", vec4(0, 1, 0, 0), vec4(2, 0, 0, 0)}, {"in place", vec4(), vec4()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FloorAndWall scene;
        const auto move = [](const test::StickerMeshObject& object, const vec4& by) {
            matrix m;
            m.m[12] = by.x, m.m[13] = by.y, m.m[14] = by.z;
            object.object->getRenderable().transform = m;
        };
        move(scene.floor, c.floorAt);
        move(scene.canvas, c.canvasAt);
        MeshIslandsMgr islands;
        SurfaceContact running;
        float w[3];
        running.subMesh = scene.floor.sub();
        running.triIndex = triangleAt(scene.floor, -0.3f, 0.0f, w);
        running.hitPos = vec4(-0.3f, 0, 0, 1) + c.floorAt;
        StrokePoint splot;
        splot.subMesh = scene.canvas.sub();
        splot.triangle = triangleAt(scene.canvas, 0.1f, 0.0f, w);
        splot.barycentric = vec3(w[0], w[1], w[2]);
        splot.surfacePosition = vec4(0.1f, 0, 0, 1) + c.canvasAt;
        const MeshIslandsMgr::MeshIslandStickerStrokes* pair =
            islands.prepareGenerationBrushStickers({scene.floor.sub()}, splot, running);
        ASSERT_NE(pair, nullptr);
        const MeshIslandsMgr::SearchMeshIslands& search = islands.search();
        EXPECT_NEAR(search.srcPos.x, -0.3f, 1e-5f);
        EXPECT_NEAR(search.srcPos.y, 0.0f, 1e-5f);
        EXPECT_NEAR(search.destPos.x, 0.1f, 1e-5f);
        EXPECT_NEAR(search.destPos.y, 0.0f, 1e-5f);
        EXPECT_NEAR(pair->source.at.position.x, -0.3f, 1e-5f);
        EXPECT_NEAR(pair->destination.at.position.x, 0.1f, 1e-5f);
        const vec4 back = MeshIslandsMgr::worldPlace(scene.floor.sub(), search.srcPos);
        EXPECT_NEAR(back.y, c.floorAt.y, 1e-5f) << "and back into the world";
    }
}

TEST(MeshIslandsSourceTest, ASourceWhosePathRunsIntoAnotherSubMeshJumpsOntoItAndTheDestinationFollows)
{
    const FloorAndWall scene;
    {
        SCOPED_TRACE("the wall painted too");
        JumpRun run(scene, scene.both);
        ASSERT_NE(run.first, nullptr);
        ASSERT_NE(run.second, nullptr);
        const MeshIslandsMgr::SearchMeshIslands& search = run.islands.search();
        EXPECT_TRUE(search.srcJumped);
        EXPECT_EQ(search.srcSubMesh, scene.wall.sub());
        EXPECT_NE(run.second, run.first) << "the wall is another island: another pair";
        EXPECT_EQ(run.islands.pairCount(), 2u);
        EXPECT_EQ(run.second->source.subMesh, scene.wall.sub());
        EXPECT_EQ(run.second->source.located, 3);
        EXPECT_NEAR(run.second->source.at.position.x, 0.2f, 1e-4f) << "the source goes on at the hit";
        EXPECT_NEAR(run.second->source.at.position.y, 0.0f, 1e-4f);
        EXPECT_NEAR(search.srcHitPos.x, 0.2f, 1e-4f);
        // The crossing triangle's normal (the floor's), kept for the fall-off.
        EXPECT_NEAR(search.srcHitNormal.y, 1.0f, 1e-5f);
        EXPECT_EQ(search.srcHitNormal.w, 1.0f);
        // The destination is re-anchored where the old layouts match the hit.
        EXPECT_TRUE(search.destUVOffsetFound);
        EXPECT_EQ(run.second->destination.located, 3);
        EXPECT_NEAR(search.destPos.x, 0.2f, 1e-4f);
        EXPECT_NEAR(run.second->destination.at.position.x, 0.2f, 1e-4f);
        EXPECT_EQ(search.destUVOffset.x, 0.0f) << "the new pair starts at its origin";
    }
    {
        SCOPED_TRACE("only the floor painted");
        JumpRun run(scene, {scene.floor.sub()});
        ASSERT_NE(run.second, nullptr);
        EXPECT_FALSE(run.islands.search().srcJumped);
        EXPECT_EQ(run.second, run.first) << "the same pair goes on";
        EXPECT_EQ(run.second->source.located, 3);
        EXPECT_NEAR(run.second->source.at.position.x, 0.25f, 1e-4f) << "read from the source's layout";
        EXPECT_NEAR(run.second->source.at.uvOffset.x, 0.55f, 1e-4f);
    }
}

TEST(MeshIslandsSourceTest, TheSourcesFallOffEndsWhereItsRaysRunIntoAnotherIslandAndBehindAJump)
{
    const FloorAndWall scene;
    const matrix identity;
    constexpr float kR = 1.0f;  // half the laid stickers' width
    {
        SCOPED_TRACE("on the floor, no jump");
        JumpRun run(scene, {scene.floor.sub()});
        ASSERT_NE(run.second, nullptr);
        MeshIslandsMgr::IslandStroke& source = run.second->source;
        struct Case {
            const char* what;
            std::initializer_list<float> xs;
            float radius;
            bool crossed;
        };
        // From the centre (-0.3) toward the wall at 0.2 the sticker reaches 0.5 in stroke
        // UV units; away from it, all the default.
        const Case cases[] = {
            {"toward the wall", {-0.3f, 0.0f, 0.4f}, 0.5f, true},
            {"away from it", {-0.3f, -0.45f}, kR, false},
            {"stopping before it", {-0.3f, 0.1f}, kR, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            bool crossed = false;
            EXPECT_NEAR(run.islands.computeSrcPathFallOff(scene.both, source, floorPath(scene.floor, c.xs), 0,
                                                          identity, kR, crossed),
                        c.radius, 1e-4f);
            EXPECT_EQ(crossed, c.crossed);
        }
        // Every ray staying on the island keeps all 32 radii at the default.
        const std::vector<SurfacePath> rays(60, floorPath(scene.floor, {-0.3f, -0.45f}));
        int traced = 0;
        run.islands.computeSrcFallOff(scene.both, source, rays, kR, &traced);
        for (float r : source.fallOff())
            EXPECT_EQ(r, kR);
        EXPECT_EQ(traced, 8) << "only every fourth direction";
    }
    {
        SCOPED_TRACE("after the jump onto the wall");
        JumpRun run(scene, scene.both);
        ASSERT_NE(run.second, nullptr);
        const MeshIslandsMgr::IslandStroke& source = run.second->source;
        // A way pointing back over the crossing (against the floor's normal, or along
        // it) reaches nothing; one up the wall keeps the default.
        struct Case {
            const char* what;
            vec4 to;
            float radius;
        };
        const Case cases[] = {
            {"down the wall", vec4(0.2f, -0.2f, 0, 1), 0.0f},
            {"across it", vec4(0.2f, 0, 0.3f, 1), 0.0f},
            {"up the wall", vec4(0.2f, 0.2f, 0, 1), kR},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            SurfacePath path;
            path.points.resize(2);
            path.points[0].pos = vec4(0.2f, 0, 0, 1);
            path.points[1].pos = c.to;
            bool crossed = false;
            EXPECT_NEAR(run.islands.computeSrcPathFallOff(scene.both, source, path, 0, identity, kR, crossed),
                        c.radius, 1e-5f);
            EXPECT_EQ(crossed, c.radius == 0.0f);
        }
    }
}

}  // namespace
}  // namespace qorv
