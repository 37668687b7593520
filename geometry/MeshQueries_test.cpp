/*
 * Checks the mesh queries and the triangle tree against answers worked out by hand, against the
 * plain loop over the triangles and against Embree. The small cases use a plane, a grid and two UV
 * triangles whose hits, misses and untouched outputs can be followed on paper. The larger ones
 * build a random soup with makeSoup and shoot the rays of makeRays at it; both take the same x
 * offset, so rays and triangles stay together when moved far from the origin. Fixed seeds keep the
 * inputs the same from run to run.
 */
#include "geometry/MeshEditor.h"

#include "geometry/MeshTestShapes.h"
#include "geometry/MeshTree.h"

#include <embree3/rtcore.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace qorv {
namespace {

// The plane spans -1 to 1 in x and z at y = 0 and faces +y. Triangle 0 covers (0.5, -0.5) and
// triangle 1 covers (-0.5, 0.5), so the ray's origin picks the triangle.
TEST(MeshQueries, RaysOntoThePlane)
{
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    MeshEditor::TriangleIntersection hit =
        MeshEditor::rayIntersect(plane, {0.5f, 1, -0.5f, 1}, {0, -1, 0, 0}, false, 0, 6);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.triangle, 0u);
    EXPECT_EQ(hit.distance, 1.0f);
    EXPECT_NEAR(hit.weights[0] + hit.weights[1] + hit.weights[2], 1.0f, 1e-6f);

    EXPECT_FALSE(MeshEditor::rayIntersect(plane, {0.5f, -1, -0.5f, 1}, {0, 1, 0, 0}, false, 0, 6).hit);
    EXPECT_TRUE(MeshEditor::rayIntersect(plane, {0.5f, -1, -0.5f, 1}, {0, 1, 0, 0}, true, 0, 6).hit);
    // Through the shared diagonal (0, 0, 0): the first triangle of the range wins.
    hit = MeshEditor::rayIntersect(plane, {0, 1, 0, 1}, {0, -1, 0, 0}, false, 0, 6);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.triangle, 0u);
    EXPECT_TRUE(hit.weights[0] == 0.0f || hit.weights[1] == 0.0f || hit.weights[2] == 0.0f);
    // Ranges: relative triangle numbers, empty and oversized ranges.
    hit = MeshEditor::rayIntersect(plane, {-0.5f, 1, 0.5f, 1}, {0, -1, 0, 0}, false, 3, 3);
    EXPECT_TRUE(hit.hit);
    // Index 3 starts the mesh's triangle 1, which is number 0 within this range.
    EXPECT_EQ(hit.triangle, 0u);
    const MeshEditor::TriangleIntersection none =
        MeshEditor::rayIntersect(plane, {0.5f, 1, -0.5f, 1}, {0, -1, 0, 0}, false, 6, 6);
    // Position 6 is already the end of the 6 indices, so nothing is tested and the result keeps
    // its default infinite distance.
    EXPECT_FALSE(none.hit);
    EXPECT_TRUE(std::isinf(none.distance));
    EXPECT_TRUE(MeshEditor::rayIntersect(plane, {0.5f, 1, -0.5f, 1}, {0, -1, 0, 0}, false, 0, 0xFFFFFFFFu).hit);
    // A range that ends inside a triangle reads no index past the array.
    EXPECT_FALSE(MeshEditor::rayIntersect(plane, {-0.5f, 1, 0.5f, 1}, {0, -1, 0, 0}, false, 4, 100).hit);
}

TEST(MeshQueries, RecordsAndUVCasts)
{
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    MeshEditor::Triangle triangle;
    EXPECT_TRUE(MeshEditor::getTriangle(plane, 1, triangle));
    EXPECT_FALSE(MeshEditor::getTriangle(plane, 2, triangle));
    EXPECT_EQ(triangle.corners[1].values[0], -1.0f); // vertex 3 position x
    EXPECT_EQ(triangle.corners[1].values[4], 1.0f);  // its v
    MeshEditor::Vertex vertex;
    plane->allocIndices(3); // fewer indices than vertices
    // The plane has 4 vertices. With only 3 indices left, vertex 3 must still be readable, because
    // getVertex checks against the vertex count.
    EXPECT_TRUE(MeshEditor::getVertex(plane, 3, vertex));
    EXPECT_FALSE(MeshEditor::getVertex(plane, 4, vertex));

    // Two overlapping UV triangles.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 6, 0});
    const float uvs[12] = {0, 0, 1, 0, 0, 1, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.9f};
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
    for (uint32_t i = 0; i < 6; ++i)
        mesh->indices[i] = i;
    // In the first triangle the point has weights 0.6, 0.2 and 0.2, in the second 0.75, 0.125 and
    // 0.125, so both report a hit.
    Array<MeshEditor::TriangleIntersection> hits = MeshEditor::uvCast(mesh, {0.2f, 0.2f, 0, 0}, 0, 6);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].distance, 0.001f);
    EXPECT_EQ(hits[1].triangle, 1u);
    // In the first triangle the first weight is 1 - 0.95 - 0.95 = -0.9, and in the second it is
    // negative too, so both miss.
    EXPECT_EQ(MeshEditor::uvCastSingle(mesh, {0.95f, 0.95f, 0, 0}, 0, 6).hit, false);
    EXPECT_EQ(MeshEditor::uvCastSingle(mesh, {0.05f, 0.05f, 0, 0}, 0, 6).triangle, 0u);
}

