/*
 * Creates a buffer with its memory and texel views, moves bytes in and out of it, and enters it
 * into the binding state and the global table. Most data travels through host-visible staging
 * buffers: an upload fills one and records a copy, a read-back records a copy and then waits for
 * it or is polled by submission number. Uses are declared with vulkanUse before vulkanTransfer is
 * called, because that call records the pending barriers. Binding entries hold the address of the
 * object, so moving or destroying it must also update vulkan_state.
 */
#include "rux/src/vulkan/VulkanBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

// Bytes up to which a vertex or index buffer made from data is written by the CPU.
constexpr uint64_t kDirectUploadLimit = 256 * 1024;

// Indexed directly by desc.format, so the order has to match the BUFFER_FORMAT values.
const VkFormat sTypedFormats[BUFFER_FORMAT_COUNT] = {
    VK_FORMAT_UNDEFINED, VK_FORMAT_R8_SINT, VK_FORMAT_R16_SINT, VK_FORMAT_R32_SINT,
    VK_FORMAT_R8_UINT,   VK_FORMAT_R16_UINT, VK_FORMAT_R32_UINT,
};

// True when texel buffers of this format support every bit of feature. Only bufferFeatures counts
// here; the features of images in the same format are separate.
bool bufferFeature(VkFormat format, VkFormatFeatureFlags feature)
{
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(vulkan_device->physical, format, &properties);
    return (properties.bufferFeatures & feature) == feature;
}

// Makes a texel view over the whole elements that fit, capped at the device limit: 10 bytes of
// 4-byte elements give 2 elements and a range of 8. Returns null when not one element fits or the
// creation fails.
VkBufferView makeView(VkBuffer buffer, VkFormat format, uint64_t size, uint32_t elementSize)
{
    uint64_t elements = size / elementSize;
    elements = std::min<uint64_t>(elements, vulkan_device->properties.limits.maxTexelBufferElements);
    if (!elements)
        return VK_NULL_HANDLE;
    auto info = vkStruct<VkBufferViewCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO);
    info.buffer = buffer;
    info.format = format;
    info.offset = 0;
    info.range = elements * elementSize;
    VkBufferView view = VK_NULL_HANDLE;
    if (vkCreateBufferView(vkDevice(), &info, nullptr, &view) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return view;
}

// A staging buffer the CPU fills, handed to deferred deletion once its copy is recorded.
bool uploadThroughStaging(VkBuffer destination, VulkanSyncState& sync, const void* data, uint64_t size,
                          uint64_t offset)
{
    VulkanBufferAllocation staging;
    if (!staging.create(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryKind::Upload))
        return false;
    memcpy(staging.mapped, data, size);
    // Declared before vulkanTransfer, so that the barrier this write needs is recorded ahead of
    // the copy.
    vulkanUse(sync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkBufferCopy region{0, offset, size};
    vkCmdCopyBuffer(cmd, staging.buffer, destination, 1, &region);
    staging.release();
    return true;
}

} // namespace

VulkanBuffer::VulkanBuffer() = default;
VulkanBuffer::~VulkanBuffer() { onDestroy(true); }

// Takes over the handles and leaves the source empty, so its destructor returns early and releases
// nothing. This object must hold nothing at that point: its fields are overwritten, not released.
void VulkanBuffer::moveFrom(VulkanBuffer& o)
{
    mBuffer = std::exchange(o.mBuffer, nullptr);
    mMemory = std::exchange(o.mMemory, nullptr);
    mTypedView = std::exchange(o.mTypedView, nullptr);
    mRawView = std::exchange(o.mRawView, nullptr);
    mStaging = std::exchange(o.mStaging, nullptr);
    mStagingMemory = std::exchange(o.mStagingMemory, nullptr);
    mStagingPointer = std::exchange(o.mStagingPointer, nullptr);
    mSerial = std::exchange(o.mSerial, 0);
    mGlobalIndex = std::exchange(o.mGlobalIndex, -1);
    mMapState = std::exchange(o.mMapState, kUnmapped);
    mSize = std::exchange(o.mSize, 0);
    mOwnsGlobalIndex = std::exchange(o.mOwnsGlobalIndex, false);
    // The sync state goes along with the VkBuffer whose uses it describes.
    mSync = o.mSync;
    mStagingSync = o.mStagingSync;
    o.mSync = VulkanSyncState();
    o.mStagingSync = VulkanSyncState();
    // Entries in vulkan_state name the VulkanBuffer object, not its VkBuffer, so they have to
    // follow to the new address.
    vulkanRetargetBindings(&o, this);
}

VulkanBuffer::VulkanBuffer(VulkanBuffer&& other) noexcept { moveFrom(other); }

