#pragma once

// Bringing the GPU up once at program start: the Vulkan device, the warnings about
// weak or missing GPUs, the device-layer callbacks and the device layer itself.

#include <cstdint>

namespace rux {
class VulkanDevice;
struct DeviceProbe;
} // namespace rux

namespace qorv {

class RenderDevice {
public:
    // What start-up needs from the window system; the defaults suit a run without
    // windows (every question answered with its affirmative button at once).
    struct Hooks {
        // buttons: 1 "OK"; 2 "OK" and "Cancel". Returns 1 for OK, 0 for Cancel.
        int (*dialog)(const char* title, const char* text, int buttons) = nullptr;
        void (*openURL)(const char* url) = nullptr;
        void (*terminate)() = nullptr;
        // Creates the device (tests replace it to play a machine without one).
        rux::VulkanDevice* (*createDevice)(rux::DeviceProbe& probe) = nullptr;
    };

    static constexpr const char* kSupportPage = "https://www.quorvane.com/lantrix/support/system-requirements";

    // Returns the device layer's initialisation result, or true at once when the
    // device already exists.
    static bool boot(bool debug, bool shaderDebugInfo);
    // Does nothing: the device layer stays up until the process ends.
    static void quit() {}
    // Releases the device layer and the device (tests, orderly shutdown). Saves the
    // pipeline cache first.
    static void release();
    static bool isBooted();
    // Called by release() while the device still exists, last added first: owners of
    // device objects kept in long-lived caches let them go here, so that none outlives
    // the device. Adding a hook twice keeps one.
    static void addReleaseHook(void (*hook)());

    // "Vulkan_SM66_GLSLANG<version>[_Debug]", with every character outside
    // [A-Za-z0-9._-] replaced by '_'; it names the shader cache's folder.
    static const char* getIdentifier();
    // Where the pipeline cache is kept: beside the shader cache of this identifier.
    static bool getPipelineCachePath(char* out, uint32_t size);
    static bool savePipelineCache();

    static void setHooks(const Hooks& hooks);
    static const Hooks& getHooks();
    // Shows a dialog through the hook; answers 1 (OK) without one.
    static int dialog(const char* title, const char* text, int buttons);

    static rux::VulkanDevice* Device;
};

} // namespace qorv