TEST(MeshQueries, ResolvePointToMesh)
{
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    uint32_t triangle = 77;
    vec4 coordinates(9, 9, 9, 9);
    // The point lies 0.2 above the plane, twice the limit. The values set beforehand show that a
    // failed call leaves both outputs alone.
    EXPECT_FALSE(MeshEditor::resolvePointToMesh(plane, {0.3f, 0.2f, 0.1f, 1}, 0.1f, triangle, coordinates));
    EXPECT_EQ(triangle, 77u);
    EXPECT_EQ(coordinates.x, 9.0f);
    ASSERT_TRUE(MeshEditor::resolvePointToMesh(plane, {0.5f, 0.05f, -0.5f, 1}, 0.1f, triangle, coordinates));
    EXPECT_EQ(triangle, 0u);
    EXPECT_NEAR(coordinates.x + coordinates.y + coordinates.z, 1.0f, 1e-5f);
}

TEST(MeshTree, CellsContentBoxesAndQueries)
{
    SmartReference<Mesh> grid = test::makeGrid(8, 8.0f); // 128 triangles over [0, 8]^2
    MeshTree tree(grid, 4);
    EXPECT_TRUE(tree.subdivided);
    EXPECT_EQ(tree.bounds.min, vec3(0, 0, 0));
    EXPECT_EQ(tree.bounds.max, vec3(8, 0, 8));
    EXPECT_GE(tree.getItemCount(), 128u);
    EXPECT_LE(tree.getDepth(), 4);

    MeshTree::TriangleSet out;
    tree.containsPoint(vec3(4, 0, 4), out); // on the centre planes: stored in several children, returned once
    EXPECT_FALSE(out.empty());
    out.clear();
    EXPECT_FALSE(tree.intersectsBounds(AxisBounds({1, 1, 1}, {2, 2, 2}), out)); // overlaps the cell, not the content
    EXPECT_TRUE(out.empty());
    // The margin of 1 brings the box from y = 1 down to the grid at y = 0.
    tree.intersectsBounds(AxisBounds({1, 1, 1}, {2, 2, 2}), 1.0f, out);
    EXPECT_FALSE(out.empty());
    out.clear();
    // The plane x = 0.5 cuts the first column of quads, which spans x from 0 to 1.
    tree.checkPlane({0.5f, 0, 0, 1}, {1, 0, 0, 0}, out);
    EXPECT_FALSE(out.empty());
    EXPECT_TRUE(tree.completelyContainsBounds(AxisBounds({0, 0, 0}, {8, 0, 8})));
    EXPECT_FALSE(tree.completelyContainsBounds(AxisBounds({0, 0, 0}, {8, 0.1f, 8})));

    MeshTree shallow(grid, 1); // still subdivided once; the children keep everything
    EXPECT_EQ(shallow.getDepth(), 2);

    // Fewer than 8 vertices: the last slice covers them all.
    SmartReference<Mesh> small = MeshEditor::createPlane(2.0f, false);
    MeshTree smallTree(small, 4);
    EXPECT_EQ(smallTree.bounds.min, vec3(-1, 0, -1));
    // Far from the origin the cell keeps the starting value as its minimum x.
    MeshEditor::scale(small, 1.0f);
    float* p = small->attribs[0];
    for (int v = 0; v < 4; ++v)
        p[3 * v] += 2000000.0f;
    MeshTree farTree(small, 4);
    EXPECT_EQ(farTree.bounds.min.x, 999999.0f);
    MeshTree empty(nullptr, 4);
    EXPECT_FALSE(empty.subdivided);
}

// A soup of small random triangles in a box, with shared vertices.
SmartReference<Mesh> makeSoup(uint32_t triangles, float offsetX, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> where(-50.0f, 50.0f), size(-1.5f, 1.5f);
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{3 * triangles, 3 * triangles, 0});
    float* p = mesh->allocAttrib(0, 3);
    for (uint32_t t = 0; t < triangles; ++t) {
        const float cx = where(random), cy = where(random), cz = where(random);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = 3 * t + k;
            // At an offset of 2,000,000 neighbouring floats are 0.125 apart, so x is rounded to
            // eighths and triangles change shape a little. The far run thus tests coarser input,
            // not just a shifted copy.
            p[3 * v] = cx + size(random) + offsetX;
            p[3 * v + 1] = cy + size(random);
            p[3 * v + 2] = cz + size(random);
            // Each triangle has its own three vertices, so the index array simply counts up.
            mesh->indices[v] = v;
        }
    }
    return mesh;
}

