/*
 * Turns draw, dispatch and state calls into Vulkan commands. Setters only store values in the
 * shared vulkan_state and raise dirty bits; vulkanGraphicsStateSet later records the marked groups
 * as dynamic state and buffer bindings. The draw methods do not look at the dirty bits, so pending
 * state has to be recorded before them. Draws that can't produce anything are dropped before they
 * reach the command buffer.
 */
#include "rux/src/vulkan/VulkanDraw.h"

#include <algorithm>
#include <cmath>

#include "rux/src/Rect.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

// Values other than the four listed fall back to a triangle list.
VkPrimitiveTopology topologyOf(uint8_t type)
{
    switch (type) {
    case 2: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case 4: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case 6: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case 8: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    default: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    }
}

// Clips rect against out and turns it into framebuffer coordinates (top-left origin).
void clipRect(const Rect& rect, const Rect& out, uint64_t result[4])
{
    // Worked in 64 bits so that x + width can't wrap. Example: rect (100, 50, 200 x 100) in an
    // output of 800 x 600 at the origin covers y 50 to 150 counted from the bottom, so top = 600 -
    // 150 = 450 and the result is (100, 450, 200, 100). Rectangles that don't overlap give a zero
    // width or height, never a negative one.
    const uint64_t x0 = std::max(rect.x, out.x);
    const uint64_t y0 = std::max(rect.y, out.y);
    const uint64_t x1 = std::min<uint64_t>((uint64_t)rect.x + rect.width, (uint64_t)out.x + out.width);
    const uint64_t y1 = std::min<uint64_t>((uint64_t)rect.y + rect.height, (uint64_t)out.y + out.height);
    const uint64_t width = x1 > x0 ? x1 - x0 : 0;
    const uint64_t height = y1 > y0 ? y1 - y0 : 0;
    const int64_t top = (int64_t)out.height - (int64_t)(y0 + height);
    result[0] = x0;
    result[1] = top > 0 ? (uint64_t)top : 0;
    result[2] = width;
    result[3] = height;
}

} // namespace

void VulkanDraw::setPrimitiveType(uint8_t type, uint32_t)
{
    mPrimitive = type;
    const VkPrimitiveTopology topology = topologyOf(type);
    // Marks state only on a real change, which spares a pipeline lookup when the same type is set
    // repeatedly.
    if (vulkan_state.topology != topology) {
        // Lists and strips of one class share pipelines; the class is part of the key.
        vulkan_state.topology = topology;
        vulkan_state.dirty |= kDirtyRaster | kDirtyPipeline;
    }
}

// Format 0 unbinds, 1 means 16-bit and 2 means 32-bit indices. The buffer is kept as a plain
// pointer, so it must stay alive while it is set.
void VulkanDraw::setIndexBuffer(const VulkanBuffer* buffer, uint8_t indexFormat)
{
    vulkan_state.indexBuffer = indexFormat ? buffer : nullptr;
    vulkan_state.indexType = indexFormat == 2 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16;
    mIndexSize = indexFormat == 2 ? 4 : indexFormat == 1 ? 2 : 0;
    // The index buffer has no dirty bit of its own and is bound along with the vertex buffers.
    vulkan_state.dirty |= kDirtyVertexBuffers;
}

void VulkanDraw::setScissorRect(const Rect& rect, const Rect& outputRect)
{
    clipRect(rect, outputRect, vulkan_state.scissor);
    vulkan_state.dirty |= kDirtyViewport;
}

void VulkanDraw::setViewRect(const Rect& rect, const Rect& outputRect)
{
    uint64_t r[4];
    clipRect(rect, outputRect, r);
    vulkan_state.viewport[0] = (double)r[0];
    vulkan_state.viewport[1] = (double)r[1];
    vulkan_state.viewport[2] = (double)r[2];
    vulkan_state.viewport[3] = (double)r[3];
    vulkan_state.viewport[4] = 0.0;
    vulkan_state.viewport[5] = 1.0;
    vulkan_state.dirty |= kDirtyViewport;
}

// True when a draw can be dropped: nothing to draw, or an enabled scissor with no area. The second
// test matters for correctness too, because vulkanGraphicsStateSet replaces an empty scissor with
// the view rectangle.
bool VulkanDraw::skip(uint32_t count) const
{
    const VulkanState& s = vulkan_state;
    if (s.scissorEnable && (s.scissor[2] == 0 || s.scissor[3] == 0))
        return true;
    return count == 0;
}

void VulkanDraw::draw(uint32_t count, uint32_t first)
{
    if (!skip(count))
        vkCmdDraw(vulkanCommandBuffer(), count, 1, first, 0);
}

void VulkanDraw::drawIndexed(uint32_t count, uint32_t firstIndex)
{
    // An indexed draw without a bound index buffer is invalid in Vulkan, so it is dropped
    // silently.
    if (!skip(count) && vulkan_state.indexBuffer)
        vkCmdDrawIndexed(vulkanCommandBuffer(), count, 1, firstIndex, 0, 0);
}

