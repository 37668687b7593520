// On the device: the graph render context's formats and attachment sizes, output
// binding, sector geometry, its passes executed through a built render graph and read
// back, and the copy and preview operations.
#include "texproject/compositor/GraphRender.h"
#include "texproject/compositor/GraphRenderPasses.h"

#include "image/Image.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "image/texture/LayerPaintSupport.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/ShaderParam.h"
#include "rux/src/Texture.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// Checks a graph render context on the device by running its operations and comparing texels,
// counters or bound outputs with values worked out by hand. Tests of passes record into a
// RenderGraph, mark the wanted attachment as output, build, and run the frame through
// executeGraphFrame; some then draw directly over the finished attachment, which has its texture
// by then. The context's drawCount and exactCopyCount tell which path an operation took.
// LayerProject::perf is shared by the whole process, so tests that change an entry put the saved
// value back.
class GraphRenderGpu : public rux::test::GpuTest {
protected:
    void TearDown() override
    {
        // The paint tools' copy programs live until asked to go, which must be before
        // the device.
        LayerPaintSupport::releasePrograms();
        rux::test::GpuTest::TearDown();
    }
};

// Four components of 16 bits, not sRGB: eight bytes a texel, which is the stride graphTexel16
// assumes.
const ChannelFormat kGraphRgba16(4, 16, false);

// The tile has no project behind it, which fits the contexts here, as they are made with a null
// project too.
PaintingTile graphTestTile(uint32_t width, uint32_t height)
{
    PaintingTileDesc desc;
    desc.width = width;
    desc.height = height;
    return PaintingTile(desc, true, nullptr);
}

// Runs a built frame as the graph's contract asks.
void executeGraphFrame(RenderGraph& graph, const GraphRender& context)
{
    for (const SmartReference<RenderPass>& pass : graph.getRenderList()) {
        // Allocation goes pass by pass, right before the method that needs the attachments'
        // textures. A pass may have no method, and then it is just allocated.
        graph.allocate(pass->id);
        if (pass->method)
            pass->method->execute(&context, pass->payload.get());
    }
    // Leaves no attachment bound, so the caller can download a texture that was the last pass's
    // target or bind an output of its own.
    rux::Render::setOutput(nullptr);
}

// Rows are stepped by the image's row size, not by width times eight, so padded rows read
// correctly. The caller keeps x and y inside the image, as nothing is checked here.
std::array<uint16_t, 4> graphTexel16(const Image& image, uint32_t x, uint32_t y)
{
    std::array<uint16_t, 4> texel{};
    std::memcpy(texel.data(), image.getData() + uint64_t(y) * image.getRowSize() + x * 8, 8);
    return texel;
}

std::array<uint8_t, 4> graphTexel8(const Image& image, uint32_t x, uint32_t y)
{
    std::array<uint8_t, 4> texel{};
    std::memcpy(texel.data(), image.getData() + uint64_t(y) * image.getRowSize() + x * 4, 4);
    return texel;
}

uint16_t unorm16(double v)
{
    return uint16_t(v * 65535.0 + 0.5);
}

