// The sticker solver against known layouts: exact on a plane, the isometric unwrap on a
// cylinder (across its UV seam), the azimuthal equidistant projection on a sphere (the
// error shrinking as the mesh refines); the weld's weighted mean, the fold check, the
// start frame's edge cases, projector starts, scatter and culling to sub-meshes.
// With $LANTRIX_TEST_IMAGES set, each reference run writes st_<mesh>.obj and
// st_<mesh>.json (centre, triangle, size, u axis, rays, every solved corner).
#include "paint/sticker/StickerSolver.h"

#include "geometry/GeomUtil.h"
#include "paint/sticker/StickerQuadTree.h"
#include "paint/sticker/StickerTestShapes.h"
#include "scene/Event.h"
#include "scene/History.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace qorv {
namespace {

using test::StickerMeshObject;

struct StickerSolverTest : ::testing::Test {
    void SetUp() override { scene = new Scene(nullptr, true); }
    void TearDown() override
    {
        scene = nullptr;
        EventQueue::clearEvents();
        History::getAndClearHint();
    }
    SmartReference<Scene> scene;
};

vec3 stickerTestXYZ(const vec4& v) { return vec3(v.x, v.y, v.z); }

// The triangle a ray from `from` along `direction` hits, and where.
bool stickerTestHit(const StickerMeshObject& o, const vec4& from, const vec4& direction, uint32_t& triangle,
                    vec4& position)
{
    Mesh* mesh = o.object->getMesh().get();
    const MeshEditor::TriangleIntersection hit = MeshEditor::rayIntersect(mesh, from, direction, true, 0, mesh->indexCount);
    if (!hit.hit)
        return false;
    triangle = hit.triangle;
    position = from + direction * hit.distance;
    position.w = 1.0f;
    return true;
}

// st_<name>.obj (the mesh) and st_<name>.json (the sticker) under $LANTRIX_TEST_IMAGES.
void stickerTestKeep(const char* name, const Mesh& mesh, const StickerSolver& solver, const vec4& centre,
                     uint32_t triangle, float size, const vec4& uAxis, int rays)
{
    const char* folder = std::getenv("LANTRIX_TEST_IMAGES");
    if (!folder || !*folder)
        return;
    const std::string base = std::string(folder) + "/st_" + name;
    if (FILE* obj = std::fopen((base + ".obj").c_str(), "w")) {
        const float* p = mesh.attribs[Mesh::AttribPosition];
        const float* uv = mesh.attribs[Mesh::AttribTexCoord];
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            std::fprintf(obj, "v %.7g %.7g %.7g\n", p[3 * v], p[3 * v + 1], p[3 * v + 2]);
        for (uint32_t v = 0; v < mesh.vertexCount; ++v)
            std::fprintf(obj, "vt %.7g %.7g\n", uv[2 * v], uv[2 * v + 1]);
        for (uint32_t i = 0; i + 2 < mesh.indexCount; i += 3)
            std::fprintf(obj, "f %u/%u %u/%u %u/%u\n", mesh.indices[i] + 1, mesh.indices[i] + 1,
                         mesh.indices[i + 1] + 1, mesh.indices[i + 1] + 1, mesh.indices[i + 2] + 1,
                         mesh.indices[i + 2] + 1);
        std::fclose(obj);
    }
    if (FILE* json = std::fopen((base + ".json").c_str(), "w")) {
        std::fprintf(json, "{\"centre\": [%.7g, %.7g, %.7g], \"triangle\": %u, \"size\": %.7g, ", centre.x, centre.y,
                     centre.z, triangle, size);
        std::fprintf(json, "\"uAxis\": [%.7g, %.7g, %.7g], \"rays\": %d, \"vertices\": [", uAxis.x, uAxis.y, uAxis.z,
                     rays);
        bool first = true;
        for (const UVTri& t : solver.mSticker)
            for (int i = 0; i < 3; ++i) {
                std::fprintf(json, "%s\n  {\"triangle\": %d, \"position\": [%.7g, %.7g, %.7g], \"stickerUV\": [%.7g, %.7g]}",
                             first ? "" : ",", t.triangle, t.worldPos[i].x, t.worldPos[i].y, t.worldPos[i].z,
                             t.stickerUV[i].x, t.stickerUV[i].y);
                first = false;
            }
        std::fprintf(json, "\n]}\n");
        std::fclose(json);
    }
}

TEST_F(StickerSolverTest, PlaneLayoutIsExactAndCoversTheSquare)
{
    // The 20 x 20 plane, a sticker of half-size 0.1: every corner lands at
    // (0.5, 0.5) + 0.5 (p - c) / 0.1 in the frame (u axis, normal x u axis).
    StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(20));
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(plane, vec4(0.013f, 1, -0.021f, 1), vec4(0, -1, 0, 0), triangle, centre));
    const struct {
        int rays;
        vec3 uAxis;
    } cases[] = {{1, {1, 0, 0}}, {30, {1, 0, 0}}, {360, {1, 0, 0}}, {30, {0.6f, 0.3f, 0.8f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rays << " rays, u axis " << c.uAxis.x << " " << c.uAxis.y << " "
                                          << c.uAxis.z);
        StickerSolver solver;
        solver.generateSticker(plane.sub(), 0.1f, triangle, centre, vec4(c.uAxis, 0), c.rays, false, false);
        ASSERT_FALSE(solver.mSticker.empty());
        EXPECT_EQ(solver.mPaths.size(), (size_t)c.rays);
        EXPECT_FLOAT_EQ(solver.mSize, 0.1f);
        vec3 T(c.uAxis.x, 0, c.uAxis.z);
        T = T / length(T);
        const vec3 B = cross(vec3(0, 1, 0), T);
        std::set<int32_t> laid;
        int32_t previous = -1;
        for (const UVTri& t : solver.mSticker) {
            EXPECT_GT(t.triangle, previous) << "ascending, one entry per triangle";
            previous = t.triangle;
            laid.insert(t.triangle);
            for (int i = 0; i < 3; ++i) {
                const vec3 d = stickerTestXYZ(t.worldPos[i]) - stickerTestXYZ(centre);
                EXPECT_NEAR(t.stickerUV[i].x, 0.5f + 0.5f * dot(d, T) / 0.1f, 1e-4f);
                EXPECT_NEAR(t.stickerUV[i].y, 0.5f + 0.5f * dot(d, B) / 0.1f, 1e-4f);
            }
        }
        // Every triangle wholly inside the square is laid.
        const Mesh& mesh = *plane.object->getMesh();
        for (uint32_t tri = 0; tri < mesh.indexCount / 3; ++tri) {
            bool inside = true;
            for (int k = 0; k < 3; ++k) {
                const float* p = mesh.attribs[0] + 3 * mesh.indices[3 * tri + k];
                const vec3 d = vec3(p[0], p[1], p[2]) - stickerTestXYZ(centre);
                inside = inside && std::fabs(dot(d, T)) < 0.1f && std::fabs(dot(d, B)) < 0.1f;
            }
            if (inside) {
                EXPECT_TRUE(laid.count((int32_t)tri)) << "triangle " << tri;
            }
        }
        if (c.rays == 360)
            stickerTestKeep("plane", mesh, solver, centre, triangle, 0.1f, vec4(c.uAxis, 0), c.rays);
    }
}

