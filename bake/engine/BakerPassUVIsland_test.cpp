/*
 * Checks the UV island analysis, its SVG text and file, the pass's finish step, its stored setting
 * and its drawing on the GPU. Most tests turn a flat list of UV corners into a small mesh, run
 * addTriangles and then findIslands over it, and compare the resulting record with counts worked
 * out by hand or by an independent algorithm. That order matters, because the island numbers and
 * the vertex data exist only after findIslands. The GPU test goes on to createBuffers and process
 * and reads the texels back.
 */
#include "bake/engine/BakerPassUVIsland.h"

#include "bake/engine/BakerState.h"
#include "core/ChildProcess.h"
#include "core/MemoryStream.h"
#include "core/Resource.h"
#include "core/SerializerRead.h"
#include "core/SerializerWrite.h"
#include "geometry/Mesh.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderResource.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/TextureDesc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>

namespace qorv {
namespace {

// A mesh of the given UV corners, one vertex a corner, three corners a triangle.
SmartReference<Mesh> uvIslandTestMesh(const std::vector<float>& uv) {
    // Two floats make one corner, so 12 floats give 6 vertices and two triangles. No vertex is
    // shared by index, which leaves the merging of equal UV points entirely to addTriangles.
    const uint32_t count = (uint32_t)(uv.size() / 2);
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{count, count, 0, false}));
    uint32_t* indices = mesh->allocIndices(count);
    // The indices simply run 0, 1, 2 and so on, so triangle t uses corners 3t to 3t + 2 of the
    // list.
    std::iota(indices, indices + count, 0u);
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv.data(), uv.size() * sizeof(float));
    return mesh;
}

// Runs the two analysis steps in their required order and returns the record without creating
// buffers, so callers need no GPU. It suits valid input only, since a skipped triangle already
// fails the expectation here.
BakerPassUVIsland::IslandData uvIslandTestAnalyse(const std::vector<float>& uv) {
    BakerPassUVIsland::IslandData data;
    SmartReference<Mesh> mesh = uvIslandTestMesh(uv);
    EXPECT_TRUE(data.addTriangles(*mesh, 0, mesh->indexCount));
    data.findIslands();
    return data;
}

// Covers the joining rule: one exactly equal UV point is enough to join two triangles, and
// closeness is not. In "shared corner" only (0.5, 0) occurs in both triangles, yet they form one
// island.
TEST(BakerPassUVIsland, IslandsAreTrianglesJoinedInUVSpace) {
    struct Case {
        const char* what;
        std::vector<float> uv;
        size_t islands, triangles;
    };
    // In the seam case 1.0000001f rounds to the next float above 1, so its bits differ from those
    // of 1 and no point is merged. In the repeated case the second triangle has the same three
    // points in another order and adds nothing, which leaves one triangle and three indices.
    const Case cases[] = {
        {"shared edge", {0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1}, 1, 2},
        {"shared corner", {0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 1, 0, 1, 0.5f}, 1, 2},
        // The second triangle's corners lie a bit away from the first's: a seam.
        {"seam", {0, 0, 1, 0, 0, 1, 1.0000001f, 0, 1, 1, 0, 1.0000001f}, 2, 2},
        {"repeated in another order", {0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0}, 1, 1},
        {"apart", {0, 0, 0.1f, 0, 0, 0.1f, 0.5f, 0.5f, 0.6f, 0.5f, 0.5f, 0.6f}, 2, 2},
    };
    for (const Case& c : cases) {
        const BakerPassUVIsland::IslandData data = uvIslandTestAnalyse(c.uv);
        EXPECT_EQ(data.islands.size(), c.islands) << c.what;
        EXPECT_EQ(data.triangles.size(), c.triangles) << c.what;
        EXPECT_EQ(data.indices.size(), 3 * c.triangles) << c.what;
        // Each merged point has three floats: u, v and the island number.
        EXPECT_EQ(data.vertexData.size(), 3 * data.points.size()) << c.what;
    }
    // The repeated triangle leaves every edge on the boundary.
    const BakerPassUVIsland::IslandData repeated = uvIslandTestAnalyse({0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0});
    // An edge lists the triangles that use it. Had the repeated triangle been recorded, each of
    // the three edges would list two and no longer count as outline.
    for (const auto& list : repeated.edgeTriangles)
        EXPECT_EQ(list.size(), 1u);
}