void VulkanDraw::drawInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount)
{
    if (!skip(vertexCount) && instanceCount)
        vkCmdDraw(vulkanCommandBuffer(), vertexCount, instanceCount, firstVertex, 0);
}

void VulkanDraw::drawIndexedInstanced(uint32_t indexCount, uint32_t firstIndex, uint32_t instanceCount)
{
    if (!skip(indexCount) && instanceCount && vulkan_state.indexBuffer)
        vkCmdDrawIndexed(vulkanCommandBuffer(), indexCount, instanceCount, firstIndex, 0, 0);
}

void VulkanDraw::drawInstancedIndirect(const VulkanBuffer& buffer, uint64_t offset)
{
    // The real count lies in GPU memory, so 1 is passed to get past the count test and leave just
    // the scissor test. The stride of 0 is fine because a single draw is read.
    if (!skip(1) && buffer.buffer())
        vkCmdDrawIndirect(vulkanCommandBuffer(), buffer.buffer(), offset, 1, 0);
}

void VulkanDraw::drawIndexedInstancedIndirect(const VulkanBuffer& buffer, uint64_t offset)
{
    if (!skip(1) && buffer.buffer() && vulkan_state.indexBuffer)
        vkCmdDrawIndexedIndirect(vulkanCommandBuffer(), buffer.buffer(), offset, 1, 0);
}

void VulkanDraw::dispatch(uint32_t x, uint32_t y, uint32_t z)
{
    // A zero in one dimension means no work at all.
    if (!x || !y || !z)
        return;
    VkCommandBuffer cmd = vulkanCommandBuffer();
    // With a limit of 65535 and x = 100000, two dispatches result: base 0 with 65535 groups and
    // base 65535 with 34465. Shaders see continuous group ids, but gl_NumWorkGroups holds the size
    // of the single piece. A nonzero base needs a pipeline created with the dispatch-base flag.
    const uint32_t* limit = vulkan_device->properties.limits.maxComputeWorkGroupCount;
    // Larger grids are split into dispatches that start at a group offset.
    for (uint32_t bz = 0; bz < z; bz += limit[2])
        for (uint32_t by = 0; by < y; by += limit[1])
            for (uint32_t bx = 0; bx < x; bx += limit[0])
                vkCmdDispatchBase(cmd, bx, by, bz, std::min(limit[0], x - bx), std::min(limit[1], y - by),
                                  std::min(limit[2], z - bz));
}

void VulkanDraw::dispatchIndirect(const VulkanBuffer& buffer, uint64_t offset)
{
    if (buffer.buffer())
        vkCmdDispatchIndirect(vulkanCommandBuffer(), buffer.buffer(), offset);
}

void VulkanDraw::barrier()
{
    // Rendering must end first, as a barrier this broad is not allowed inside dynamic rendering.
    vulkanRenderEnd();
    auto memory = vkStruct<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
    memory.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // Only writes need to be made available; for earlier reads the stage dependency is enough.
    memory.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    memory.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    memory.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    auto dependency = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dependency.memoryBarrierCount = 1;
    dependency.pMemoryBarriers = &memory;
    VkCommandBuffer cmd = vulkanTransfer();
    vkCmdPipelineBarrier2(cmd, &dependency);
}

uint64_t VulkanDraw::flush() { return vulkanFlush(); }
// The argument is ignored; unlike wait, this does not pick out one submission.
void VulkanDraw::finish(uint64_t) { vulkanFinish(); }
void VulkanDraw::wait(uint64_t submission) { vulkanWaitFor(submission); }

