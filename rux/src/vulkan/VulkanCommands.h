#pragma once

// The command path: one queue, one open command buffer, at most one open rendering
// scope (opened lazily at the first draw, closed when compute or transfer work or a
// commit needs it), one timeline semaphore whose value is the number of the last
// completed submission, and the deferred deletion of Vulkan objects until the GPU has
// passed the submission that could still use them. Main thread only.

#include <vulkan/vulkan.h>

#include <cstdint>

#include "rux/src/vulkan/VulkanBarriers.h"

namespace rux {

struct VulkanAttachment {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VulkanSyncState* sync = nullptr;
    uint8_t numeric = 0; // how clear colours are given: 0 float, 1 unsigned, 2 signed integer
};

// The attachments of the bound output, as a rendering scope needs them.
struct VulkanPass {
    VulkanAttachment color[8];
    uint32_t colorCount = 0; // slots 0 .. colorCount - 1 are used
    VulkanAttachment depth;
    bool stencil = false; // the depth attachment has a stencil aspect
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t samples = 1;

    bool empty() const { return colorCount == 0 && depth.view == VK_NULL_HANDLE; }
};

bool vulkanCommandsInit();
void vulkanCommandsShutdown();

// The open command buffer, whatever is open on it.
VkCommandBuffer vulkanCommandBuffer();
// Opens the rendering scope of the current pass when it is not open; returns null when
// no pass is set.
VkCommandBuffer vulkanRender();
// Closes the rendering scope and records pending barriers: for compute and transfer work.
VkCommandBuffer vulkanCompute();
VkCommandBuffer vulkanTransfer();
void vulkanRenderEnd();
bool vulkanRenderOpen();

// Replaces the current pass (the bound output changed); the next draw opens a new scope.
void vulkanRenderNewPass(const VulkanPass& pass);
const VulkanPass& vulkanCurrentPass();
// An image is being destroyed: a current pass that renders into it is dropped.
void vulkanForgetImageInPass(VkImage image);
// Clears attachments of a pass in a scope of its own. Bits 0-7 colour slots, 8 depth, 9 stencil.
void vulkanRenderClearPass(const VulkanPass& pass, uint32_t mask, const float color[4], float depth,
                           uint8_t stencil);

// Submits the open command buffer, signalling the next submission number, and opens a
// new one. wait: block until the GPU has finished it. Returns the submission number.
uint64_t vulkanCommit(bool wait);
inline uint64_t vulkanFlush() { return vulkanCommit(false); }
inline uint64_t vulkanFinish() { return vulkanCommit(true); }
// Sets bound with dynamic offsets since the last commit. The CPU driver copies every
// such bind into a memory mapping of its own that it keeps until the submission has
// run, and a process may hold only so many mappings (65530 by default on Linux): a
// recording of some sixty thousand binds made its execution fault. A draw or dispatch
// that finds the budget reached first submits what is recorded (without waiting) and
// records on in a new command buffer, so one submission never holds more.
constexpr uint32_t kVulkanDynamicBindsPerSubmission = 16384;
void vulkanCountDynamicBind();
uint32_t vulkanDynamicBindsRecorded();
// Submits the recording when it holds the budget of dynamic binds; true when it did.
bool vulkanSplitLongRecording();
// The number the next submission will signal.
uint64_t vulkanNextValue();
// The number of the last submission the GPU has finished.
uint64_t vulkanCompleted();
// Blocks until the GPU has finished the given submission (at once for 0 or a passed one);
// then destroys what deferred deletion held that the GPU has passed.
void vulkanWaitFor(uint64_t value);

// The next submission waits on the semaphore reaching value before the given stages run
// (window-system images, other queues, tests that hold the GPU back).
void vulkanAddSubmitWait(VkSemaphore semaphore, uint64_t value, VkPipelineStageFlags2 stages);

// Runs at every commit after submission, with the completed submission number.
using VulkanCommitHook = void (*)(uint64_t completed);
void vulkanAddCommitHook(VulkanCommitHook hook);

// Deferred deletion: the handle is cleared and the object destroyed by the first commit
// that finds the GPU has passed the submission that is open now.
void vulkanDeallocate(VkBuffer& handle);
void vulkanDeallocate(VkImage& handle);
void vulkanDeallocate(VkImageView& handle);
void vulkanDeallocate(VkBufferView& handle);
void vulkanDeallocate(VkSampler& handle);
void vulkanDeallocate(VkDeviceMemory& handle);
void vulkanDeallocate(VkPipeline& handle);
void vulkanDeallocate(VkDescriptorPool& handle);
void vulkanDeallocate(VkQueryPool& handle);
void vulkanDeallocate(VkShaderModule& handle);
void vulkanDeallocate(VkPipelineLayout& handle);
void vulkanDeallocate(VkDescriptorSetLayout& handle);
uint32_t vulkanPendingDeletionCount();
// Advances whenever a view, sampler or buffer is handed to deferred deletion, so sets
// that could name it are not reused.
uint64_t vulkanDestructionEpoch();
uint32_t vulkanPendingDeletionCapacity();

// Reports a failed submission or wait; device loss and memory exhaustion take the
// fatal paths of the installed callback.
void vulkanCheckResult(VkResult result, const char* function, int line);

} // namespace rux