// Compares findIslands with a second, separately written way of grouping triangles, on a layout
// too irregular to count by hand. The fixed seed makes the charts the same on each run.
TEST(BakerPassUVIsland, IslandsAgreeWithAUnionFindOverSharedUVPoints) {
    // A 12 x 12 grid of quads cut into random charts: every quad's corners are either
    // the grid's shared points or (for a chart edge) moved copies.
    std::mt19937 rng(7);
    std::vector<float> uv;
    const int n = 12;
    std::vector<int> chart(n * n);
    for (int& c : chart)
        c = (int)(rng() % 5);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // A chart spans at most 1 in u and the offsets are 10 apart, so quads of different
            // charts cannot share a point. Quads of one chart that meet, even only at a corner,
            // compute it with the same expression and so get identical bits.
            const float off = 10.0f * (float)chart[y * n + x];  // each chart in its own UV area
            auto corner = [&](int cx, int cy) {
                uv.push_back(off + (float)cx / n);
                uv.push_back((float)cy / n);
            };
            // Both triangles of a quad repeat the diagonal from (x, y) to (x + 1, y + 1), which
            // keeps a quad in one piece. The grid yields 12 * 12 * 2 = 288 triangles.
            corner(x, y), corner(x + 1, y), corner(x + 1, y + 1);
            corner(x, y), corner(x + 1, y + 1), corner(x, y + 1);
        }
    const BakerPassUVIsland::IslandData data = uvIslandTestAnalyse(uv);

    // Union-find over the triangles, joined where they share an exact UV corner.
    const size_t triangleCount = uv.size() / 6;
    std::vector<size_t> parent(triangleCount);
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the representative of a set and points each visited entry straight at it, so later
    // lookups are short. It has to be a std::function because the lambda calls itself.
    std::function<size_t(size_t)> root = [&](size_t i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
    std::map<std::pair<float, float>, size_t> owner;
    for (size_t t = 0; t < triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const auto key = std::make_pair(uv[t * 6 + k * 2], uv[t * 6 + k * 2 + 1]);
            // emplace keeps the first triangle seen at a corner; a later triangle with the same
            // corner is joined to that one's set.
            auto [it, added] = owner.emplace(key, t);
            if (!added)
                parent[root(t)] = root(it->second);
        }
    std::set<size_t> roots;
    for (size_t t = 0; t < triangleCount; ++t)
        roots.insert(root(t));
    EXPECT_EQ(data.islands.size(), roots.size());
    // Triangles of one union-find set share one island number, and only they.
    std::map<size_t, float> islandOfRoot;
    // Index t means the same triangle in the record and in the union-find only because the grid
    // repeats no triangle and so none is skipped.
    for (size_t t = 0; t < data.triangles.size(); ++t) {
        // Any corner would do for the lookup, as the three points of a triangle are connected. The
        // island number is the third float of a point.
        const float island = data.vertexData[data.triangles[t].a * 3 + 2];
        auto [it, added] = islandOfRoot.emplace(root(t), island);
        EXPECT_EQ(it->second, island) << "triangle " << t;
    }
    std::set<float> distinct;
    for (const auto& [r, island] : islandOfRoot)
        distinct.insert(island);
    // The loop above shows that a set has one number; this shows that different sets have
    // different numbers. Without it, a single number for everything would pass.
    EXPECT_EQ(distinct.size(), roots.size());
}

