// On the device: positional composites drawn from the project's meshes in UV space (a
// quad over part of the tile, the stand-in square of a project without meshes, the
// triangles near covered sectors from the sparse-mesh cache) and the G-buffer binding
// of positional composites drawn as quads.
#include "texproject/compositor/CompositorMeshTestSupport.h"
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/TileGBuffer.h"

#include "geometry/SparseMesh.h"
#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace qorv {
namespace {

using testing::GBufferTestFace;
using testing::GBufferTestScene;

// Four 16-bit components take 8 bytes per texel, the step used when the tests read a picture back.
const ChannelFormat kMeshRgba16(4, 16, false);

// Runs each test with TileGBuffer as the G-buffer maker and sparse compositing switched on. Both
// settings are static and shared with other tests, so they are saved before they are changed and
// put back afterwards.
class GraphRenderMeshesGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // Read before install is called, so that TearDown can restore the generator that was there
        // before.
        mGenerator = GBuffer::generator;
        mSparse = LayerProject::perf[GraphRender::kPerfSparse];
        TileGBuffer::install();
        LayerProject::perf[GraphRender::kPerfSparse] = 1;
    }
    void TearDown() override
    {
        GBuffer::generator = mGenerator;
        LayerProject::perf[GraphRender::kPerfSparse] = mSparse;
        // A key of 0 means the test built no sparse meshes of its own. The cached buffers, the
        // queue and the shader are dropped before the base class tears down the device they belong
        // to.
        if (mKey)
            SparseMesh::clearBuffers(mKey);
        SparseMesh::clearQueue();
        // The sparse-mesh pass keeps its compute shader until asked.
        SparseMesh::releaseShader();
        rux::test::GpuTest::TearDown();
    }

    // Composites white content with Replace in 3D projection into a cleared 32 x 32
    // target; answers which texels were written (row by row).
    std::vector<bool> compositeWhite(GraphRender& context, LayerRenderConfig& config)
    {
        // Target and content are both 32 x 32, so one content texel falls on one target texel and
        // coverage can be read off without filtering at the edges.
        rux::TextureDesc desc;
        desc.width = desc.height = 32;
        desc.format = kMeshRgba16.getPixelFormat();
        desc.renderTarget = true;
        rux::Texture target;
        EXPECT_TRUE(target.create(desc));
        rux::TextureDesc whiteDesc = desc;
        // 65535 is the largest value of a 16-bit component, so the content is opaque white.
        std::vector<uint16_t> ones(32 * 32 * 4, 65535);
        rux::Texture white;
        EXPECT_TRUE(white.create(whiteDesc, ones.data()));
        rux::Output output;
        EXPECT_TRUE(output.create(&target, nullptr));
        rux::Render::setOutput(&output);
        // Starting from zero lets a texel that no triangle reached be told apart from a written
        // one.
        rux::Render::clear(1, 0.0f, 0.0f, 0.0f, 0.0f);
        const LayerShaderLibrary library("data/shader/paint/layer/effectbase.vert",
                                         "data/shader/paint/layer/layerrendercomposite.frag");
        const SmartReference<ShaderResource> shader = library.get(config, true);
        // The ASSERT macros need a function returning void, so this helper records the failure
        // with EXPECT and returns an all-false result further down.
        EXPECT_TRUE(shader && shader->finalize());
        std::vector<bool> written(32 * 32, false);
        if (!shader || !shader->finalize())
            return written;
        // compositeAuto chooses geometry and binds parameters but no shader or content, so both
        // are bound before the call.
        context.setCompositeShader(&shader->getShader(), config);
        rux::Render::setParamTex(RUX_PARAM("tTexture"), &white);
        context.compositeAuto(config);
        rux::Render::setShader(nullptr);
        // The target is taken off the output before its contents are read back; output and target
        // are locals and must not stay bound after the return.
        rux::Render::setOutput(nullptr);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
        EXPECT_TRUE(back);
        if (!back)
            return written;
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                uint16_t red;
                // Rows are found through the image's own row size, which need not be 32 x 8. Red
                // is the first two bytes of a texel: for (3, 2) they lie at two rows plus 24
                // bytes.
                std::memcpy(&red, back->getData() + uint64_t(y) * back->getRowSize() + x * 8, 2);
                // Only the full value counts as written, so a partly blended texel would show up
                // as a miss.
                written[y * 32 + x] = red == 65535;
            }
        return written;
    }

    LayerRenderConfig positionalConfig(const LayerProject& project) const
    {
        LayerRenderConfig config(5, kMeshRgba16, project.paintingTiles.at(0), 7);
        // With Replace, written texels take the white content itself, not a mixture with the
        // cleared target, which is what compositeWhite looks for.
        config.blendStage.setBlendMode(kBlendReplace);
        config.projectorMode = 4;  // 3D
        return config;
    }

    std::function<SmartReference<GBuffer>(LinkedMeshes&, uint32_t, uint32_t, const UDIMTile&, int32_t)> mGenerator;
    uint8_t mSparse = 0;
    // Set by a test that fills the sparse-mesh cache, to the id of the object its meshes belong
    // to.
    uint64_t mKey = 0;
};

