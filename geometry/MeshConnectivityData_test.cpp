/*
 * Checks the connectivity tables against small meshes whose neighbours, islands and densities can
 * be counted by hand. The helpers build meshes from raw arrays, and one of them verifies that
 * neighbour records agree in both directions. The tests then cover known shapes, the order in
 * which island ids are issued, queries past the end or without a mesh, very many islands, and the
 * fate of the tables when the token stays or changes.
 */
#include "geometry/MeshConnectivityData.h"

#include "geometry/MeshEditor.h"
#include "geometry/MeshTestShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

// A mesh from raw positions and indices, with or without UVs (u = x, v = z).
SmartReference<Mesh> meshConnMake(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                  bool withUVs)
{
    const uint32_t vertexCount = (uint32_t)(positions.size() / 3);
    // The index count is taken as given, so callers pass whole triangles. The copies below assume
    // 4-byte floats and indices.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), vertexCount, 0});
    std::memcpy(mesh->allocAttrib(Mesh::AttribPosition, 3), positions.data(), positions.size() * 4);
    if (withUVs) {
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < vertexCount; ++v) {
            uv[2 * v] = positions[3 * v];
            uv[2 * v + 1] = positions[3 * v + 2];
        }
    }
    std::memcpy(mesh->indices, indices.data(), indices.size() * 4);
    return mesh;
}

