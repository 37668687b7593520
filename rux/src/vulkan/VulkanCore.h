#pragma once

// Shared state of the Vulkan backend. Included only by files under rux/src/vulkan/.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "rux/src/vulkan/VulkanDevice.h"

namespace rux {

class VulkanDevice {
public:
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queueFamily = 0;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;

    VkPhysicalDeviceProperties properties = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    uint32_t timestampValidBits = 0;

    // Optional features that were found and enabled.
    bool descriptorIndexing = false; // the global (bindless) table can exist
    bool storageWithoutFormat = false; // read and write of storage images without a format
    bool fillModeNonSolid = false;
    bool samplerAnisotropy = false;
    bool textureCompressionBC = false;
    bool fragmentStores = false;
    bool vertexStores = false;
    bool imageCubeArray = false;
    bool hostQueryReset = false;
    bool memoryBudget = false; // VK_EXT_memory_budget
    bool debugUtils = false;
};

// The device in use by the backend; set by vulkan_init (Render::init), null before.
extern VulkanDevice* vulkan_device;

inline VkDevice vkDevice() { return vulkan_device->device; }

// A zeroed Vulkan structure with its type set.
template <class T>
T vkStruct(VkStructureType type)
{
    T value{};
    value.sType = type;
    return value;
}

// Reports a failed Vulkan call with the result's name (function, line as given).
const char* vulkanResultName(VkResult result);

} // namespace rux