// A quad over u 0.25..0.75, v 0.25..0.5, and its second half as a second sub-mesh.
const std::vector<GBufferTestFace> kMeshHalves = {
    {{0.25f, 0.25f}, {0.5f, 0.5f}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{0.5f, 0.25f}, {0.75f, 0.5f}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
};

// Checks the placement of a mesh composite texel by texel and then switches the same configuration
// to UV projection to show that the mesh path is left.
TEST_F(GraphRenderMeshesGpu, PositionalCompositesDrawTheTileMeshesInUVSpace)
{
    GBufferTestScene fixture(kMeshHalves, 32, 32, 1);
    ASSERT_EQ(fixture.project.linkedMeshes.getTileMeshes(UDIMTile{0, 0}).size(), 2u);
    SmartReference<RenderGraph> graph(new RenderGraph);
    Compositor::Config frame;
    GraphRender context(&fixture.project, graph, frame);
    LayerRenderConfig config = positionalConfig(fixture.project);
    const std::vector<bool> written = compositeWhite(context, config);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // The quad's UV range times 32 texels: u from 0.25 to 0.75 is columns 8 to 23, v from
            // 0.25 to 0.5 is rows 8 to 15.
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 16;
            EXPECT_EQ(written[y * 32 + x], inside) << x << ", " << y;
        }
    // One draw for each sub-mesh, but a single transform bind, since the second transform equals
    // the one already bound.
    EXPECT_EQ(context.meshDrawCount, 2u);
    EXPECT_EQ(context.meshTransformBindCount, 1u) << "both sub-meshes share their transform";

    // The same configuration in UV projection is a whole-tile quad.
    config.projectorMode = LayerRenderConfig::kProjectorUV;
    // The counter adds up over the life of the context, so it is set back before the second
    // composite.
    context.meshDrawCount = 0;
    const std::vector<bool> uv = compositeWhite(context, config);
    // In UV projection the quad reaches all 1024 texels, including those outside the mesh's UV
    // range.
    EXPECT_EQ(std::count(uv.begin(), uv.end(), true), 32 * 32);
    EXPECT_EQ(context.meshDrawCount, 0u);
}