TEST(BakerPassUVIsland, SkipsTrianglesPastTheMeshAndMeshesWithoutUVs) {
    SmartReference<Mesh> mesh = uvIslandTestMesh({0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1});
    // Index 4 belongs to the second triangle (indices 3 to 5), and the mesh has 6 vertices. The
    // first triangle must still be added although the call reports false.
    mesh->indices[4] = 99;  // a damaged index in the second triangle
    BakerPassUVIsland::IslandData data;
    EXPECT_FALSE(data.addTriangles(*mesh, 0, mesh->indexCount));
    EXPECT_EQ(data.triangles.size(), 1u);
    // The mesh has 6 indices: the first range starts inside them and runs past the end, the second
    // starts beyond them. Both must be reported.
    EXPECT_FALSE(data.addTriangles(*mesh, 3, 300)) << "a range past the indices";
    EXPECT_FALSE(data.addTriangles(*mesh, 600, 3));

    SmartReference<Mesh> bare(new Mesh(MeshDesc{3, 3, 0, false}));
    uint32_t* indices = bare->allocIndices(3);
    std::iota(indices, indices + 3, 0u);
    BakerPassUVIsland::IslandData none;
    // Missing UVs are not an error, so the result is true, but the record stays empty and there is
    // nothing to make buffers from.
    EXPECT_TRUE(none.addTriangles(*bare, 0, 3));
    none.findIslands();
    EXPECT_TRUE(none.islands.empty());
    EXPECT_FALSE(none.createBuffers());
}

TEST(BakerPassUVIsland, SVGOutlinesEachIslandInItsHue) {
    // Island 0: one triangle. Island 1: a 3 x 3 grid of quads without its centre, a
    // ring around a hole.
    std::vector<float> uv = {0.25f, 0.75f, 0.5f, 0.75f, 0.25f, 1.0f};
    // The point (0.5, 0.75) of the single triangle lies on the ring's left side, between the
    // ring's points at v = 0.7 and 0.8. It equals none of them, so the two islands stay separate.
    const float o[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (i != 1 || j != 1)
                uv.insert(uv.end(), {o[i], o[j], o[i + 1], o[j], o[i + 1], o[j + 1], o[i], o[j], o[i + 1], o[j + 1],
                                     o[i], o[j + 1]});
    const BakerPassUVIsland::IslandData data = uvIslandTestAnalyse(uv);
    ASSERT_EQ(data.islands.size(), 2u);
    const std::string svg = data.svgText(1024, 512);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the header.
    EXPECT_EQ(svg.rfind("<svg id=\"Quorvane Lantrix SVG Export\" xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
                        "width=\"1024\" height=\"512\">\n",
                        0),
              0u);
    // u scales with the width and v is turned over for SVG's downward y: (0.25, 0.75) becomes 0.25
    // * 1024 = 256 and (1 - 0.75) * 512 = 128.
    EXPECT_NE(svg.find("<path style=\"fill: #FF0000;\" d=\"M 256.000000,128.000000 "), std::string::npos) << svg;
    // The single triangle: three points and the first again.
    EXPECT_NE(svg.find("M 256.000000,128.000000 512.000000,128.000000 256.000000,0.000000 256.000000,128.000000 z"),
              std::string::npos)
        << svg;
    // Island 1 (hue about 222.49 degrees) has an outer loop and the hole's loop.
    const size_t second = svg.find("<path style=\"fill: #004AFF;\" d=\"M ");
    ASSERT_NE(second, std::string::npos) << svg;
    // Cut down to this one path element, so that the counts below do not include the loop of
    // island 0.
    const std::string path = svg.substr(second, svg.find("/>", second) - second);
    EXPECT_EQ(std::count(path.begin(), path.end(), 'M'), 2) << path;
    EXPECT_EQ(std::count(path.begin(), path.end(), 'z'), 2) << path;
    EXPECT_NE(path.find("z\nM "), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 8), " </svg>\n");
}