VulkanBuffer& VulkanBuffer::operator=(VulkanBuffer&& other) noexcept
{
    // Moving onto itself would destroy the buffer before taking it over.
    if (this != &other) {
        onDestroy(true);
        moveFrom(other);
    }
    return *this;
}

// Turns the allocator's invalid marker into -1, which stands for no slot in this class.
int32_t VulkanBuffer::onAllocateGlobalResourceIndex(uint32_t count)
{
    const uint32_t first = vulkanAllocateGlobalBindings(count);
    return first == BitmapAllocator::kInvalid ? -1 : (int32_t)first;
}

// A negative first is ignored, so the result of a failed allocation can be passed back as it is.
void VulkanBuffer::onDeallocateGlobalResourceIndex(int32_t first, uint32_t count)
{
    if (first >= 0)
        vulkanDeallocateGlobalBindings((uint32_t)first, count);
}

// Expects an empty object. The steps are buffer, memory, contents, views, global slot; a failure
// after the memory is bound goes through onDestroy, since a recorded copy may already name the
// buffer.
bool VulkanBuffer::onCreate(const BufferDesc& desc, int32_t globalIndex)
{
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = desc.size;
    // Set whatever the type is, since mapping and onCopy use any buffer as source or destination
    // of a transfer.
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                 VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    if (desc.type & BUFFER_VERTEX)
        info.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.type & BUFFER_INDEX)
        info.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.type & (BUFFER_SHADER | BUFFER_SHADER_RAW | BUFFER_LOAD_STORE | BUFFER_LOAD_STORE_RAW))
        info.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    // An automatic or out-of-range format leaves the buffer untyped, which also keeps the index
    // into sTypedFormats in range.
    const bool typed = desc.format != BUFFER_FORMAT_AUTOMATIC && desc.format < BUFFER_FORMAT_COUNT;
    const bool writable = desc.type & (BUFFER_LOAD_STORE | BUFFER_LOAD_STORE_RAW);
    const VkFormat typedFormat = typed ? sTypedFormats[desc.format] : VK_FORMAT_UNDEFINED;
    // Storage texel support depends on the format. Where the driver lacks it, a writable typed
    // buffer still gets the uniform texel usage below.
    const bool storageTexel = typed && writable && bufferFeature(typedFormat, VK_FORMAT_FEATURE_STORAGE_TEXEL_BUFFER_BIT);
    if (typed)
        info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (storageTexel)
        info.usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    // The global table takes texel buffer views, so a global buffer without a format needs one
    // that reads it as 32-bit words.
    const bool rawGlobal = desc.global && !typed;
    if (rawGlobal)
        info.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vkDevice(), &info, nullptr, &mBuffer) != VK_SUCCESS) {
        mBuffer = nullptr;
        RUX_ERROR("cannot create buffer");
        return false;
    }
    // Small vertex and index buffers made from data (a string's glyph quads, a GUI
    // shape) live in host-visible memory and take their bytes by a copy on the CPU. The
    // staging path would record a transfer, and a transfer ends the render scope that
    // is open: on the CPU driver every scope closed mid-frame stores and reloads the
    // whole target, and a GUI frame that compiles text did that once per string.
    const bool direct = desc.data && desc.size <= kDirectUploadLimit &&
                        (desc.type & ~uint32_t(BUFFER_VERTEX | BUFFER_INDEX)) == 0 && !desc.global;
    void* mapped = nullptr;
    if (!vulkanAllocateBuffer(mBuffer, direct ? VulkanMemoryKind::Upload : VulkanMemoryKind::Device, mMemory,
                              direct ? &mapped : nullptr, "buffer")) {
        // No command names the buffer yet, so it is destroyed at once instead of being queued.
        vkDestroyBuffer(vkDevice(), mBuffer, nullptr);
        mBuffer = nullptr;
        if (mMemory)
            vulkanFreeMemory(mMemory);
        mMemory = nullptr;
        return false;
    }
    mSize = desc.size;
    mSync = VulkanSyncState();
    // Set before the upload, so that its write is already declared on a global resource.
    mSync.global = desc.global;
    if (direct) {
        memcpy(mapped, desc.data, desc.size);
        vkUnmapMemory(vkDevice(), mMemory);
    } else if (desc.data && !uploadThroughStaging(mBuffer, mSync, desc.data, desc.size, 0)) {
        onDestroy(true);
        return false;
    }
    if (typed)
        mTypedView = makeView(mBuffer, typedFormat, desc.size, BufferDesc::getFormatSize(desc.format));
    if (rawGlobal)
        mRawView = makeView(mBuffer, VK_FORMAT_R32_UINT, desc.size, 4);
    if (desc.global) {
        // A given index stays the caller's; only a slot allocated here is returned to the
        // allocator later.
        mOwnsGlobalIndex = globalIndex < 0;
        const int32_t slot = globalIndex >= 0 ? globalIndex : onAllocateGlobalResourceIndex(1);
        if (slot < 0) {
            // The table is full (reported): without a slot its readers would index past it.
            onDestroy(true);
            return false;
        }
        mGlobalIndex = slot;
        vulkanWriteGlobalTexelBuffer((uint32_t)slot, typed ? mTypedView : mRawView);
    }
    return true;
}

