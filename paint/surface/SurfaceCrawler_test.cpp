#include "paint/surface/SurfaceCrawler.h"

#include "paint/surface/SurfaceTestOutput.h"
#include "paint/surface/SurfaceTestShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

namespace qorv {
namespace {

SurfaceCrawler::TileMap crawlTestTiles(const std::vector<SmartReference<Mesh>>& meshes)
{
    SurfaceCrawler::TileMap tiles;
    for (size_t m = 0; m < meshes.size(); ++m)
        tiles[UDIMTile{0, 0}].push_back({100 + m, meshes[m], 0, meshes[m]->indexCount});
    return tiles;
}

// Decode of the octahedral code (Cigolle et al., JCGT 2014), y the folding axis.
vec3 crawlTestDecode(uint32_t code)
{
    const float px = ((float)(code >> 12) - 2047.5f) / 2047.5f;
    const float pz = ((float)(code & 4095) - 2047.5f) / 2047.5f;
    float x = px, z = pz;
    const float y = 1.0f - std::fabs(px) - std::fabs(pz);
    if (y < 0.0f) {
        x = (1.0f - std::fabs(pz)) * (px < 0 ? -1.0f : 1.0f);
        z = (1.0f - std::fabs(px)) * (pz < 0 ? -1.0f : 1.0f);
    }
    const float l = std::sqrt(x * x + y * y + z * z);
    return vec3(x / l, y / l, z / l);
}

TEST(SurfaceCrawler, OctahedralCodesDecodeWithinSevenHundredthsOfADegree)
{
    std::mt19937 rng(7);
    std::normal_distribution<float> g;
    std::vector<vec3> dirs = {vec3(0, 1, 0), vec3(0, -1, 0), vec3(1, 0, 0), vec3(0, 0, -1), vec3(0.6f, -0.8f, 0)};
    for (int i = 0; i < 2000; ++i) {
        vec3 v(g(rng), g(rng), g(rng));
        dirs.push_back(v / length(v));
    }
    float worst = 0;
    for (const vec3& v : dirs) {
        const uint32_t code = SurfaceCrawler::octahedral24(v);
        ASSERT_LT(code, 1u << 24);
        const vec3 d = crawlTestDecode(code);
        worst = std::max(worst, std::acos(std::min(1.0f, dot(d, v))) * 57.29578f);
    }
    EXPECT_LT(worst, 0.07f);
}

// Quad 0-1-2-3 (two triangles sharing vertices 0 and 2), plus a third
// triangle across the seam edge 1-2 with its own copies of 1 and 2.
TEST(SurfaceCrawler, BorderEdgesIslandsAndNeighbourWords)
{
    // Positions: square in xz; a flap to the right.
    const std::vector<float> p = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, // 0..3
                                  1, 0, 0, 1, 0, 1, 2, 0, 0.5f};      // 4, 5 (copies of 1, 2), 6
    const std::vector<float> uv = {0, 0, 0.5f, 0, 0.5f, 1.25f, 0, 1, // quad
                                   0.6f, 0, 0.6f, 1, -0.2f, 0.5f};   // flap, elsewhere in UV
    const std::vector<uint32_t> idx = {0, 2, 1, 0, 3, 2, 4, 5, 6};
    SmartReference<Mesh> mesh = test::surfaceMesh(p, uv, idx);
    SurfaceCrawler crawler;
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> records;
    crawler.generateTrianglePatches(crawlTestTiles({mesh}), records, UDIMTile{0, 0});
    ASSERT_EQ(records.size(), 3u);
    // Two islands: the quad and the flap (the seam splits vertices).
    EXPECT_EQ(records[0].islandId, records[1].islandId);
    EXPECT_NE(records[0].islandId, records[2].islandId);
    ASSERT_EQ(crawler.islandEdgeStarts.size(), 2u);
    // The quad's border: its four outer edges; the flap: all three (open or seam).
    EXPECT_EQ(crawler.islandEdgeStarts[1] - crawler.islandEdgeStarts[0], 4u);
    EXPECT_EQ(crawler.borderEdges.size() - crawler.islandEdgeStarts[1], 3u);
    bool wrapped = false, keptNegative = false;
    for (const vec4& e : crawler.borderEdges) {
        EXPECT_LE(e.y, 1.0f);
        EXPECT_LE(e.w, 1.0f);
        wrapped = wrapped || std::fabs(e.y - 0.25f) < 1e-6f || std::fabs(e.w - 0.25f) < 1e-6f;
        keptNegative = keptNegative || e.x == -0.2f || e.z == -0.2f;
    }
    EXPECT_TRUE(wrapped);      // 1.25 became 0.25
    EXPECT_TRUE(keptNegative); // negatives stay
    // The seam neighbour is found by position; the diagonal is shared.
    EXPECT_EQ(records[0].neighbors[0], 1); // edge 0-2 is triangle 1's
    std::vector<uint32_t> uvWords, posWords, islandWords;
    SurfaceCrawler::packRecords(records, false, uvWords, posWords, islandWords);
    ASSERT_EQ(posWords.size(), 3u * 12u);
    EXPECT_EQ(posWords[3], (1u << 2) | records[0].neighborCorners[0]);
    float x = 0;
    std::memcpy(&x, &posWords[4], 4);
    EXPECT_EQ(x, 1.0f); // corner 1 of triangle 0 is vertex 2
    EXPECT_EQ(islandWords[2], records[2].islandId);

