#include "paint/surface/SurfaceTracer.h"

#include "geometry/MeshEditor.h"
#include "paint/surface/SurfaceTestShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qorv {
namespace {


struct VecGrid {
    uint32_t n = 8;
    float size = 8.0f;
    SmartReference<Mesh> mesh;
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    VecGrid()
    {
        mesh = test::surfaceGrid(n, size);
        tracer->setMesh(mesh);
    }
    uint32_t tri(float x, float z) const { return test::surfaceGridTriangle(n, size, x, z); }
    SurfaceTracePoint point(float x, float z) const
    {
        SurfaceTracePoint p;
        p.pos = vec4(x, 0, z, 1);
        p.normal = vec4(0, 1, 0, 0);
        p.tri = tri(x, z);
        return p;
    }
    SurfacePath polyline(const std::vector<std::pair<float, float>>& xz) const
    {
        SurfacePath path;
        for (const auto& [x, z] : xz)
            path.points.push_back(point(x, z));
        path.populateDistanceValues(false);
        for (size_t k = 0; k < path.points.size(); ++k) {
            const size_t a = k + 1 < path.points.size() ? k : k - 1;
            const vec4 d = path.points[a + 1].pos - path.points[a].pos;
            const float l = std::sqrt(d.x * d.x + d.z * d.z);
            path.points[k].dir = vec4(d.x / l, 0, d.z / l, 0);
        }
        return path;
    }
};

TEST(SurfaceTracerVectors, SurfaceVectorOnPlaneAndOverCubeEdge)
{
    VecGrid g;
    struct Case {
        vec4 a, b;
    };
    const Case flat[] = {{vec4(0.5f, 0, 0.5f, 1), vec4(6.3f, 0, 4.1f, 1)}, {vec4(7.1f, 0, 1.2f, 1), vec4(0.6f, 0, 7.7f, 1)}};
    for (const Case& c : flat) {
        SurfacePath walked;
        const vec4 v = g.tracer->findSurfaceVector(g.tri(c.a.x, c.a.z), c.a, g.tri(c.b.x, c.b.z), c.b, &walked);
        const vec4 expected = c.b - c.a;
        EXPECT_NEAR(test::surfaceDistance(v, expected), 0.0f, 0.01f * test::surfaceDistance(c.a, c.b));
        ASSERT_FALSE(walked.points.empty());
        EXPECT_EQ(walked.points.back().pos, c.b);
    }
    // Over a cube edge: the length is the unfolded straight distance.
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(cube);
    const vec4 a(0.1f, 0.5f, 0.2f, 1), b(-0.1f, 0.1f, 0.5f, 1);
    uint32_t ta = 0, tb = 0;
    vec4 bary;
    ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), a, 1e-4f, ta, bary));
    ASSERT_TRUE(MeshEditor::resolvePointToMesh(cube.get(), b, 1e-4f, tb, bary));
    const vec4 v = tracer->findSurfaceVector(ta, a, tb, b, nullptr);
    const float unfolded = std::sqrt(0.2f * 0.2f + (0.3f + 0.4f) * (0.3f + 0.4f));
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), unfolded, 0.01f);
    EXPECT_NEAR(v.y, 0.0f, 1e-4f); // leaves in the top face's plane
}

TEST(SurfaceTracerVectors, SelfIntersections)
{
    VecGrid g;
    // A figure eight: crosses itself once, reported from both segments.
    const SurfacePath eight =
        g.polyline({{1, 1}, {5, 5}, {5, 1}, {1, 5}, {1.2f, 1.2f}});
    const std::vector<SurfaceTracer::Intersect> hits = g.tracer->checkSelfIntersects(eight);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].segA, hits[1].segB);
    EXPECT_EQ(hits[0].segB, hits[1].segA);
    EXPECT_NEAR(hits[0].point.pos.x, 3.0f, 1e-4f);
    EXPECT_NEAR(hits[0].point.pos.z, 3.0f, 1e-4f);
    EXPECT_NEAR(hits[0].paramA, 0.5f, 1e-4f);
    EXPECT_EQ(hits[0].point.tri, g.tri(3.0f, 3.0f) == hits[0].point.tri ? hits[0].point.tri : g.tri(2.99f, 2.99f));
    // A closed square whose last point repeats the first: no crossing at the seam.
    const SurfacePath square = g.polyline({{1, 1}, {5, 1}, {5, 5}, {1, 5}, {1, 1}});
    EXPECT_TRUE(g.tracer->checkSelfIntersects(square).empty());
}