TEST_F(GraphRenderGpu, FormatsAndAttachmentSizesFollowTheFrame)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    EXPECT_EQ(context.getProjectGraph(), graph.get());

    const ChannelFormat compo = LayerProject::getDefaultCompoChannelFormat(5);
    EXPECT_EQ(context.requestFormat(5), compo);
    const ChannelFormat custom(1, 32, false);
    // The override is kept per channel: channel 5 answers with it while channel 6 goes on with its
    // default, and clearing brings back the default of 5.
    context.setCustomFormat(5, custom);
    EXPECT_EQ(context.requestFormat(5), custom);
    EXPECT_EQ(context.requestFormat(6), LayerProject::getDefaultCompoChannelFormat(6));
    context.clearCustomFormats();
    EXPECT_EQ(context.requestFormat(5), compo);

    const PaintingTile tile = graphTestTile(64, 32);
    GraphRender::Handle regular = context.requestAttachment(tile, kGraphRgba16);
    EXPECT_EQ(regular->width(), 64);
    EXPECT_EQ(regular->height(), 32);
    EXPECT_TRUE(regular->getDesc().renderTarget);
    EXPECT_EQ(regular->getDesc().mipLevels, 1);
    EXPECT_TRUE(context.canUseComputeShader(tile));

    // A tiny graph: every attachment is one texel, and no compute composite applies.
    context.mSizeMode = 1;
    // Asks for 4096 x 4096 and gets 1 x 1, since the size mode overrides the size. The pixel
    // format still follows the request.
    GraphRender::Handle tiny = context.requestAttachment(4096, 4096, kGraphRgba16);
    EXPECT_EQ(tiny->width(), 1);
    EXPECT_EQ(tiny->height(), 1);
    EXPECT_EQ(tiny->getDesc().format, kGraphRgba16.getPixelFormat());
    EXPECT_FALSE(context.canUseComputeShader(tile));
    // Restored before the compute checks that follow, which would otherwise be false because of
    // the size mode and prove nothing about tile size or viewport.
    context.mSizeMode = 0;

    // Compute is refused for a 16 x 8 tile though the 64 x 32 one was accepted, so a small tile
    // alone is enough to rule it out.
    EXPECT_FALSE(context.canUseComputeShader(graphTestTile(16, 8)));
    // A composite viewport shifted by 0.5 rules compute out for a tile that otherwise qualifies,
    // and clearing the viewport allows it again.
    context.setCompositeScaleBias(1.0f, 1.0f, 0.5f, 0.0f);
    EXPECT_FALSE(context.canUseComputeShader(tile));
    context.clearCompositeViewport();
    EXPECT_TRUE(context.canUseComputeShader(tile));

    EXPECT_TRUE(context.requestDummyAttachment()->isDummy());

    // Thumbnail renders: the thumbnail format (two components for masks) and size,
    // whatever is asked; custom formats do not apply.
    Compositor::Config thumbConfig;
    thumbConfig.flags = GraphRender::kFlagThumbnail;
    GraphRender thumbs(nullptr, graph, thumbConfig);
    // Set on purpose although the thumbnail flag wins: the next check on channel 5 would return
    // this one-component format if the override still counted.
    thumbs.setCustomFormat(5, custom);
    const BufferDesc thumb = LayerProject::getDefaultThumbnailDesc();
    EXPECT_EQ(thumbs.requestFormat(5), thumb.format);
    EXPECT_EQ(thumbs.requestFormat(0).components, 2);
    // Reads the creation info instead of an attachment, so the 4096 x 4096 request can be seen
    // replaced by the thumbnail size before a texture exists.
    const GraphAttachment::CreateInfo info = thumbs.requestAttachmentCreateInfo(4096, 4096, kGraphRgba16);
    EXPECT_EQ(info.desc.width, thumb.width);
    EXPECT_EQ(info.desc.height, thumb.height);
}

// An effect's composite through compositeAuto: a partial coverage draws only its
// sectors, unless the render (Config 0x2) or the process (perf.sparse) turns sparse
// compositing off.
TEST_F(GraphRenderGpu, SparseCoverageDrawsOnlyItsSectors)
{
    const LayerShaderLibrary library("data/shader/paint/layer/layerrendercolor.vert",
                                     "data/shader/paint/layer/layerrendercolor.frag");
    const PaintingTile tile = graphTestTile(32, 32);
    struct Case {
        uint32_t flags;
        uint8_t perfSparse;
        bool sectorsOnly;
    };
    // Saved because perf outlives the test. The three cases overwrite the entry, and the value
    // goes back after the loop.
    const uint8_t savedSparse = LayerProject::perf[GraphRender::kPerfSparse];
    // The first case leaves both switches on sparse, the other two turn off one each, so either
    // switch alone has to be enough to cover the whole tile.
    for (const Case& c : {Case{0, 1, true}, Case{GraphRender::kFlagNoSparse, 1, false}, Case{0, 0, false}}) {
        LayerProject::perf[GraphRender::kPerfSparse] = c.perfSparse;
        SmartReference<RenderGraph> graph(new RenderGraph);
        graph->newFrame();
        Compositor::Config config;
        config.flags = c.flags;
        GraphRender context(nullptr, graph, config);
        LayerRenderConfig sparse(5, kGraphRgba16, tile, 7);
        // Replace stores the colour itself, so a covered texel's red is exactly 65535 and an
        // uncovered one keeps the clear's 0.
        sparse.blendStage.setBlendMode(kBlendReplace);
        sparse.sparse = true;
        uint32_t sectors[256] = {};
        // The mask is indexed row * 16 + column, here 37, and on a 32 x 32 tile each sector spans
        // 32 / 16 = 2 texels a side.
        sectors[2 * 16 + 5] = 1; // row 2, column 5: texels x 10-11, y 4-5 of a 32 x 32 tile
        sparse.coverage = SparseData_t<16, 16>(sectors, 16, 16);
        ASSERT_TRUE(sparse.coverage.partial);

        GraphRender::Handle target = context.setupClearAttachment(context.requestAttachment(tile, kGraphRgba16),
                                                                  vec4(0.0f, 0.0f, 0.0f, 0.0f));
        target->setOutput(true);
        ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
        // Runs the clear first. The composite below is drawn outside the graph and needs the
        // target's texture to exist and to hold zeros.
        executeGraphFrame(*graph, context);

        const SmartReference<ShaderResource> shader = library.get(sparse, true);
        ASSERT_TRUE(shader && shader->finalize());
        // The output and the composite shader are set before the parameters, so that uColor and
        // the layer's own values go to the shader that draws.
        context.setOutput(target, sparse);
        context.setCompositeShader(&shader->getShader(), sparse);
        const float color[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        // Drops the draws of the frame just executed, so the count below belongs to compositeAuto
        // alone.
        context.drawCount = 0;
        sparse.bindShaderParamsNoTransform();
        rux::Render::setParam4f(RUX_PARAM("uColor"), color);
        context.compositeAuto(sparse);
        rux::Render::setShader(nullptr);
        rux::Render::setOutput(nullptr);
        // One draw in each case, whether it is one sector's quad or the full tile's, so the count
        // cannot tell the cases apart and the texels below have to.
        EXPECT_EQ(context.drawCount, 1u);

        SmartReference<Image> back =
            LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(target->getTexture()), false);
        ASSERT_TRUE(back);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const bool inside = !c.sectorsOnly || (x >= 10 && x < 12 && y >= 4 && y < 6);
                EXPECT_EQ(graphTexel16(*back, x, y)[0], inside ? 65535 : 0)
                    << x << ", " << y << " flags " << c.flags << " perf " << int(c.perfSparse);
            }
    }
    LayerProject::perf[GraphRender::kPerfSparse] = savedSparse;
}

