#pragma once

#include <cstdint>
#include <vector>

#include "rux/src/ParamSlots.h"
#include "rux/src/vulkan/VulkanHandles.h"
#include "rux/src/vulkan/VulkanSync.h"

namespace rux {

struct TextureDesc;
struct TextureData;
struct SamplerDesc;
struct MappedTexture;
class VulkanBuffer;

// The Vulkan half of a texture: the image, views made on demand per declared kind and
// level range, the texture's own sampler, the staging buffer of a mapping, and its slot
// in the global table.
class VulkanTexture {
public:
    static constexpr uint8_t kUnmapped = 2;

    VulkanTexture() = default;
    ~VulkanTexture() { onDestroy(true); }
    VulkanTexture(VulkanTexture&& other) noexcept;
    VulkanTexture& operator=(VulkanTexture&& other) noexcept;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    static int32_t onAllocateGlobalResourceIndex(uint8_t type, uint32_t count);
    static void onDeallocateGlobalResourceIndex(uint8_t type, int32_t first, uint32_t count);

    bool onCreate(const TextureDesc& desc, const TextureData* data, uint32_t count, int32_t globalIndex);
    bool onCreateSampler(const SamplerDesc& desc);
    void onBind(const ParamSlots& slots) const;
    void onBindNone(const ParamSlots& slots) const;
    bool onMap(uint8_t mode, uint32_t mip, uint32_t slice, MappedTexture& out);
    bool onUnmap(uint32_t mip, uint32_t slice);
    bool onCopy(const VulkanTexture& source);
    bool onCopy(const VulkanBuffer& buffer, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
                uint32_t depth, uint32_t rowPitch, uint32_t mip, uint32_t slice, uint64_t offset);
    bool onGenerateMipmaps();
    bool valid() const { return mImage != nullptr && mSampler != nullptr; }
    void onDestroy(bool releaseGlobalIndex);
    void onSetDebugName(const char*) {}
    void onSetGlobalResourceIndex(int32_t index);
    int32_t globalIndex() const { return mGlobalIndex; }

    // For the backend. kind: VulkanViewKind; levels 0 means all from baseMip.
    VkImageView getView(uint8_t kind, uint32_t baseMip, uint32_t levels, uint32_t baseLayer, uint32_t layers,
                        bool storage) const;
    // The view a shader of the given declared kind samples (all levels).
    VkImageView getSampledView(uint8_t kind) const;
    // A single level for load/store access.
    VkImageView getStorageView(uint8_t kind, uint32_t mip) const;
    // One level and layer (or 3D depth plane) for rendering.
    VkImageView getAttachmentView(uint32_t mip, uint32_t slice) const;
    VkImage image() const { return mImage; }
    VkSampler sampler() const { return mSampler; }
    uint32_t vulkanFormat() const { return mVkFormat; }
    uint8_t pixelFormat() const { return mFormat; }
    uint8_t type() const { return mType; }
    uint32_t width() const { return mWidth; }
    uint32_t height() const { return mHeight; }
    uint32_t layers() const { return mLayers; }
    uint32_t mipLevels() const { return mMipLevels; }
    VulkanSyncState& sync() const { return mSync; }

private:
    struct View {
        uint8_t kind;
        uint8_t storage;
        uint8_t baseMip;
        uint8_t levels;
        uint16_t baseLayer;
        uint16_t layers;
        VkImageView view;
    };

    void moveFrom(VulkanTexture& other);
    bool uploadInitialData(const TextureDesc& desc, const TextureData* data, uint32_t count);
    void writeGlobal() const;

    VkImage mImage = nullptr;
    VkDeviceMemory mMemory = nullptr;
    mutable std::vector<View> mViews;
    VkSampler mSampler = nullptr;
    VkBuffer mStaging = nullptr;
    VkDeviceMemory mStagingMemory = nullptr;
    void* mStagingPointer = nullptr;
    uint8_t mMapMode = kUnmapped;
    int32_t mGlobalIndex = -1;
    uint16_t mMappedMip = 0;
    uint8_t mType = 0;
    uint8_t mFormat = 0;
    uint32_t mVkFormat = 0;
    uint32_t mAspect = 0;
    uint32_t mWidth = 0, mHeight = 0, mDepth = 0, mLayers = 0, mMipLevels = 0;
    uint8_t mSwizzle[4] = {0, 1, 2, 3};
    mutable VulkanSyncState mSync;
};

} // namespace rux