TEST(BakerPassUVIsland, SVGFileIsValidAndRenders) {
    const BakerPassUVIsland::IslandData data =
        uvIslandTestAnalyse({0, 0, 0.5f, 0, 0, 0.5f, 0.6f, 0.6f, 0.9f, 0.6f, 0.6f, 0.9f});
    const std::string folder = std::string(std::getenv("HOME")) + "/uvsvg";
    std::filesystem::create_directories(folder);
    // The path goes in with a .png extension, and the file is expected beside it with .svg.
    ASSERT_TRUE(data.writeSVG(64, 64, folder + "/rock_uvisland.png"));
    const std::string svg = folder + "/rock_uvisland.svg";
    ASSERT_TRUE(std::filesystem::exists(svg));
    std::string output;
    int status = -1;
    // run reports whether the tool could be started, status how it ended. Starting status at -1
    // keeps an unset value from passing as success.
    ASSERT_TRUE(ChildProcess::run({"/usr/bin/xmllint", "--noout", svg}, output, status)) << "xmllint missing";
    EXPECT_EQ(status, 0) << output;
    const std::string png = folder + "/rock_uvisland_svg.png";
    ASSERT_TRUE(ChildProcess::run({"/usr/bin/rsvg-convert", "-o", png, svg}, output, status)) << "rsvg-convert missing";
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(std::filesystem::exists(png));
}

TEST(BakerPassUVIsland, FinishHandsTheRecordToTheSVGTaskOrFreesIt) {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = 1024;
    desc.height = 512;
    BakerState state(desc, {}, {});
    BakerPassUVIsland pass;
    pass.map.suffix = "islands";  // the user's suffix does not name the SVG
    pass.islandData = std::make_unique<BakerPassUVIsland::IslandData>();
    EXPECT_FALSE(pass.onFinish(state));
    EXPECT_FALSE(pass.islandData);

    pass.writeSVG = true;
    // The previous call has already freed the record, so even with the setting on there is nothing
    // to write.
    EXPECT_FALSE(pass.onFinish(state)) << "no record, no task";
    pass.islandData = std::make_unique<BakerPassUVIsland::IslandData>();
    SmartReference<BakerPostTask> task = pass.onFinish(state);
    ASSERT_TRUE(task);
    EXPECT_FALSE(pass.islandData);
    // The cast relies on this pass returning no other kind of post task.
    auto* svgTask = static_cast<BakerPassUVIsland::SVGWriteTask*>(task.get());
    // The task still holds the map's own extension; writeSVG changes it when the file is written.
    // The task is not executed here, so nothing is written to /maps.
    EXPECT_EQ(svgTask->path, "/maps/rock_uvisland.png");
    EXPECT_EQ(svgTask->width, 1024u);
    EXPECT_TRUE(svgTask->data);
}

TEST(BakerPassUVIsland, WriteSVGSettingIsStored) {
    BakerPassUVIsland source, target;
    source.writeSVG = true;
    MemoryWriteStream out(256, 256);
    Serializer writer(&out);
    {
        WriteBlock block("bakemaps", writer);
        source.write(block);
        ASSERT_TRUE(block.commit());
    }
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in);
    ReadBlock block("bakemaps", reader);
    target.read(block);
    // A new pass starts with writeSVG false, so true can only have come from the stream.
    EXPECT_TRUE(target.writeSVG);
    EXPECT_EQ(target.map.key, "uvisl");
}

class BakerPassUVIslandGpuTest : public rux::test::GpuTest {
protected:
    // Runs once after the suite's last test and empties the cache of shader resources.
    static void TearDownTestSuite() { Resource::clearCache(ShaderResource::kType); }
};