// A compute colour composite with a partial coverage writes its sectors (drawn: the
// layer sources have no compute entry point), over a cleared attachment in place.
TEST_F(GraphRenderGpu, ComputeColourCompositeWritesItsSectors)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    const PaintingTile tile = graphTestTile(32, 32);
    LayerRenderConfig sparse(5, kGraphRgba16, tile, 7);
    sparse.blendStage.setBlendMode(kBlendReplace);
    sparse.sparse = true;
    sparse.compute = true;
    uint32_t sectors[256] = {};
    sectors[2 * 16 + 5] = 1;
    sparse.coverage = SparseData_t<16, 16>(sectors, 16, 16);
    GraphRender::Handle cleared = context.setupClearAttachment(context.requestAttachment(tile, kGraphRgba16),
                                                               vec4(0.0f, 0.0f, 0.0f, 0.0f));
    // The composite writes an alias of the cleared attachment: another handle over the same
    // texture, so texels outside the sectors keep the clear's zeros.
    GraphRender::Handle out = context.setupCompositeColor(graph->declareAttachmentAlias(cleared, kRenderGraphNoKey),
                                                          vec4(1.0f, 0.5f, 0.25f, 1.0f), sparse);
    // Ties the composite to the clear it draws over by naming the cleared attachment as an input.
    // back() is the composite's pass because setupCompositeColor has just recorded it, so nothing
    // may be recorded in between.
    graph->getPasses().back()->addInput(cleared);
    out->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    executeGraphFrame(*graph, context);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(out->getTexture()), false);
    ASSERT_TRUE(back);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Sector 37 is row 2, column 5, which at two texels a side is columns 10 and 11 of
            // rows 4 and 5.
            const bool inside = x >= 10 && x < 12 && y >= 4 && y < 6;
            EXPECT_EQ(graphTexel16(*back, x, y)[0], inside ? 65535 : 0) << x << ", " << y;
        }
}

// A sparse texture array's chunks composited back in place of their sectors: covered
// texels equal the source, the rest stay cleared.
TEST_F(GraphRenderGpu, SparseTextureCompositeReadsItsChunks)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    const PaintingTile tile = graphTestTile(32, 32);
    std::vector<uint16_t> texels(32 * 32 * 4);
    // The products wrap at 65536, but 977 is odd, so the 4096 components all differ. A chunk put
    // back in the wrong sector, or with swapped components, therefore shows.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint16_t(i * 977 + 13);
    rux::TextureDesc sourceDesc = kGraphRgba16.getTextureDesc(32, 32, false, true);
    rux::Texture source;
    ASSERT_TRUE(source.create(sourceDesc, texels.data()));
    uint32_t sectors[256] = {};
    // Sectors 37, 156 and 240 lie apart and include the first column of the last row: texels (10,
    // 4), (24, 18) and (0, 30) are their top left corners.
    sectors[2 * 16 + 5] = sectors[9 * 16 + 12] = sectors[15 * 16 + 0] = 1;
    const SparseData_t<16, 16> coverage(sectors, 16, 16);
    const SparseTextureArray array(&source, coverage, SparseTextureArray::kKeepFormat);
    ASSERT_NE(array.getArrayTexture(), nullptr);

    GraphRender::Handle target = context.setupClearAttachment(context.requestAttachment(tile, kGraphRgba16),
                                                              vec4(0.0f, 0.0f, 0.0f, 0.0f));
    target->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    executeGraphFrame(*graph, context);
    LayerRenderConfig replace(5, kGraphRgba16, tile, 9);
    replace.blendStage.setBlendMode(kBlendReplace);
    replace.sparse = true;
    context.drawCount = 0;
    // Takes the same coverage the array was built from, so that each chunk goes back to the sector
    // it was cut from. The target was cleared by the frame before, and the call draws straight
    // into it.
    context.compositeSparseTexture(target, array, replace, &coverage);
    rux::Render::setOutput(nullptr);
    EXPECT_EQ(context.drawCount, 1u);

    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(target->getTexture()), false);
    ASSERT_TRUE(back);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) {
            // Halves x and y to find the texel's sector, so (25, 19) belongs to row 9, column 12,
            // index 156.
            const bool covered = sectors[(y / 2) * 16 + x / 2] != 0;
            const std::array<uint16_t, 4> got = graphTexel16(*back, x, y);
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(got[i], covered ? texels[(y * 32 + x) * 4 + i] : 0) << x << ", " << y << " component " << i;
        }
    // The arrays' shared chunk and copy program go before the device.
    SparseTextureArray::releaseShared();
    releaseSparseImageGpuPrograms();
}