TEST_F(StickerSolverTest, CylinderUnwrapsIsometricallyAcrossItsSeam)
{
    // Radius 1; the centre at angle 0 (beside the UV seam), mid-cell in height; u along
    // the circumference. Expected: u = 0.5 + 0.5 arc / size, v = 0.5 - 0.5 height / size.
    StickerMeshObject cylinder(scene.get(), test::stickerCylinderMesh(128, 64));
    const float y0 = 1.0f / 64.0f;
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(cylinder, vec4(2, y0, 0, 1), vec4(-1, 0, 0, 0), triangle, centre));
    const float size = 0.5f;
    for (int rays : {30, 360}) {
        SCOPED_TRACE(::testing::Message() << rays << " rays");
        StickerSolver solver;
        solver.generateSticker(cylinder.sub(), size, triangle, centre, vec4(0, 0, 1, 0), rays, false, false);
        ASSERT_FALSE(solver.mSticker.empty());
        bool seamLow = false, seamHigh = false;
        float worst = 0.0f;
        for (const UVTri& t : solver.mSticker)
            for (int i = 0; i < 3; ++i) {
                const vec4& p = t.worldPos[i];
                const float arc = std::atan2(p.z, p.x);
                worst = std::max(worst, std::fabs(t.stickerUV[i].x - (0.5f + 0.5f * arc / size)));
                worst = std::max(worst, std::fabs(t.stickerUV[i].y - (0.5f - 0.5f * (p.y - y0) / size)));
                seamLow = seamLow || t.meshUV[i].x < 0.05f;
                seamHigh = seamHigh || t.meshUV[i].x > 0.95f;
            }
        EXPECT_LT(worst, 1e-3f);
        EXPECT_TRUE(seamLow && seamHigh) << "the sticker reaches both sides of the UV seam";
        if (rays == 360)
            stickerTestKeep("cylinder", *cylinder.object->getMesh(), solver, centre, triangle, size,
                            vec4(0, 0, 1, 0), rays);
    }
}

