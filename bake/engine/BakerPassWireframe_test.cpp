/*
 * Checks the line geometry made by appendEdges, its handling of bad indices, the stored settings
 * and one drawn map. The CPU tests call appendEdges directly and measure the positions in texels.
 * The GPU test uploads the same output by hand, runs process once and compares the texels it reads
 * back with the expected row.
 */
#include "bake/engine/BakerPassWireframe.h"

#include "bake/engine/BakerState.h"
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

#include <algorithm>
#include <cstring>

namespace qorv {
namespace {

// A mesh of the given UV points with the given wireframe edges (pairs of indices).
SmartReference<Mesh> wireframeTestMesh(const std::vector<float>& uv, const std::vector<uint32_t>& edges) {
    // The mesh has UVs and wireframe edges but no triangle indices, which is all that appendEdges
    // reads.
    const uint32_t count = (uint32_t)(uv.size() / 2);
    SmartReference<Mesh> mesh(new Mesh(MeshDesc{0, count, (uint32_t)edges.size(), false}));
    std::memcpy(mesh->allocAttrib(Mesh::AttribTexCoord, 2), uv.data(), uv.size() * sizeof(float));
    std::memcpy(mesh->allocWireframeIndices((uint32_t)edges.size()), edges.data(), edges.size() * 4);
    return mesh;
}

// Extent of the positions along u and v in texels of a width x height map.
std::pair<float, float> wireframeTestExtent(const std::vector<float>& positions, uint32_t width, uint32_t height) {
    // The limits start far outside any UV used here, so the first point replaces them.
    float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    for (size_t i = 0; i < positions.size(); i += 2) {
        u0 = std::min(u0, positions[i]), u1 = std::max(u1, positions[i]);
        v0 = std::min(v0, positions[i + 1]), v1 = std::max(v1, positions[i + 1]);
    }
    // Scaling each axis by its own map size turns UV lengths into texels, so a line's width can be
    // compared directly with lineThickness.
    return {(u1 - u0) * (float)width, (v1 - v0) * (float)height};
}

// Measures the line across its direction on a map that is not square, which would show a half
// width computed from the wrong axis. It then switches dots on and counts what the fan adds.
TEST(BakerPassWireframe, LinesAreOneTexelWideOnAnyMapAndDotsOnlyAboveRadiusOne) {
    BakerPassWireframe pass;
    EXPECT_EQ(pass.noDilate, 1);
    EXPECT_EQ(pass.dither, 0);
    EXPECT_EQ(pass.backgroundColor.w, 1.0f);
    SmartReference<Mesh> mesh = wireframeTestMesh({0.25f, 0.5f, 0.75f, 0.5f, 0.5f, 0.25f}, {0, 1, 2, 0});
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    // Horizontal edge on a 64 x 32 map: one texel tall; vertical-ish edge one texel wide.
    ASSERT_TRUE(pass.appendEdges(*mesh, 0, 2, 64, 32, positions, indices));
    EXPECT_EQ(positions.size(), 8u);
    EXPECT_EQ(indices.size(), 6u);
    // The half width in v is 0.5 / 32, so the quad is 1/32 high, which is one texel of 32 rows.
    // The edge itself adds nothing to this extent because it is horizontal.
    EXPECT_NEAR(wireframeTestExtent(positions, 64, 32).second, 1.0f, 1e-4f);
    positions.clear();
    indices.clear();
    SmartReference<Mesh> vertical = wireframeTestMesh({0.5f, 0.25f, 0.5f, 0.75f}, {0, 1});
    ASSERT_TRUE(pass.appendEdges(*vertical, 0, 2, 64, 32, positions, indices));
    EXPECT_NEAR(wireframeTestExtent(positions, 64, 32).first, 1.0f, 1e-4f);

    // Radius 1.5: a 12-segment fan at the edge's start, 0.75 line widths across.
    pass.vertexRadius = 1.5f;
    pass.lineThickness = 4.0f;
    positions.clear();
    indices.clear();
    ASSERT_TRUE(pass.appendEdges(*vertical, 0, 2, 64, 64, positions, indices));
    // The fan has its centre, a starting rim point and 13 loop points; the line adds 4, which
    // makes 19 vertices.
    EXPECT_EQ(positions.size(), 2u * (2 + 13 + 4));
    // One triangle for each of the 13 loop points and one to close the fan, then two for the line:
    // 42 + 6 = 48 indices.
    EXPECT_EQ(indices.size(), 3u * (13 + 1) + 6u);
    // Vertex 5 is the rim point at 90 degrees, after the centre, the starting point and the points
    // at 0, 30 and 60. Its distance is 1.5 * 4 / 2 = 3 texels.
    const float rim = std::hypot(positions[2 * 5] - 0.5f, positions[2 * 5 + 1] - 0.25f) * 64.0f;
    EXPECT_NEAR(rim, 0.75f * 4.0f, 1e-3f);
    // The fan's indices are written before the points they name, so a slip in the numbering could
    // reach past the last vertex.
    for (uint32_t index : indices)
        ASSERT_LT(index, positions.size() / 2);
}

TEST(BakerPassWireframe, SkipsEdgesPastTheMesh) {
    BakerPassWireframe pass;
    SmartReference<Mesh> mesh = wireframeTestMesh({0, 0, 1, 1}, {0, 1, 1, 7});
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    // The second edge names vertex 7 of a mesh with 2 vertices. Only the first edge yields a quad,
    // hence 6 indices.
    EXPECT_FALSE(pass.appendEdges(*mesh, 0, 4, 64, 64, positions, indices));
    EXPECT_EQ(indices.size(), 6u);
    // This range starts at the bad edge and also runs past the list; the next one starts beyond
    // it. Neither may append anything, so the count stays at 6.
    EXPECT_FALSE(pass.appendEdges(*mesh, 2, 100, 64, 64, positions, indices));
    EXPECT_FALSE(pass.appendEdges(*mesh, 40, 2, 64, 64, positions, indices));
    EXPECT_EQ(indices.size(), 6u);
}

TEST(BakerPassWireframe, ThicknessAndColourAreStoredTheRadiusIsNot) {
    BakerPassWireframe source, target;
    source.lineThickness = 3.0f;
    source.lineColor[1] = 0.25f;
    source.vertexRadius = 5.0f;
    MemoryWriteStream out(256, 256);
    Serializer writer(&out);
    {
        // The block is committed and its scope closed before the stream is read back.
        WriteBlock block("bakemaps", writer);
        source.write(block);
        ASSERT_TRUE(block.commit());
    }
    MemoryReadStream in(out.data, out.length());
    Serializer reader(&in);
    ReadBlock block("bakemaps", reader);
    target.read(block);
    EXPECT_EQ(target.lineThickness, 3.0f);
    EXPECT_EQ(target.lineColor[1], 0.25f);
    // The source's 5 must not arrive: the target keeps the default it was constructed with.
    EXPECT_EQ(target.vertexRadius, 1.0f);
}

class BakerPassWireframeGpuTest : public rux::test::GpuTest {
protected:
    // Runs once after the suite's last test and empties the cache of shader resources.
    static void TearDownTestSuite() { Resource::clearCache(ShaderResource::kType); }
};

// A horizontal edge through the centres of texel row 20 of a 64 x 32 map lights that
// row alone, in the line colour; the rest is opaque black.
TEST_F(BakerPassWireframeGpuTest, DrawsOneTexelRowInTheLineColour) {
    BakerDesc desc;
    desc.outputPath = "/maps/rock.png";
    desc.width = 64;
    desc.height = 32;
    BakerState state(desc, {}, {});
    BakerPassWireframe pass;
    pass.lineColor[0] = 0.25f;
    pass.lineColor[1] = 0.5f;
    // The centre of row 20. A line one texel wide then reaches from 20/32 to 21/32 and covers that
    // row exactly, with no neighbour touched.
    const float v = 20.5f / 32.0f;
    SmartReference<Mesh> mesh = wireframeTestMesh({0.125f, v, 0.875f, v}, {0, 1});
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    ASSERT_TRUE(pass.appendEdges(*mesh, 0, 2, 64, 32, positions, indices));
    // Buffers and layout are made by hand because the state has no groups from which onBegin could
    // build them. The layout has to match the one onBegin describes: two floats a vertex and
    // 32-bit indices.
    rux::BufferDesc vd;
    vd.type = rux::BUFFER_VERTEX;
    vd.data = positions.data();
    vd.size = positions.size() * 4;
    rux::BufferDesc id;
    id.type = rux::BUFFER_INDEX;
    id.data = indices.data();
    id.size = indices.size() * 4;
    rux::VertexLayoutDesc ld;
    ld.add(0, rux::VERTEX_FORMAT_FLOAT2, 0);
    ld.indexFormat = rux::INDEX_FORMAT_32;
    ld.computeStrides();
    ASSERT_TRUE(pass.lineVertices.create(vd) && pass.lineIndices.create(id) &&
                pass.lineLayout.create(ld, &pass.lineIndices, &pass.lineVertices));
    // process draws nothing while this count is zero.
    pass.lineIndexCount = (uint32_t)indices.size();
    pass.lineShader = ShaderResource::create("data/shader/bake/UV.vert", "data/shader/bake/UVColor.frag",
                                             ShaderResourceDesc());
    ASSERT_TRUE(pass.lineShader && pass.lineShader->finalize());

    rux::TextureDesc td;
    td.width = 64;
    td.height = 32;
    // Float texels hold 0.25 and 0.5 exactly, which permits the exact comparisons at the end.
    td.format = rux::PIXEL_FORMAT_RGBA_FLOAT32;
    td.renderTarget = true;
    rux::Texture map;
    ASSERT_TRUE(map.create(td, nullptr));
    rux::Output output;
    ASSERT_TRUE(output.create(&map, nullptr));
    rux::Render::setOutput(&output);
    rux::RasterStateDesc rasterDesc;
    // A line's two triangles wind in opposite directions, so culling either side would remove half
    // of it.
    rasterDesc.cullMode = 0;
    rux::RasterState raster;
    ASSERT_TRUE(raster.create(rasterDesc));
    rux::Render::pushRasterState(&raster);
    state.budget = 1;
    pass.process(state);
    EXPECT_EQ(state.budget, 0);
    std::vector<float> texels(64 * 32 * 4);
    ASSERT_TRUE(rux::Render::copyOutputToMemory(texels.data(), rux::Rect{0, 0, 64, 32}, 0));
    rux::Render::popRasterState();
    rux::Render::setOutput(nullptr);
    // Called after the texels have been copied, as it releases the line mesh.
    pass.onFinish(state);
    EXPECT_EQ(pass.lineIndexCount, 0u);

    // Read-back row k is texture row 31 - k: texture row 20 is read-back row 11.
    for (uint32_t k = 0; k < 32; ++k)
        for (uint32_t x = 0; x < 64; ++x) {
            const float* t = &texels[(k * 64 + x) * 4];
            // The edge runs from u = 0.125 to 0.875, which is 8 to 56 of 64 texels, so columns 8
            // to 55 are lit.
            const bool lit = k == 11 && x >= 8 && x < 56;
            ASSERT_EQ(t[3], 1.0f) << x << "," << k;
            ASSERT_EQ(t[0], lit ? 0.25f : 0.0f) << x << "," << k;
            ASSERT_EQ(t[1], lit ? 0.5f : 0.0f) << x << "," << k;
        }
}

}  // namespace
}  // namespace qorv
