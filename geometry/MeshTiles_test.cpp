#include "geometry/MeshEditor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qorv {
namespace {

// Triangles given by their corner UVs; positions are the vertex number on x.
SmartReference<Mesh> makeUVMesh(const std::vector<float>& uvs, const std::vector<uint32_t>& indices,
                                const std::vector<uint32_t>& lines = {})
{
    const uint32_t vertices = (uint32_t)uvs.size() / 2;
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{(uint32_t)indices.size(), vertices, (uint32_t)lines.size()});
    float* p = mesh->allocAttrib(0, 3);
    for (uint32_t v = 0; v < vertices; ++v) {
        p[3 * v] = (float)v;
        p[3 * v + 1] = p[3 * v + 2] = 0.0f;
    }
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs.data(), 4 * uvs.size());
    std::memcpy(mesh->indices, indices.data(), 4 * indices.size());
    if (!lines.empty())
        std::memcpy(mesh->wireframeIndices, lines.data(), 4 * lines.size());
    return mesh;
}

const MeshEditor::TileMesh* findTile(const Array<MeshEditor::TileMesh>& tiles, uint32_t udim)
{
    for (const MeshEditor::TileMesh& t : tiles)
        if (t.tile.udim() == udim)
            return &t;
    return nullptr;
}

TEST(MeshTiles, TrianglesGoToTheTileOfTheirCentroid)
{
    // Triangle 0 in tile 1002; triangle 1 (centroid u < 0) in 1001; triangle 2
    // in 1001 sharing vertex 2 with triangle 0.
    SmartReference<Mesh> mesh = makeUVMesh({1.1f, 0.3f, 1.5f, 0.2f, 1.0f, 0.7f, -0.3f, 0.5f, -0.5f, 0.6f, -0.1f, 0.4f,
                                            0.2f, 0.2f, 0.3f, 0.9f},
                                           {0, 1, 2, 3, 4, 5, 2, 6, 7}, {0, 1, 1, 2, 2, 6, 3, 0});
    Array<MeshEditor::TileMesh> tiles = MeshEditor::splitMeshIntoTiles(mesh, 0, 9, 0, 8);
    ASSERT_EQ(tiles.size(), 2u);
    const MeshEditor::TileMesh* t1002 = findTile(tiles, 1002);
    const MeshEditor::TileMesh* t1001 = findTile(tiles, 1001);
    ASSERT_TRUE(t1002 && t1001);
    EXPECT_EQ(t1002->tile.u, 1);
    const Mesh& a = *t1002->mesh;
    ASSERT_EQ(a.vertexCount, 3u);
    const float* uv = a.attribs[Mesh::AttribTexCoord];
    EXPECT_NEAR(uv[0], 0.1f, 1e-6f);
    EXPECT_NEAR(uv[2], 0.5f, 1e-6f);
    EXPECT_EQ(uv[4], 0.0f); // u = 1.0 is the near edge of tile 1002
    EXPECT_NEAR(uv[5], 0.7f, 1e-6f);
    // Wireframe: 0-1 and 1-2 in 1002; 2-6 in 1001 (both ends there); 3-0 nowhere.
    EXPECT_EQ(a.wireframeIndexCount, 4u);
    const Mesh& b = *t1001->mesh;
    EXPECT_EQ(b.vertexCount, 6u); // 2, 3, 4, 5, 6, 7: vertex 2 copied into both tiles
    EXPECT_EQ(b.wireframeIndexCount, 2u);
    EXPECT_NEAR(b.attribs[Mesh::AttribTexCoord][2 * t1001->vertexMap.at(3)], 0.3f, 1e-6f);
    // Indices follow the vertex map; positions came along.
    for (uint32_t i = 0; i < b.indexCount; ++i)
        EXPECT_LT(b.indices[i], b.vertexCount);
    EXPECT_EQ(b.attribs[0][3 * t1001->vertexMap.at(7)], 7.0f);
}

TEST(MeshTiles, FarEdgeStaysOnItsTile)
{
    // A triangle of tile 1002 touching its right edge u = 2.0.
    SmartReference<Mesh> mesh = makeUVMesh({1.5f, 0.1f, 2.0f, 0.1f, 2.0f, 0.9f}, {0, 1, 2});
    Array<MeshEditor::TileMesh> tiles = MeshEditor::splitMeshIntoTiles(mesh, 0, 3, 0, 0);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].tile.udim(), 1002u);
    const float* uv = tiles[0].mesh->attribs[Mesh::AttribTexCoord];
    EXPECT_EQ(uv[2], 1.0f);
    EXPECT_EQ(uv[4], 1.0f);
}

TEST(MeshTiles, EmptyAndClampedRanges)
{
    SmartReference<Mesh> mesh = makeUVMesh({0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f}, {0, 1, 2}, {0, 1});
    EXPECT_TRUE(MeshEditor::splitMeshIntoTiles(mesh, 0, 0, 0, 2).empty());
    EXPECT_EQ(MeshEditor::splitMeshIntoTiles(mesh, 0, 1000, 0, 1000).size(), 1u);
    EXPECT_TRUE(MeshEditor::splitMeshIntoTiles(mesh, 1, 1000, 0, 0).empty()); // no whole triangle left
    EXPECT_TRUE(MeshEditor::splitMeshIntoTiles(nullptr, 0, 3, 0, 0).empty());
}

} // namespace
} // namespace qorv