// A fine cylinder, the centre on a vertex or inside a cell, 60 or 360 rays: the solved
// sticker covers its whole square. From a vertex some rays turn back at once, and the
// wedge they miss is left to growth, which must not take its few triangles a ring for a
// stall against the many instances the rays laid.
TEST_F(StickerSolverTest, TheStickerCoversItsSquareFromACentreOnAVertex)
{
    const uint32_t nu = 256, nv = 64;
    StickerMeshObject cylinder(scene.get(), test::stickerCylinderMesh(nu, nv));
    const float size = 0.5f;
    const struct {
        const char* name;
        float angle, y;
    } centres[] = {
        {"on a vertex", 0.5f * 6.2831853f / nu, 0.0f},
        {"inside a cell", 0.8f * 6.2831853f / nu, 0.3f / nv},
    };
    for (const auto& c : centres)
        for (int rays : {60, 360}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << rays << " rays");
            uint32_t triangle = 0;
            vec4 centre;
            const vec4 out(std::cos(c.angle), 0.0f, std::sin(c.angle), 0.0f);
            ASSERT_TRUE(stickerTestHit(cylinder, out * 2.0f + vec4(0, c.y, 0, 1), -out, triangle, centre));
            StickerSolver solver;
            solver.generateSticker(cylinder.sub(), size, triangle, centre, vec4(0, 1, 0, 0), rays, false, false);
            int uncovered = 0;
            for (int gy = 0; gy < 24; ++gy)
                for (int gx = 0; gx < 24; ++gx) {
                    const vec2 q(0.02f + 0.96f * (gx + 0.5f) / 24.0f, 0.02f + 0.96f * (gy + 0.5f) / 24.0f);
                    bool covered = false;
                    for (const UVTri& t : solver.mSticker) {
                        const vec4 bary = GeomUtil::posToBarycentric(vec4(q.x, q.y, 0, 1), t.stickerUV[0],
                                                                     t.stickerUV[1], t.stickerUV[2]);
                        if (std::min({bary.x, bary.y, bary.z}) >= -1e-4f) {
                            covered = true;
                            break;
                        }
                    }
                    uncovered += covered ? 0 : 1;
                }
            EXPECT_EQ(uncovered, 0) << "of 576 points of the square";
        }
}

// The largest distance, over solved corners within `size` of the centre, between the
// sticker place and the azimuthal equidistant projection about the centre's direction.
float stickerSphereError(Scene* scene, uint32_t nu, uint32_t nv, float size, bool keep)
{
    StickerMeshObject sphere(scene, test::stickerSphereMesh(nu, nv));
    uint32_t triangle = 0;
    vec4 centre;
    if (!stickerTestHit(sphere, vec4(2, 0, 0, 1), vec4(-1, 0, 0, 0), triangle, centre))
        return INFINITY;
    StickerSolver solver;
    solver.generateSticker(sphere.sub(), size, triangle, centre, vec4(0, 0, 1, 0), 360, false, false);
    const vec3 N = stickerTestXYZ(centre) / length(stickerTestXYZ(centre));
    vec3 T = vec3(0, 0, 1) - N * N.z;
    T = T / length(T);
    const vec3 B = cross(N, T);
    float worst = 0.0f;
    size_t counted = 0;
    for (const UVTri& t : solver.mSticker)
        for (int i = 0; i < 3; ++i) {
            const vec3 p = stickerTestXYZ(t.worldPos[i]);
            const float rho = std::acos(std::clamp(dot(p, N), -1.0f, 1.0f));
            if (rho > size)
                continue;
            const vec3 q = p - N * dot(p, N);
            const float azimuth = std::atan2(dot(q, B), dot(q, T));
            const float u = 0.5f + 0.5f * rho / size * std::cos(azimuth);
            const float v = 0.5f + 0.5f * rho / size * std::sin(azimuth);
            worst = std::max(worst, std::hypot(t.stickerUV[i].x - u, t.stickerUV[i].y - v));
            ++counted;
        }
    if (keep)
        stickerTestKeep("sphere", *sphere.object->getMesh(), solver, centre, triangle, size, vec4(0, 0, 1, 0), 360);
    return counted ? worst : INFINITY;
}

TEST_F(StickerSolverTest, SphereFollowsTheAzimuthalEquidistantProjection)
{
    const float coarse = stickerSphereError(scene.get(), 48, 25, 0.6f, false);
    const float fine = stickerSphereError(scene.get(), 96, 49, 0.6f, true);
    const float finer = stickerSphereError(scene.get(), 192, 97, 0.6f, false);
    EXPECT_LT(coarse, 0.05f);
    EXPECT_LT(fine, 0.7f * coarse);
    EXPECT_LT(finer, 0.7f * fine);
}

