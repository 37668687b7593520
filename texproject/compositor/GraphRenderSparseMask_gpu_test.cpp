// On the device: a layer's rendered mask kept in its mask cache through the sparse-mask
// pass: which masks the pass takes and what it outputs, then the coverage and the
// compact form kept for a half-covered, a whole and an empty mask.
#include "texproject/compositor/GraphRender.h"

#include "image/Image.h"
#include "image/texture/LayerPaintSupport.h"
#include "image/texture/SparseImageGpu.h"
#include "image/texture/SparseTextureArray.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/Render.h"
#include "rux/src/Texture.h"
#include "texproject/Layer.h"
#include "texproject/LayerProject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qorv {
namespace {

// Drives the sparse-mask pass on a real device and checks both its decisions and its results. One
// test only declares passes and inspects the graph and the handles; the other also builds the
// graph, runs its passes by hand, then reads the layer's mask cache and downloads textures. The
// cases share the fixture's layer and the static performance options, which each case sets before
// declaring its pass and the fixture restores at the end.
PaintingTile sparseMaskTile(uint32_t width, uint32_t height)
{
    PaintingTileDesc desc;
    desc.width = width;
    desc.height = height;
    return PaintingTile(desc, true, nullptr);
}

// The base class brings the device up and takes it down, so its SetUp runs first and its TearDown
// last.
class GraphRenderSparseMaskGpu : public rux::test::GpuTest {
protected:
    void SetUp() override
    {
        rux::test::GpuTest::SetUp();
        // The options are static and would leak into other tests, so the whole set is saved here
        // and put back in TearDown.
        mPerf = LayerProject::perf;
        // The layer measures its mask only with a mask stack.
        layer.name = "Masked";
        SmartReference<Layer> child(new Layer);
        child->parent = &layer;
        layer.maskChildren.push_back(child);
    }
    void TearDown() override
    {
        LayerProject::perf = mPerf;
        // The layer is a member and is destroyed only after TearDown, so its cached textures have
        // to be dropped here, while the device still exists.
        layer.maskCache.clear();
        // The chunk-map programs and the shared zero chunk of BC4 arrays go before the
        // device.
        releaseSparseImageGpuPrograms();
        SparseTextureArray::releaseShared();
        rux::test::GpuTest::TearDown();
    }

    // A 64 x 64 one-component 16-bit mask: 1 in the columns below `whiteColumns`.
    std::unique_ptr<rux::Texture> maskTexture(uint32_t whiteColumns)
    {
        std::vector<uint16_t> texels(64 * 64, 0);
        // The rows are all alike. With 32 white columns, texels 0 to 31 of a row hold 65535, which
        // reads as 1 in a 16-bit normalized format, and texels 32 to 63 stay 0.
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < whiteColumns; ++x)
                texels[y * 64 + x] = 65535;
        rux::TextureDesc desc = ChannelFormat(1, 16, false).getTextureDesc(64, 64, false, true);
        desc.renderTarget = true;
        desc.loadStore = false;
        auto texture = std::make_unique<rux::Texture>();
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns a texture.
        EXPECT_TRUE(texture->create(desc, texels.data()));
        return texture;
    }

    LayerProject::PerfOptions mPerf;
    Layer layer;
};

