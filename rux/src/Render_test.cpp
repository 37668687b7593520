/*
 * Exercises Render's bind points through the public calls and checks the result in the global
 * vulkan_state, where the bindings land. The tests cover the state stacks, the conversion of
 * rectangles, nested timing queries and the detaching of destroyed objects. Misuse is checked
 * through test::ReportCapture, which looks for the reported message, and usually through a
 * following check that the binding did not change. Tests that need an output call bindTarget()
 * first.
 */
#include "rux/src/Render.h"

#include <gtest/gtest.h>

#include "rux/src/GpuTestSupport.h"
#include "rux/src/Output.h"
#include "rux/src/Query.h"
#include "rux/src/States.h"
#include "rux/src/Texture.h"
#include "rux/src/VertexLayout.h"
#include "rux/src/Buffer.h"
#include "rux/src/vulkan/VulkanState.h"
#include "rux/src/vulkan/VulkanStates.h"

namespace rux {
namespace {

class RenderTest : public test::GpuTest {
protected:
    // Creates an RGBA8 render target of the given size without a depth texture and makes it the
    // current output. The size matters to callers because the view and scissor rectangles are
    // converted against it.
    void bindTarget(uint16_t w, uint16_t h)
    {
        TextureDesc d;
        d.width = w;
        d.height = h;
        d.format = PIXEL_FORMAT_RGBA8;
        d.renderTarget = true;
        d.global = false;
        ASSERT_TRUE(mTarget.create(d));
        ASSERT_TRUE(mOutput.create(&mTarget, nullptr));
        Render::setOutput(&mOutput);
    }
    // mOutput is created from a pointer to mTarget. Members are destroyed in reverse order, so
    // with this declaration order the output goes before its texture.
    Texture mTarget;
    Output mOutput;
};

TEST_F(RenderTest, StateStacksHoldFifteenPushesAndRefuseMore)
{
    BlendState* defaultState = Render::getBlendState();
    BlendState states[16];
    for (BlendState& s : states)
        ASSERT_TRUE(s.create(BlendStateDesc()));
    // The default state already takes one of the 16 entries, which leaves room for 15 pushes.
    for (int i = 0; i < 15; ++i)
        Render::pushBlendState(&states[i]);
    EXPECT_EQ(&states[14], Render::getBlendState());
    test::ReportCapture capture;
    // The sixteenth push is reported and ignored, so states[14] stays on top and 15 pops are
    // enough to get back to the default.
    Render::pushBlendState(&states[15]);
    EXPECT_TRUE(capture.contains("state stack overflow: at most 16 entries"));
    EXPECT_EQ(&states[14], Render::getBlendState());
    for (int i = 0; i < 15; ++i)
        Render::popBlendState();
    EXPECT_EQ(defaultState, Render::getBlendState());
    // Only the default entry is left, and it cannot be popped: the call reports an underflow and
    // the default stays bound.
    Render::popBlendState();
    EXPECT_TRUE(capture.contains("state stack underflow"));
    EXPECT_EQ(defaultState, Render::getBlendState());
}

TEST_F(RenderTest, DestroyedStatesLeaveTheStacksAndTheDefaultIsApplied)
{
    BlendStateDesc additive;
    additive.blendEnable = 1;
    additive.dstColor = BLEND_ONE;
    // defaultTag is never bound. It is built from a default description so that its tag can be
    // compared with the one Render applies by itself.
    BlendState defaultTag, blend;
    ASSERT_TRUE(defaultTag.create(BlendStateDesc()));
    ASSERT_TRUE(blend.create(additive));
    Render::pushBlendState(&blend);
    // The same object now fills two levels, so destroy() has to remove it from both and not only
    // from the top.
    Render::pushBlendState(&blend);
    EXPECT_EQ(blend.getTag(), vulkan_state.blendTag);
    blend.destroy();
    EXPECT_NE(&blend, Render::getBlendState());
    EXPECT_EQ(defaultTag.getTag(), vulkan_state.blendTag); // the default was applied at once
    Render::popBlendState();
    Render::popBlendState();

    DepthStencilState depth;
    ASSERT_TRUE(depth.create(DepthStencilStateDesc()));
    Render::setDepthStencilState(&depth);
    EXPECT_EQ(depth.getDelegate().values(), vulkan_state.depthStencil);
    Render::setDepthStencilState(nullptr);
    DepthStencilStateDesc noTest;
    // With the depth test off, the chosen compare function must have no effect: GREATER is
    // expected to arrive as ALWAYS.
    noTest.depthTest = 0;
    noTest.depthTestFunc = COMPARE_GREATER;
    ASSERT_TRUE(depth.create(noTest));
    Render::setDepthStencilState(&depth);
    EXPECT_EQ(VK_COMPARE_OP_ALWAYS, vulkan_state.depthStencil->depthCompare);
    depth.destroy();
    EXPECT_NE(&depth, Render::getDepthStencilState());
}

TEST_F(RenderTest, RectanglesBecomeFramebufferCoordinates)
{
    bindTarget(100, 200);
    // Binding an output resets the view rectangle to the whole target.
    EXPECT_EQ((Rect{0, 0, 100, 200}), Render::getViewRect());
    Render::setViewRect(Rect{0, 0, 100, 50});
    EXPECT_EQ(0.0, vulkan_state.viewport[0]);
    // Rect counts y from the bottom while the framebuffer counts from the top, so y becomes 200 -
    // (0 + 50) = 150.
    EXPECT_EQ(150.0, vulkan_state.viewport[1]);
    EXPECT_EQ(100.0, vulkan_state.viewport[2]);
    EXPECT_EQ(50.0, vulkan_state.viewport[3]);
    // x starts at 150 on a target 100 wide, so nothing is left and the width becomes 0.
    Render::setScissorRect(Rect{150, 10, 20, 20}); // entirely outside: empty
    EXPECT_EQ(0u, vulkan_state.scissor[2]);
    // x covers 90 to 110 and is cut at 100, y covers 190 to 210 and is cut at 200, which leaves 10
    // by 10. The flipped y is 200 - 200 = 0.
    Render::setScissorRect(Rect{90, 190, 20, 20}); // clipped to the top right corner
    EXPECT_EQ(90u, vulkan_state.scissor[0]);
    EXPECT_EQ(0u, vulkan_state.scissor[1]);
    EXPECT_EQ(10u, vulkan_state.scissor[2]);
    EXPECT_EQ(10u, vulkan_state.scissor[3]);
}

TEST_F(RenderTest, QueriesNestAndMeasure)
{
    EXPECT_EQ(nullptr, Render::getQuery());
    Render::endQuery(); // nothing running: nothing happens
    test::ReportCapture capture;
    Query bad;
    EXPECT_FALSE(bad.create(1));
    EXPECT_TRUE(capture.contains("invalid query type"));
    EXPECT_FALSE(bad.valid(true));
    EXPECT_TRUE(capture.contains("query object has not been successfuly created"));
    // The checks above need no timestamps and so run on each device; the rest is skipped without
    // them.
    if (!Render::getContext().timestampQueries)
        GTEST_SKIP() << "the device has no timestamps";
    Query outer, inner;
    ASSERT_TRUE(outer.create(QUERY_ELAPSED_TIME));
    ASSERT_TRUE(inner.create(QUERY_ELAPSED_TIME));
    bindTarget(64, 64);
    Render::startQuery(&outer);
    Render::startQuery(&inner);
    EXPECT_EQ(&inner, Render::getQuery());
    Render::clear(CLEAR_COLOR0, 1, 1, 1, 1);
    Render::endQuery();
    Render::endQuery();
    EXPECT_EQ(nullptr, Render::getQuery());
    EXPECT_GE(outer.getResult(), 0);
    EXPECT_FALSE(outer.isPending());
    // The outer result waited for the work both measured: the inner one is in too, and
    // being nested it took no longer.
    EXPECT_TRUE(inner.isPending());
    // A finished query still counts as pending until its own result is fetched, which the next
    // getResult() does.
    EXPECT_TRUE(inner.resultIsReady());
    EXPECT_GE(inner.getResult(), 0);
    EXPECT_FALSE(inner.isPending());
    EXPECT_LE(inner.getResult(), outer.getResult());
    // timestampFrequency is in ticks per second, so that many ticks must convert to exactly one
    // second.
    const double second = Query::toSeconds((int64_t)Render::getContext().timestampFrequency);
    EXPECT_DOUBLE_EQ(1.0, second);

    // A destroyed running query leaves an empty level behind.
    Render::startQuery(&outer);
    Render::startQuery(&inner);
    // outer sits below inner on the stack here, so the first endQuery() ends inner and the second
    // meets the level that outer left.
    outer.destroy();
    Render::endQuery();
    Render::endQuery(); // the emptied level: nothing to end
    EXPECT_EQ(nullptr, Render::getQuery());
}

TEST_F(RenderTest, DestroyingBoundObjectsDetachesThem)
{
    BufferDesc d;
    d.size = 64;
    Buffer vertices;
    ASSERT_TRUE(vertices.create(d));
    VertexLayoutDesc desc;
    ASSERT_TRUE(desc.add(0, VERTEX_FORMAT_FLOAT2, 0));
    VertexLayout layout;
    ASSERT_TRUE(layout.create(desc, &vertices));
    Render::setVertexLayout(&layout);
    EXPECT_EQ(&vertices.getDelegate(), vulkan_state.vertexBuffers[0]);
    EXPECT_NE(0u, vulkan_state.vertexLayoutHash);
    layout.destroy();
    EXPECT_EQ(nullptr, Render::getVertexLayout());
    EXPECT_EQ(0u, vulkan_state.vertexLayoutHash);
    EXPECT_EQ(nullptr, vulkan_state.vertexBuffers[0]);

    // Two layouts with the same attributes share the pipeline's vertex description.
    VertexLayout first, second;
    ASSERT_TRUE(first.create(desc, &vertices));
    ASSERT_TRUE(second.create(desc, &vertices));
    Render::setVertexLayout(&first);
    // Clearing the dirty bits first means the checks below see only what binding the second layout
    // sets.
    vulkan_state.dirty = 0;
    Render::setVertexLayout(&second);
    EXPECT_EQ(0u, vulkan_state.dirty & kDirtyPipeline);
    EXPECT_NE(0u, vulkan_state.dirty & kDirtyVertexBuffers);
    Render::setVertexLayout(nullptr);

    test::ReportCapture capture;
    VertexLayout wrong;
    VertexLayoutDesc onBufferOne;
    // The attribute reads from buffer 1 while create() gets a single buffer, whose only index is
    // 0.
    ASSERT_TRUE(onBufferOne.add(0, VERTEX_FORMAT_FLOAT, 1));
    EXPECT_FALSE(wrong.create(onBufferOne, &vertices));
    EXPECT_TRUE(capture.contains("buffer index for attrib 0 is out of range for the number of supplied vertex buffers: (1 >= 1)"));
    VertexLayoutDesc indexed = desc;
    indexed.indexFormat = INDEX_FORMAT_16;
    EXPECT_FALSE(wrong.create(indexed, &vertices));
    EXPECT_TRUE(capture.contains("index buffer not present, but index format is not INDEX_FORMAT_NONE"));
    // The same buffer is passed as index buffer, although its description never asked for
    // BUFFER_INDEX.
    EXPECT_FALSE(wrong.create(desc, &vertices, &vertices));
    EXPECT_TRUE(capture.contains("index buffer is of incorrect type, must be BUFFER_INDEX"));
}

} // namespace
} // namespace rux
