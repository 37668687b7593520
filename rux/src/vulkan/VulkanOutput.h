#pragma once

#include <cstdint>

#include "rux/src/vulkan/VulkanHandles.h"
#include "rux/src/vulkan/VulkanSync.h"

namespace rux {

struct RenderBufferDesc;
struct DisplayDesc;
struct OutputDesc;
struct Rect;
struct VulkanPass;
struct ParamSlots;
class VulkanTexture;
class VulkanBuffer;

// The Vulkan half of a render buffer: one single-level image and its view; a depth
// buffer made for shader loads also has a view of its depth alone, which programs sample.
class VulkanRenderBuffer {
public:
    VulkanRenderBuffer() = default;
    ~VulkanRenderBuffer() { onDestroy(); }
    VulkanRenderBuffer(VulkanRenderBuffer&& other) noexcept;
    VulkanRenderBuffer& operator=(VulkanRenderBuffer&& other) noexcept;
    VulkanRenderBuffer(const VulkanRenderBuffer&) = delete;
    VulkanRenderBuffer& operator=(const VulkanRenderBuffer&) = delete;

    bool onCreate(const RenderBufferDesc& desc);
    // Wraps the window's image without owning it; fills desc from it.
    bool onCreateFromDisplay(const DisplayDesc& display, RenderBufferDesc& desc);
    bool onCopy(const VulkanRenderBuffer& source, uint32_t width, uint32_t height);
    void onDestroy();
    // Binds the depth for shader loads at the slots (a texture register of one stage).
    void onBindDepth(const ParamSlots& slots) const;

    VkImage image() const { return mImage; }
    VkImageView view() const { return mView; }
    // Null unless the buffer is a depth format made with shaderLoad.
    VkImageView depthView() const { return mDepthView; }
    uint32_t vulkanFormat() const { return mVkFormat; }
    VulkanSyncState& sync() const { return mSync; }
    bool hasTexture() const { return mImage != nullptr; }

private:
    VkImage mImage = nullptr;
    VkDeviceMemory mMemory = nullptr;
    VkImageView mView = nullptr;
    VkImageView mDepthView = nullptr;
    uint32_t mVkFormat = 0;
    bool mOwned = false;
    mutable VulkanSyncState mSync;
};

// The Vulkan half of an output: the attachments as a rendering scope needs them, and
// the load/store attachments as the load/store table sees them.
class VulkanOutput {
public:
    static constexpr int kLoadStore = 30;

    VulkanOutput();
    ~VulkanOutput();
    VulkanOutput(VulkanOutput&& other) noexcept;
    VulkanOutput& operator=(VulkanOutput&& other) noexcept;
    VulkanOutput(const VulkanOutput&) = delete;
    VulkanOutput& operator=(const VulkanOutput&) = delete;

    bool onCreate();
    bool onAttachTexture(uint32_t slot, const VulkanTexture& texture, uint8_t pixelFormat, uint32_t mip, uint32_t slice);
    bool onAttachBuffer(uint32_t slot, const VulkanRenderBuffer& buffer, uint8_t pixelFormat, uint32_t width,
                        uint32_t height, uint32_t samples);
    bool onAttachLoadStoreImage(uint32_t slot, const VulkanTexture& texture, uint32_t mip);
    bool onAttachLoadStoreBuffer(uint32_t slot, const VulkanBuffer& buffer);
    void onFinishAttachments(uint32_t width, uint32_t height, uint32_t samples);
    bool onValidate() const;
    void onBind() const;
    // No output: no pass and an empty load/store table.
    static void onBindNone();
    // The first load/store attachment, when it is a buffer, becomes the debug buffer
    // of later draws and dispatches; otherwise, and with none, shaders get the empty one.
    void onBindDebug() const;
    static void onBindDebugNone();
    void onClear(uint64_t mask, float r, float g, float b, float a, float depth, uint8_t stencil) const;
    // Rectangle with its origin at the bottom left; row 0 of the result is its bottom row.
    bool onReadBack(void* destination, const Rect& rect, uint32_t slot, uint32_t outputHeight) const;
    bool onCopyToTexture(const VulkanTexture& texture, uint32_t textureHeight, const Rect& rect, uint32_t x,
                         uint32_t y, uint32_t slot, uint32_t outputHeight) const;
    void onDestroy();

    uint16_t loadStoreCount() const { return mLoadStoreCount; }

private:
    struct Surface {
        const VulkanTexture* texture = nullptr;
        const VulkanRenderBuffer* buffer = nullptr;
        uint8_t pixelFormat = 0;
        uint32_t mip = 0;
        uint32_t slice = 0;
    };
    struct LoadStore {
        const VulkanTexture* texture = nullptr;
        const VulkanBuffer* buffer = nullptr;
        uint8_t mip = 0;
    };

    VulkanPass* mPass = nullptr; // owned; null until created
    Surface mSurfaces[9];
    LoadStore mLoadStore[kLoadStore];
    int16_t mLoadStoreCount = 0;

    bool resolveSurface(const Surface& surface, VkImage image, VulkanSyncState& sync, uint32_t vkFormat, int32_t x,
                        int32_t y, uint32_t width, uint32_t height, VulkanRenderBuffer& resolved) const;
};

} // namespace rux
