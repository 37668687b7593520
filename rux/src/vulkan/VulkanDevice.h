#pragma once

// Creating the Vulkan instance and device, without exposing Vulkan types: the
// application side (qorv::RenderDevice) decides what to tell the user from the probe.

#include <cstdint>

namespace rux {

class VulkanDevice;

struct DeviceProbe {
    bool deviceFound = false; // a Vulkan 1.3 device with one graphics + compute queue
    bool requiredFeatures = false; // it has every feature the device layer cannot run without
    char missingRequired[256] = {}; // names of missing required features, ", " separated
    char missingWanted[512] = {}; // names of missing wanted features
    char deviceName[64] = {};
};

// Instance extensions the window system needs (surfaces). Set before creating the device.
void vulkanSetInstanceExtensions(const char* const* names, uint32_t count);

// Creates the instance and the logical device of the best physical device (discrete,
// then integrated, then CPU). Returns null when there is no usable device or a
// required feature is missing; the probe tells which. The device lives until
// vulkanDestroyDevice.
VulkanDevice* vulkanCreateDevice(DeviceProbe& probe);
void vulkanDestroyDevice(VulkanDevice* device);

// Errors (hazards included) that validation layers reported since start-up; 0 without
// layers. Warnings are reported to the callback but not counted.
uint32_t vulkanValidationMessageCount();

} // namespace rux
