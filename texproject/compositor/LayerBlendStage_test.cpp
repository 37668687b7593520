// The blend and format stages of a layer pass: when they are needed, what they make
// opaque or tiny, and which attachments a pass reads for them.
#include "texproject/compositor/FormatStage.h"
#include "texproject/compositor/LayerBlendStage.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Makes a square attachment of `size` texels a side, leaving the other settings at their defaults.
// Size 1 gives the tests one that counts as tiny; 4 and 8 give ones that don't.
SmartReference<GraphAttachment> declareBlendTestAttachment(RenderGraph& graph, uint16_t size)
{
    GraphAttachment::CreateInfo info;
    info.desc.width = info.desc.height = size;
    return graph.declareAttachment(info);
}

TEST(LayerBlendStage, ADefaultStageReplacesAndIsOpaque)
{
    // Replace is the starting mode, so even translucent content counts as opaque: the result is
    // the content itself and nothing below takes part.
    LayerBlendStage stage;
    EXPECT_FALSE(stage.needed());
    EXPECT_EQ(stage.blendMode, uint32_t(kBlendReplace));
    EXPECT_TRUE(stage.yieldsOpaque(false));
    EXPECT_FALSE(stage.hasBacking());
    EXPECT_FALSE(stage.hasMask());
}

TEST(LayerBlendStage, SetBackingRules)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    SmartReference<GraphAttachment> below = declareBlendTestAttachment(*graph, 8);
    struct BackingCase {
        const char* name;
        bool attachment;
        uint32_t mode;
        uint32_t expectedMode;
        bool keepsBacking;
    };
    // With nothing below, Multiply would multiply by black. Fade Replace instead computes b + w *
    // (c - b) with b = 0, so content at weight 0.5 comes out at half strength. Replace stays
    // Replace in both forms, since it reads no backing.
    const BackingCase cases[] = {
        {"attachment, Multiply", true, kBlendMultiply, kBlendMultiply, true},
        {"attachment, Replace", true, kBlendReplace, kBlendReplace, false},
        {"nothing below, Multiply", false, kBlendMultiply, kBlendFadeReplace, false},
        {"nothing below, Replace", false, kBlendReplace, kBlendReplace, false},
    };
    for (const BackingCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerBlendStage stage;
        // A colour with non-zero red and blue goes in first, so the zeros checked below can only
        // come from setBacking.
        stage.setBackingColor(vec4(0.5f, 0.5f, 1.0f, 0.0f));
        stage.backingAttachment = below; // an earlier backing the call replaces or drops
        stage.setBacking(c.attachment ? below : nullptr, c.mode);
        EXPECT_EQ(stage.blendMode, c.expectedMode);
        EXPECT_EQ(stage.hasBacking(), c.keepsBacking);
        // The colour is checked only where the null attachment changed the mode; for Replace the
        // backing colour has no effect on the result.
        if (!c.attachment && c.mode != kBlendReplace) {
            EXPECT_EQ(stage.backingColor.x, 0.0f);
            EXPECT_EQ(stage.backingColor.z, 0.0f);
        }
    }
}

TEST(LayerBlendStage, OpaqueAndTinyResults)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    SmartReference<GraphAttachment> mask = declareBlendTestAttachment(*graph, 8);
    SmartReference<GraphAttachment> texelMask = declareBlendTestAttachment(*graph, 1);
    SmartReference<GraphAttachment> backing = declareBlendTestAttachment(*graph, 8);
    struct OpaqueCase {
        const char* name;
        uint32_t mode;
        float opacity;
        float maskValue;
        bool maskStack;
        GraphAttachment* mask;
        bool contentOpaque;
        bool opaque;
        bool tinyOverLargeBacking;
    };
    // Opaque needs everything at once: a mode that ends at the content when full (Standard,
    // Normal, Fade Replace), opacity 1, mask value 1, no mask, no mask stack and opaque content.
    // Multiply fails because b * c still depends on the backing. Replace passes whatever the other
    // values are. The last two columns agree in each row: tiny content over an 8 x 8 backing stays
    // tiny only when it hides that backing.
    const OpaqueCase cases[] = {
        {"Standard at half", kBlendStandard, 0.5f, 1.0f, false, nullptr, true, false, false},
        {"Standard full", kBlendStandard, 1.0f, 1.0f, false, nullptr, true, true, true},
        {"Standard full, half mask value", kBlendStandard, 1.0f, 0.5f, false, nullptr, true, false, false},
        {"Standard full, translucent content", kBlendStandard, 1.0f, 1.0f, false, nullptr, false, false, false},
        {"Standard full, masked", kBlendStandard, 1.0f, 1.0f, false, mask.get(), true, false, false},
        {"Standard full, in a mask stack", kBlendStandard, 1.0f, 1.0f, true, nullptr, true, false, false},
        {"Normal full", kBlendNormal, 1.0f, 1.0f, false, nullptr, true, true, true},
        {"Fade Replace full", kBlendFadeReplace, 1.0f, 1.0f, false, nullptr, true, true, true},
        {"Multiply full", kBlendMultiply, 1.0f, 1.0f, false, nullptr, true, false, false},
        {"Replace, masked, translucent", kBlendReplace, 0.0f, 0.0f, true, mask.get(), false, true, true},
    };
    for (const OpaqueCase& c : cases) {
        SCOPED_TRACE(c.name);
        LayerBlendStage stage;
        stage.blendMode = c.mode;
        stage.opacity = c.opacity;
        stage.setMask(c.mask);
        // Must follow setMask: a null mask sets maskValue back to 1, which would turn the "half
        // mask value" row into a plain full one.
        stage.maskValue = c.maskValue;
        stage.maskStack = c.maskStack ? 1 : 0;
        EXPECT_EQ(stage.yieldsOpaque(c.contentOpaque), c.opaque);
        // The backing joins only after the opacity check, so that the large attachment can decide
        // the tiny result alone.
        stage.backingAttachment = backing;
        EXPECT_EQ(stage.yieldsTinyGraph(true, c.contentOpaque), c.tinyOverLargeBacking);
        // Content that is not tiny needs its full size in every mode, even where it hides the
        // backing.
        EXPECT_FALSE(stage.yieldsTinyGraph(false, c.contentOpaque));
    }
    // Multiply is not opaque, so here the result is tiny because nothing large takes part: the
    // mask has one texel and there is no backing. No plain textures are set either, so both forms
    // agree.
    LayerBlendStage small;
    small.blendMode = kBlendMultiply;
    small.setMask(texelMask);
    EXPECT_TRUE(small.yieldsTinyGraph(true, false)) << "a 1 x 1 mask over nothing stays tiny";
    EXPECT_TRUE(small.yieldsTiny(true, false));
}

