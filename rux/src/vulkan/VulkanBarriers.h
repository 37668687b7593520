#pragma once

// The one place where the backend decides about barriers.
//
// Every buffer and image carries a VulkanSyncState. Before a command uses it, the
// recording code calls vulkanUse(state, use); that compares the use with the last write
// and the reads since, and adds what is needed to one pending barrier batch. The
// batch is recorded by vulkanFlushBarriers, which the encoders call before any command
// that could depend on it (always outside a rendering scope).
//
// Images other than the window's swapchain images live in the GENERAL layout: the only
// layout transition is the one from UNDEFINED when an image is created. That keeps the
// tracking per resource (not per subresource) and correct; finer layouts can come later.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "rux/src/vulkan/VulkanSync.h"

namespace rux {

enum class VulkanUse : uint8_t {
    None,
    TransferRead,
    TransferWrite,
    VertexInput,
    IndexInput,
    IndirectRead,
    ConstantRead, // uniform buffers of every stage
    GraphicsRead, // sampled or storage reads in the vertex and fragment stages
    ComputeRead,
    GraphicsWrite, // storage writes in the fragment stage
    ComputeWrite,
    ColorAttachment, // load, blend and store of a colour attachment
    DepthAttachment,
    HostRead,
    Count
};


// Stages and access of one use, and whether it writes.
struct VulkanUseInfo {
    VkPipelineStageFlags2 stages;
    VkAccessFlags2 access;
    bool write;
};
const VulkanUseInfo& vulkanUseInfo(VulkanUse use);

// Adds the barrier this use needs to the pending batch. Returns whether it added one.
bool vulkanUse(VulkanSyncState& state, VulkanUse use);

// A draw or dispatch whose shader reads the global table (set 1): it may read any
// resource there, so it waits for every write to a global resource not yet visible to
// it, and later writes to global resources wait for it. Resources whose state has
// `global` set are tracked this way besides their own state.
bool vulkanUseGlobalTable(VulkanUse use);
// A write to a global resource that reads through the table must wait for (the
// attachments of a pass, once the pass ends).
void vulkanGlobalTableWritten(VulkanUse use);

// Queues the transition of a new image from UNDEFINED to GENERAL.
void vulkanInitImageLayout(VulkanSyncState& state, VkImage image, VkImageAspectFlags aspect);

bool vulkanBarriersPending();
// Records the pending batch into the command buffer and empties it.
void vulkanRecordBarriers(VkCommandBuffer cmd);
// Forgets the pending layout transition of an image that is destroyed before it was used.
void vulkanForgetImage(VkImage image);

// Logs every recorded barrier through the device layer's warning channel.
void vulkanSetBarrierLogging(bool on);
// Barriers recorded since start-up (for tests and benchmarks).
uint64_t vulkanBarrierCount();

} // namespace rux
