/*
 * Starts and stops the Vulkan backend on a device the caller has already made, and reports its
 * abilities and memory. Start-up stores the device pointer, brings up commands, bindings and the
 * pipeline cache, translates Vulkan's limits into the Context fields, and last hooks Vulkan into
 * Shader. The global vulkan_device doubles as the "running" flag: init, shutdown and the memory
 * report all test it first. Shutdown drops the pointer without destroying the device here.
 */
#include "rux/src/vulkan/VulkanContext.h"

#include <algorithm>
#include <cstdio>

#include "rux/src/Callback.h"
#include "rux/src/Context.h"
#include "rux/src/Shader.h"
#include "rux/src/shader/ShaderCompiler.h"
#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanFormats.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanPipelineCache.h"
#include "rux/src/vulkan/VulkanShader.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

// Sums the sizes of the heaps flagged device-local: heaps of 8 GiB and 256 MiB with the flag and
// 16 GiB without it give 8448 MiB.
uint64_t deviceLocalBytes()
{
    const VkPhysicalDeviceMemoryProperties& memory = vulkan_device->memory;
    uint64_t total = 0;
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        if (memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            total += memory.memoryHeaps[i].size;
    return total;
}

} // namespace

bool vulkanInit(const DeviceDesc& desc, Context& context)
{
    // A repeated call keeps the first device and leaves context unfilled.
    if (vulkan_device)
        return true;
    vulkan_device = desc.device;
    vulkanStateReset();
    // The || chain stops at the first failure. vulkanShutdown can then clean up because
    // vulkan_device is already set, so it must cope with parts that never started.
    if (!vulkanCommandsInit() || !vulkanBindingInit() || !vulkanPipelineCacheInit()) {
        vulkanShutdown();
        return false;
    }

    const VulkanDevice& d = *vulkan_device;
    const VkPhysicalDeviceLimits& limits = d.properties.limits;
    snprintf(context.deviceName, sizeof(context.deviceName), "%.63s", d.properties.deviceName);
    // Vendor in the high half, device in the low: 0x1234 and 0x5678 give 0x0000123400005678.
    context.registryId = ((uint64_t)d.properties.vendorID << 32) | d.properties.deviceID;
    context.computeShaders = true;
    context.shaderBuffers = true;
    context.readWriteShaderBuffers = true;
    context.globalResources = vulkanGlobalSet() != VK_NULL_HANDLE;
    context.geometryShaders = false;
    context.tessellationShaders = false;
    context.rayTracing = false;
    context.barycentrics = false;
    vulkanFillFormatSupport(context);
    context.maxTextureDimension = std::min<uint32_t>(limits.maxImageDimension2D, 16384);
    context.maxStorageBufferRange = limits.maxStorageBufferRange;
    context.minStorageBufferOffsetAlignment = std::max<uint64_t>(limits.minStorageBufferOffsetAlignment, 1);
    auto maintenance3 =
        vkStruct<VkPhysicalDeviceMaintenance3Properties>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES);
    auto properties2 = vkStruct<VkPhysicalDeviceProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2);
    properties2.pNext = &maintenance3;
    vkGetPhysicalDeviceProperties2(d.physical, &properties2);
    context.maxMemoryAllocationSize = maintenance3.maxMemoryAllocationSize;
    // A bit survives only if every attachment kind supports that count: colour 0xF with 0x5 for
    // the others leaves 0x5, that is 1 and 4 samples.
    context.sampleCounts = limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts &
                           limits.framebufferStencilSampleCounts & limits.framebufferNoAttachmentsSampleCounts;
    context.maxRenderTargets = (uint16_t)std::min<uint32_t>(8, limits.maxColorAttachments);
    // The minimum is taken at 32 bits, before the cast, so a limit of 1000000 becomes 31 rather
    // than a truncated value.
    context.maxCombinedAttachments =
        context.readWriteShaderBuffers
            ? (uint16_t)std::min<uint32_t>({31, limits.maxPerStageDescriptorStorageImages,
                                            limits.maxPerStageDescriptorStorageBuffers})
            : 0;
    context.textureOriginTopLeft = true;
    // timestampPeriod is nanoseconds per tick, so 40 gives 25000000 ticks per second; adding 0.5
    // rounds to nearest. A zero period takes the fallback instead of dividing by zero.
    context.timestampFrequency =
        limits.timestampPeriod > 0 ? (uint64_t)(1e9 / (double)limits.timestampPeriod + 0.5) : 1000000;
    context.timestampQueries = limits.timestampComputeAndGraphics && d.timestampValidBits > 0 && d.hostQueryReset;
    const bool unified = d.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ||
                         d.properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    context.unifiedMemory = unified;
    // The same total goes to either shared or dedicated memory, with the other set to 0.
    const uint64_t workingSet = deviceLocalBytes();
    context.sharedMemory = unified ? workingSet : 0;
    context.dedicatedMemory = unified ? 0 : workingSet;
    snprintf(context.compilerVersion, sizeof(context.compilerVersion), "%.23s", shaderCompilerVersion());
    Shader::setDelegateFactory(vulkanCreateShaderDelegate);
    return true;
}

void vulkanShutdown()
{
    if (!vulkan_device)
        return;
    // The GPU must be idle before the objects it may be using are destroyed below.
    vkDeviceWaitIdle(vkDevice());
    Shader::setDelegateFactory(nullptr);
    // Recorded commands may still name the binding tables' dummies: free them first.
    vulkanCommandsShutdown();
    vulkanPipelineCacheShutdown();
    vulkanBindingShutdown();
    vulkanStateReset();
    vulkan_device = nullptr;
}

void vulkanMemoryReport(MemoryReport& report)
{
    if (!vulkan_device)
        return;
    report.allocatedBytes = vulkanAllocatedBytes();
    report.budgetBytes = deviceLocalBytes();
    if (vulkan_device->memoryBudget) {
        auto budget = vkStruct<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
        auto properties = vkStruct<VkPhysicalDeviceMemoryProperties2>(VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
        properties.pNext = &budget;
        vkGetPhysicalDeviceMemoryProperties2(vulkan_device->physical, &properties);
        uint64_t total = 0;
        for (uint32_t i = 0; i < properties.memoryProperties.memoryHeapCount; ++i)
            if (properties.memoryProperties.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
                total += budget.heapBudget[i];
        // heapBudget uses the heap indices of memoryHeaps. A zero sum keeps the plain heap total
        // set above.
        if (total)
            report.budgetBytes = total;
    }
}

} // namespace rux
