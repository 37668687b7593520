#pragma once

// The draw delegate of rux::Render: primitive and index type, the rectangles in Vulkan
// terms, and the draw and dispatch commands themselves. The bound shader prepares
// pipeline and bindings first (VulkanShader); these then only record the command.

#include <cstdint>

namespace rux {

struct Rect;
class VulkanBuffer;

class VulkanDraw {
public:
    void setPrimitiveType(uint8_t type, uint32_t count);
    // indexFormat: 0 none, 1 16-bit, 2 32-bit.
    void setIndexBuffer(const VulkanBuffer* buffer, uint8_t indexFormat);
    void setScissorRect(const Rect& rect, const Rect& outputRect);
    void setViewRect(const Rect& rect, const Rect& outputRect);

    // True when the draw would produce nothing (empty scissor, no vertices).
    bool skip(uint32_t count) const;
    void draw(uint32_t count, uint32_t first);
    void drawIndexed(uint32_t count, uint32_t firstIndex);
    void drawInstanced(uint32_t vertexCount, uint32_t firstVertex, uint32_t instanceCount);
    void drawIndexedInstanced(uint32_t indexCount, uint32_t firstIndex, uint32_t instanceCount);
    void drawInstancedIndirect(const VulkanBuffer& buffer, uint64_t offset);
    void drawIndexedInstancedIndirect(const VulkanBuffer& buffer, uint64_t offset);
    void dispatch(uint32_t x, uint32_t y, uint32_t z);
    void dispatchIndirect(const VulkanBuffer& buffer, uint64_t offset);
    void barrier();

    uint64_t flush();
    void finish(uint64_t);
    void wait(uint64_t submission);

    uint8_t primitiveType() const { return mPrimitive; }
    uint32_t indexSize() const { return mIndexSize; }

private:
    uint8_t mPrimitive = 0;
    uint32_t mIndexSize = 2;
};

// Sends the dirty parts of the graphics state (dynamic state, vertex and index buffers).
void vulkanGraphicsStateSet(void* commandBuffer);

} // namespace rux