    std::ostringstream obj, json;
    for (size_t v = 0; v < p.size() / 3; ++v)
        obj << "v " << p[3 * v] << " " << p[3 * v + 1] << " " << p[3 * v + 2] << "\nvt " << uv[2 * v] << " " << uv[2 * v + 1]
            << "\n";
    for (size_t t = 0; t < idx.size() / 3; ++t)
        obj << "f " << idx[3 * t] + 1 << "/" << idx[3 * t] + 1 << " " << idx[3 * t + 1] + 1 << "/" << idx[3 * t + 1] + 1
            << " " << idx[3 * t + 2] + 1 << "/" << idx[3 * t + 2] + 1 << "\n";
    json << "{\"island\": [";
    for (size_t t = 0; t < records.size(); ++t)
        json << (t ? ", " : "") << records[t].islandId;
    json << "], \"borders\": [";
    for (size_t e = 0; e < crawler.borderEdges.size(); ++e) {
        const vec4& b = crawler.borderEdges[e];
        json << (e ? ", " : "") << "[" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << "]";
    }
    json << "]}\n";
    EXPECT_TRUE(test::surfaceOutputText("cr_seam.obj", obj.str()));
    EXPECT_TRUE(test::surfaceOutputText("cr_seam.json", json.str()));
}

TEST(SurfaceCrawler, LoneTriangleAndTwoMeshesOnOneTile)
{
    SmartReference<Mesh> lone = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
    // A closed tetrahedron with shared vertices: one island without border edges.
    SmartReference<Mesh> tet = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f},
                                             {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3});
    SurfaceCrawler crawler;
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> records;
    crawler.generateTrianglePatches(crawlTestTiles({tet, lone}), records, UDIMTile{0, 0});
    ASSERT_EQ(records.size(), 5u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(records[4].neighbors[k], -1);
    for (int t = 0; t < 4; ++t)
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(records[t].neighbors[k], 0);
            EXPECT_LT(records[t].neighbors[k], 4);
        }
    // The closed island has its own id and an empty border range; the lone
    // triangle of the next mesh gets the next id.
    EXPECT_EQ(records[0].islandId, 1u);
    EXPECT_EQ(records[4].islandId, 2u);
    ASSERT_EQ(crawler.islandEdgeStarts.size(), 2u);
    EXPECT_EQ(crawler.islandEdgeStarts[0], crawler.islandEdgeStarts[1]);
    EXPECT_EQ(crawler.borderEdges.size(), 3u);
    std::vector<uint32_t> uvWords, posWords, islandWords;
    SurfaceCrawler::packRecords(records, false, uvWords, posWords, islandWords);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(posWords[4 * 12 + 4 * k + 3], 0xFFFFFFFFu);

    // Offsets: the second mesh's neighbours count past the first mesh's triangles.
    SmartReference<Mesh> tet2 = test::surfaceMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0.5f},
                                              {0, 2, 1, 0, 1, 3, 1, 2, 3, 2, 0, 3});
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> two;
    crawler.generateTrianglePatches(crawlTestTiles({tet, tet2}), two, UDIMTile{0, 0});
    ASSERT_EQ(two.size(), 8u);
    for (int t = 4; t < 8; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_GE(two[t].neighbors[k], 4);
    // A tile not in the map or off the positive quadrant gives nothing.
    std::vector<SurfaceCrawler::TrianglePatchShaderInfo> none;
    crawler.generateTrianglePatches(crawlTestTiles({tet}), none, UDIMTile{-1, 0});
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace qorv
