// On the device: every allocation a pass writes has its texture when the pass runs, also
// one a failed build left in the pool.
#include "texproject/compositor/RenderGraph.h"

#include "rux/src/GpuTestSupport.h"

#include <gtest/gtest.h>

namespace qorv {
namespace {

// Checks on a real device that textures appear when RenderGraph::allocate is called for a pass,
// and not earlier during build. Each test declares a frame, builds it, and then walks the render
// list through a shared helper that allocates for each pass and looks at its outputs. Build must
// succeed before that walk, since it fills the render list and assigns the allocations that
// receive the textures.
class RenderGraphGpu : public rux::test::GpuTest {};

rux::TextureDesc gpuGraphDesc(uint8_t format)
{
    rux::TextureDesc desc;
    desc.width = desc.height = 16;
    desc.format = format;
    // Block-compressed formats cannot be drawn to, so asking for a render target would make the
    // description invalid for them.
    desc.renderTarget = !rux::pixelFormatIsBlockCompressed(format);
    return desc;
}

// Runs the allocation half of the execution contract and checks each pass's outputs.
void allocateRenderListAndCheckGraphTextures(RenderGraph& graph)
{
    for (const SmartReference<RenderPass>& pass : graph.getRenderList()) {
        // Called once per listed pass and in list order, as an executor would, just before the
        // outputs are looked at.
        graph.allocate(pass->id);
        for (const SmartReference<GraphAttachment>& output : pass->outputs) {
            // A failed assertion leaves only this helper, and the calling test goes on.
            ASSERT_NE(output->getTexture(), nullptr);
            EXPECT_TRUE(output->getTexture()->valid(false)) << "pass " << pass->id.index;
        }
    }
}

TEST_F(RenderGraphGpu, AnAllocationLeftByAFailedBuildGetsItsTexture)
{
    SmartReference<RenderGraph> graph(new RenderGraph);
    const rux::TextureDesc desc = gpuGraphDesc(rux::PIXEL_FORMAT_RGBA16);
    {
        graph->newFrame();
        GraphAttachment::CreateInfo info;
        info.desc = desc;
        SmartReference<GraphAttachment> made = graph->declareAttachment(info);
        SmartReference<GraphAttachment> missing = graph->declareAttachment(info);
        SmartReference<RenderPass> writer = graph->declareRenderPass();
        writer->addOutput(made);
        SmartReference<RenderPass> reader = graph->declareRenderPass();
        // The written input is listed before the missing one, so build reaches the writer and
        // reserves an allocation before it finds the fault.
        reader->addInput(made);
        reader->addInput(missing);
        SmartReference<GraphAttachment> result = graph->declareAttachment(info);
        reader->addOutput(result);
        result->setOutput(true);
        ASSERT_EQ(graph->build(0), RenderGraph::kUsedBeforeOutput);
        // Makes sure the test has its subject: entries that stayed in the pool although no pass
        // ever ran to give them a texture.
        ASSERT_FALSE(graph->getAllocationPool().empty());
        for (const auto& allocation : graph->getAllocationPool())
            EXPECT_FALSE(allocation->hasTexture());
    }
    graph->newFrame();
    GraphAttachment::CreateInfo info;
    // The same description as before, so the entry without a texture fits and can be picked again.
    // Allocation must therefore look for the texture itself and not take an old pool entry as
    // complete.
    info.desc = desc;
    SmartReference<GraphAttachment> result = graph->declareAttachment(info);
    SmartReference<RenderPass> writer = graph->declareRenderPass();
    writer->addOutput(result);
    result->setOutput(true);
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    allocateRenderListAndCheckGraphTextures(*graph);
    EXPECT_TRUE(result->getOutput().valid(false));
}

TEST_F(RenderGraphGpu, FormatsAllocateOnTheirPasses)
{
    const uint8_t formats[] = {rux::PIXEL_FORMAT_RGBA8, rux::PIXEL_FORMAT_R16, rux::PIXEL_FORMAT_RGBA16,
                               rux::PIXEL_FORMAT_RGBA_FLOAT16, rux::PIXEL_FORMAT_BC4};
    SmartReference<RenderGraph> graph(new RenderGraph);
    graph->newFrame();
    std::vector<SmartReference<GraphAttachment>> results;
    for (uint8_t format : formats) {
        GraphAttachment::CreateInfo info;
        info.desc = gpuGraphDesc(format);
        SmartReference<GraphAttachment> result = graph->declareAttachment(info);
        SmartReference<RenderPass> writer = graph->declareRenderPass();
        writer->addOutput(result);
        // Requesting every result keeps all five passes in the list and their allocations in use
        // to the end.
        result->setOutput(true);
        results.push_back(result);
    }
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    for (const SmartReference<GraphAttachment>& result : results)
        EXPECT_FALSE(result->getAllocation()->hasTexture()) << "no texture before its pass";
    allocateRenderListAndCheckGraphTextures(*graph);
    // The texture exists for every format, but getOutput gives a valid result only where the
    // format can be drawn to, so BC4 is the one expected to be invalid.
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i]->getOutput().valid(false), !rux::pixelFormatIsBlockCompressed(formats[i])) << i;
    const uint64_t bytes = graph->getMemorySizeInBytes();
    graph->newFrame();
    // An empty frame uses none of the pool, so collection can free all of it, although results
    // still holds the attachments of the earlier frame.
    ASSERT_EQ(graph->build(0), RenderGraph::kSuccess);
    graph->garbageCollect();
    EXPECT_EQ(graph->getMemorySizeInBytes(), 0u);
    // Without this the zero above would also pass if no memory had ever been counted.
    EXPECT_GT(bytes, 0u);
}

} // namespace
} // namespace qorv