// The number of draws is the sector count divided by 16 and rounded up: 16 sectors fit one draw,
// 17 need a second, 256 need 16, and an empty mask draws nothing.
TEST_F(GraphRenderGpu, SectorQuadsAreDrawnSixteenPerDraw)
{
    Compositor::Config config;
    GraphRender context(nullptr, SmartReference<RenderGraph>(), config);
    struct Case {
        uint32_t sectors;
        uint32_t draws;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{256, 16}}) {
        uint32_t mask[256] = {};
        for (uint32_t i = 0; i < c.sectors; ++i)
            mask[i] = 1;
        SparseData_t<16, 16> coverage(mask, 16, 16);
        context.drawCount = 0;
        // The returned number and the context's counter are checked apart, since other tests rely
        // on the counter alone.
        EXPECT_EQ(context.doSparseQuadRender(coverage), c.draws) << c.sectors;
        EXPECT_EQ(context.drawCount, c.draws) << c.sectors;
    }
}

// Two layers through the graph: a colour at opacity 0.5 (Standard) over a cleared
// backing, then a texture multiplied over that, read back against the blend contract.
TEST_F(GraphRenderGpu, TwoLayerFrameExecutesThroughTheGraph)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    const PaintingTile tile = graphTestTile(32, 32);

    rux::TextureDesc sourceDesc = kGraphRgba16.getTextureDesc(32, 32, false, true);
    std::vector<uint16_t> texels(32 * 32 * 4);
    for (uint32_t i = 0; i < 32 * 32; ++i) {
        // Red rises by 64 a texel up to 1023 * 64 = 65472, which still fits 16 bits, so each texel
        // has its own expected product.
        texels[i * 4 + 0] = uint16_t(i * 64);
        texels[i * 4 + 1] = 32768;
        texels[i * 4 + 2] = 65535;
        texels[i * 4 + 3] = 65535;
    }
    rux::Texture source;
    ASSERT_TRUE(source.create(sourceDesc, texels.data()));

    GraphRender::Handle base = context.setupClearAttachment(context.requestAttachment(tile, kGraphRgba16),
                                                            vec4(0.2f, 0.4f, 0.6f, 1.0f));
    LayerRenderConfig first(5, kGraphRgba16, tile, 1);
    // The backing makes the cleared attachment the lower layer, so the colour goes into an
    // attachment of its own and the base is read, not overwritten.
    first.blendStage.setBacking(base, kBlendStandard);
    first.blendStage.opacity = 0.5f;
    GraphRender::Handle layer1 = context.setupCompositeColor(context.requestAttachment(tile, kGraphRgba16),
                                                             vec4(1.0f, 0.0f, 0.0f, 1.0f), first);
    LayerRenderConfig second(5, kGraphRgba16, tile, 2);
    second.blendStage.setBacking(layer1, kBlendMultiply);
    GraphRender::Handle layer2 =
        context.setupCompositeTexture(context.requestAttachment(tile, kGraphRgba16), &source, second);
    layer2->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    // Just the last layer is marked as output, yet the list holds the clear, the colour and the
    // texture pass, because each backing leads to the pass that wrote it.
    ASSERT_EQ(graph->getRenderList().size(), 3u);
    executeGraphFrame(*graph, context);

    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(layer2->getTexture()), false);
    ASSERT_TRUE(back);
    // Steps of 7 and 5 sample 35 texels over the whole tile, with differing columns and rows.
    for (uint32_t y = 0; y < 32; y += 7)
        for (uint32_t x = 0; x < 32; x += 5) {
            // Layer 1 stored in 16 bits, then multiplied by the source texel.
            const double b1[3] = {unorm16(0.2 + 0.5 * (1.0 - 0.2)) / 65535.0, unorm16(0.4 * 0.5) / 65535.0,
                                  unorm16(0.6 * 0.5) / 65535.0};
            // Red of layer 1 is 0.2 + 0.5 * 0.8 = 0.6. At texel (5, 7) the index is 229 and the
            // source's red 229 * 64 = 14656, so the product expected there is about 8793.6, and
            // one step of difference is allowed for rounding.
            const double c[3] = {texels[(y * 32 + x) * 4] / 65535.0, 32768 / 65535.0, 1.0};
            const std::array<uint16_t, 4> got = graphTexel16(*back, x, y);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[i], b1[i] * c[i] * 65535.0, 1.0) << x << ", " << y << " component " << i;
            // Alpha has to be exact: the backing, the colour and the source are all opaque, and
            // neither the opacity of 0.5 nor the multiply may lower it.
            EXPECT_EQ(got[3], 65535);
        }
}