TEST(SurfaceTracerVectors, GuideRoundTrip)
{
    VecGrid g;
    const vec4 start(0.7f, 0, 1.2f, 1);
    const SurfacePath straight = g.tracer->tracePath(g.tri(start.x, start.z), start, vec4(1, 0, 0.5f, 0), 5.0f);
    const SurfaceGuide guide = g.tracer->makeGuide(straight);
    EXPECT_TRUE(guide.bends.empty());
    EXPECT_NEAR(guide.firstLength, 5.0f, 1e-4f);
    const SurfacePath again =
        g.tracer->unpackGuide(guide, g.tri(start.x, start.z), start, guide.startDir, 1.0f);
    ASSERT_GE(again.points.size(), 2u);
    EXPECT_NEAR(test::surfaceDistance(again.points.back().pos, straight.points.back().pos), 0.0f, 1e-3f);

    // An L: one bend of 90 degrees, re-laid at twice the scale from elsewhere.
    const SurfacePath ell = g.polyline({{1, 1}, {3, 1}, {3, 2}});
    const SurfaceGuide bent = g.tracer->makeGuide(ell);
    ASSERT_EQ(bent.bends.size(), 1u);
    EXPECT_NEAR(bent.firstLength, 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(bent.bends[0].y), 1.0f, 1e-3f); // a quarter turn, run length 1
    const vec4 from(1.5f, 0, 4.0f, 1);
    const SurfacePath laid = g.tracer->unpackGuide(bent, g.tri(from.x, from.z), from, vec4(1, 0, 0, 0), 2.0f);
    ASSERT_GE(laid.points.size(), 2u);
    const vec4 end = laid.points.back().pos;
    EXPECT_NEAR(end.x, 5.5f, 1e-3f);
    EXPECT_NEAR(std::fabs(end.z - 4.0f), 2.0f, 1e-3f);
    // An empty guide gives the tiny path at the start.
    EXPECT_EQ(g.tracer->unpackGuide(SurfaceGuide(), 0, vec4(0.1f, 0, 0.1f, 1), vec4(1, 0, 0, 0), 1.0f).points.size(), 2u);
}

TEST(SurfaceTracerVectors, TriangleClusters)
{
    VecGrid g;
    const uint32_t T = g.tracer->getTriCount();
    // Block a ring of cells around cell (3, 3) (its two triangles stay free).
    std::vector<uint8_t> mask(T, 0);
    for (uint32_t cz = 2; cz <= 4; ++cz)
        for (uint32_t cx = 2; cx <= 4; ++cx)
            if (cx != 3 || cz != 3) {
                mask[2 * (cz * 8 + cx)] = 1;
                mask[2 * (cz * 8 + cx) + 1] = 1;
            }
    std::vector<uint32_t> inside;
    float area = 0.0f;
    g.tracer->getTriCluster(&inside, 2 * (3 * 8 + 3), mask.data(), T, &area, false);
    EXPECT_EQ(inside, (std::vector<uint32_t>{2 * (3 * 8 + 3), 2 * (3 * 8 + 3) + 1}));
    EXPECT_NEAR(area, 1.0f, 1e-5f);
    // Outside the ring: everything else.
    std::vector<uint32_t> outside;
    g.tracer->getTriCluster(&outside, 0, mask.data(), T, nullptr, false);
    EXPECT_EQ(outside.size(), (size_t)T - 18);
    EXPECT_TRUE(std::is_sorted(outside.begin(), outside.end()));
    // A short mask is read and written only inside its length.
    std::vector<uint8_t> shortMask(10 + 4, 0);
    shortMask[10] = shortMask[11] = shortMask[12] = shortMask[13] = 77; // a guard past the length
    g.tracer->getTriCluster(nullptr, 0, shortMask.data(), 10, nullptr, true);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(shortMask[k], 1) << k;
    for (int k = 10; k < 14; ++k)
        EXPECT_EQ(shortMask[k], 77) << k;
}