// `count` separate triangles in a row along x.
SmartReference<Mesh> meshConnLooseTriangles(uint32_t count, bool withUVs)
{
    std::vector<float> p;
    std::vector<uint32_t> i;
    for (uint32_t t = 0; t < count; ++t) {
        // Triangles are 1 wide and start 2 apart, leaving a gap of 1. No two share a position, so
        // neither the weld nor the position search can join them.
        const float x = 2.0f * (float)t;
        p.insert(p.end(), {x, 0, 0, x, 0, 1, x + 1, 0, 0});
        i.insert(i.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    return meshConnMake(p, i, withUVs);
}

// Every neighbour record must point back: t is neighbour e of n, and n's edge
// e ends at t's corner k (by position).
void meshConnExpectConsistent(MeshConnectivityData& data, const Mesh& mesh)
{
    // Reads positions with a fixed stride of 3, which holds for the meshes these tests build.
    auto pos = [&](uint32_t vertex) {
        const float* q = mesh.attribs[0] + 3ull * vertex;
        return vec3(q[0], q[1], q[2]);
    };
    for (uint32_t t = 0; t < data.getTriangleCount(); ++t) {
        TriNeighborData d;
        ASSERT_TRUE(data.getNeighbors(t, d));
        for (int k = 0; k < 3; ++k) {
            if (d.neighbors[k] == TriNeighborData::kNone) {
                continue;
            }
            const uint32_t n = d.neighbors[k];
            // A neighbour without a known edge fails here, before the edge is used as an array
            // index below.
            ASSERT_GE(d.edges[k], 0) << t << " " << k;
            TriNeighborData back;
            ASSERT_TRUE(data.getNeighbors(n, back));
            EXPECT_EQ(back.neighbors[d.edges[k]], t) << t << " edge " << k;
            // Edge e runs from corner e to corner e + 1, so its end is corner (e + 1) % 3; for e =
            // 2 that wraps to corner 0.
            const uint32_t endCorner = mesh.indices[3ull * n + (d.edges[k] + 1) % 3];
            EXPECT_EQ(pos(endCorner), pos(mesh.indices[3ull * t + k])) << t << " edge " << k;
        }
    }
}

TEST(MeshConnectivityData, NeighboursAndIslandsOfShapes)
{
    struct Case {
        const char* name;
        SmartReference<Mesh> mesh;
        uint32_t islands;          // after asking every triangle
        uint32_t borderSlots;      // neighbour slots without a neighbour
    };
    // The cube's faces have their own vertices (UV seams everywhere); the
    // no-UV cube takes the search by positions.
    SmartReference<Mesh> cubeNoUV = test::makeCube24();
    cubeNoUV->deleteAttrib(Mesh::AttribTexCoord);
    // Border slots follow from the shapes: a 3x3 grid has 3 open edges on each of 4 sides, which
    // makes 12, and 5 loose triangles have 3 each, which makes 15. The cube is closed and has
    // none.
    std::vector<Case> cases = {
        {"cube with seams", test::makeCube24(), 1, 0},
        {"cube without UVs", cubeNoUV, 1, 0},
        {"grid 3x3", test::makeGrid(3, 1.0f), 1, 12},
        {"loose triangles", meshConnLooseTriangles(5, true), 5, 15},
        {"loose triangles without UVs", meshConnLooseTriangles(4, false), 4, 12},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshConnectivityData data(c.mesh);
        EXPECT_EQ(data.getMeshToken(), c.mesh->token);
        meshConnExpectConsistent(data, *c.mesh);
        uint32_t border = 0;
        // Asking for every triangle's island makes sure all islands are issued before they are
        // counted.
        for (uint32_t t = 0; t < data.getTriangleCount(); ++t) {
            TriNeighborData d;
            data.getNeighbors(t, d);
            for (int k = 0; k < 3; ++k)
                border += d.neighbors[k] == TriNeighborData::kNone;
            data.getIslandID(t);
        }
        EXPECT_EQ(border, c.borderSlots);
        EXPECT_EQ(data.getIslandCount(), c.islands);
        uint32_t total = 0;
        for (uint32_t i = 0; i < data.getIslandCount(); ++i)
            total += data.getIslandSize(i);
        // The sizes add up to the triangle count only if each triangle was put in exactly one
        // island.
        EXPECT_EQ(total, data.getTriangleCount());
        EXPECT_EQ(data.getIslandSize(c.islands), 0u); // not issued
    }
}

TEST(MeshConnectivityData, IslandsIssuedInAskingOrderAndOutOfRange)
{
    // Two grids side by side, far apart: two shells.
    SmartReference<Mesh> a = test::makeGrid(2, 1.0f);
    std::vector<float> p(a->attribs[0], a->attribs[0] + 3 * a->vertexCount);
    std::vector<uint32_t> idx(a->indices, a->indices + a->indexCount);
    // The original counts are saved because p grows while it is being read; the loop must stop at
    // v0, not at the new end.
    const uint32_t v0 = a->vertexCount, t0 = a->indexCount / 3;
    for (uint32_t v = 0; v < v0; ++v)
        p.insert(p.end(), {p[3 * v] + 10, p[3 * v + 1], p[3 * v + 2]});
    for (uint32_t i = 0; i < a->indexCount; ++i)
        idx.push_back(idx[i] + v0);
    SmartReference<Mesh> two = meshConnMake(p, idx, true);
    MeshConnectivityData data(two);
    // No island has been asked for yet, so even id 0 has no size.
    EXPECT_EQ(data.getIslandSize(0), 0u);
    // Triangles t0 to 2 * t0 - 1 form the second shell. Asking there first gives it id 0 and
    // leaves id 1 to the first shell.
    EXPECT_EQ(data.getIslandID(t0 + 1), 0u); // the second shell, asked first
    EXPECT_EQ(data.getIslandID(0), 1u);
    EXPECT_EQ(data.getIslandID(t0 - 1), 1u);
    EXPECT_EQ(data.getIslandSize(0), t0);
    EXPECT_EQ(data.getIslandSize(1), t0);
    // 2 * t0 is the total triangle count, hence the first index past the end.
    EXPECT_EQ(data.getIslandID(2 * t0), MeshConnectivityData::kNoIsland);
    EXPECT_EQ(data.getNeighborIndex(0, t0), 0xFFFFFFFFu);
    EXPECT_EQ(data.getNeighborIndex(2 * t0, 0), 0xFFFFFFFFu);
    TriNeighborData d;
    EXPECT_FALSE(data.getNeighbors(2 * t0, d));
    ASSERT_TRUE(data.getNeighbors(0, d));
    for (uint32_t k = 0; k < 3; ++k) {
        if (d.neighbors[k] != TriNeighborData::kNone) {
            EXPECT_EQ(data.getNeighborIndex(0, d.neighbors[k]), k);
        }
    }

    MeshConnectivityData empty(nullptr);
    EXPECT_EQ(empty.getIslandID(0), MeshConnectivityData::kNoIsland);
    EXPECT_FALSE(empty.getNeighbors(0, d));
    EXPECT_EQ(empty.getNeighborIndex(0, 1), 0xFFFFFFFFu);
    uint32_t n[3];
    int8_t e[3];
    EXPECT_FALSE(MeshConnectivityData::getAttachedTris(nullptr, 0, n, e));
}

// Ids past 16 bits stay distinct (a 16-bit id would wrap onto the unassigned
// mark). Closed tetrahedra keep to the welded neighbour path.
TEST(MeshConnectivityData, MoreThan65535Islands)
{
    const uint32_t count = 65540;
    std::vector<float> p;
    std::vector<uint32_t> idx;
    for (uint32_t t = 0; t < count; ++t) {
        // Tetrahedra are laid out 256 to a row, 2 apart and 1 in size, so they never touch. Number
        // 257 stands at x = 2, z = 2.
        const float x = 2.0f * (float)(t % 256), z = 2.0f * (float)(t / 256);
        p.insert(p.end(), {x, 0, z, x + 1, 0, z, x, 0, z + 1, x, 1, z});
        const uint32_t b = 4 * t;
        idx.insert(idx.end(), {b, b + 2, b + 1, b, b + 1, b + 3, b + 1, b + 2, b + 3, b + 2, b, b + 3});
    }
    SmartReference<Mesh> mesh = meshConnMake(p, idx, true);
    MeshConnectivityData data(mesh);
    for (uint32_t t = 0; t < count; ++t)
        ASSERT_EQ(data.getIslandID(4 * t + 3), t);
    EXPECT_EQ(data.getIslandCount(), count);
    // The last id, 65539, is beyond 16 bits; its size shows that the list of sizes is indexed by
    // the full id as well.
    EXPECT_EQ(data.getIslandSize(count - 1), 4u);
    EXPECT_EQ(data.getIslandID(4 * 65535), 65535u);
}

TEST(MeshConnectivityData, TablesKeptForSameTokenAndDroppedOnEdit)
{
    SmartReference<Mesh> grid = test::makeGrid(2, 1.0f);
    MeshConnectivityData data(grid);
    TriNeighborData d;
    // This stores one record, and the island query then walks the connected grid and fills in the
    // rest.
    data.getNeighbors(0, d);
    data.getIslandID(0);
    const float density = data.getTexelDensity();
    EXPECT_NEAR(density, 1.0f, 1e-6f); // UVs span the unit square of a unit grid
    EXPECT_EQ(data.getComputedCount(), grid->indexCount / 3); // the island walk asked them all
    data.setMesh(grid); // same mesh, same token
    EXPECT_EQ(data.getComputedCount(), grid->indexCount / 3);
    EXPECT_EQ(data.getIslandCount(), 1u);

    MeshEditor::scale(grid, 2.0f);
    // scale changes the positions but not the token, so without this call setMesh would return
    // early and keep the old tables.
    grid->genToken();
    data.setMesh(grid); // edited in place: new token
    EXPECT_EQ(data.getComputedCount(), 0u);
    EXPECT_EQ(data.getIslandCount(), 0u);
    // Doubling the edges makes the surface 4 times as large while the UV area stays 1, so the
    // density is 1 / 4.
    EXPECT_NEAR(data.getTexelDensity(), 0.25f, 1e-6f);
    EXPECT_EQ(data.getMeshToken(), grid->token);
}

} // namespace
} // namespace qorv