// Records the state groups whose dirty bits are set, then clears those bits. Dynamic state does
// not carry over to a new command buffer, so the bits must be raised again when one is started.
void vulkanGraphicsStateSet(void* commandBuffer)
{
    VkCommandBuffer cmd = (VkCommandBuffer)commandBuffer;
    VulkanState& s = vulkan_state;
    const VulkanPass& pass = vulkanCurrentPass();
    if (s.dirty & kDirtyDepthStencil) {
        // Depends on the current pass as well as on the state: without a depth view all tests are
        // off. A change of pass therefore takes effect only if this dirty bit is raised too.
        const VulkanDepthStencilValues* ds = pass.depth.view ? s.depthStencil : nullptr;
        vkCmdSetDepthTestEnable(cmd, ds ? ds->depthTest : VK_FALSE);
        vkCmdSetDepthWriteEnable(cmd, ds ? ds->depthWrite : VK_FALSE);
        vkCmdSetDepthCompareOp(cmd, ds ? ds->depthCompare : VK_COMPARE_OP_ALWAYS);
        vkCmdSetDepthBoundsTestEnable(cmd, VK_FALSE);
        // Needs a stencil attachment in the pass; otherwise the neutral operations below are
        // recorded, so the dynamic values are still defined.
        const bool stencil = ds && ds->stencilTest && pass.stencil;
        vkCmdSetStencilTestEnable(cmd, stencil ? VK_TRUE : VK_FALSE);
        const VkStencilOpState none{VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP,
                                    VK_COMPARE_OP_ALWAYS, 0xFF, 0xFF, 0};
        const VkStencilOpState& front = stencil ? ds->front : none;
        const VkStencilOpState& back = stencil ? ds->back : none;
        vkCmdSetStencilOp(cmd, VK_STENCIL_FACE_FRONT_BIT, front.failOp, front.passOp, front.depthFailOp, front.compareOp);
        vkCmdSetStencilOp(cmd, VK_STENCIL_FACE_BACK_BIT, back.failOp, back.passOp, back.depthFailOp, back.compareOp);
        vkCmdSetStencilCompareMask(cmd, VK_STENCIL_FACE_FRONT_BIT, front.compareMask);
        vkCmdSetStencilCompareMask(cmd, VK_STENCIL_FACE_BACK_BIT, back.compareMask);
        vkCmdSetStencilWriteMask(cmd, VK_STENCIL_FACE_FRONT_BIT, front.writeMask);
        vkCmdSetStencilWriteMask(cmd, VK_STENCIL_FACE_BACK_BIT, back.writeMask);
    }
    if (s.dirty & kDirtyRaster) {
        vkCmdSetCullMode(cmd, s.cullMode);
        vkCmdSetFrontFace(cmd, s.winding);
        vkCmdSetPrimitiveTopology(cmd, s.topology);
        vkCmdSetPrimitiveRestartEnable(cmd, VK_FALSE);
        vkCmdSetRasterizerDiscardEnable(cmd, VK_FALSE);
    }
    if (s.dirty & kDirtyViewport) {
        // A negative height keeps clip-space y pointing up.
        VkViewport viewport;
        viewport.x = (float)s.viewport[0];
        // Starts at the bottom edge and goes up: a view of (100, 450, 200, 100) becomes y = 550
        // with height -100.
        viewport.y = (float)(s.viewport[1] + s.viewport[3]);
        // Vulkan demands a width above zero, so an empty view is widened to 1; the height gets the
        // same care below.
        viewport.width = std::max(1.0f, (float)s.viewport[2]);
        viewport.height = -(float)s.viewport[3];
        viewport.minDepth = (float)s.viewport[4];
        viewport.maxDepth = (float)s.viewport[5];
        if (s.viewport[3] == 0)
            viewport.height = -1.0f;
        vkCmdSetViewport(cmd, 0, 1, &viewport);
        VkRect2D scissor;
        // Vulkan has no switch for the scissor test, so a disabled scissor is set to the view
        // rectangle. An empty view then gives an extent of 0 and draws nothing despite the
        // enlarged viewport.
        if (s.scissorEnable && s.scissor[2] && s.scissor[3]) {
            scissor.offset = {(int32_t)s.scissor[0], (int32_t)s.scissor[1]};
            scissor.extent = {(uint32_t)s.scissor[2], (uint32_t)s.scissor[3]};
        } else {
            scissor.offset = {(int32_t)std::max(0.0, s.viewport[0]), (int32_t)std::max(0.0, s.viewport[1])};
            scissor.extent = {(uint32_t)std::max(0.0, s.viewport[2]), (uint32_t)std::max(0.0, s.viewport[3])};
        }
        vkCmdSetScissor(cmd, 0, 1, &scissor);
    }
    // This bit also stands for the blend constants and the stencil reference, so changing either
    // must raise it.
    if (s.dirty & kDirtyBias) {
        const bool bias = s.depthBias != 0.0f || s.slopeScale != 0.0f;
        vkCmdSetDepthBiasEnable(cmd, bias ? VK_TRUE : VK_FALSE);
        vkCmdSetDepthBias(cmd, s.depthBias, s.biasClamp, s.slopeScale);
        vkCmdSetBlendConstants(cmd, s.blendColor);
        vkCmdSetStencilReference(cmd, VK_STENCIL_FACE_FRONT_AND_BACK, s.stencilReference);
    }
    if (s.dirty & kDirtyVertexBuffers) {
        for (uint32_t i = 0; i < VulkanState::kVertexBuffers; ++i) {
            const VulkanBuffer* b = s.vertexBuffers[i];
            // An empty slot is passed over, not unbound; what was bound there before stays in the
            // command buffer.
            if (b && b->buffer()) {
                VkBuffer handle = b->buffer();
                VkDeviceSize offset = 0;
                vkCmdBindVertexBuffers(cmd, i, 1, &handle, &offset);
            }
        }
        if (s.indexBuffer && s.indexBuffer->buffer())
            vkCmdBindIndexBuffer(cmd, s.indexBuffer->buffer(), 0, (VkIndexType)s.indexType);
    }
    // Clears only the groups handled here. Others, such as kDirtyPipeline, stay raised.
    s.dirty &= ~(kDirtyDepthStencil | kDirtyRaster | kDirtyViewport | kDirtyBias | kDirtyVertexBuffers);
}

} // namespace rux
