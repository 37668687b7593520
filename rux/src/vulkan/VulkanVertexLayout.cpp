/*
 * Turns a vertex layout description into a hash and a set of buffer pointers, and later copies
 * both into the global `vulkan_state`. Binding compares the hash with the one in that state, so
 * the pipeline is marked dirty just when the attributes differ, while the vertex buffers are
 * rewritten on each bind. Hash 0 in the state stands for no layout.
 */
#include "rux/src/vulkan/VulkanVertexLayout.h"

#include "rux/src/VertexLayout.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

const VkFormat sVertexFormats[VERTEX_FORMAT_COUNT] = {
    VK_FORMAT_UNDEFINED,           VK_FORMAT_R32_SFLOAT,         VK_FORMAT_R32G32_SFLOAT,
    VK_FORMAT_R32G32B32_SFLOAT,    VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R16G16_SFLOAT,
    VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16_UNORM,       VK_FORMAT_R16G16B16A16_UNORM,
    VK_FORMAT_R16G16_SINT,         VK_FORMAT_R16G16B16A16_SINT,  VK_FORMAT_A2B10G10R10_UNORM_PACK32,
    VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_R8G8B8A8_UINT,
};

// The byte is sign-extended before the xor, so values from 0x80 up also flip the high bits: 0xFF
// inverts the whole product.
void absorb(uint64_t& hash, uint8_t byte)
{
    hash = (hash * 1099511628211ull) ^ (uint64_t)(int64_t)(int8_t)byte;
}

} // namespace

bool VulkanVertexLayout::onCreate(const VertexLayoutDesc& desc, const VulkanBuffer* indexBuffer,
                                  const VulkanBuffer* const* vertexBuffers, uint32_t vertexBufferCount)
{
    // The non-zero start keeps a layout without attributes apart from the 0 that onBindNone
    // stores.
    mHash = 14695981039346656037ull;
    for (int i = 0; i < desc.attribCount; ++i) {
        const VertexAttrib& a = desc.attribs[i];
        absorb(mHash, a.attribute);
        absorb(mHash, a.offset);
        absorb(mHash, a.format);
        absorb(mHash, a.buffer);
        absorb(mHash, desc.strides[a.buffer]);
    }
    // Unused slots become null, and buffers past the sixteenth are ignored.
    for (uint32_t i = 0; i < 16; ++i)
        mVertexBuffers[i] = i < vertexBufferCount ? vertexBuffers[i] : nullptr;
    mIndexBuffer = indexBuffer;
    return true;
}

void VulkanVertexLayout::onBind(const VertexLayoutDesc& desc) const
{
    VulkanState& s = vulkan_state;
    if (mHash != s.vertexLayoutHash) {
        s.vertexAttributeCount = desc.attribCount;
        for (int i = 0; i < desc.attribCount; ++i) {
            const VertexAttrib& a = desc.attribs[i];
            VulkanVertexAttribute& v = s.vertexAttributes[i];
            v.location = a.attribute;
            v.binding = a.buffer;
            // A format outside the table falls back to entry 0, VK_FORMAT_UNDEFINED.
            v.format = (uint32_t)sVertexFormats[a.format < VERTEX_FORMAT_COUNT ? a.format : 0];
            v.offset = a.offset;
            v.stride = desc.strides[a.buffer];
            v.rate = VK_VERTEX_INPUT_RATE_VERTEX;
        }
        s.vertexLayoutHash = mHash;
        s.dirty |= kDirtyPipeline;
    }
    // The hash does not cover the buffers, so layouts with equal attributes can still differ here.
    // Copying all 16 slots also clears what a previous layout left behind.
    for (uint32_t i = 0; i < 16; ++i)
        s.vertexBuffers[i] = mVertexBuffers[i];
    s.dirty |= kDirtyVertexBuffers;
}

void VulkanVertexLayout::onBindNone()
{
    VulkanState& s = vulkan_state;
    if (s.vertexLayoutHash) {
        s.vertexAttributeCount = 0;
        s.vertexLayoutHash = 0;
        s.dirty |= kDirtyPipeline;
    }
    for (const VulkanBuffer*& b : s.vertexBuffers)
        b = nullptr;
    s.dirty |= kDirtyVertexBuffers;
}

void VulkanVertexLayout::onDestroy()
{
    mHash = 0;
    mIndexBuffer = nullptr;
    for (const VulkanBuffer*& b : mVertexBuffers)
        b = nullptr;
}

} // namespace rux