TEST_F(StickerSolverTest, WeldAveragesEachVertexWithRisingWeights)
{
    // Three instances of one triangle place corner 0 at u = 0, 1, 2: weights 2, 2.5 and
    // 3 give 8.5 / 7.5. Corners shared by position with a second triangle pool their
    // places; the lowest step wins.
    StickerSolver solver;
    auto instance = [](int32_t triangle, int32_t step, float u0, vec4 a, vec4 b, vec4 c) {
        UVTri t;
        t.triangle = triangle;
        t.step = step;
        t.worldPos[0] = a, t.worldPos[1] = b, t.worldPos[2] = c;
        t.stickerUV[0] = vec4(u0, 0, 0, 1), t.stickerUV[1] = vec4(1, 0, 0, 1), t.stickerUV[2] = vec4(0, 1, 0, 1);
        return t;
    };
    const vec4 a(0, 0, 0, 1), b(1, 0, 0, 1), c(0, 1, 0, 1), d(1, 1, 0, 1);
    solver.mInstances = {instance(4, 3, 0, a, b, c), instance(4, 1, 1, a, b, c), instance(4, 2, 2, a, b, c),
                         instance(1, 0, 0, d, c, b)};
    solver.solve();
    ASSERT_EQ(solver.mSticker.size(), 2u);
    EXPECT_EQ(solver.mSticker[0].triangle, 1);
    EXPECT_EQ(solver.mSticker[1].triangle, 4);
    EXPECT_EQ(solver.mSticker[1].step, 1);
    EXPECT_EQ(solver.mWeldedPositions.size(), 4u) << "a, b, c and d, each once";
    EXPECT_NEAR(solver.mSticker[1].stickerUV[0].x, 8.5f / 7.5f, 1e-6f);
    // b: three times (1, 0) from triangle 4, then (0, 1) from triangle 1 (its third corner).
    EXPECT_NEAR(solver.mSticker[1].stickerUV[1].x, (2 + 2.5f + 3) / 11.0f, 1e-6f);
    EXPECT_NEAR(solver.mSticker[1].stickerUV[1].y, 3.5f / 11.0f, 1e-6f);
    EXPECT_EQ(solver.mSticker[0].stickerUV[2], solver.mSticker[1].stickerUV[1]) << "one welded vertex";
    EXPECT_TRUE(solver.mPositionHashIndex.empty()) << "the weld's index lives only inside a solve";
}

UVTri stickerFoldTri(int32_t triangle, float u, float v, float w)
{
    UVTri t;
    t.triangle = triangle;
    for (int i = 0; i < 3; ++i)
        t.worldPos[i] = vec4((float)triangle, (float)i, 0, 1);
    t.stickerUV[0] = vec4(u, v, 0, 1);
    t.stickerUV[1] = vec4(u + w, v, 0, 1);
    t.stickerUV[2] = vec4(u, v + w, 0, 1);
    return t;
}

