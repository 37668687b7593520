#pragma once

// What the program learns about the GPU at start-up (rux::Context), the descriptors of
// start-up and presentation, and the live resource counters.

#include <cstdint>

namespace rux {

class VulkanDevice;

// Capabilities of one pixel format on this device.
struct FormatSupport {
    bool texture = false;
    bool srgb = false; // has a usable sRGB form
    bool renderTarget = false; // also required for load/store textures
    bool loadStore = false;
    bool mipGeneration = false; // mips can be generated on the GPU (blits)
    bool srgbLoadStore = false; // the sRGB form can be a load/store image
};

struct MemoryReport {
    uint64_t allocatedBytes = 0;
    uint64_t budgetBytes = 0;
    uint32_t textureCount = 0;
    uint32_t renderTargetCount = 0;
    uint32_t bufferCount = 0;
    uint64_t textureBytes = 0;
    uint64_t renderTargetBytes = 0;
    uint64_t bufferBytes = 0;
};

struct Context {
    static constexpr uint32_t kFormatCount = 45;

    const char* summary = "RUX\nPlatform: Linux\nAPI: Vulkan\n";
    bool geometryShaders = false;
    bool tessellationShaders = false;
    bool computeShaders = true;
    bool shaderBuffers = true;
    bool readWriteShaderBuffers = true;
    bool globalResources = false; // the bindless table exists
    bool rayTracing = false;
    // Tier-2 argument buffers; hardware ray tracing needs them beside rayTracing.
    bool argumentBuffersTier2 = false;
    // Shaders write path-traced radiance into RGBA16F array textures (else a buffer).
    bool radianceTextures = true;
    // The most one storage-buffer binding reaches (Vulkan guarantees 2^27 bytes).
    uint64_t maxStorageBufferRange = 134217728;
    // A storage-buffer binding's offset is a multiple of this (Vulkan allows up to 256).
    uint64_t minStorageBufferOffsetAlignment = 256;
    // The largest single device allocation; a texture or buffer needing more is refused
    // before the driver is asked (Vulkan guarantees 2^30 bytes).
    uint64_t maxMemoryAllocationSize = 1073741824;
    bool barycentrics = false;
    bool timestampQueries = false;
    FormatSupport formats[kFormatCount] = {};
    uint32_t maxTextureDimension = 8192;
    uint16_t maxRenderTargets = 8;
    // Sample counts render buffers may have: bit n set means 2^n samples (colour and
    // depth both offer it).
    uint32_t sampleCounts = 1;
    uint16_t maxCombinedAttachments = 0; // render plus load/store attachments of an output
    // Texture and window coordinates start at the top left while clip-space y grows
    // upwards; code that projects or unprojects picks its y sign by this.
    bool textureOriginTopLeft = true;
    uint64_t timestampFrequency = 1000000; // ticks per second
    uint64_t dedicatedMemory = 0;
    uint64_t sharedMemory = 0;
    bool unifiedMemory = false;
    char deviceName[64] = "Unknown";
    uint64_t registryId = 0;
    // The shader compiler's version text; part of the shader cache's folder name.
    char compilerVersion[24] = "0";
    char shaderIncludeRoot[256] = {};
    bool debug = false;
    bool shaderDebugInfo = false;
    MemoryReport memory;
    uint32_t textureCount = 0;
    uint32_t renderTargetCount = 0;
    uint32_t bufferCount = 0;
    uint64_t textureBytes = 0;
    uint64_t renderTargetBytes = 0;
    uint64_t bufferBytes = 0;

    // Asks the device for its allocated size and budget, stores them in `memory` and
    // returns them with the counters.
    MemoryReport getMemoryReport();
};

// Filled by the caller, read once by Render::init.
struct DeviceDesc {
    VulkanDevice* device = nullptr; // required
    const char* appDirectory = nullptr; // root of shader include paths
    bool debug = false; // shaders unoptimised with debug information
    bool shaderDebugInfo = false; // shaders keep debug information

    bool valid(bool report) const;
};

// The window's next colour image. Presentation comes with the window system; until
// then a display is an ordinary output.
struct DisplayDesc {
    void* colorImage = nullptr; // VkImage of the swapchain image
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t vulkanFormat = 0; // VkFormat of the image

    bool valid(bool report) const;
};

struct PresentDesc {
    void* swapchain = nullptr; // the rux::SwapChain the image came from
    uint32_t imageIndex = 0;

    bool valid(bool report) const;
};

} // namespace rux
