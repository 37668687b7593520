#pragma once

// Device memory for buffers and images. Each resource gets its own allocation; the
// device's allocation count is far above what the program creates, and pooling can
// come later without changing callers.

#include <vulkan/vulkan.h>

#include <cstdint>

namespace rux {

enum class VulkanMemoryKind : uint8_t {
    Device, // GPU-local; host-visible when the device has unified memory, never relied on
    Upload, // host-visible and coherent, written by the CPU
    Readback, // host-visible, cached when the device offers it
};

// Allocates and binds memory for a buffer; maps it for Upload and Readback. On failure
// (the driver out of memory included) reports and returns false, so the caller can
// retry smaller. A request above the context's maxMemoryAllocationSize is refused
// before the driver is asked, with an error naming `what`.
bool vulkanAllocateBuffer(VkBuffer buffer, VulkanMemoryKind kind, VkDeviceMemory& memory, void** mapped,
                          const char* what = "buffer");
bool vulkanAllocateImage(VkImage image, VkDeviceMemory& memory, const char* what = "image");

// Bytes currently allocated through the two functions above.
uint64_t vulkanAllocatedBytes();
// Tests: the next allocation fails with `result` as if the driver had answered it.
// The CPU driver commits its memory lazily and never refuses on its own.
void vulkanFailNextAllocation(VkResult result);
// Called by deferred deletion when memory is freed.
void vulkanFreeMemory(VkDeviceMemory memory);

// A plain buffer with its memory, used for staging, read-back and the constant ring.
struct VulkanBufferAllocation {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize size = 0;

    bool create(VkDeviceSize bytes, VkBufferUsageFlags usage, VulkanMemoryKind kind);
    // Hands buffer and memory to deferred deletion.
    void release();
};

} // namespace rux
