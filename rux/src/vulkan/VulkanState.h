#pragma once

// The backend's record of the pending graphics and compute state, flushed into the
// command buffer at draw and dispatch time. Binds write into it and mark the parts
// they changed dirty; only dirty parts are re-sent.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "rux/src/vulkan/VulkanCommands.h"

namespace rux {

class VulkanTexture;
class VulkanBuffer;
class VulkanSampler;
class VulkanShader;

enum VulkanDirty : uint32_t {
    kDirtyPipeline = 0x1,
    kDirtyDepthStencil = 0x2,
    kDirtyRaster = 0x4, // fill mode, winding, cull mode
    kDirtyViewport = 0x8, // viewport and scissor
    kDirtyVertexBuffers = 0x10,
    kDirtyBias = 0x20, // depth bias, blend colour, stencil reference
    kDirtyDescriptors = 0x40, // some binding changed: the per-draw set must be rewritten
    kDirtyConstants = 0x80,
    kDirtyRenderBindings = 0x100,
    kDirtyComputeBindings = 0x200,
    kDirtyAll = 0x3FF,
};

enum class VulkanBindingKind : uint8_t {
    None,
    Texture, // object: VulkanTexture
    Buffer, // object: VulkanBuffer
    Sampler, // object: VulkanSampler
    TextureSampler, // object: VulkanTexture, its own sampler
    DepthBuffer, // object: VulkanRenderBuffer, its depth view
};

struct VulkanBindingEntry {
    const void* object = nullptr;
    VulkanBindingKind kind = VulkanBindingKind::None;
    uint8_t mipLevel = 0; // load/store images: the level written
    // Buffers: the part bound, from offset for range bytes (range 0: to the end, within
    // the device's binding limit).
    uint64_t offset = 0;
    uint64_t range = 0;

    bool empty() const { return object == nullptr; }
};

// The tables a stage stages its descriptors from, indexed by register.
struct VulkanStageTables {
    static constexpr uint32_t kResources = 128;
    static constexpr uint32_t kSamplers = 16;
    VulkanBindingEntry resources[kResources];
    uint16_t resourceCount = 0; // one past the highest entry set
    VulkanBindingEntry samplers[kSamplers];
    uint16_t samplerCount = 0;
};

struct VulkanDepthStencilValues {
    VkBool32 depthTest = VK_FALSE;
    VkBool32 depthWrite = VK_FALSE;
    VkCompareOp depthCompare = VK_COMPARE_OP_ALWAYS;
    VkBool32 stencilTest = VK_FALSE;
    VkStencilOpState front = {};
    VkStencilOpState back = {};
};

// One vertex attribute as the pipeline and its cache key see it.
struct VulkanVertexAttribute {
    uint32_t location = 0;
    uint32_t binding = 0;
    uint32_t format = 0; // VkFormat
    uint32_t offset = 0;
    uint32_t stride = 0;
    uint32_t rate = 0; // VkVertexInputRate
};

struct VulkanState {
    static constexpr uint32_t kStages = 6;
    static constexpr uint32_t kLoadStore = 30;
    static constexpr uint32_t kVertexBuffers = 16;

    uint32_t dirty = kDirtyAll;

    // Blend (applied to every colour attachment).
    uint64_t blendTag = 0;
    VkBool32 blendEnable = VK_FALSE;
    VkBlendFactor srcRGB = VK_BLEND_FACTOR_ONE, dstRGB = VK_BLEND_FACTOR_ZERO;
    VkBlendFactor srcAlpha = VK_BLEND_FACTOR_ONE, dstAlpha = VK_BLEND_FACTOR_ZERO;
    VkBlendOp rgbOp = VK_BLEND_OP_ADD, alphaOp = VK_BLEND_OP_ADD;
    VkColorComponentFlags writeMask = 0xF;
    VkBool32 alphaToCoverage = VK_FALSE;

    // Raster.
    VkPolygonMode fillMode = VK_POLYGON_MODE_FILL;
    VkFrontFace winding = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    VkCullModeFlags cullMode = VK_CULL_MODE_BACK_BIT;
    uint8_t depthClip = 1; // stored, not applied
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

    // Viewport and scissor in framebuffer coordinates (origin at the top left); the
    // viewport is sent with a negative height so clip-space y points up.
    double viewport[6] = {0, 0, 0, 0, 0, 1}; // x, y, width, height, near, far
    uint64_t scissor[4] = {0, 0, 0, 0};
    uint8_t scissorEnable = 1;
    float blendColor[4] = {1, 1, 1, 1};
    float depthBias = 0, slopeScale = 0, biasClamp = 0;
    uint32_t stencilReference = 0;

    // Depth-stencil; null means the state without depth.
    const VulkanDepthStencilValues* depthStencil = nullptr;
    const void* depthStencilOwner = nullptr;

    // Vertex input of the bound layout.
    VulkanVertexAttribute vertexAttributes[16];
    uint32_t vertexAttributeCount = 0;
    uint64_t vertexLayoutHash = 0;
    const VulkanBuffer* vertexBuffers[kVertexBuffers] = {};
    const VulkanBuffer* indexBuffer = nullptr;
    uint32_t indexType = 0; // VkIndexType
    const VulkanBuffer* indirectBuffer = nullptr; // of the draw or dispatch being prepared

    // Compute.
    VkPipeline computePipeline = VK_NULL_HANDLE;
    uint32_t threadsPerGroup[3] = {1, 1, 1};

    // Bindings.
    VulkanStageTables stages[kStages];
    VulkanBindingEntry loadStore[kLoadStore]; // the bound output's load/store attachments
    uint16_t loadStoreCount = 0;
    const VulkanBuffer* debugBuffer = nullptr; // the shader debugger's output, or null

    // What the command buffer has now.
    VkPipeline boundPipeline = VK_NULL_HANDLE;
};

extern VulkanState vulkan_state;

void vulkanStateReset();
// Clears every binding entry that refers to the object (it is being destroyed).
void vulkanForgetBindings(const void* object);
// Moves the binding entries of a moved object to its new address.
void vulkanRetargetBindings(const void* from, const void* to);

} // namespace rux