// Rasterised in place, mesh composites test depth over a depth buffer cleared to 1.
TEST_F(GraphRenderMeshesGpu, InPlaceMeshCompositesWriteTheirTriangles)
{
    GBufferTestScene fixture(kMeshHalves, 32, 32, 1);
    SmartReference<RenderGraph> graph(new RenderGraph);
    // In-place outputs belong to a graph attachment's allocation, so a plain texture will not do
    // here. The attachment needs a pass that writes it, then a built graph, then the allocation
    // for that pass, in that order, before it can be drawn to.
    graph->newFrame();
    Compositor::Config frame;
    GraphRender context(&fixture.project, graph, frame);
    GraphRender::Handle target = context.requestAttachment(fixture.project.paintingTiles.at(0), kMeshRgba16);
    SmartReference<RenderPass> writer = graph->declareRenderPass();
    writer->addOutput(target);
    target->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    graph->allocate(writer->id);
    // Gives the attachment a known content of zero; texels outside the mesh are compared with it
    // at the end.
    context.renderColor(target, vec4(0.0f, 0.0f, 0.0f, 0.0f));

    const uint8_t savedDepth = LayerProject::perf[GraphRender::kPerfRasterDepth];
    // compositeAuto tests depth if this switch is on, the configuration is rasterised in place and
    // the mode is positional. All three are met here.
    LayerProject::perf[GraphRender::kPerfRasterDepth] = 1;
    LayerRenderConfig config = positionalConfig(fixture.project);
    config.rasterInPlace = true;
    const LayerShaderLibrary library("data/shader/paint/layer/effectbase.vert",
                                     "data/shader/paint/layer/layerrendercomposite.frag");
    const SmartReference<ShaderResource> shader = library.get(config, true);
    ASSERT_TRUE(shader && shader->finalize());
    std::vector<uint16_t> ones(32 * 32 * 4, 65535);
    rux::TextureDesc whiteDesc;
    whiteDesc.width = whiteDesc.height = 32;
    whiteDesc.format = kMeshRgba16.getPixelFormat();
    rux::Texture white;
    ASSERT_TRUE(white.create(whiteDesc, ones.data()));
    context.setOutput(target, config);
    // Confirms that setOutput picked the output with a depth buffer; without it the depth clear
    // and test in compositeAuto would not be what the test exercises.
    ASSERT_EQ(rux::Render::getOutput(), &target->getAllocation()->inPlaceOutputs[1]) << "in place with depth";
    context.setCompositeShader(&shader->getShader(), config);
    rux::Render::setParamTex(RUX_PARAM("tTexture"), &white);
    context.compositeAuto(config);
    rux::Render::setShader(nullptr);
    rux::Render::setOutput(nullptr);
    LayerProject::perf[GraphRender::kPerfRasterDepth] = savedDepth;
    EXPECT_EQ(context.meshDrawCount, 2u);

    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(target->getTexture()), false);
    ASSERT_TRUE(back);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            uint16_t red;
            std::memcpy(&red, back->getData() + uint64_t(y) * back->getRowSize() + x * 8, 2);
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 16;
            // Stricter than compositeWhite: outside the quad red must still be exactly 0, so a
            // faint write there fails too.
            EXPECT_EQ(red, inside ? 65535 : 0) << x << ", " << y;
        }
}

// With no linked meshes, compositeMeshes draws the fallback square. It spans the unit square in
// UV, so the full tile is written by one mesh draw.
TEST_F(GraphRenderMeshesGpu, AProjectWithoutMeshesCompositesOntoTheStandInSquare)
{
    LayerProject project;
    project.options.width = project.options.height = 32;
    // No scene fixture sets up this project, so its tiles are built by hand; positionalConfig
    // needs the first one.
    project.buildPaintingTiles();
    ASSERT_FALSE(project.paintingTiles.empty());
    SmartReference<RenderGraph> graph(new RenderGraph);
    Compositor::Config frame;
    GraphRender context(&project, graph, frame);
    LayerRenderConfig config = positionalConfig(project);
    const std::vector<bool> written = compositeWhite(context, config);
    EXPECT_EQ(std::count(written.begin(), written.end(), true), 32 * 32);
    EXPECT_EQ(context.meshDrawCount, 1u);
}