// Two islands drawn into a 64 x 64 map: each flat in its own hue, the background
// elsewhere, and v = 0 on the texture's first row (the read-back's last).
TEST_F(BakerPassUVIslandGpuTest, DrawsEachIslandFlatWhereItsUVsAre) {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = desc.height = 64;
    desc.samples = 2;
    BakerState state(desc, {}, {});
    BakerPassUVIsland pass;
    // Island 0 fills u, v in [0, 0.5]; island 1 fills u in [0.5, 1], v in [0.5, 1].
    pass.islandData = std::make_unique<BakerPassUVIsland::IslandData>();
    SmartReference<Mesh> mesh = uvIslandTestMesh({0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0.5f,
                                                  0.5f, 0.5f, 1, 0.5f, 1, 1, 0.5f, 0.5f, 1, 1, 0.5f, 1});
    // The second square touches the first at (0.5, 0.5): move it off by a seam.
    for (uint32_t i = 6; i < 12; ++i)
        mesh->attribs[Mesh::AttribTexCoord][i * 2] += 1e-6f;
    // The record is filled by hand because the state has no groups for onBegin to analyse.
    // createBuffers comes last, as it needs the vertex data made by findIslands.
    ASSERT_TRUE(pass.islandData->addTriangles(*mesh, 0, mesh->indexCount));
    pass.islandData->findIslands();
    ASSERT_EQ(pass.islandData->islands.size(), 2u);
    ASSERT_TRUE(pass.islandData->createBuffers());
    pass.islandShader = ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/UVIsland.frag",
                                               ShaderResourceDesc());
    ASSERT_TRUE(pass.islandShader && pass.islandShader->finalize());

    rux::TextureDesc td;
    td.width = td.height = 64;
    td.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    td.renderTarget = true;
    rux::Texture map;
    ASSERT_TRUE(map.create(td, nullptr));
    rux::Output output;
    ASSERT_TRUE(output.create(&map, nullptr));
    rux::Render::setOutput(&output);
    // As the engine draws every pass: no culling (the layout turns UV winding over).
    rux::RasterStateDesc rasterDesc;
    rasterDesc.cullMode = 0;
    rux::RasterState raster;
    ASSERT_TRUE(raster.create(rasterDesc));
    rux::Render::pushRasterState(&raster);
    // The state's own sampleIndex is the loop counter because process reads it: sample 0 clears
    // the map, sample 1 draws over the first result. The budget is reset each time, so each sample
    // must be charged exactly 1.
    for (state.sampleIndex = 0; state.sampleIndex < 2; ++state.sampleIndex) {
        state.budget = 10;
        pass.process(state);
        EXPECT_EQ(state.budget, 9);
    }
    std::vector<float> texels(64 * 64 * 4);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(texels.data(), rux::Rect{0, 0, 64, 64}, 0));
    rux::Render::popRasterState();
    rux::Render::setOutput(nullptr);
    // Read-back row k is texture row 63 - k: v = (63 - k + 0.5) / 64.
    auto at = [&](uint32_t x, uint32_t k) { return &texels[(k * 64 + x) * 4]; };
    const float* lowLeft = at(10, 53);  // u ~ 0.16, v ~ 0.16
    EXPECT_NEAR(lowLeft[0], 1.0f, 1e-3f);
    EXPECT_NEAR(lowLeft[1], 0.0f, 1e-3f);
    EXPECT_NEAR(lowLeft[3], 1.0f, 1e-3f);
    const float* highRight = at(53, 10);  // u ~ 0.84, v ~ 0.84
    EXPECT_NEAR(highRight[0], 0.0f, 1e-3f);
    EXPECT_GT(highRight[2], 0.9f);
    EXPECT_NEAR(highRight[3], 1.0f, 1e-3f);
    const float* empty = at(53, 53);  // u ~ 0.84, v ~ 0.16: no island
    // The background has alpha 0, which tells an empty texel from a drawn one.
    EXPECT_EQ(empty[3], 0.0f);
    // Flat: every texel of island 0 has its colour exactly.
    for (uint32_t k = 34; k < 62; ++k)
        for (uint32_t x = 2; x < 30; ++x)
            ASSERT_EQ(0, std::memcmp(at(x, k), lowLeft, 16)) << x << "," << k;
}

}  // namespace
}  // namespace qorv
