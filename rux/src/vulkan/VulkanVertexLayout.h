#pragma once

#include <cstdint>

namespace rux {

struct VertexLayoutDesc;
class VulkanBuffer;

// The Vulkan half of a vertex layout: the vertex input description for pipelines, a hash
// of it, and the buffers to bind.
class VulkanVertexLayout {
public:
    bool onCreate(const VertexLayoutDesc& desc, const VulkanBuffer* indexBuffer, const VulkanBuffer* const* vertexBuffers,
                  uint32_t vertexBufferCount);
    void onBind(const VertexLayoutDesc& desc) const;
    static void onBindNone();
    void onDestroy();
    void onPrepareForDraw() const {}

    uint64_t hash() const { return mHash; }
    const VulkanBuffer* indexBuffer() const { return mIndexBuffer; }

private:
    uint64_t mHash = 0;
    const VulkanBuffer* mIndexBuffer = nullptr;
    const VulkanBuffer* mVertexBuffers[16] = {};
};

} // namespace rux
