/*
 * Checks the connectivity tables MeshEditor derives from a mesh: which vertices coincide, which
 * triangles meet and which ones form a polygon. The main subject is a cube whose 8 corners are
 * each stored three times, which separates matching by position from matching that also demands
 * equal normals. A lone triangle, a pulled-apart cube and an open grid supply the cases without
 * neighbours. The tables are flat arrays of 32-bit words, and the expected values spell out their
 * layout.
 */
#include "geometry/MeshEditor.h"

#include "geometry/MeshTestShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace qorv {
namespace {

std::vector<uint32_t> toVector(const Array<uint32_t>& a) { return std::vector<uint32_t>(a.begin(), a.end()); }

TEST(MeshAdjacency, FusedAndDuplicateMapsOfTheCube)
{
    SmartReference<Mesh> cube = test::makeCube24();
    Array<uint32_t> fused;
    ASSERT_TRUE(MeshEditor::generateFusedIndexMap(cube, fused, false));
    ASSERT_EQ(fused.size(), 24u);
    for (uint32_t v = 0; v < 24; ++v) {
        const float* p = cube->attribs[0] + 3 * v;
        uint32_t lowest = v;
        // The reference answer is found by brute force: the first earlier vertex with the same 12
        // position bytes, or v itself when there is none.
        for (uint32_t w = 0; w < v; ++w)
            if (std::memcmp(cube->attribs[0] + 3 * w, p, 12) == 0) {
                lowest = w;
                break;
            }
        EXPECT_EQ(fused[v], lowest) << v;
    }
    Array<uint32_t> smooth;
    ASSERT_TRUE(MeshEditor::generateFusedIndexMap(cube, smooth, true));
    for (uint32_t v = 0; v < 24; ++v)
        EXPECT_EQ(smooth[v], v); // flat normals keep every vertex apart

    Array<uint32_t> duplicates;
    ASSERT_TRUE(MeshEditor::generateDuplicateVertexMap(cube, duplicates));
    // Two words per vertex, a code and an offset, make 48; the lists of the 8 groups of 3 vertices
    // follow.
    ASSERT_EQ(duplicates.size(), 48u + 24u);
    int representatives = 0, members = 0;
    for (uint32_t v = 0; v < 24; ++v) {
        representatives += duplicates[2 * v] == 3;
        members += duplicates[2 * v] == 0;
    }
    EXPECT_EQ(representatives, 8);
    EXPECT_EQ(members, 16);
    EXPECT_EQ(cube->extras.sharedVertices.size(), 8u);
    // Each group's list starts with its representative, at its offset.
    for (uint32_t v = 0; v < 24; ++v)
        if (duplicates[2 * v] == 3) {
            // The offset counts from the end of the 48-word head, not from the start of the array.
            EXPECT_EQ(duplicates[48 + duplicates[2 * v + 1]], v);
        }

    SmartReference<Mesh> distinct = new Mesh(MeshDesc{3, 3, 0});
    const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(distinct->allocAttrib(0, 3), positions, sizeof positions);
    const uint32_t tri[3] = {0, 1, 2};
    std::memcpy(distinct->indices, tri, sizeof tri);
    ASSERT_TRUE(MeshEditor::generateDuplicateVertexMap(distinct, duplicates));
    // Code 1 is a vertex without a twin. The array held 72 words before the call, so old contents
    // must be replaced, not appended to.
    EXPECT_EQ(toVector(duplicates), (std::vector<uint32_t>{1, 0, 1, 0, 1, 0}));
    EXPECT_TRUE(distinct->extras.sharedVertices.empty());

    Array<uint32_t> valence;
    ASSERT_TRUE(MeshEditor::generateVertexValenceMap(distinct, valence, false));
    // Three pairs of triangle count and list offset, then the lists: each vertex is used once, by
    // triangle 0.
    EXPECT_EQ(toVector(valence), (std::vector<uint32_t>{1, 0, 1, 1, 1, 2, 0, 0, 0}));

    Array<uint32_t> adjacency;
    ASSERT_TRUE(MeshEditor::generateSmoothAdjacencyMap(cube, adjacency));
    ASSERT_EQ(adjacency.size(), 12u + 12u * 2u); // each face's two triangles touch each other only
    for (uint32_t t = 0; t < 12; ++t) {
        // This has to stop the test, because the next lines use the value as an index into the
        // array.
        ASSERT_NE(adjacency[t], 0xFFFFFFFFu);
        EXPECT_EQ(adjacency[adjacency[t]], 1u);
        EXPECT_EQ(adjacency[adjacency[t] + 1], t ^ 1u);
    }
    EXPECT_FALSE(MeshEditor::generateSmoothAdjacencyMap(distinct, adjacency)); // no normals: refused
    // Triangles that share no smooth vertex have no neighbour record.
    const float up[3] = {0, 0, 1};
    SmartReference<Mesh> apart = MeshEditor::explode(cube);
    apart->allocAttrib(Mesh::AttribNormal, 3, up);
    float* p = apart->attribs[0];
    // Exploded vertices come in threes, so vertex 7 belongs to triangle 2 and moves 20 units along
    // x.
    for (uint32_t v = 0; v < apart->vertexCount; ++v)
        p[3 * v] += 10.0f * (float)(v / 3); // every triangle moved apart
    ASSERT_TRUE(MeshEditor::generateSmoothAdjacencyMap(apart, adjacency));
    EXPECT_EQ(toVector(adjacency), std::vector<uint32_t>(12, 0xFFFFFFFFu));
}

TEST(MeshAdjacency, PolygonGrouping)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{60, 3, 0});
    Mesh::PolyGroup g = MeshEditor::findPolygonGrouping(mesh, 9);
    // Without groups a triangle stands alone, starting at index 9 * 3 = 27.
    EXPECT_EQ(g.firstIndex, 27u);
    EXPECT_EQ(g.triangleCount, 1u);
    mesh->polyGroups.push_back({0, 4});
    mesh->polyGroups.push_back({12, 2});
    g = MeshEditor::findPolygonGrouping(mesh, 5);
    // The group at index 12 starts with triangle 4 and covers triangles 4 and 5.
    EXPECT_EQ(g.firstIndex, 12u);
    EXPECT_EQ(g.triangleCount, 2u);
}