struct Ray {
    vec4 origin, direction;
};

// Each ray passes through a point within 45 of the centre on each axis, inside the box of 50 that
// makeSoup fills with triangle centres, and starts 120 before that point.
std::vector<Ray> makeRays(uint32_t count, float offsetX, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), target(-45.0f, 45.0f);
    std::vector<Ray> rays;
    for (uint32_t i = 0; i < count; ++i) {
        vec3 d(unit(random), unit(random), unit(random));
        // Dividing by a length this close to zero would be unreliable, so a fixed direction
        // replaces it.
        if (length(d) < 1e-3f)
            d = vec3(0, 0, 1);
        d = d / length(d);
        const vec3 aim(target(random), target(random), target(random));
        const vec3 o = aim - d * 120.0f;
        rays.push_back({vec4(o.x + offsetX, o.y, o.z, 1), vec4(d, 0)});
    }
    return rays;
}

// The tree query hands its candidates to rayIntersect, so distances must match exactly, without a
// tolerance. A difference points to a triangle the tree left out or a tie settled differently.
TEST(MeshTree, RaysAgreeWithBruteForceNearAndFar)
{
    // Unit-test size; bench/ runs 1 M triangles and 100,000 rays.
    for (float offset : {0.0f, 2000000.0f}) {
        SCOPED_TRACE(offset);
        SmartReference<Mesh> soup = makeSoup(12000, offset, 11);
        uint32_t hits = 0;
        for (const Ray& ray : makeRays(1200, offset, 12)) {
            // Two-sided, as the random triangles face either way.
            const auto brute = MeshEditor::rayIntersect(soup, ray.origin, ray.direction, true, 0, soup->indexCount);
            const auto tree =
                MeshEditor::rayIntersectWithTree(soup, ray.origin, ray.direction, true, 0, soup->indexCount);
            ASSERT_EQ(brute.hit, tree.hit);
            if (!brute.hit)
                continue;
            ++hits;
            ASSERT_EQ(brute.triangle, tree.triangle);
            ASSERT_EQ(brute.distance, tree.distance);
        }
        EXPECT_GT(hits, 150u); // the rays do reach the soup
    }
}

TEST(MeshTree, RaysAgreeWithEmbree)
{
    SmartReference<Mesh> soup = makeSoup(20000, 0.0f, 21);
    RTCDevice device = rtcNewDevice("threads=1");
    ASSERT_NE(device, nullptr);
    RTCScene scene = rtcNewScene(device);
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* vertices = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                      12, soup->vertexCount);
    std::memcpy(vertices, soup->attribs[0], 12ull * soup->vertexCount);
    uint32_t* triangles = (uint32_t*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             12, soup->indexCount / 3);
    std::memcpy(triangles, soup->indices, 4ull * soup->indexCount);
    rtcCommitGeometry(geometry);
    rtcAttachGeometry(scene, geometry);
    // The scene holds its own reference once the geometry is attached, so this one can go. Both
    // commits must come before the first ray.
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);

    float lo[3], hi[3];
    ASSERT_TRUE(MeshEditor::computeBounds(soup, lo, hi));
    // Scales the tolerance with the mesh: the soup's box is at most 103 on a side, so its diagonal
    // is below 179 and the allowed gap below 0.0018.
    const float diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
    const std::vector<Ray> rays = makeRays(1500, 0.0f, 22);
    uint32_t disagreements = 0;
    for (const Ray& ray : rays) {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rh{};
        rh.ray.org_x = ray.origin.x;
        rh.ray.org_y = ray.origin.y;
        rh.ray.org_z = ray.origin.z;
        rh.ray.dir_x = ray.direction.x;
        rh.ray.dir_y = ray.direction.y;
        rh.ray.dir_z = ray.direction.z;
        rh.ray.tnear = 0.0f;
        rh.ray.tfar = INFINITY;
        rh.ray.mask = 0xFFFFFFFFu;
        // Must be set before the call: the zeroed struct would name geometry 0, which is the
        // attached one, and a miss would look like a hit.
        rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &rh);
        const bool theirs = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
        const auto ours = MeshEditor::rayIntersectWithTree(soup, ray.origin, ray.direction, true, 0, soup->indexCount);
        // Rays grazing an edge may be decided differently by the two edge rules.
        if (ours.hit != theirs || (ours.hit && std::fabs(ours.distance - rh.ray.tfar) > 1e-5f * diagonal))
            ++disagreements;
    }
    // Integer division: 1500 / 1000 allows one disagreement.
    EXPECT_LE(disagreements, rays.size() / 1000);
    rtcReleaseScene(scene);
    rtcReleaseDevice(device);
}

} // namespace
} // namespace qorv