// Declares passes but never builds or executes the graph, so the hash and key can be arbitrary
// small numbers.
TEST_F(GraphRenderSparseMaskGpu, WhichMasksThePassTakes)
{
    struct Case {
        const char* name;
        uint32_t width, height, bits;
        bool compress;
        bool taken;
        bool alias;  // an 8-bit mask is its own output
    };
    // The rows sit on either side of each rule. 24 is a multiple of 4 but not of 16, so the
    // compression switch decides. 30 is a multiple of neither, so only the 16-bit mask passes. A
    // width of 1 is refused even at 16 bits.
    const Case cases[] = {
        {"24 x 24 8-bit, compression on", 24, 24, 8, true, true, true},
        {"24 x 24 8-bit, compression off", 24, 24, 8, false, false, false},
        {"30 x 30 8-bit", 30, 30, 8, true, false, false},
        {"32 x 32 8-bit, compression off", 32, 32, 8, false, true, true},
        {"30 x 30 16-bit", 30, 30, 16, false, true, false},
        {"1 x 16 16-bit", 1, 16, 16, true, false, false},
    };
    for (const Case& c : cases) {
        // Has to come before the set-up call, which reads the option while declaring the pass.
        LayerProject::perf[GraphRender::kPerfCompressMasks] = c.compress ? 1 : 0;
        SmartReference<RenderGraph> graph(new RenderGraph);
        graph->newFrame();
        GraphRender context(nullptr, graph, Compositor::Config());
        GraphRender::Handle mask = context.requestAttachment(c.width, c.height, ChannelFormat(1, c.bits, false));
        // A second reference to the original attachment, needed because a successful call
        // overwrites the mask handle.
        const GraphRender::Handle before = mask;
        const size_t passes = graph->getPasses().size();
        EXPECT_EQ(context.setupSparseMask(mask, sparseMaskTile(c.width, c.height), layer, 11, 22), c.taken) << c.name;
        EXPECT_EQ(graph->getPasses().size(), passes + (c.taken ? 1u : 0u)) << c.name;
        if (!c.taken) {
            EXPECT_EQ(mask.get(), before.get()) << c.name;
            continue;
        }
        // Holds for aliases too: an alias is an attachment object of its own, though it shares the
        // texture.
        EXPECT_NE(mask.get(), before.get()) << c.name;
        EXPECT_EQ(mask->getKey(), 22u) << c.name;
        EXPECT_EQ(mask->getDesc().format, uint8_t(rux::PIXEL_FORMAT_R8)) << c.name;
        EXPECT_EQ(GraphAttachment::getAliasedAttachment(mask.get()) == before.get(), c.alias) << c.name;
    }
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    GraphRender context(nullptr, graph, Compositor::Config());
    GraphRender::Handle none;
    // A null handle must be refused before its width is read.
    EXPECT_FALSE(context.setupSparseMask(none, sparseMaskTile(32, 32), layer, 1, 2));
}

