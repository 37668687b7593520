#pragma once

#include <cstdint>

#include "rux/src/ParamSlots.h"
#include "rux/src/vulkan/VulkanHandles.h"
#include "rux/src/vulkan/VulkanSync.h"

namespace rux {

struct BufferDesc;

// The Vulkan half of a buffer: the buffer, its typed view, the staging buffer of an open
// mapping, and its slot in the global table.
class VulkanBuffer {
public:
    enum MapState : uint8_t { kUnmapped = 0, kMappedRead = 1, kMappedWrite = 2, kAsyncPending = 3 };

    VulkanBuffer();
    ~VulkanBuffer();
    VulkanBuffer(VulkanBuffer&& other) noexcept;
    VulkanBuffer& operator=(VulkanBuffer&& other) noexcept;
    VulkanBuffer(const VulkanBuffer&) = delete;
    VulkanBuffer& operator=(const VulkanBuffer&) = delete;

    static int32_t onAllocateGlobalResourceIndex(uint32_t count);
    static void onDeallocateGlobalResourceIndex(int32_t first, uint32_t count);

    bool onCreate(const BufferDesc& desc, int32_t globalIndex);
    void onBind(const ParamSlots& slots, uint64_t offset = 0, uint64_t range = 0) const;
    void onBindNone(const ParamSlots& slots) const;
    bool onBufferData(const void* data, uint64_t size, uint64_t offset);
    bool onCopy(const VulkanBuffer& source);
    bool onCopy(const VulkanBuffer& source, uint64_t dstOffset, uint64_t srcOffset, uint64_t size);
    void* onMap(uint8_t mode);
    bool onUnmap();
    bool onMapAsync(uint8_t mode);
    bool onMapAsyncReady() const;
    void* onMapAsyncTry() const;
    void onDestroy(bool releaseGlobalIndex);
    void* getBuffer() const { return nullptr; }
    void onSetDebugName(const char*) {}
    void onSetGlobalResourceIndex(int32_t index);

    int32_t globalIndex() const { return mGlobalIndex; }
    uint8_t mapState() const { return mMapState; }

    // For the backend.
    VkBuffer buffer() const { return mBuffer; }
    VkBufferView typedView() const { return mTypedView; }
    uint64_t size() const { return mSize; }
    VulkanSyncState& sync() const { return mSync; }

private:
    void moveFrom(VulkanBuffer& other);

    VkBuffer mBuffer = nullptr;
    VkDeviceMemory mMemory = nullptr;
    VkBufferView mTypedView = nullptr; // typed buffers only
    VkBufferView mRawView = nullptr; // 32-bit words of a global raw buffer, for the global table
    VkBuffer mStaging = nullptr;
    VkDeviceMemory mStagingMemory = nullptr;
    void* mStagingPointer = nullptr;
    uint64_t mSerial = 0; // submission an asynchronous read waits for
    int32_t mGlobalIndex = -1;
    uint8_t mMapState = kUnmapped;
    uint64_t mSize = 0;
    bool mOwnsGlobalIndex = false; // the slot was allocated at creation, not given
    mutable VulkanSyncState mSync;
    VulkanSyncState mStagingSync;
};

} // namespace rux