TEST(LayerBlendStage, ANullMaskRestoresTheFullMaskValue)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    LayerBlendStage stage;
    stage.maskValue = 0.25f;
    // Setting a mask leaves the value at 0.25; only the null call further down resets it to 1.
    stage.setMask(declareBlendTestAttachment(*graph, 4));
    EXPECT_TRUE(stage.hasMask());
    EXPECT_EQ(stage.maskValue, 0.25f);
    stage.setMask(nullptr);
    EXPECT_FALSE(stage.hasMask());
    EXPECT_EQ(stage.maskValue, 1.0f);
}

TEST(LayerBlendStage, BackingMaskAndCarveMaskBecomePassInputs)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    SmartReference<RenderPass> pass = graph->declareRenderPass();
    LayerBlendStage stage;
    stage.setBacking(declareBlendTestAttachment(*graph, 4), kBlendScreen);
    stage.registerPassDependencies(*pass);
    // Stops the test here on a wrong count, since later checks index into the list.
    ASSERT_EQ(pass->inputs.size(), 1u) << "absent attachments add nothing";
    stage.setMask(declareBlendTestAttachment(*graph, 4));
    stage.setCarveMask(declareBlendTestAttachment(*graph, 4));
    // The backing is registered a second time here, yet the count goes from 1 to 3, not to 4: a
    // pass lists an attachment once, however often it is named as a dependency.
    stage.registerPassDependencies(*pass);
    ASSERT_EQ(pass->inputs.size(), 3u);
    // The inputs keep the order of registration: backing, mask, carve mask.
    EXPECT_EQ(pass->inputs[0].get(), stage.backingAttachment.get());
    EXPECT_EQ(pass->inputs[1].get(), stage.maskAttachment.get());
    EXPECT_EQ(pass->inputs[2].get(), stage.carveMaskAttachment.get());
    EXPECT_TRUE(stage.needed());
}

TEST(FormatStage, NeededOnlyBetweenDifferentFormatsAndLayoutCodes)
{
    EXPECT_FALSE(FormatStage().needed());
    EXPECT_FALSE(FormatStage(ChannelFormat(1, 16, false), ChannelFormat(1, 16, false)).needed());
    EXPECT_TRUE(FormatStage(ChannelFormat(4, 8, true), ChannelFormat(4, 16, false)).needed());
    ChannelFormat flipped(4, 8, false);
    // Component count and depth stay equal, so the flip alone must make the stage needed.
    flipped.flipY = true;
    EXPECT_TRUE(FormatStage(ChannelFormat(4, 8, false), flipped).needed());

    // Pairs of component count and expected code. Three and four components share code 2.
    const std::pair<int32_t, int32_t> layouts[] = {{1, 0}, {2, 1}, {3, 2}, {4, 2}};
    for (const auto& [components, code] : layouts)
        EXPECT_EQ(FormatStage::layoutCode(ChannelFormat(components, 8, false)), code) << components;

    float texel[2];
    // A size of 0 gives a texel size of 1 instead of a division by zero. The exact comparison with
    // 1/512 holds because a power of two has no rounding error in a float.
    FormatStage::texelSize(512.0f, 0.0f, texel);
    EXPECT_EQ(texel[0], 1.0f / 512.0f);
    EXPECT_EQ(texel[1], 1.0f);
}

} // namespace
} // namespace qorv