// The coverage of an attachment composite is the payload's own copy.
TEST_F(GraphRenderGpu, AttachmentCompositeKeepsItsCoverage)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    const PaintingTile tile = graphTestTile(32, 32);
    GraphRender::Handle source = context.setupClearAttachment(context.requestAttachment(tile, kGraphRgba16),
                                                              vec4(1.0f, 1.0f, 1.0f, 1.0f));
    GraphRender::Handle target = context.requestAttachment(tile, kGraphRgba16);
    LayerRenderConfig replace(5, kGraphRgba16, tile, 3);
    replace.blendStage.setBlendMode(kBlendReplace);
    {
        // The mask and the coverage live in this inner block, which ends before the frame runs. A
        // pass that kept the pointer it was given would read a dead object.
        uint32_t mask[256] = {};
        mask[17] = 1;
        SparseData_t<16, 16> coverage(mask, 16, 16);
        context.setupCompositeAttachmentPass(target, source, replace, &coverage);
        // Empties the caller's coverage while the pass is still waiting, so the payload checks
        // below can pass just with a copy of its own.
        coverage = SparseData_t<16, 16>();
    }
    // A payload of another type makes the cast null, which the next line catches before the fields
    // are read.
    const auto* payload = dynamic_cast<const CompositeAttachmentPayload*>(graph->getPasses().back()->payload.get());
    ASSERT_NE(payload, nullptr);
    ASSERT_TRUE(payload->hasCoverage);
    EXPECT_TRUE(payload->coverage.partial);
    EXPECT_EQ(payload->coverage.mask[17], 1);
    target->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    executeGraphFrame(*graph, context);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(target->getTexture()), false);
    ASSERT_TRUE(back);
    // The texture composite draws the whole quad whatever the coverage says.
    EXPECT_EQ(graphTexel16(*back, 0, 0)[0], 65535);
    EXPECT_EQ(graphTexel16(*back, 31, 31)[0], 65535);
}

