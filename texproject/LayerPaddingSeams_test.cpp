// The seam edges of a tile's triangles: edges shared in space but not in the UV layout,
// found by position, once from each side, with the neighbour's coordinates along them.
#include "texproject/LayerPaddingSeams.h"

#include "geometry/Mesh.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// A unit quad in space from two triangles sharing its diagonal (0, 0, 0)-(1, 1, 0); the
// second triangle's coordinates are moved by `shift` in u.
std::vector<PaddingUVTriangle> seamQuad(float shift)
{
    PaddingUVTriangle a, b;
    a.uv[0] = vec2(0.0f, 0.0f), a.uv[1] = vec2(0.25f, 0.0f), a.uv[2] = vec2(0.25f, 0.25f);
    a.position[0] = vec3(0, 0, 0), a.position[1] = vec3(1, 0, 0), a.position[2] = vec3(1, 1, 0);
    a.number = 1;
    // Its corners run the other way along the diagonal: (1, 1) first.
    b.uv[0] = vec2(0.25f + shift, 0.25f), b.uv[1] = vec2(0.0f + shift, 0.25f), b.uv[2] = vec2(0.0f + shift, 0.0f);
    b.position[0] = vec3(1, 1, 0), b.position[1] = vec3(0, 1, 0), b.position[2] = vec3(0, 0, 0);
    b.number = 2;
    a.positioned = b.positioned = true;
    return {a, b};
}

TEST(LayerPaddingSeams, EdgesSharedInSpaceButNotInTheLayoutAreSeams)
{
    EXPECT_TRUE(LayerPaddingSeams::findSeamEdges(seamQuad(0.0f)).empty()) << "the layout runs on across the diagonal";

    const std::vector<PaddingSeamEdge> seams = LayerPaddingSeams::findSeamEdges(seamQuad(0.5f));
    ASSERT_EQ(seams.size(), 2u) << "once from each side";
    // Triangle 1's edge 2 (corners 2-0: (1, 1) to (0, 0)) and triangle 2's edge 2
    // (corners 2-0: (0, 0) to (1, 1)).
    EXPECT_EQ(seams[0].triangle, 1u);
    EXPECT_EQ(seams[0].edge, 2u);
    EXPECT_EQ(seams[0].neighbour, 2u);
    EXPECT_EQ(seams[0].neighbourA.x, 0.75f);  // at (1, 1, 0)
    EXPECT_EQ(seams[0].neighbourA.y, 0.25f);
    EXPECT_EQ(seams[0].neighbourB.x, 0.5f);  // at (0, 0, 0)
    EXPECT_EQ(seams[0].neighbourB.y, 0.0f);
    EXPECT_EQ(seams[0].neighbourInner.x, 0.5f);  // (0, 1, 0)
    EXPECT_EQ(seams[0].neighbourInner.y, 0.25f);
    EXPECT_EQ(seams[1].triangle, 2u);
    EXPECT_EQ(seams[1].edge, 2u);
    EXPECT_EQ(seams[1].neighbour, 1u);
    EXPECT_EQ(seams[1].neighbourA.x, 0.0f);  // at (0, 0, 0)
    EXPECT_EQ(seams[1].neighbourB.x, 0.25f);  // at (1, 1, 0)
    EXPECT_EQ(seams[1].neighbourB.y, 0.25f);
    EXPECT_EQ(seams[1].neighbourInner.x, 0.25f);  // (1, 0, 0)
    EXPECT_EQ(seams[1].neighbourInner.y, 0.0f);

    // No positions, or an edge three triangles share: no seam to follow.
    std::vector<PaddingUVTriangle> unplaced = seamQuad(0.5f);
    unplaced[1].positioned = false;
    EXPECT_TRUE(LayerPaddingSeams::findSeamEdges(unplaced).empty());
    std::vector<PaddingUVTriangle> fan = seamQuad(0.5f);
    fan.push_back(fan[1]);
    fan.back().number = 3;
    fan.back().position[1] = vec3(0, 1, 5);
    EXPECT_TRUE(LayerPaddingSeams::findSeamEdges(fan).empty());
}

// From a mesh whose vertices are split along the seam, as importers split them: the
// triangles carry the mesh's positions, so the seam is found though no index is shared.
TEST(LayerPaddingSeams, MeshTrianglesCarryTheirPositions)
{
    MeshDesc desc;
    desc.vertexCount = 6;
    desc.indexCount = 6;
    SmartReference<Mesh> mesh(new Mesh(desc));
    const std::vector<PaddingUVTriangle> quad = seamQuad(0.5f);
    float* p = mesh->allocAttrib(Mesh::AttribPosition, 3);
    float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
    for (uint32_t v = 0; v < 6; ++v) {
        const PaddingUVTriangle& t = quad[v / 3];
        p[3 * v] = t.position[v % 3].x, p[3 * v + 1] = t.position[v % 3].y, p[3 * v + 2] = t.position[v % 3].z;
        uv[2 * v] = t.uv[v % 3].x, uv[2 * v + 1] = t.uv[v % 3].y;
        mesh->indices[v] = v;
    }
    std::vector<PaddingUVTriangle> triangles;
    LayerPaddingRaster::appendMeshTriangles(*mesh, 1, 0, 6, triangles);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_TRUE(triangles[0].positioned);
    EXPECT_EQ(triangles[1].position[1].y, 1.0f);
    EXPECT_EQ(LayerPaddingSeams::findSeamEdges(triangles).size(), 2u);
    // Without positions the triangles cannot be matched.
    mesh->deleteAttrib(Mesh::AttribPosition);
    triangles.clear();
    LayerPaddingRaster::appendMeshTriangles(*mesh, 1, 0, 6, triangles);
    ASSERT_EQ(triangles.size(), 2u);
    EXPECT_FALSE(triangles[0].positioned);
    EXPECT_TRUE(LayerPaddingSeams::findSeamEdges(triangles).empty());
}

}  // namespace
}  // namespace qorv