// Takes a 16-bit mask through the whole path: set-up, build, execution, then the cache entry and
// the reduced output.
TEST_F(GraphRenderSparseMaskGpu, TheLayerKeepsItsMaskInTheMostCompactForm)
{
    struct Case {
        const char* name;
        uint32_t whiteColumns;
        // The compression switch for the case, not an expected result: the kept format is the same
        // with it on or off.
        bool bc4;
        // What the entry keeps.
        bool sparse;
        uint8_t cachedFormat;  // PIXEL_FORMAT_INVALID: no plain texture
        uint32_t cachedSide;
    };
    const Case cases[] = {
        // Kept whole even where half of it is empty: the frame's bytes exactly.
        {"left half", 32, true, false, rux::PIXEL_FORMAT_R8, 64},
        // Never block-compressed: a later frame takes the kept copy for the mask.
        {"whole, compression on", 64, true, false, rux::PIXEL_FORMAT_R8, 64},
        {"whole, no compression", 64, false, false, rux::PIXEL_FORMAT_R8, 64},
        {"empty", 0, true, false, rux::PIXEL_FORMAT_R8, 1},
    };
    const UDIMTile udim{0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerProject::perf[GraphRender::kPerfCompressMasks] = c.bc4 ? 1 : 0;
        // Declared before the graph and the context, so it is destroyed after them; the external
        // attachment refers to this texture.
        std::unique_ptr<rux::Texture> source = maskTexture(c.whiteColumns);
        SmartReference<RenderGraph> graph(new RenderGraph);
        graph->newFrame();
        GraphRender context(nullptr, graph, Compositor::Config());
        GraphRender::Handle mask = context.requestExternalAttachment(source.get());
        ASSERT_TRUE(context.setupSparseMask(mask, sparseMaskTile(64, 64), layer, 0x1234, 0x5678));
        // The set-up call has already replaced the handle, so this marks the reduced 8-bit
        // attachment as the output, not the external source.
        mask->setOutput(true);
        ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
        // Stands in for the normal execution loop. Each pass is allocated before it runs, because
        // the render halves ask their attachments for textures. The context must be a GraphRender,
        // or the adapter's cast would deliver null and the pass would do nothing.
        for (const SmartReference<RenderPass>& pass : graph->getRenderList()) {
            graph->allocate(pass->id);
            if (pass->method)
                pass->method->execute(&context, pass->payload.get());
        }
        rux::Render::setOutput(nullptr);

        ASSERT_EQ(layer.maskCache.count(udim), 1u);
        const LayerCacheMask& entry = layer.maskCache.at(udim);
        // The two arguments of the set-up call arrive in order: the hash as the first source hash,
        // the key as the second.
        EXPECT_EQ(entry.sourceHashA, 0x1234u);
        EXPECT_EQ(entry.sourceHashB, 0x5678u);
        // Only the half-white mask counts as partial; a whole mask and an empty one do not.
        EXPECT_EQ(entry.coverage.partial, c.whiteColumns == 32);
        EXPECT_EQ(entry.coverage.isEmpty(), c.whiteColumns == 0);
        if (c.whiteColumns == 32) {
            // The 256 entries form a 16 x 16 grid, so each covers 4 x 4 texels of the 64 x 64
            // mask. The 32 white columns fill block columns 0 to 7: block 17 is in column 1 and
            // expects 1, while block 8 starts at texel 32 and expects 0.
            for (uint32_t block = 0; block < 256; ++block)
                EXPECT_EQ(entry.coverage.mask[block], block % 16 < 8 ? 1 : 0) << block;
        }
        EXPECT_EQ(entry.sparseArray.getArrayTexture() != nullptr, c.sparse);
        if (c.cachedFormat == rux::PIXEL_FORMAT_INVALID) {
            EXPECT_FALSE(entry.cachedMask);
        } else {
            ASSERT_TRUE(entry.cachedMask);
            EXPECT_EQ(entry.cachedMask->getTexture().getDesc().format, c.cachedFormat);
            EXPECT_EQ(entry.cachedMask->getTexture().getDesc().width, c.cachedSide);
        }
        // The pass's own output holds the mask reduced to 8 bits (dithered: within one
        // step).
        rux::Texture* reduced = const_cast<rux::Texture*>(mask->getTexture());
        ASSERT_NE(reduced, nullptr);
        SmartReference<Image> back = LayerPaintSupport::downloadTexture(*reduced, false);
        ASSERT_TRUE(back);
        // Bytes 0 and 63 are the two ends of the first row at one byte per texel. With 32 white
        // columns the first must be at least 254 and the last at most 1; with 64, both must be at
        // least 254.
        EXPECT_GE(back->getData()[0], c.whiteColumns > 0 ? 254 : 0);
        EXPECT_LE(back->getData()[0], c.whiteColumns > 0 ? 255 : 1);
        EXPECT_GE(back->getData()[63], c.whiteColumns == 64 ? 254 : 0);
        EXPECT_LE(back->getData()[63], c.whiteColumns == 64 ? 255 : 1);
        // The empty case is left out, as its kept copy has a single texel. In the others, column 5
        // lies in the white part, so it must have survived the reduction.
        if (c.cachedFormat == rux::PIXEL_FORMAT_R8 && c.cachedSide == 64) {
            SmartReference<Image> kept = LayerPaintSupport::downloadTexture(entry.cachedMask->getTexture(), false);
            ASSERT_TRUE(kept);
            EXPECT_GE(kept->getData()[5], 254);
        }
    }
}

} // namespace
} // namespace qorv