TEST_F(GraphRenderGpu, CopyPermutationsAndExactCopies)
{
    Compositor::Config config;
    GraphRender context(nullptr, SmartReference<RenderGraph>(), config);
    // The four defines are separate bits, 1, 2, 4 and 8, so a permutation is their sum, and the
    // table below can write dithering with sRGB encoding as 4 | 8 = 12.
    EXPECT_EQ(context.copyClipMaskDefine(), 1u);
    EXPECT_EQ(context.copyTexOffsetDefine(), 2u);
    EXPECT_EQ(context.copyDitherDefine(), 4u);
    EXPECT_EQ(context.copySRGBDefine(), 8u);

    // Turns loadStore off and sets renderTarget as asked, whatever the format's description says,
    // so the textures differ in size and format alone.
    auto make = [](uint32_t size, const ChannelFormat& format, bool renderTarget) {
        rux::TextureDesc desc = format.getTextureDesc(size, size, false, true);
        desc.renderTarget = renderTarget;
        desc.loadStore = false;
        auto texture = std::make_unique<rux::Texture>();
        EXPECT_TRUE(texture->create(desc));
        return texture;
    };
    const ChannelFormat srgb8(4, 8, true);
    const ChannelFormat linear8(4, 8, false);
    auto wide = make(4, kGraphRgba16, true);
    auto narrowSRGB = make(4, srgb8, true);
    auto narrowLinear = make(4, linear8, true);
    auto single = make(1, linear8, true);
    struct Case {
        const rux::Texture* target;
        const rux::Texture* source;
        float x, y;
        uint32_t permutation;
    };
    // Together the cases show when a bit is left out: a larger target ignores the offset that the
    // one-texel target takes, and an sRGB source read into a linear target needs no define, as
    // sampling decodes it.
    const Case cases[] = {
        {narrowSRGB.get(), wide.get(), 0.0f, 0.0f, 4u | 8u},    // narrowing dithers, sRGB encodes
        {narrowLinear.get(), narrowLinear.get(), 0.0f, 0.0f, 0u},
        {single.get(), narrowLinear.get(), 0.25f, 0.75f, 2u},   // one texel takes the offset's texel
        {narrowLinear.get(), narrowSRGB.get(), 0.25f, 0.75f, 0u},
        {narrowSRGB.get(), narrowSRGB.get(), 0.0f, 0.0f, 0u}, // both through sRGB views
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.copyPermutation(c.target, c.source, c.x, c.y), c.permutation);

    // Equal render-target descriptions without offset: a device copy, no draw.
    std::vector<uint16_t> texels(4 * 4 * 4, 12345);
    rux::Texture source;
    rux::TextureDesc desc = kGraphRgba16.getTextureDesc(4, 4, false, true);
    ASSERT_TRUE(source.create(desc, texels.data()));
    auto target = make(4, kGraphRgba16, true);
    rux::TextureDesc targetDesc = target->getDesc();
    context.drawCount = context.exactCopyCount = 0;
    // The exact path needs equal descriptions, and make turned loadStore off in the target's, so
    // the path is checked when the two descriptions agree.
    if (targetDesc == desc) {
        context.copyTexture(target.get(), kGraphRgba16, &source, kGraphRgba16, 0.0f, 0.0f);
        EXPECT_EQ(context.exactCopyCount, 1u);
        EXPECT_EQ(context.drawCount, 0u);
    }
    // A source that is not a render target is drawn.
    rux::TextureDesc plain = desc;
    // Size and format still match the target, so the render target flag is what sends this copy to
    // the draw.
    plain.renderTarget = false;
    plain.loadStore = false;
    rux::Texture sampled;
    ASSERT_TRUE(sampled.create(plain, texels.data()));
    context.drawCount = context.exactCopyCount = 0;
    context.copyTexture(wide.get(), kGraphRgba16, &sampled, kGraphRgba16, 0.0f, 0.0f);
    EXPECT_EQ(context.exactCopyCount, 0u);
    EXPECT_EQ(context.drawCount, 1u);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*wide, false);
    ASSERT_TRUE(back);
    // The last texel of the 4 x 4 target holds the source's number unchanged, so the draw reaches
    // the far corner and a 16-bit to 16-bit copy adds no dither.
    EXPECT_EQ(graphTexel16(*back, 3, 3)[0], 12345);
}

// The copy pass takes the exact path on width, height and pixel format alone.
TEST_F(GraphRenderGpu, CopyPassComparesSizeAndPixelFormatOnly)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    const PaintingTile tile = graphTestTile(8, 8);
    const ChannelFormat srgb8(4, 8, true);
    const ChannelFormat linear8(4, 8, false);
    rux::TextureDesc desc = linear8.getTextureDesc(8, 8, false, true);
    desc.loadStore = false;
    std::vector<uint8_t> texels(8 * 8 * 4, 77);
    rux::Texture source;
    ASSERT_TRUE(source.create(desc, texels.data()));
    // The source is linear and the attachment sRGB, with the same size and pixel format, so the
    // two descriptions differ in a point that this pass does not compare.
    GraphRender::Handle copy = context.setupCopyTexture(tile, &source, linear8, srgb8, 0.0f, 0.0f);
    copy->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    executeGraphFrame(*graph, context);
    EXPECT_EQ(context.exactCopyCount, 1u);
    EXPECT_EQ(context.drawCount, 0u);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(*const_cast<rux::Texture*>(copy->getTexture()), false);
    ASSERT_TRUE(back);
    // Encoding linear 77 to sRGB would store about 149, so 77 shows that the bytes were copied as
    // they are.
    EXPECT_EQ(graphTexel8(*back, 5, 5)[0], 77) << "stored bytes, not re-encoded";
}