// Register numbers count from 1: resource 1 fills entry 0, and 0 means no such register, so
// nothing is bound. No descriptor is written here; the dirty flag leaves that to later.
void VulkanBuffer::onBind(const ParamSlots& slots, uint64_t offset, uint64_t range) const
{
    if (slots.stage >= VulkanState::kStages || slots.resource < 1 || slots.resource > VulkanStageTables::kResources)
        return;
    VulkanStageTables& stage = vulkan_state.stages[slots.stage];
    stage.resources[slots.resource - 1] = {this, VulkanBindingKind::Buffer, 0, offset, range};
    // This is the highest register in use, not the number of bound entries: binding only resource
    // 5 in a fresh table gives 5, with four empty entries below it.
    stage.resourceCount = std::max<uint16_t>(stage.resourceCount, slots.resource);
    vulkan_state.dirty |= kDirtyDescriptors;
}

// Empties the entry whichever object it names. resourceCount stays, so the entry is still visited
// and reads as unbound.
void VulkanBuffer::onBindNone(const ParamSlots& slots) const
{
    if (slots.stage >= VulkanState::kStages || slots.resource < 1 || slots.resource > VulkanStageTables::kResources)
        return;
    vulkan_state.stages[slots.stage].resources[slots.resource - 1] = VulkanBindingEntry();
    vulkan_state.dirty |= kDirtyDescriptors;
}

// Null data or a zero size counts as success while the buffer exists. The caller keeps offset +
// size within the buffer.
bool VulkanBuffer::onBufferData(const void* data, uint64_t size, uint64_t offset)
{
    if (!mBuffer || !data || !size)
        return mBuffer != nullptr;
    return uploadThroughStaging(mBuffer, mSync, data, size, offset);
}

// Copies as many bytes as this buffer holds, so the source must be at least that large.
bool VulkanBuffer::onCopy(const VulkanBuffer& source)
{
    return onCopy(source, 0, 0, mSize);
}

