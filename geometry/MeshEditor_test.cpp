/*
 * Checks the mesh operations against meshes small enough to work out by hand: a plane, a cube with
 * 24 vertices, a grid and a few triangles written out as arrays. Each test builds its own mesh,
 * runs one or more operations and reads the attribute arrays back, mostly through one accessor for
 * three-component slots. In-place edits accumulate within a test, so the order of its steps
 * matters. Expected values come from geometry or from a separate count, and several tests also pin
 * the result for null meshes or absent slots.
 */
#include "geometry/MeshEditor.h"

#include "geometry/MeshTestShapes.h"
#include "geometry/MeshTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

namespace qorv {
namespace {

// Steps by the slot's own component count, in 64 bits so that the offset cannot wrap. The slot
// must be allocated with at least three components and v must be a valid vertex, because nothing
// is checked here.
vec3 slot3(const Mesh& mesh, uint32_t slot, uint32_t v)
{
    const float* p = mesh.attribs[slot] + (uint64_t)v * mesh.attribComponents[slot];
    return {p[0], p[1], p[2]};
}

TEST(MeshEditor, PlaneAndBounds)
{
    // Size 2 means the plane is centred on the origin and spans -1 to 1 in x and z, with y = 0
    // throughout.
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    EXPECT_EQ(plane->indexCount, 6u);
    EXPECT_EQ(plane->wireframeIndexCount, 0u);
    float lo[3], hi[3];
    ASSERT_TRUE(MeshEditor::computeBounds(plane, lo, hi));
    EXPECT_EQ(lo[0], -1.0f);
    EXPECT_EQ(hi[2], 1.0f);
    EXPECT_EQ(hi[1], 0.0f);
    // The outline is four edges of two indices each, hence 8.
    EXPECT_EQ(MeshEditor::createPlane(2.0f, true)->wireframeIndexCount, 8u);
    // The plane faces +y: its triangles wind counter-clockwise seen from above.
    const vec3 a = slot3(*plane, 0, plane->indices[0]), b = slot3(*plane, 0, plane->indices[1]),
               c = slot3(*plane, 0, plane->indices[2]);
    EXPECT_GT(cross(b - a, c - a).y, 0.0f);

    EXPECT_FALSE(MeshEditor::computeBounds(nullptr, lo, hi));
    SmartReference<Mesh> empty = new Mesh(MeshDesc{});
    EXPECT_FALSE(MeshEditor::computeBounds(empty, lo, hi));
    EXPECT_EQ(MeshEditor::computeTexelDensity(empty), -1.0);
}

TEST(MeshEditor, UVBoundsOutliersAndTexelDensity)
{
    // Pins the outlier limit from both sides. A u of 200 gives u^2 + v^2 above 40000, well over
    // 10000, so 10 such samples in 100 reach the tenth that makes the call fail, while 9 still
    // succeed.
    for (uint32_t far : {10u, 9u}) {
        SmartReference<Mesh> mesh = new Mesh(MeshDesc{0, 100, 0});
        float* uv = mesh->allocAttrib(Mesh::AttribTexCoord, 2);
        for (uint32_t v = 0; v < 100; ++v) {
            uv[2 * v] = v < far ? 200.0f : 0.01f * (float)v;
            uv[2 * v + 1] = 0.5f;
        }
        // The box is read after the failing call too, so it must be filled from the remaining
        // samples either way; their largest u is 0.99. The third component must be written as 0
        // although the slot holds only two.
        float lo[3], hi[3];
        EXPECT_EQ(MeshEditor::computeUVBounds(mesh, lo, hi), far == 9u);
        EXPECT_LT(hi[0], 1.0f); // the outliers never widen the box
        EXPECT_EQ(lo[2], 0.0f);
    }
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    double stretch = -1.0;
    // The UVs cover the unit square, area 1, and the surface covers 2 x 2 = 4, so the density is 1
    // / 4.
    EXPECT_DOUBLE_EQ(MeshEditor::computeTexelDensity(plane, &stretch), 0.25);
    EXPECT_NEAR(stretch, 0.5, 1e-6); // UV edges are half the 3D edges
}

TEST(MeshEditor, ScaleAndFlip)
{
    SmartReference<Mesh> plane = MeshEditor::createPlane(2.0f, false);
    // A factor of one on all axes reports false, so false here does not mean a broken mesh.
    EXPECT_FALSE(MeshEditor::scale(plane, 1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(MeshEditor::scale(plane, 2.0f));
    EXPECT_EQ(slot3(*plane, 0, 0).x, -2.0f);
    EXPECT_EQ(slot3(*plane, Mesh::AttribNormal, 0).y, 1.0f);

    // Elements 3 to 5 are the normal of vertex 1, tilted to (1, 1, 0) / sqrt(2) so that a
    // non-uniform scale has to turn it.
    float* n = plane->attribs[Mesh::AttribNormal];
    n[3] = n[4] = 1.0f / std::sqrt(2.0f);
    n[5] = 0.0f;
    ASSERT_TRUE(MeshEditor::scale(plane, 1.0f, 2.0f, 1.0f));
    EXPECT_NEAR(slot3(*plane, Mesh::AttribNormal, 0).y, 1.0f, 1e-6f);
    // Normals scale by the inverse factors and are then renormalised: doubling y turns the
    // direction (1, 1, 0) into (1, 0.5, 0), whose length is sqrt(1.25). Multiplying by the factors
    // instead would lean it towards y.
    const vec3 tilted = slot3(*plane, Mesh::AttribNormal, 1);
    EXPECT_NEAR(tilted.x, 1.0f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(tilted.y, 0.5f / std::sqrt(1.25f), 1e-6f);

    ASSERT_TRUE(MeshEditor::flipTexCoords(plane, false, true));
    EXPECT_EQ(plane->attribs[Mesh::AttribTexCoord][1], 1.0f);
    SmartReference<Mesh> bare = new Mesh(MeshDesc{0, 3, 0});
    // With no texture coordinates the flip fails, yet the slot's chunk key must still be reset to
    // 0.
    bare->attribChunkKeys[Mesh::AttribTexCoord] = 9;
    EXPECT_FALSE(MeshEditor::flipTexCoords(bare, true, true));
    EXPECT_EQ(bare->attribChunkKeys[Mesh::AttribTexCoord], 0u);
}

TEST(MeshEditor, NormalsWeighEveryTriangleEqually)
{
    // Two triangles of very different area share vertex 0: one in z = 0, one tilted.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 5, 0});
    // The areas are 5000 and 0.0001. Equal weights give (1, 0, 1) / sqrt(2) at vertex 0, whereas
    // area weighting would give almost exactly (0, 0, 1).
    const float positions[15] = {0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0.01f, 0.01f, 0, -0.01f, 0.01f};
    std::memcpy(mesh->allocAttrib(0, 3), positions, sizeof positions);
    const uint32_t tris[6] = {0, 1, 2, 0, 3, 4};
    std::memcpy(mesh->indices, tris, sizeof tris);
    ASSERT_TRUE(MeshEditor::generateNormals(mesh));
    const vec3 first(0, 0, 1), second = cross(vec3(0, 0.01f, 0.01f), vec3(0, -0.01f, 0.01f)) /
                                        length(cross(vec3(0, 0.01f, 0.01f), vec3(0, -0.01f, 0.01f)));
    const vec3 expected = (first + second) / length(first + second);
    const vec3 got = slot3(*mesh, Mesh::AttribNormal, 0);
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_NEAR(got.z, expected.z, 1e-5f);
}

TEST(MeshEditor, FusedNormalsAreEqualAtSharedPositions)
{
    SmartReference<Mesh> cube = test::makeCube24();
    ASSERT_TRUE(MeshEditor::generateFusedNormals(cube));
    // The three vertices at a corner share one normal: the diagonal direction.
    for (uint32_t v = 0; v < 24; ++v) {
        // The expected diagonal is the position itself made unit length, which relies on the cube
        // being centred on the origin.
        const vec3 p = slot3(*cube, 0, v), n = slot3(*cube, Mesh::AttribNormal, v);
        const vec3 expected = p / length(p);
        EXPECT_NEAR(dot(n, expected), 1.0f, 1e-5f) << v;
    }
    // Positions alone are not enough here: the fused variant needs an existing normal slot, while
    // generateNormals above starts without one.
    SmartReference<Mesh> noNormals = new Mesh(MeshDesc{0, 3, 0});
    noNormals->allocAttrib(0, 3);
    EXPECT_FALSE(MeshEditor::generateFusedNormals(noNormals));
}

TEST(MeshEditor, BakeVectorsAtACubeCorner)
{
    SmartReference<Mesh> cube = test::makeCube24();
    ASSERT_TRUE(MeshEditor::generateBakeVectors(cube));
    for (uint32_t v = 0; v < 24; ++v) {
        // All three vertices at a corner must get the same bake direction, along the diagonal, so
        // that the directions do not split at the cube's hard edges.
        const vec3 p = slot3(*cube, 0, v), d = slot3(*cube, Mesh::AttribBakeDirection, v);
        EXPECT_NEAR(dot(d, p / length(p)), 1.0f, 1e-5f) << v;
    }
}

TEST(MeshEditor, SanitizeTangentSpace)
{
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{0, 2, 0});
    const float tangents[6] = {NAN, 0, 0, 0.5f, 0, 0};
    // The second normal holds the lowest finite float, so a test for NaN and infinity alone would
    // let it through.
    const float normals[6] = {0, INFINITY, 0, 0, -3.4028235e38f, 1};
    std::memcpy(mesh->allocAttrib(Mesh::AttribTangent, 3), tangents, sizeof tangents);
    std::memcpy(mesh->allocAttrib(Mesh::AttribNormal, 3), normals, sizeof normals);
    EXPECT_TRUE(MeshEditor::sanitizeTangentSpace(mesh, true));
    EXPECT_TRUE(std::isnan(mesh->attribs[Mesh::AttribTangent][0])); // normals only
    EXPECT_EQ(slot3(*mesh, Mesh::AttribNormal, 0), vec3(0, 0, 1));
    EXPECT_EQ(slot3(*mesh, Mesh::AttribNormal, 1), vec3(0, 0, 1));
    EXPECT_TRUE(MeshEditor::sanitizeTangentSpace(mesh, false));
    EXPECT_EQ(slot3(*mesh, Mesh::AttribTangent, 0), vec3(1, 0, 0));
    // A finite tangent is kept as it is, even at length 0.5: sanitising replaces bad vectors but
    // does not normalise good ones.
    EXPECT_EQ(slot3(*mesh, Mesh::AttribTangent, 1), vec3(0.5f, 0, 0));
}

// Distinct vertices by their bytes over the slots not in the mask.
size_t distinctVertices(const Mesh& mesh, uint32_t ignoreMask)
{
    // Joins the raw bytes of the slots that count into one key per vertex. The set drops repeats,
    // so its size is the vertex count a weld with the same mask should reach.
    std::set<std::vector<uint8_t>> seen;
    for (uint32_t v = 0; v < mesh.vertexCount; ++v) {
        std::vector<uint8_t> bytes;
        for (uint32_t s = 0; s < Mesh::kAttribSlots; ++s) {
            if (!mesh.attribs[s] || (ignoreMask >> s) & 1)
                continue;
            const uint8_t* p = reinterpret_cast<const uint8_t*>(mesh.attribs[s] + (uint64_t)v * mesh.attribComponents[s]);
            bytes.insert(bytes.end(), p, p + 4 * mesh.attribComponents[s]);
        }
        seen.insert(bytes);
    }
    return seen.size();
}

TEST(MeshEditor, ExplodeAndWeldTheCube)
{
    SmartReference<Mesh> cube = test::makeCube24();
    SmartReference<Mesh> exploded = MeshEditor::explode(cube);
    // Twelve triangles with three corners each give 36 vertices, numbered in corner order.
    ASSERT_EQ(exploded->vertexCount, 36u);
    EXPECT_EQ(exploded->polyGroups.size(), 6u);
    for (uint32_t j = 0; j < 36; ++j) {
        EXPECT_EQ(exploded->indices[j], j);
        EXPECT_EQ(slot3(*exploded, 0, j), slot3(*cube, 0, cube->indices[j]));
    }
    // Wireframe index k refers to the last corner of its old vertex.
    for (uint32_t k = 0; k < 48; ++k)
        EXPECT_EQ(exploded->indices[exploded->wireframeIndices[k]], exploded->wireframeIndices[k]) << k;

    struct Case { uint32_t mask; uint32_t vertices; };
    // Mask 0 undoes the explode, back to 24 vertices. 0x7C sets bits 2 to 6, so those slots no
    // longer keep vertices apart and the three at each cube corner merge, leaving 8.
    for (Case c : {Case{0, 24}, Case{0x7C, 8}}) {
        SmartReference<Mesh> welded = MeshEditor::weld(exploded, c.mask);
        ASSERT_TRUE(welded);
        EXPECT_EQ(welded->vertexCount, c.vertices);
        EXPECT_EQ(welded->vertexCount, distinctVertices(*exploded, c.mask));
        // Every corner still points at a vertex with its own position.
        for (uint32_t j = 0; j < 36; ++j)
            EXPECT_EQ(slot3(*welded, 0, welded->indices[j]), slot3(*exploded, 0, j));
        // The tangent slot must come through with its three components under both masks.
        EXPECT_EQ(welded->attribComponents[Mesh::AttribTangent], 3);
    }
    EXPECT_FALSE(MeshEditor::explode(nullptr));
    EXPECT_FALSE(MeshEditor::weld(nullptr, 0));
}

TEST(MeshEditor, MirroredTangentSplit)
{
    // Without texture coordinates there is no winding to compare, and the same mesh object comes
    // back rather than a copy.
    SmartReference<Mesh> noUV = new Mesh(MeshDesc{3, 3, 0});
    noUV->allocAttrib(0, 3);
    EXPECT_EQ(MeshEditor::splitMirroredTangents(noUV).get(), noUV.get());

    // Two triangles sharing the edge 1-2; the second's UVs mirror the first's across it.
    SmartReference<Mesh> mesh = new Mesh(MeshDesc{6, 4, 0});
    const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    // In UV space the first triangle has a signed double area of +1 and the second, taken as 2, 1,
    // 3, has -1, while in 3D both wind the same way. Only the UVs are mirrored.
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 0, 0};
    const float bitangent[3] = {0, 1, 0};
    std::memcpy(mesh->allocAttrib(0, 3), positions, sizeof positions);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uvs, sizeof uvs);
    mesh->allocAttrib(Mesh::AttribBitangent, 3, bitangent);
    const uint32_t tris[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(mesh->indices, tris, sizeof tris);
    SmartReference<Mesh> split = MeshEditor::splitMirroredTangents(mesh);
    ASSERT_TRUE(split);
    // The first triangle keeps the frame; the second's shared corners got
    // their own vertices with reversed bitangents (6 after the weld: 0, 1, 2 and
    // the copies of 1 and 2, plus 3).
    EXPECT_EQ(split->vertexCount, 6u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(slot3(*split, Mesh::AttribBitangent, split->indices[k]).y, 1.0f);
    EXPECT_EQ(slot3(*split, Mesh::AttribBitangent, split->indices[3]).y, -1.0f);
    EXPECT_EQ(slot3(*split, Mesh::AttribBitangent, split->indices[4]).y, -1.0f);
    // Index entries 2 and 3 both named vertex 2 before the split, so they must now differ.
    EXPECT_NE(split->indices[3], split->indices[2]);
}

TEST(MeshEditor, MeshTreeIsCachedByToken)
{
    SmartReference<Mesh> grid = test::makeGrid(4, 1.0f);
    MeshTree* first = MeshEditor::getMeshTree(grid);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(MeshEditor::getMeshTree(grid), first);
    EXPECT_EQ(first->meshToken, grid->token);
    // A new token is what marks the cached tree as stale. The check afterwards compares tokens
    // instead of pointers, since an address alone would not show which state of the mesh the tree
    // was built from.
    grid->genToken();
    MeshTree* second = MeshEditor::getMeshTree(grid);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->meshToken, grid->token);
    EXPECT_EQ(MeshEditor::getMeshTree(nullptr), nullptr);
}

} // namespace
} // namespace qorv