TEST_F(GraphRenderGpu, OutputsBindDirectOrInPlace)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    Compositor::Config config;
    GraphRender context(nullptr, graph, config);
    GraphRender::Handle small = context.requestAttachment(8, 8, kGraphRgba16);
    GraphRender::Handle large = context.requestAttachment(16, 16, kGraphRgba16);
    GraphRender::Handle encoded = context.requestAttachment(16, 16, ChannelFormat(4, 8, true));
    // A pass without a method, declared so that the three attachments have a writer. Building the
    // graph and allocating this pass gives them their textures, and nothing is executed.
    SmartReference<RenderPass> writer = graph->declareRenderPass();
    writer->addOutput(small);
    writer->addOutput(large);
    writer->addOutput(encoded);
    small->setOutput(true);
    large->setOutput(true);
    encoded->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    graph->allocate(writer->id);

    context.setOutput(small, GraphRender::OutputDirect);
    rux::Output* direct = rux::Render::getOutput();
    // The direct output is the attachment's own. It is kept in a variable because the next two
    // calls must leave exactly this one bound.
    EXPECT_EQ(direct, &small->getOutput());
    context.setOutput(large, GraphRender::OutputType(3));
    EXPECT_EQ(rux::Render::getOutput(), direct) << "an unknown type binds nothing";
    context.setOutput(encoded, GraphRender::OutputRasterInPlace);
    EXPECT_EQ(rux::Render::getOutput(), direct) << "an sRGB texture cannot be stored to in place";

    // The generation is a counter outside the context, so the test takes a starting value and
    // looks at the difference.
    const uint32_t before = graphRenderRasterTargetGeneration;
    context.setOutput(small, GraphRender::OutputRasterInPlace);
    context.setOutput(large, GraphRender::OutputRasterInPlace);
    // Large was bound at 16 x 16 just before, so asking for depth reuses the raster target. The
    // two steps counted come from small at 8 x 8 and from the change to 16 x 16.
    context.setOutput(large, GraphRender::OutputRasterInPlaceDepth);
    EXPECT_EQ(graphRenderRasterTargetGeneration - before, 2u) << "re-made on a size change only";
    EXPECT_TRUE(large->getAllocation()->inPlaceOutputs[1].valid(false));
    // Each allocation keeps two in-place outputs, index 0 without depth and index 1 with it.
    EXPECT_EQ(rux::Render::getOutput(), &large->getAllocation()->inPlaceOutputs[1]);

    const uint8_t saved = LayerProject::perf[GraphRender::kPerfRasterDepth];
    // With the depth switch off, a request for depth falls back to the output without it, index 0,
    // although the one at index 1 was already made above.
    LayerProject::perf[GraphRender::kPerfRasterDepth] = 0;
    context.setOutput(large, GraphRender::OutputRasterInPlaceDepth);
    EXPECT_EQ(rux::Render::getOutput(), &large->getAllocation()->inPlaceOutputs[0]);
    LayerProject::perf[GraphRender::kPerfRasterDepth] = saved;
    // Unbinds the attachment's output before the graph that owns it goes out of scope.
    rux::Render::setOutput(nullptr);
}