bool VulkanBuffer::onCopy(const VulkanBuffer& source, uint64_t dstOffset, uint64_t srcOffset, uint64_t size)
{
    if (!mBuffer || !source.mBuffer)
        return false;
    // Vulkan does not allow a copy region of size zero.
    if (!size)
        return true;
    vulkanUse(source.mSync, VulkanUse::TransferRead);
    vulkanUse(mSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkBufferCopy region{srcOffset, dstOffset, size};
    vkCmdCopyBuffer(cmd, source.mBuffer, mBuffer, 1, &region);
    return true;
}

// BUFFER_MAP_READ copies the buffer to staging memory and blocks until the GPU is done; another
// mode returns staging memory at once, and its bytes reach the buffer in onUnmap. One mapping can
// be open at a time.
void* VulkanBuffer::onMap(uint8_t mode)
{
    if (mMapState != kUnmapped) {
        RUX_ERROR("buffer is already mapped");
        return nullptr;
    }
    VulkanBufferAllocation staging;
    const bool read = mode == BUFFER_MAP_READ;
    if (!staging.create(mSize, read ? VK_BUFFER_USAGE_TRANSFER_DST_BIT : VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                        read ? VulkanMemoryKind::Readback : VulkanMemoryKind::Upload))
        return nullptr;
    mStaging = staging.buffer;
    mStagingMemory = staging.memory;
    mStagingPointer = staging.mapped;
    mStagingSync = VulkanSyncState();
    if (!read) {
        // The staging contents are not the buffer's: the caller writes the whole range.
        mMapState = kMappedWrite;
        return mStagingPointer;
    }
    mMapState = kMappedRead;
    vulkanUse(mSync, VulkanUse::TransferRead);
    vulkanUse(mStagingSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkBufferCopy region{0, 0, mSize};
    vkCmdCopyBuffer(cmd, mBuffer, mStaging, 1, &region);
    // Declared after the copy: this barrier stays pending and is recorded when the command buffer
    // is closed for submission.
    vulkanUse(mStagingSync, VulkanUse::HostRead);
    vulkanFinish();
    return mStagingPointer;
}

// Copies the whole staging buffer back after a write mapping; the other states only drop it. An
// asynchronous read is ended here too, finished or not, and the deferred deletion keeps its
// staging buffer until the copy has run.
bool VulkanBuffer::onUnmap()
{
    if (mMapState == kUnmapped) {
        RUX_ERROR("buffer is not mapped");
        return false;
    }
    if (mMapState == kMappedWrite) {
        vulkanUse(mSync, VulkanUse::TransferWrite);
        VkCommandBuffer cmd = vulkanTransfer();
        VkBufferCopy region{0, 0, mSize};
        vkCmdCopyBuffer(cmd, mStaging, mBuffer, 1, &region);
    }
    vulkanDeallocate(mStaging);
    vulkanDeallocate(mStagingMemory);
    mStagingPointer = nullptr;
    mMapState = kUnmapped;
    return true;
}

// Starts a read-back without waiting; the mode is ignored. A call while another is pending drops
// the earlier staging buffer and copies again.
bool VulkanBuffer::onMapAsync(uint8_t)
{
    if (mMapState != kUnmapped && mMapState != kAsyncPending) {
        RUX_ERROR("buffer is already mapped");
        return false;
    }
    vulkanDeallocate(mStaging);
    vulkanDeallocate(mStagingMemory);
    mStagingPointer = nullptr;
    mMapState = kAsyncPending;
    VulkanBufferAllocation staging;
    if (!staging.create(mSize, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryKind::Readback)) {
        mMapState = kUnmapped;
        return false;
    }
    mStaging = staging.buffer;
    mStagingMemory = staging.memory;
    mStagingPointer = staging.mapped;
    mStagingSync = VulkanSyncState();
    vulkanUse(mSync, VulkanUse::TransferRead);
    vulkanUse(mStagingSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkBufferCopy region{0, 0, mSize};
    vkCmdCopyBuffer(cmd, mBuffer, mStaging, 1, &region);
    vulkanUse(mStagingSync, VulkanUse::HostRead);
    // Submits the copy now and keeps its number: left in the open command buffer, it would not
    // complete until something else caused a submission.
    mSerial = vulkanFlush();
    return true;
}

// Does not block: with mSerial 7 it is false while 6 submissions have completed and true from 7
// on.
bool VulkanBuffer::onMapAsyncReady() const
{
    if (mMapState != kAsyncPending) {
        RUX_ERROR("buffer has not been correctly mapped, call mapAsync first");
        return false;
    }
    return vulkanCompleted() >= mSerial;
}

// Null also means that the copy is still running. The state stays pending after a success, until
// onUnmap or onDestroy ends it.
void* VulkanBuffer::onMapAsyncTry() const
{
    if (mMapState != kAsyncPending) {
        RUX_ERROR("buffer has not been correctly mapped, call mapAsync first");
        return nullptr;
    }
    return vulkanCompleted() >= mSerial ? mStagingPointer : nullptr;
}

// Moves the buffer to a slot the caller chose, or out of the table when index is negative. The old
// slot goes back to the allocator only if this buffer allocated it; the new one belongs to the
// caller.
void VulkanBuffer::onSetGlobalResourceIndex(int32_t index)
{
    if (index == mGlobalIndex)
        return;
    if (mGlobalIndex >= 0)
        vulkanUnstageGlobalBinding((uint32_t)mGlobalIndex, mOwnsGlobalIndex);
    mOwnsGlobalIndex = false;
    mGlobalIndex = index;
    if (index >= 0)
        mSync.global = true; // reads by index now reach it
    if (index >= 0)
        vulkanWriteGlobalTexelBuffer((uint32_t)index, mTypedView ? mTypedView : mRawView);
}

// Does nothing on an empty object, so it can be called twice. With releaseGlobalIndex false the
// slot stays reserved, even one this buffer allocated.
void VulkanBuffer::onDestroy(bool releaseGlobalIndex)
{
    if (!mBuffer && !mStaging)
        return;
    vulkanForgetBindings(this);
    if (mGlobalIndex >= 0)
        vulkanUnstageGlobalBinding((uint32_t)mGlobalIndex, releaseGlobalIndex && mOwnsGlobalIndex);
    mGlobalIndex = -1;
    mOwnsGlobalIndex = false;
    // Queued in the order they must be destroyed: views before their buffer, the buffer before its
    // memory.
    vulkanDeallocate(mTypedView);
    vulkanDeallocate(mRawView);
    vulkanDeallocate(mBuffer);
    vulkanDeallocate(mMemory);
    vulkanDeallocate(mStaging);
    vulkanDeallocate(mStagingMemory);
    mStagingPointer = nullptr;
    mMapState = kUnmapped;
    mSerial = 0;
    mSize = 0;
    mSync = VulkanSyncState();
}

} // namespace rux
