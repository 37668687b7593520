#pragma once

// The pipeline cache's file, for callers that must not include Vulkan.

namespace rux {

bool vulkanLoadPipelineCacheFile(const char* path);
bool vulkanSavePipelineCacheFile(const char* path);

} // namespace rux