TEST(MeshAdjacency, TrianglePatchAcrossSeamsAndSharedEdges)
{
    SmartReference<Mesh> cube = test::makeCube24();
    MeshEditor::TrianglePatch patch;
    ASSERT_TRUE(MeshEditor::getTrianglePatch(cube, 0, patch));
    // Triangle 0 (0, 1, 2): edge 2 (2 -> 0) is shared with triangle 1 through
    // the same vertices; edges 0 and 1 cross to other faces over UV seams.
    EXPECT_EQ(patch.neighbours[2], 1);
    EXPECT_TRUE(patch.uvContinuous[2]);
    for (int e = 0; e < 2; ++e) {
        EXPECT_GE(patch.neighbours[e], 2) << e;
        EXPECT_FALSE(patch.uvContinuous[e]) << e;
    }
    EXPECT_FALSE(MeshEditor::getTrianglePatch(cube, 12, patch));
}

TEST(MeshAdjacency, AttachedTrianglesByPosition)
{
    SmartReference<Mesh> cube = test::makeCube24();
    uint32_t neighbours[3];
    uint8_t edges[3];
    ASSERT_TRUE(MeshEditor::getAttachedTris(cube, 0, neighbours, edges));
    EXPECT_EQ(neighbours[2], 1u);
    SmartReference<Mesh> grid = test::makeGrid(1, 1.0f); // two triangles, open borders
    // False here reports open edges, yet the neighbours are still filled in, as the count below
    // shows.
    EXPECT_FALSE(MeshEditor::getAttachedTris(grid, 0, neighbours, edges));
    int open = 0;
    for (uint32_t n : neighbours)
        open += n == 0xFFFFFFFFu;
    EXPECT_EQ(open, 2);
    EXPECT_FALSE(MeshEditor::getAttachedTris(grid, 2, neighbours, edges));
}

} // namespace
} // namespace qorv
