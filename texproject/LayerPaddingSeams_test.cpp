// The seam edges of a tile's triangles: edges shared in space but not in the UV layout,
// found by position, once from each side, with the neighbour's coordinates along them.
#include "texproject/LayerPaddingSeams.h"

#include "geometry/Mesh.h"
#include "scene/MeshSceneObject.h"
#include "scene/Scene.h"
#include "scene/SubMeshSceneObject.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

// The quad's two triangles as two islands of a 64 x 64 tile (texels 0..16 and 32..48 in
// x): skirt texels beyond the first triangle's diagonal copy the second island at the
// place the surface runs on to (and the second's skirts beyond its diagonal the first);
// skirts beyond edges without a seam keep copying their own island.
TEST(LayerPaddingSeams, SkirtsBeyondASeamCopyTheIslandAcrossIt)
{
    struct Case {
        const char* name;
        bool mirrored;  // the second triangle's layout mirrored in u
    };
    for (const Case c : {Case{"moved", false}, Case{"mirrored", true}}) {
        SCOPED_TRACE(c.name);
        std::vector<PaddingUVTriangle> quad = seamQuad(0.5f);
        if (c.mirrored)
            for (vec2& uv : quad[1].uv)
                uv.x = 1.25f - uv.x;
        const std::vector<PaddingSeamEdge> seams = LayerPaddingSeams::findSeamEdges(quad);
        LayerPaddingRaster raster;
        ASSERT_TRUE(raster.rasterTriangles(64, 64, 0, 0, 0, quad));
        raster.smear(5);
        raster.buildRecords();
        const std::vector<PaddingSkirtPixel> before = raster.skirtPixels;
        const uint32_t moved = raster.continueAcrossSeams(quad, seams, 0.0, 0.0);
        EXPECT_GT(moved, 20u);
        ASSERT_EQ(raster.skirtPixels.size(), before.size());
        uint32_t across = 0, wrong = 0;
        for (size_t j = 0; j < before.size(); ++j) {
            const PaddingSkirtPixel& p = raster.skirtPixels[j];
            const bool beyondDiagonal = p.y > p.x + 1 && p.x >= 1 && p.y <= 14 && before[j].triangle == 1;
            const bool crossed = (p.flags & 1u) != 0;
            if (!beyondDiagonal) {
                // Beyond the first triangle's right edge there is no seam; the second
                // triangle's skirts that cross go to the first.
                if (before[j].triangle == 1)
                    wrong += crossed && p.x >= 17 && p.y <= 15 ? 1 : 0;
                else
                    wrong += crossed && p.triangle != 1 ? 1 : 0;
                continue;
            }
            ++across;
            bool ok = crossed && p.triangle == 2 && raster.isIsland(p.sourceX, p.sourceY) &&
                      raster.islandPixels[p.sourceIsland].x == p.sourceX &&
                      raster.islandPixels[p.sourceIsland].y == p.sourceY && p.distance == before[j].distance;
            if (!c.mirrored)
                ok = ok && std::abs(int32_t(p.sourceX) - (int32_t(p.x) + 32)) <= 1 &&
                     std::abs(int32_t(p.sourceY) - int32_t(p.y)) <= 1;
            // Moved: the same directions (identity); mirrored in u: u turns round.
            const PaddingSkirtReorientation& r = raster.skirtReorientation[j];
            const float m0 = c.mirrored ? -1.0f : 1.0f;
            ok = ok && std::fabs(r.m[0] - m0) < 1e-5f && std::fabs(r.m[1]) < 1e-5f && std::fabs(r.m[3]) < 1e-5f &&
                 std::fabs(r.m[4] - 1.0f) < 1e-5f && r.m[8] == 1.0f;
            if (!ok && wrong < 4)
                ADD_FAILURE() << "skirt (" << p.x << ", " << p.y << ") copies (" << p.sourceX << ", " << p.sourceY
                              << ") triangle " << p.triangle << " flags " << p.flags << " m " << r.m[0] << " "
                              << r.m[1] << " " << r.m[3] << " " << r.m[4];
            wrong += ok ? 0 : 1;
        }
        EXPECT_GT(across, 20u);
        EXPECT_EQ(wrong, 0u);
    }
    // Without seam edges nothing moves.
    LayerPaddingRaster raster;
    const std::vector<PaddingUVTriangle> quad = seamQuad(0.5f);
    ASSERT_TRUE(raster.rasterTriangles(64, 64, 0, 0, 0, quad));
    raster.smear(5);
    raster.buildRecords();
    EXPECT_EQ(raster.continueAcrossSeams(quad, {}, 0.0, 0.0), 0u);
}


// The project's seams map lists, per tile, the UV segments where the surface runs on
// across a seam, from each island's side; a deselected project lets it go.
TEST(LayerPaddingSeams, TheSeamsMapListsEachTilesSeamSegments)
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
    SmartReference<Scene> scene(new Scene(nullptr, true));
    SmartReference<MeshSceneObject> object(new MeshSceneObject(scene.get()));
    scene->addObject(object);
    object->setMesh(mesh, 0);
    SmartReference<SubMeshSceneObject> sub(new SubMeshSceneObject(scene.get()));
    object->addChild(sub.get(), false);
    sub->setSubMesh(SmartReference<Material>(), 0, mesh->indexCount, 0, 0);

    LayerProject project;
    EXPECT_TRUE(project.uvSeamsMap.empty());
    project.linkedMeshes.setMeshes({sub.get()}, {{UDIMTile{0, 0}, {sub.get()}}});
    project.updateUVSeamsMap();
    const std::vector<UVSeamsMap::Segment>* segments = project.uvSeamsMap.getSegments(UDIMTile{0, 0});
    ASSERT_TRUE(segments);
    ASSERT_EQ(segments->size(), 2u) << "the diagonal, once from each island";
    // Each segment is the diagonal in its own island's layout.
    const auto isDiagonal = [](const UVSeamsMap::Segment& s, float shift) {
        const auto near = [](vec2 a, vec2 b) { return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f; };
        const vec2 lo(0.0f + shift, 0.0f), hi(0.25f + shift, 0.25f);
        return (near(s.a, lo) && near(s.b, hi)) || (near(s.a, hi) && near(s.b, lo));
    };
    EXPECT_TRUE(isDiagonal((*segments)[0], 0.0f));
    EXPECT_TRUE(isDiagonal((*segments)[1], 0.5f));
    EXPECT_FALSE(project.uvSeamsMap.getSegments(UDIMTile{1, 0}));
    project.onDeselectProject(false);
    EXPECT_TRUE(project.uvSeamsMap.empty());
    LayerProject::clearRecompositePile();
}

}  // namespace
}  // namespace qorv