TEST(SurfaceTracerVectors, CornerCircleOnAPlane)
{
    VecGrid g;
    struct Case {
        float radius;
        bool fits;
    };
    // path1 along +x into the corner (4.3, 4.3); path2 leaves along +z.
    const SurfacePath into = g.polyline({{1.3f, 4.3f}, {2.3f, 4.3f}, {3.3f, 4.3f}, {4.3f, 4.3f}});
    const SurfacePath away = g.polyline({{4.3f, 4.3f}, {4.3f, 5.3f}, {4.3f, 6.3f}, {4.3f, 7.3f}});
    for (const Case& c : {Case{0.5f, true}, Case{1.0f, true}, Case{0.0f, false}, Case{-1.0f, false}, Case{5.0f, false}}) {
        SurfaceTracePoint centre;
        float t1 = -7, t2 = -7;
        const bool ok = g.tracer->fitCircleToPaths(into, away, c.radius, centre, t1, t2, false);
        EXPECT_EQ(ok, c.fits) << c.radius;
        if (!c.fits)
            continue;
        EXPECT_NEAR(t1, 1.0f - c.radius / 3.0f, 0.02f) << c.radius;
        EXPECT_NEAR(t2, c.radius / 3.0f, 0.02f) << c.radius;
        EXPECT_NEAR(centre.pos.x, 4.3f - c.radius, 0.05f) << c.radius;
        EXPECT_NEAR(centre.pos.z, 4.3f + c.radius, 0.05f) << c.radius;
    }
    // Without a mesh the centre is placed R from the second touching point, on the first path's side.
    SmartReference<SurfaceTracer> bare = new SurfaceTracer();
    SurfaceTracePoint centre;
    float t1 = 0, t2 = 0;
    ASSERT_TRUE(bare->fitCircleToPaths(into, away, 1.0f, centre, t1, t2, false));
    EXPECT_NEAR(centre.pos.x, 3.3f, 0.05f);
    EXPECT_NEAR(centre.pos.z, 5.3f, 0.05f);
    // Paths that do not share their corner exactly.
    const SurfacePath apart = g.polyline({{4.3f, 4.301f}, {4.3f, 6.3f}});
    EXPECT_FALSE(g.tracer->fitCircleToPaths(into, apart, 1.0f, centre, t1, t2, false));
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// On a finely tessellated unit sphere, against the closed forms of the great
// circle: the arc length (haversine) and the initial heading. The polyhedron's
// geodesics run a little inside the sphere, so lengths agree within 3 %.
TEST(SurfaceTracerVectors, SphereAgainstGreatCircle)
{
    SmartReference<Mesh> sphere = test::surfaceSphere(48, 96);
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(sphere);
    auto onSphere = [](float latDeg, float lonDeg) {
        const float lat = latDeg * 0.01745329f, lon = lonDeg * 0.01745329f;
        return vec4(std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon), 1);
    };
    struct Case {
        float lat1, lon1, lat2, lon2;
    };
    const Case cases[] = {{10, 5, 40, 70}, {-20, 100, 25, 160}, {2, 1, 1, 90}, {35, -40, -30, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lat2);
        // The mesh's surface points under the two directions.
        const vec4 a0 = onSphere(c.lat1, c.lon1), b0 = onSphere(c.lat2, c.lon2);
        uint32_t ta = 0, tb = 0;
        vec4 bary;
        ASSERT_TRUE(MeshEditor::resolvePointToMesh(sphere.get(), a0 * 0.999f + vec4(0, 0, 0, 0.001f), 0.01f, ta, bary));
        ASSERT_TRUE(MeshEditor::resolvePointToMesh(sphere.get(), b0 * 0.999f + vec4(0, 0, 0, 0.001f), 0.01f, tb, bary));
        SurfaceTracePoint a, b;
        a.pos = a0;
        a.tri = ta;
        b.pos = b0;
        b.tri = tb;
        // Onto the faces: the positions must lie on the polyhedron.
        tracer->clampToTri(a);
        tracer->clampToTri(b);
        const float p1 = c.lat1 * 0.01745329f, p2 = c.lat2 * 0.01745329f, dl = (c.lon2 - c.lon1) * 0.01745329f;
        const float h = std::sin((p2 - p1) / 2) * std::sin((p2 - p1) / 2) +
                        std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
        const float arc = 2.0f * std::asin(std::sqrt(h));
        const SurfacePath path = tracer->findPath(a.tri, a.pos, b.tri, b.pos, 0, false);
        ASSERT_FALSE(path.points.empty());
        EXPECT_EQ(path.points.back().tri, b.tri);
        EXPECT_NEAR(path.points.back().dist, arc, 0.03f * arc);
        // The surface vector's heading against the great circle's initial bearing,
        // measured from north (+y projected) toward east (increasing longitude).
        const vec4 v = tracer->findSurfaceVector(a.tri, a.pos, b.tri, b.pos, nullptr);
        ASSERT_GT(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 0.0f);
        const float lon = c.lon1 * 0.01745329f;
        const vec4 north(-std::sin(p1) * std::cos(lon), std::cos(p1), -std::sin(p1) * std::sin(lon), 0);
        const vec4 east(-std::sin(lon), 0, std::cos(lon), 0);
        const float heading = std::atan2(v.x * east.x + v.y * east.y + v.z * east.z, v.x * north.x + v.y * north.y + v.z * north.z);
        const float bearing = std::atan2(std::sin(dl) * std::cos(p2),
                                         std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
        EXPECT_NEAR(heading, bearing, 0.035f); // two degrees
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), arc, 0.03f * arc);
    }
}

} // namespace
} // namespace qorv

