#pragma once

// What the barrier tracking knows about one buffer or image (see VulkanBarriers.h).
// Plain integers so that resource headers need no Vulkan include.

#include <cstdint>

namespace rux {

struct VulkanSyncState {
    uint64_t writeStages = 0; // VkPipelineStageFlags2 of the last write
    uint64_t writeAccess = 0; // VkAccessFlags2
    uint64_t visibleStages = 0; // where the last write is already visible
    uint64_t visibleAccess = 0;
    uint64_t readStages = 0; // stages that read since the last write
    int32_t layout = 0; // VkImageLayout; images only
    bool global = false; // in the global table: shaders may read it by index at any draw
};

} // namespace rux
