#pragma once

// The device's pipeline cache. The driver compiles every pipeline (on the CPU driver
// with LLVM), so the cache's contents are saved beside the shader cache and loaded at
// start-up; data that does not belong to this device is ignored.

#include <vulkan/vulkan.h>

namespace rux {

bool vulkanPipelineCacheInit();
void vulkanPipelineCacheShutdown();
VkPipelineCache vulkanPipelineCache();

// Loads saved contents (replacing the empty cache); false when the file is missing,
// damaged or from another device, which leaves an empty cache.
bool vulkanPipelineCacheLoad(const char* path);
// Writes the contents to a temporary file and renames it over path.
bool vulkanPipelineCacheSave(const char* path);

} // namespace rux