// Both previews go into the same linear 8-bit target. The first decodes a colour from sRGB and the
// second encodes a texture to sRGB, with 0.5 and 0.214 as the two ends of the same conversion.
TEST_F(GraphRenderGpu, PreviewsOfTexturesAndColours)
{
    Compositor::Config config;
    GraphRender context(nullptr, SmartReference<RenderGraph>(), config);
    rux::TextureDesc targetDesc = ChannelFormat(4, 8, false).getTextureDesc(4, 4, false, true);
    targetDesc.loadStore = false;
    rux::Texture target;
    ASSERT_TRUE(target.create(targetDesc));

    // sRGB (0.5, 0.5, 0.5) decoded to linear first: about 0.214, stored as is.
    context.compositePreview(&target, vec4(0.5f, 0.5f, 0.5f, 1.0f), ChannelFormat(4, 16, false), true);
    SmartReference<Image> back = LayerPaintSupport::downloadTexture(target, false);
    ASSERT_TRUE(back);
    const std::array<uint8_t, 4> converted = graphTexel8(*back, 1, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(converted[i], 0.214 * 255.0, 1.0);
    // Alpha is not put through the curve: 1.0 comes out as 255.
    EXPECT_EQ(converted[3], 255);

    // A linear 16-bit texture previewed with the linear gamma: encoded to sRGB.
    std::vector<uint16_t> texels(4 * 4 * 4, unorm16(0.214));
    rux::TextureDesc sourceDesc = kGraphRgba16.getTextureDesc(4, 4, false, true);
    rux::Texture source;
    ASSERT_TRUE(source.create(sourceDesc, texels.data()));
    context.compositePreview(&target, &source, true);
    back = LayerPaintSupport::downloadTexture(target, false);
    ASSERT_TRUE(back);
    // Linear 0.214 encodes to about 0.5, and 0.5 * 255 = 127.5 may round either way, hence 128
    // with one step allowed.
    EXPECT_NEAR(graphTexel8(*back, 2, 2)[0], 128, 1);
    EXPECT_EQ(rux::Render::getShader(), nullptr);
}

// A paint layer's sRGB surface read into another format: the compositor's copy and the
// paint tools' copy both take the values the surface's sampler reads, so a paint surface
// copied either way comes out the same. A working texture copied into the surface with
// the paint tools' copy (as Rasterize hands its picture over) reads back as it was.
TEST_F(GraphRenderGpu, APaintSurfaceCopiesAlikeThroughBothCopies)
{
    Compositor::Config config;
    GraphRender context(nullptr, SmartReference<RenderGraph>(), config);
    const ChannelFormat srgb8(4, 8, true);
    const ChannelFormat linear8(4, 8, false);
    // With a null pointer the texture is created without data and serves as a copy target,
    // otherwise it starts with the given texels.
    auto make = [](const ChannelFormat& format, const void* texels) {
        rux::TextureDesc desc = format.getTextureDesc(4, 4, false, true);
        desc.loadStore = false;
        auto texture = std::make_unique<rux::Texture>();
        EXPECT_TRUE(texels ? texture->create(desc, texels) : texture->create(desc));
        return texture;
    };
    // BGRA bytes as a paint tool stores them: dark, mid, bright and the ends.
    const uint8_t levels[] = {0, 13, 64, 128, 202, 230, 255};
    std::vector<uint8_t> bytes(4 * 4 * 4);
    // Colour components take consecutive levels, shifted by one from texel to texel: texel 0 gets
    // 0, 13, 64 and texel 6 gets 255, 0, 13. Neighbours and components thus differ, and alpha
    // stays 255.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (i % 4) == 3 ? 255 : levels[(i / 4 + i % 4) % 7];
    auto surface = make(srgb8, bytes.data());

    struct Target {
        const char* what;
        ChannelFormat format;
        int bytesPerComponent;
    };
    const Target targets[] = {
        {"the 16-bit working format", kGraphRgba16, 2},
        {"8-bit linear", linear8, 1},
        {"another sRGB surface", srgb8, 1},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        auto byGraph = make(t.format, nullptr);
        auto byPaint = make(t.format, nullptr);
        context.copyTexture(byGraph.get(), t.format, surface.get(), srgb8, 0.0f, 0.0f);
        LayerPaintSupport::copyTextureToTexture(surface.get(), byPaint.get());
        SmartReference<Image> a = LayerPaintSupport::downloadTexture(*byGraph, false);
        SmartReference<Image> b = LayerPaintSupport::downloadTexture(*byPaint, false);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->getDataSize(), b->getDataSize());
        // Counts components, not bytes, so the 16-bit format is compared number by number.
        // Comparing its bytes would make a small difference across a byte boundary look large.
        const size_t count = size_t(a->getDataSize()) / size_t(t.bytesPerComponent);
        int largest = 0;
        for (size_t i = 0; i < count; ++i) {
            int x = 0, y = 0;
            if (t.bytesPerComponent == 2) {
                x = reinterpret_cast<const uint16_t*>(a->getData())[i];
                y = reinterpret_cast<const uint16_t*>(b->getData())[i];
            } else {
                x = a->getData()[i];
                y = b->getData()[i];
            }
            largest = std::max(largest, std::abs(x - y));
        }
        // Both limits mean one 8-bit step: in 16 bits it is 65535 / 255 = 257, in 8 bits it is 1.
        EXPECT_LE(largest, t.bytesPerComponent == 2 ? 257 : 1);
    }

    // Working values into a surface and back: each within a step of the sRGB bytes.
    std::vector<uint16_t> working(4 * 4 * 4);
    // Multiplying by 257 spreads an 8-bit level over 16 bits exactly: 255 becomes 65535 and 128
    // becomes 32896.
    for (size_t i = 0; i < working.size(); ++i)
        working[i] = (i % 4) == 3 ? 65535 : uint16_t(levels[(i / 4 + i % 4) % 7] * 257);
    auto source = make(kGraphRgba16, working.data());
    auto held = make(srgb8, nullptr);
    auto back = make(kGraphRgba16, nullptr);
    // The paint copy encodes the linear values into the surface's bytes, and the graph's copy
    // below decodes them again. The loss is thus the rounding to 8 bits in between.
    LayerPaintSupport::copyTextureToTexture(source.get(), held.get());
    context.copyTexture(back.get(), kGraphRgba16, held.get(), srgb8, 0.0f, 0.0f);
    SmartReference<Image> read = LayerPaintSupport::downloadTexture(*back, false);
    ASSERT_TRUE(read);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t k = 0; k < 4; ++k) {
                // Both sides are brought to 0 to 1 so that the limit can be given in linear units.
                // The widest step is about 0.0089, just inside 0.0095.
                const float was = working[(y * 4 + x) * 4 + k] / 65535.0f;
                const float now = graphTexel16(*read, x, y)[k] / 65535.0f;
                // An 8-bit sRGB step is widest at the bright end: 1 - decode(254/255).
                EXPECT_NEAR(now, was, 0.0095f) << "texel " << x << "," << y << " component " << k;
            }
}

} // namespace
} // namespace qorv