// Goes through the sparse path in its three states: index buffer not built, built, and sparse
// compositing turned off by the context.
TEST_F(GraphRenderMeshesGpu, PartialCoverageDrawsTheTrianglesNearCoveredSectors)
{
    // A 4 x 4 grid of quads over the whole tile; the left half of the sectors covered.
    std::vector<GBufferTestFace> grid;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            grid.push_back({{x * 0.25f, y * 0.25f}, {(x + 1) * 0.25f, (y + 1) * 0.25f}, {float(x), float(y), 0},
                            {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    GBufferTestScene fixture(grid, 32, 32);
    // Names the cache entries of this scene, both for the explicit build below and for the cleanup
    // in TearDown.
    mKey = fixture.object->id;
    SmartReference<RenderGraph> graph(new RenderGraph);
    Compositor::Config frame;
    GraphRender context(&fixture.project, graph, frame);
    LayerRenderConfig config = positionalConfig(fixture.project);
    config.sparse = true;
    uint32_t sectors[256] = {};
    for (uint32_t i = 0; i < 256; ++i)
        sectors[i] = i % 16 < 8 ? 1 : 0;
    config.coverage = SparseData_t<16, 16>(sectors, 16, 16);
    ASSERT_TRUE(config.coverage.partial);

    // Not built yet: queued, and the sub-mesh drawn whole meanwhile.
    std::vector<bool> written = compositeWhite(context, config);
    // The whole grid appears, the uncovered right half included, because the fallback draws the
    // full sub-mesh.
    EXPECT_EQ(std::count(written.begin(), written.end(), true), 32 * 32);
    EXPECT_EQ(SparseMesh::queue().size(), 1u);
    SparseMesh::clearQueue();

    // Built: only the left half's triangles.
    const SparseMesh::Source source = fixture.sub->getSparseSource();
    // Built directly with the key, source, coverage and tile that the composite asks for, so the
    // next composite finds it instead of queueing again.
    const SmartReference<SparseMesh> built = SparseMesh::getSparseBuffer(mKey, &source, config.coverage, 0, 0, 0.0f);
    ASSERT_TRUE(built);
    // The grid has 16 quads, or 32 triangles. The left two columns hold 8 quads, hence 16
    // triangles.
    EXPECT_EQ(built->triangleCount, 16u);
    written = compositeWhite(context, config);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x)
            EXPECT_EQ(written[y * 32 + x], x < 16) << x << ", " << y;

    // Config flag 0x2 turns sparse compositing off: the whole mesh.
    Compositor::Config noSparse;
    noSparse.flags = GraphRender::kFlagNoSparse;
    // The reduced buffer is still cached and the configuration unchanged, so a whole mesh here can
    // come only from the context's flag.
    GraphRender whole(&fixture.project, graph, noSparse);
    written = compositeWhite(whole, config);
    EXPECT_EQ(std::count(written.begin(), written.end(), true), 32 * 32);
}

// Covers when bindGBuffer returns a G-buffer and how many draws each kind of coverage costs; it
// counts draws and does not look at pixels.
TEST_F(GraphRenderMeshesGpu, SparseGBufferCompositesBindTheTileGBuffer)
{
    GBufferTestScene fixture(kMeshHalves, 32, 32);
    GBuffer* tileGBuffer = fixture.project.linkedMeshes.getGBuffer(UDIMTile{0, 0});
    ASSERT_NE(tileGBuffer, nullptr);
    SmartReference<RenderGraph> graph(new RenderGraph);
    Compositor::Config frame;
    GraphRender context(&fixture.project, graph, frame);
    LayerRenderConfig config = positionalConfig(fixture.project);
    // The surface query belongs to the concrete class, so the cast also proves that the generator
    // installed by SetUp made this G-buffer.
    auto* made = dynamic_cast<TileGBuffer*>(tileGBuffer);
    ASSERT_NE(made, nullptr);
    // The surface is absent until the first positional bind asks for it, so this check must come
    // before bindGBuffer.
    EXPECT_FALSE(made->hasSurface(0));
    EXPECT_EQ(context.bindGBuffer(config), tileGBuffer);
    EXPECT_TRUE(made->hasSurface(0)) << "positional composites read the surface";
    config.generateGeometry = true;
    EXPECT_EQ(context.bindGBuffer(config), nullptr) << "the shader makes its own geometry";
    config.generateGeometry = false;
    GraphRender alone(nullptr, graph, frame);
    EXPECT_EQ(alone.bindGBuffer(config), nullptr);

    struct Case {
        const char* name;
        uint32_t coveredSectors;
        uint32_t draws;
    };
    // No covered sector means no draw. 17 sectors are one full batch of 16 plus one more, so two
    // draws. All 256 are not partial, so a single quad serves.
    for (const Case& c : {Case{"empty", 0, 0}, Case{"17 sectors", 17, 2}, Case{"whole", 256, 1}}) {
        uint32_t sectors[256] = {};
        for (uint32_t i = 0; i < c.coveredSectors; ++i)
            sectors[i] = 1;
        config.coverage = SparseData_t<16, 16>(sectors, 16, 16);
        // Cleared for each case, since the counter would otherwise carry over from the one before.
        context.drawCount = 0;
        context.compositeSparseGBuffer(config);
        EXPECT_EQ(context.drawCount, c.draws) << c.name;
    }
}

} // namespace
} // namespace qorv