namespace qorv {
namespace {

// A triangle with a NaN corner: walks and searches around it end or go
// around, never fail outright on the triangles beside it.
TEST(SurfaceTracerVectors, DamagedTrianglesAreSkipped)
{
    SmartReference<Mesh> mesh = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, NAN, 0, 0},
                                                  {0, 0, 1, 0, 0, 1, 1, 1, 0.5f, 0.5f}, {0, 2, 1, 1, 2, 3, 1, 3, 4});
    SmartReference<SurfaceTracer> tracer = new SurfaceTracer();
    tracer->setMesh(mesh);
    const SurfacePath walk = tracer->tracePath(0, vec4(0.2f, 0, 0.2f, 1), vec4(1, 0, 1, 0), 5.0f);
    EXPECT_GE(walk.points.size(), 2u);
    const SurfacePath found = tracer->findPath(0, vec4(0.2f, 0, 0.2f, 1), 1, vec4(0.8f, 0, 0.9f, 1), 0, false);
    ASSERT_FALSE(found.points.empty());
    EXPECT_EQ(found.points.back().tri, 1u);
    tracer->findPathAStar(0, vec4(0.2f, 0, 0.2f, 1), 2, vec4(1, 0, 0.5f, 1), 1000, false);
    for (uint32_t t = 0; t < 3; ++t)
        EXPECT_EQ(tracer->getIslandID(t), 0);

    // A corner index past the vertices: the triangle reads as missing.
    SmartReference<Mesh> broken = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 2, 7});
    SmartReference<SurfaceTracer> onBroken = new SurfaceTracer();
    onBroken->setMesh(broken);
    EXPECT_TRUE(onBroken->tracePath(0, vec4(0.2f, 0, 0.2f, 1), vec4(1, 0, 0, 0), 1.0f).points.empty());
    EXPECT_TRUE(onBroken->getTinyPath(0, vec4(0.2f, 0, 0.2f, 1), 0, vec4(0.3f, 0, 0.2f, 1)).points.empty());
}

} // namespace
} // namespace qorv
