/*
 * Gives each buffer or image its own block of device memory, binds it at offset 0 and keeps a
 * running total of the bytes in use. The public allocation functions ask Vulkan for the resource's
 * requirements and pass them to allocate(), which checks the size limit, picks a memory type and
 * records the size under the memory handle. vulkanFreeMemory() looks that size up again to lower
 * the total, so memory from here has to be freed there. VulkanBufferAllocation builds on both to
 * own a buffer together with its memory and mapping.
 */
#include "rux/src/vulkan/VulkanMemory.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

namespace {

// Guards sSizes only; the total and the injected failure are atomics and are read without it.
std::mutex sSizesLock;
std::unordered_map<VkDeviceMemory, VkDeviceSize> sSizes;
std::atomic<uint64_t> sAllocated{0};
// VK_SUCCESS means that no failure is pending.
std::atomic<VkResult> sFailNextAllocation{VK_SUCCESS};

// The first pass asks for the needed and the preferred flags together, the second settles for the
// needed ones. Bit i of typeBits admits type i, so 0b1010 allows types 1 and 3 only. With need 0
// the second pass takes the first admitted type.
bool findType(uint32_t typeBits, VkMemoryPropertyFlags need, VkMemoryPropertyFlags prefer, uint32_t& index)
{
    const VkPhysicalDeviceMemoryProperties& memory = vulkan_device->memory;
    for (int pass = 0; pass < 2; ++pass) {
        const VkMemoryPropertyFlags want = pass == 0 ? (need | prefer) : need;
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            if ((typeBits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & want) == want) {
                index = i;
                return true;
            }
        }
    }
    return false;
}

bool allocate(const VkMemoryRequirements& requirements, VulkanMemoryKind kind, VkDeviceMemory& memory,
              const char* what)
{
    // Drivers may accept a larger request and fail later, or clip; a refusal here is a
    // result the caller can act on (a smaller tile, a smaller target).
    const uint64_t limit = Render::getContext().maxMemoryAllocationSize;
    if (requirements.size > limit) {
        RUX_ERRORF("%s needs %llu bytes, more than the device allocates at once (%llu bytes)", what,
                   (unsigned long long)requirements.size, (unsigned long long)limit);
        return false;
    }
    // Needed flags are a condition and preferred ones a wish: Readback goes without cached memory
    // if it must, but fails when no admitted type is both visible and coherent.
    VkMemoryPropertyFlags need = 0, prefer = 0;
    switch (kind) {
    case VulkanMemoryKind::Device: prefer = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case VulkanMemoryKind::Upload:
        need = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        break;
    case VulkanMemoryKind::Readback:
        need = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        prefer = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        break;
    }
    uint32_t type = 0;
    if (!findType(requirements.memoryTypeBits, need, prefer, type)) {
        RUX_ERROR("no suitable memory type");
        return false;
    }
    auto info = vkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = type;
    // The exchange takes the injected result and clears it in one step, so it hits one allocation.
    // A request refused earlier, by the limit or for want of a memory type, leaves it pending.
    const VkResult injected = sFailNextAllocation.exchange(VK_SUCCESS);
    const VkResult result = injected != VK_SUCCESS ? injected : vkAllocateMemory(vkDevice(), &info, nullptr, &memory);
    if (result != VK_SUCCESS) {
        RUX_ERRORF("memory allocation of %llu bytes failed: %s", (unsigned long long)requirements.size,
                   vulkanResultName(result));
        // Out of memory at creation is a result like the limit above, not an end: the
        // caller still holds everything it had and can retry smaller. Only failures
        // while the device executes are fatal (vulkanCheckResult).
        memory = VK_NULL_HANDLE;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(sSizesLock);
        sSizes[memory] = requirements.size;
    }
    sAllocated += requirements.size;
    return true;
}

} // namespace

// On a mapping failure this returns false with the memory still allocated and bound, and the
// caller has to free it. A refusal by size or type does not write `memory`, so callers pass in a
// null handle to tell the cases apart.
bool vulkanAllocateBuffer(VkBuffer buffer, VulkanMemoryKind kind, VkDeviceMemory& memory, void** mapped,
                          const char* what)
{
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(vkDevice(), buffer, &requirements);
    if (!allocate(requirements, kind, memory, what))
        return false;
    vkBindBufferMemory(vkDevice(), buffer, memory, 0);
    if (mapped) {
        *mapped = nullptr;
        // Device memory is never mapped, even if it happens to be host-visible; the caller gets a
        // null address and no error.
        if (kind != VulkanMemoryKind::Device &&
            vkMapMemory(vkDevice(), memory, 0, VK_WHOLE_SIZE, 0, mapped) != VK_SUCCESS) {
            RUX_ERROR("cannot map buffer memory");
            return false;
        }
        // The CPU driver answers success with the failed mapping's address once the
        // process has used up its mappings (tens of thousands of allocations).
        if (kind != VulkanMemoryKind::Device && (!*mapped || *mapped == reinterpret_cast<void*>(~uintptr_t(0)))) {
            RUX_ERROR("cannot map buffer memory: the driver gave no address");
            *mapped = nullptr;
            return false;
        }
    }
    return true;
}

bool vulkanAllocateImage(VkImage image, VkDeviceMemory& memory, const char* what)
{
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(vkDevice(), image, &requirements);
    if (!allocate(requirements, VulkanMemoryKind::Device, memory, what))
        return false;
    vkBindImageMemory(vkDevice(), image, memory, 0);
    return true;
}

uint64_t vulkanAllocatedBytes() { return sAllocated.load(); }

void vulkanFailNextAllocation(VkResult result) { sFailNextAllocation = result; }

void vulkanFreeMemory(VkDeviceMemory memory)
{
    if (!memory)
        return;
    {
        std::lock_guard<std::mutex> lock(sSizesLock);
        // The entry goes before the memory is freed: afterwards the driver may give the same
        // handle to an allocation on another thread, whose fresh record would then be erased.
        auto it = sSizes.find(memory);
        if (it != sSizes.end()) {
            sAllocated -= it->second;
            sSizes.erase(it);
        }
    }
    vkFreeMemory(vkDevice(), memory, nullptr);
}

// Replaces whatever the object held. After a failure the handles are null again and size is 0.
bool VulkanBufferAllocation::create(VkDeviceSize bytes, VkBufferUsageFlags usage, VulkanMemoryKind kind)
{
    release();
    auto info = vkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    // Vulkan forbids buffers of size 0, so an empty request gets 4 bytes, while `size` below still
    // reports 0.
    info.size = bytes ? bytes : 4;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(vkDevice(), &info, nullptr, &buffer) != VK_SUCCESS) {
        buffer = VK_NULL_HANDLE;
        RUX_ERROR("cannot create buffer");
        return false;
    }
    // The GPU has not seen this buffer yet, so buffer and memory are destroyed at once instead of
    // through deferred deletion. Memory is non-null here when the mapping was what failed.
    if (!vulkanAllocateBuffer(buffer, kind, memory, &mapped, "staging buffer")) {
        vkDestroyBuffer(vkDevice(), buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        if (memory)
            vulkanFreeMemory(memory);
        memory = VK_NULL_HANDLE;
        return false;
    }
    size = bytes;
    return true;
}

void VulkanBufferAllocation::release()
{
    vulkanDeallocate(buffer);
    vulkanDeallocate(memory);
    mapped = nullptr;
    size = 0;
}

} // namespace rux
