/*
 * Records label begin and end commands into the buffer that vulkanCommandBuffer returns, through
 * two extension function pointers looked up once per device and cached. Without the extension both
 * calls record nothing.
 */
#include "rux/src/vulkan/VulkanDebugLabels.h"

#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

namespace {

struct LabelFunctions {
    VulkanDevice* device = nullptr;
    PFN_vkCmdBeginDebugUtilsLabelEXT begin = nullptr;
    PFN_vkCmdEndDebugUtilsLabelEXT end = nullptr;
};

// Looked up again whenever the device changes (tests bring devices up and down).
const LabelFunctions& labelFunctions()
{
    // The cache is keyed by the device pointer: a change of device, to null included, clears both
    // pointers before any new lookup.
    static LabelFunctions f;
    if (f.device != vulkan_device) {
        f = LabelFunctions();
        f.device = vulkan_device;
        if (vulkan_device && vulkan_device->debugUtils && vulkan_device->instance) {
            f.begin = (PFN_vkCmdBeginDebugUtilsLabelEXT)vkGetInstanceProcAddr(vulkan_device->instance,
                                                                                "vkCmdBeginDebugUtilsLabelEXT");
            f.end = (PFN_vkCmdEndDebugUtilsLabelEXT)vkGetInstanceProcAddr(vulkan_device->instance,
                                                                            "vkCmdEndDebugUtilsLabelEXT");
            // Both or neither, so a label can't be begun without a way to end it.
            if (!f.begin || !f.end)
                f.begin = nullptr, f.end = nullptr;
        }
    }
    return f;
}

} // namespace

bool vulkanBeginDebugLabel(const char* name)
{
    const LabelFunctions& f = labelFunctions();
    if (!f.begin)
        return false;
    VkCommandBuffer cmd = vulkanCommandBuffer();
    if (cmd == VK_NULL_HANDLE)
        return false;
    auto label = vkStruct<VkDebugUtilsLabelEXT>(VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT);
    // The colour stays zero from vkStruct, which the extension treats as no colour given.
    label.pLabelName = name;
    f.begin(cmd, &label);
    return true;
}

void vulkanEndDebugLabel()
{
    const LabelFunctions& f = labelFunctions();
    if (!f.end)
        return;
    // Fetched anew; nothing here remembers open labels, so pairing them is up to the caller.
    VkCommandBuffer cmd = vulkanCommandBuffer();
    if (cmd != VK_NULL_HANDLE)
        f.end(cmd);
}

} // namespace rux