TEST_F(StickerSolverTest, FoldCheckDropsGrownTrianglesOverRayPlacedOnes)
{
    const struct {
        const char* name;
        float coreSize;  // side of the ray-placed triangles (0: collapsed to points)
        std::vector<int32_t> kept;
    } cases[] = {
        {"normal core", 0.1f, {0, 1, 2, 3, 11}},
        {"collapsed core", 0.0f, {0, 1, 2, 3, 10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StickerSolver solver;
        for (int32_t i = 0; i < 4; ++i)
            solver.mInstances.push_back(stickerFoldTri(i, 0.1f + 0.2f * (float)i, 0.4f, c.coreSize));
        // Grown: 10 over the second core triangle, 11 apart in a corner.
        solver.mInstances.push_back(stickerFoldTri(10, 0.32f, 0.42f, 0.05f));
        solver.mInstances.push_back(stickerFoldTri(11, 0.9f, 0.9f, 0.05f));
        solver.mGrownTris = {10, 11};
        solver.solve();
        solver.checkExtendedTriangles();
        std::vector<int32_t> kept;
        for (const UVTri& t : solver.mSticker)
            kept.push_back(t.triangle);
        EXPECT_EQ(kept, c.kept);
        if (c.coreSize == 0.0f) {
            EXPECT_EQ(StickerQuadTree::sNodeMaxLevel, 0) << "no cell size from a collapsed core";
        }
    }
}

TEST_F(StickerSolverTest, FoldCheckTrimsAStickerWrappedRoundAThinPart)
{
    // A cylinder of circumference 0.31 under a sticker 0.6 wide: growth wraps round it
    // onto the ray-placed part. With the fold check the wrapped triangles go; the
    // ray-placed ones all stay.
    StickerMeshObject thin(scene.get(), test::stickerCylinderMesh(16, 40, 0.05f, 2.0f));
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(thin, vec4(1, 0.01f, 0, 1), vec4(-1, 0, 0, 0), triangle, centre));
    for (int rays : {4, 8, 30}) {
        SCOPED_TRACE(::testing::Message() << rays << " rays");
        StickerSolver plain, checked;
        plain.generateSticker(thin.sub(), 0.3f, triangle, centre, vec4(0, 0, 1, 0), rays, false, false);
        checked.generateSticker(thin.sub(), 0.3f, triangle, centre, vec4(0, 0, 1, 0), rays, false, true);
        EXPECT_LT(checked.mSticker.size(), plain.mSticker.size());
        std::set<int32_t> kept;
        for (const UVTri& t : checked.mSticker)
            kept.insert(t.triangle);
        for (const UVTri& t : plain.mSticker)
            if (!plain.mGrownTris.count((uint32_t)t.triangle)) {
                EXPECT_TRUE(kept.count(t.triangle)) << "ray-placed triangle " << t.triangle;
            }
    }
}

TEST_F(StickerSolverTest, StartFrameEdgeCases)
{
    StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(20));
    StickerMeshObject other(scene.get(), test::stickerPlaneMesh(4));
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(plane, vec4(0.013f, 1, -0.021f, 1), vec4(0, -1, 0, 0), triangle, centre));

    // One ray, for counts 0 and 1: along +v, ending on the square's top border.
    for (int rays : {0, 1}) {
        StickerSolver solver;
        solver.generateSticker(plane.sub(), 0.1f, triangle, centre, vec4(1, 0, 0, 0), rays, false, false);
        ASSERT_EQ(solver.mPaths.size(), 1u);
        const SurfaceTracePoint& end = solver.mPaths[0].points.back();
        EXPECT_NEAR(end.pos.x, centre.x, 1e-5f);
        EXPECT_NEAR(end.pos.z, centre.z - 0.1f, 1e-5f) << "+v is normal x u = -z";
        EXPECT_NEAR(end.dist, 0.1f, 1e-5f);
    }

    // A centre outside its triangle is pulled in (clamped, then nudged to the centroid).
    {
        StickerSolver solver;
        solver.generateSticker(plane.sub(), 0.1f, triangle, centre + vec4(0.5f, 0, 0.5f, 0), vec4(1, 0, 0, 0), 8,
                               false, false);
        ASSERT_FALSE(solver.mPaths.empty());
        const vec4 start = solver.mPaths[0].points[0].pos;
        MeshEditor::Triangle t;
        ASSERT_TRUE(MeshEditor::getTriangle(plane.object->getMesh().get(), triangle, t));
        const vec4 p0(t.corners[0].values[0], t.corners[0].values[1], t.corners[0].values[2], 1);
        const vec4 p1(t.corners[1].values[0], t.corners[1].values[1], t.corners[1].values[2], 1);
        const vec4 p2(t.corners[2].values[0], t.corners[2].values[1], t.corners[2].values[2], 1);
        const vec4 bary = GeomUtil::posToBarycentric(start, p0, p1, p2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GT(bary[i], 0.0f);
            EXPECT_LT(bary[i], 1.0f);
        }
        EXPECT_FALSE(solver.mSticker.empty());
    }

    // No sub-mesh: size 0 and the previous sticker stays; a triangle past the mesh: empty.
    {
        StickerSolver solver;
        solver.generateSticker(plane.sub(), 0.1f, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
        const size_t before = solver.mSticker.size();
        ASSERT_GT(before, 0u);
        solver.generateSticker(nullptr, 0.1f, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
        EXPECT_EQ(solver.mSize, 0.0f);
        EXPECT_EQ(solver.mSticker.size(), before);
        solver.generateSticker(plane.sub(), 0.1f, 100000, centre, vec4(1, 0, 0, 0), 8, false, false);
        EXPECT_TRUE(solver.mSticker.empty());
        // A size of 0 or not a number would place every corner at infinity: no sticker.
        for (float size : {0.0f, -0.1f, NAN}) {
            solver.generateSticker(plane.sub(), 0.1f, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
            solver.generateSticker(plane.sub(), size, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
            EXPECT_TRUE(solver.mSticker.empty()) << size;
        }
    }

    // A mesh without tangent frames still takes a sticker (its frames read as zero).
    {
        SmartReference<Mesh> bare = test::stickerPlaneMesh(20);
        bare->deleteAttrib(Mesh::AttribTangent);
        bare->deleteAttrib(Mesh::AttribBitangent);
        StickerMeshObject frameless(scene.get(), bare);
        StickerSolver solver;
        solver.generateSticker(frameless.sub(), 0.1f, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
        ASSERT_FALSE(solver.mSticker.empty());
        EXPECT_EQ(solver.mSticker[0].tangent[0], vec4());
        EXPECT_EQ(solver.mSticker[0].normal[0], vec4(0, 1, 0, 0));
    }

    // Culling to sub-meshes: another mesh's sub-mesh gives nothing.
    {
        StickerSolver solver;
        solver.generateSticker(plane.sub(), 0.1f, triangle, centre, vec4(1, 0, 0, 0), 8, false, false);
        EXPECT_TRUE(solver.getStickerCulledToSubmeshes({other.sub()}).empty());
        EXPECT_EQ(solver.getStickerCulledToSubmeshes({plane.sub()}).size(), solver.mSticker.size());
        EXPECT_TRUE(solver.getStickerCulledToSubmeshes({}).empty());
    }
}

TEST_F(StickerSolverTest, CullingToSubmeshesKeepsTheirRanges)
{
    // The plane split in three sub-meshes (a middle one of no triangles): each keeps its
    // own triangles, the empty one none.
    const SmartReference<Mesh> mesh = test::stickerPlaneMesh(20);
    const uint32_t half = mesh->indexCount / 6 * 3;
    StickerMeshObject plane(scene.get(), mesh, {{0, half}, {half, 0}, {half, mesh->indexCount - half}});
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(plane, vec4(0.0f, 1, 0.013f, 1), vec4(0, -1, 0, 0), triangle, centre));
    StickerSolver solver;
    solver.generateSticker(plane.sub(triangle * 3 < half ? 0 : 2), 0.2f, triangle, centre, vec4(1, 0, 0, 0), 30,
                           false, false);
    const std::vector<UVTri> low = solver.getStickerCulledToSubmeshes({plane.sub(0)});
    const std::vector<UVTri> empty = solver.getStickerCulledToSubmeshes({plane.sub(1)});
    const std::vector<UVTri> high = solver.getStickerCulledToSubmeshes({plane.sub(2), plane.sub(0)});
    EXPECT_TRUE(empty.empty());
    ASSERT_FALSE(low.empty());
    for (const UVTri& t : low)
        EXPECT_LT((uint32_t)t.triangle * 3, half);
    EXPECT_EQ(high.size(), solver.mSticker.size());
    EXPECT_LT(low.size(), high.size());
}

TEST_F(StickerSolverTest, ClosedMeshGrowthEnds)
{
    // A sticker far larger than the sphere: growth stops (by the 0.2 % rule, the area
    // sum or the pass limit) with every triangle laid at most once.
    StickerMeshObject sphere(scene.get(), test::stickerSphereMesh(24, 13));
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(sphere, vec4(2, 0, 0, 1), vec4(-1, 0, 0, 0), triangle, centre));
    for (bool folds : {false, true}) {
        StickerSolver solver;
        solver.generateSticker(sphere.sub(), 3.0f, triangle, centre, vec4(0, 0, 1, 0), 30, false, folds);
        EXPECT_FALSE(solver.mSticker.empty());
        EXPECT_LE(solver.mSticker.size(), (size_t)sphere.object->getMesh()->indexCount / 3);
        for (const UVTri& t : solver.mSticker)
            for (const vec4& uv : t.stickerUV)
                EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
    }
}

TEST_F(StickerSolverTest, BackFacingCullStopsAtTheFarSide)
{
    // On a thin closed cylinder a large sticker with culling keeps to the near side.
    StickerMeshObject cylinder(scene.get(), test::stickerCylinderMesh(32, 8, 0.1f, 2.0f));
    uint32_t triangle = 0;
    vec4 centre;
    ASSERT_TRUE(stickerTestHit(cylinder, vec4(2, 0.125f, 0, 1), vec4(-1, 0, 0, 0), triangle, centre));
    StickerSolver solver;
    solver.generateSticker(cylinder.sub(), 0.5f, triangle, centre, vec4(0, 0, 1, 0), 30, true, false);
    ASSERT_FALSE(solver.mSticker.empty());
    for (const UVTri& t : solver.mSticker) {
        const vec3 p0 = stickerTestXYZ(t.worldPos[0]), p1 = stickerTestXYZ(t.worldPos[1]),
                   p2 = stickerTestXYZ(t.worldPos[2]);
        const vec3 n = cross(p1 - p0, p2 - p1);
        EXPECT_GE(n.x / length(n), -1e-4f) << "triangle " << t.triangle << " faces away";
    }
}

TEST_F(StickerSolverTest, ProjectorStartAndScatter)
{
    StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(20));
    StickerMeshObject below(scene.get(), test::stickerPlaneMesh(4, 4.0f));
    below.object->getRenderable().transform.translate(0, -1, 0);
    // A projector above the plane looking down (-third axis), its first axis tilted.
    matrix frame;
    frame.m[0] = 2, frame.m[1] = 0, frame.m[2] = 0;
    frame.m[4] = 0, frame.m[5] = 0, frame.m[6] = -1;
    frame.m[8] = 0, frame.m[9] = 1, frame.m[10] = 0;
    frame.m[12] = 0.1f, frame.m[13] = 0.5f, frame.m[14] = 0.2f;
    StickerSolver solver;
    const StickerSolver::StickerData data = solver.prepareGenerateSticker({below.sub(), plane.sub()}, 0.1f, frame);
    ASSERT_EQ(data.submesh, plane.sub()) << "the nearer of the two";
    EXPECT_NEAR(data.position.x, 0.1f, 1e-5f);
    EXPECT_NEAR(data.position.z, 0.2f, 1e-5f);
    EXPECT_NEAR(data.position.w, 1.0f, 1e-5f);
    EXPECT_NEAR(data.uAxis.x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(data.scale, 1.0f);
    EXPECT_TRUE(data.hit.hit);
    EXPECT_FALSE(data.getTexCoords0Offsets().packed()) << "no mesh buffer without a device";

    vec4 uAxis;
    SubMeshSceneObject* hit = nullptr;
    solver.generateSticker({plane.sub()}, 0.1f, frame, uAxis, &hit);
    EXPECT_EQ(hit, plane.sub());
    EXPECT_EQ(solver.mPaths.size(), 60u);
    ASSERT_FALSE(solver.mSticker.empty());
    for (const UVTri& t : solver.mSticker)
        EXPECT_NEAR(t.stickerUV[0].x, 0.5f + 0.5f * (t.worldPos[0].x - 0.1f) / 0.1f, 1e-4f);
    // A miss writes the u axis and leaves the hit pointer alone.
    frame.m[13] = -5.0f;
    hit = nullptr;
    uAxis = vec4();
    solver.generateSticker({plane.sub()}, 0.1f, frame, uAxis, &hit);
    EXPECT_EQ(hit, nullptr);
    EXPECT_NEAR(uAxis.x, 1.0f, 1e-6f);

    // Scatter: from (0, 0, 0) by an offset whose normal part is dropped.
    const struct {
        vec4 offset;
        vec3 end;
    } moves[] = {{{0.2f, 0.5f, 0, 0}, {0.201f, 0, 0.001f}},
                 {{-0.1f, 0, 0.3f, 0}, {-0.099f, 0, 0.301f}},
                 {{2, 0, 0, 0}, {0.5f, 0, 0.001f}}};  // stops at the border
    for (const auto& m : moves) {
        uint32_t start = 0;
        vec4 at;
        ASSERT_TRUE(stickerTestHit(plane, vec4(0.001f, 1, 0.001f, 1), vec4(0, -1, 0, 0), start, at));
        uint64_t triangle = start;
        matrix surface;
        surface.m[12] = 0.001f, surface.m[13] = 0, surface.m[14] = 0.001f;
        vec4 uv(9, 9, 7, 8);
        solver.scatterSticker(plane.object.get(), m.offset, triangle, surface, uv);
        EXPECT_NEAR(surface.m[12], m.end.x, 1e-4f);
        EXPECT_NEAR(surface.m[14], m.end.z, 1e-4f);
        EXPECT_NEAR(uv.x, m.end.x + 0.5f, 1e-4f);
        EXPECT_NEAR(uv.y, m.end.z + 0.5f, 1e-4f);
        EXPECT_EQ(uv.z, 7.0f);
        EXPECT_EQ(uv.w, 8.0f);
        EXPECT_NEAR(surface.m[9], 1.0f, 1e-5f) << "third axis: the normal";
    }
    // The offset is a world one: on a plane turned half round y it still moves the point
    // that way in the world (it went the mirrored way, as if given in the plane's own
    // axes), and the texture coordinates are the plane's own there.
    matrix turned;
    turned.m[0] = -1.0f, turned.m[10] = -1.0f;
    plane.object->setLocalTransform(turned);
    uint32_t start = 0;
    vec4 at;
    ASSERT_TRUE(stickerTestHit(plane, vec4(0.001f, 1, 0.001f, 1), vec4(0, -1, 0, 0), start, at));
    uint64_t triangle = start;
    matrix surface;
    surface.m[12] = -0.001f, surface.m[13] = 0, surface.m[14] = -0.001f;
    vec4 uv;
    solver.scatterSticker(plane.object.get(), vec4(0.2f, 0.5f, 0, 0), triangle, surface, uv);
    EXPECT_NEAR(surface.m[12], 0.199f, 1e-4f);
    EXPECT_NEAR(surface.m[14], -0.001f, 1e-4f);
    EXPECT_NEAR(uv.x, 0.5f - 0.199f, 1e-4f);
    EXPECT_NEAR(uv.y, 0.501f, 1e-4f);
    plane.object->setLocalTransform(matrix());
}

TEST_F(StickerSolverTest, InverseAverageScale)
{
    StickerMeshObject plane(scene.get(), test::stickerPlaneMesh(2));
    const struct {
        vec3 scale;
        float expected;
    } cases[] = {{{1, 1, 1}, 1.0f}, {{2, 2, 2}, 0.5f}, {{1, 4, 2}, 0.5f}};
    for (const auto& c : cases) {
        matrix m;
        m.scale(c.scale);
        plane.object->getRenderable().transform = m;
        EXPECT_NEAR(StickerSolver::getInverseAverageScale(plane.sub()), c.expected, 1e-3f);
    }
    EXPECT_EQ(StickerSolver::getInverseAverageScale(nullptr), 1.0f);
}

// The rays' walk as the solver drives it: straight across edges, ending at borders.
TEST(StickerRayWalkTest, WalksStraightAcrossEdgesAndStopsAtBorders)
{
    SmartReference<Mesh> mesh = test::stickerPlaneMesh(10);
    SmartReference<StickerSolver> tracer = new StickerSolver();
    tracer->setWalkMesh(mesh);
    const struct {
        vec4 start;
        vec4 direction;
        float length;
        vec3 end;
        float travelled;
    } cases[] = {
        {{0.01f, 0, 0.02f, 1}, {1, 0, 0, 0}, 0.3f, {0.31f, 0, 0.02f}, 0.3f},
        {{0.01f, 0, 0.02f, 1}, {1, 5, 1, 0}, 0.2f, {0.01f + 0.1414214f, 0, 0.02f + 0.1414214f}, 0.2f},
        {{0.01f, 0, 0.02f, 1}, {-1, 0, 0, 0}, 3.0f, {-0.5f, 0, 0.02f}, 0.51f},
        // From a grid vertex: the walk leaves through the triangle the direction points into.
        {{0.1f, 0, 0.2f, 1}, {1, 0, 1, 0}, 0.2f, {0.1f + 0.1414214f, 0, 0.2f + 0.1414214f}, 0.2f},
        {{0.1f, 0, 0.2f, 1}, {-1, 0, 0.1f, 0}, 0.2f, {0.1f - 0.1990074f, 0, 0.2f + 0.0199007f}, 0.2f},
        {{0.1f, 0, 0.2f, 1}, {0, 0, -1, 0}, 0.2f, {0.1f, 0, 0.0f}, 0.2f},
    };
    for (const auto& c : cases) {
        uint32_t triangle = 0;
        vec4 at;
        const MeshEditor::TriangleIntersection hit =
            MeshEditor::rayIntersect(mesh.get(), c.start + vec4(0, 1, 0, 0), vec4(0, -1, 0, 0), true, 0, mesh->indexCount);
        ASSERT_TRUE(hit.hit);
        triangle = hit.triangle;
        (void)at;
        const std::vector<SurfaceTracePoint> path = tracer->walkRay(triangle, c.start, c.direction, c.length).points;
        ASSERT_GE(path.size(), 2u);
        EXPECT_NEAR(path.back().pos.x, c.end.x, 1e-5f);
        EXPECT_NEAR(path.back().pos.z, c.end.z, 1e-5f);
        EXPECT_NEAR(path.back().dist, c.travelled, 1e-5f);
        for (size_t i = 1; i < path.size(); ++i)
            EXPECT_GE(path[i].dist, path[i - 1].dist);
    }
    EXPECT_LE(tracer->walkRay(0, vec4(0, 0, 0, 1), vec4(0, 1, 0, 0), 1.0f).points.size(), 1u)
        << "normal to the surface: the walk does not move";
    EXPECT_TRUE(tracer->walkRay(100000, vec4(0, 0, 0, 1), vec4(1, 0, 0, 0), 1.0f).points.empty());
}

}  // namespace
}  // namespace qorv
