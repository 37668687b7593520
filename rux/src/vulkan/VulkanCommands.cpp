/*
 * Records GPU work into one open command buffer, submits it, and destroys objects once the GPU has
 * finished with them. Each submission takes the next number of a timeline semaphore, and that
 * number decides when a command buffer can be recorded again, when a wait returns and when a
 * queued object goes. vulkanRender, vulkanCompute and vulkanTransfer hand out the command buffer
 * after opening or closing the rendering scope and recording pending barriers. vulkanCommit
 * submits it, runs the hooks, opens the next one and marks all state dirty, since bound state does
 * not carry over. Deletions may be queued from other threads under a lock; the recording state has
 * none.
 */
#include "rux/src/vulkan/VulkanCommands.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <vector>

#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

VulkanState vulkan_state;

void vulkanStateReset() { vulkan_state = VulkanState(); }

namespace {

// Visits the entries below each count, so whoever fills an entry must also raise the count, or a
// pointer there would be missed. Vertex, index, indirect and debug buffers are not entries and are
// left to the callers.
template <class Fn>
void forEachEntry(Fn fn)
{
    VulkanState& s = vulkan_state;
    for (VulkanStageTables& stage : s.stages) {
        for (uint32_t i = 0; i < stage.resourceCount; ++i)
            fn(stage.resources[i]);
        for (uint32_t i = 0; i < stage.samplerCount; ++i)
            fn(stage.samplers[i]);
    }
    for (uint32_t i = 0; i < s.loadStoreCount; ++i)
        fn(s.loadStore[i]);
}

} // namespace

// Clears the places in vulkan_state that name this object, compared by address. A resource calls
// it before it gives up its handles, so that no later draw follows the pointer.
void vulkanForgetBindings(const void* object)
{
    if (!object)
        return;
    bool changed = false;
    forEachEntry([&](VulkanBindingEntry& e) {
        if (e.object == object) {
            e = VulkanBindingEntry();
            changed = true;
        }
    });
    for (const VulkanBuffer*& b : vulkan_state.vertexBuffers) {
        if (b == object) {
            b = nullptr;
            changed = true;
        }
    }
    if (vulkan_state.indexBuffer == object) {
        vulkan_state.indexBuffer = nullptr;
        changed = true;
    }
    // The indirect buffer belongs to neither the descriptors nor the vertex bindings, so clearing
    // it raises no dirty flag.
    if (vulkan_state.indirectBuffer == object)
        vulkan_state.indirectBuffer = nullptr;
    if (vulkan_state.debugBuffer == object) {
        vulkan_state.debugBuffer = nullptr;
        changed = true;
    }
    if (changed)
        vulkan_state.dirty |= kDirtyDescriptors | kDirtyVertexBuffers;
}

// Follows a resource that moved in memory. Only the pointer of an entry changes, its offset and
// range stay, and no dirty flag is raised because the Vulkan handles are still the same ones.
void vulkanRetargetBindings(const void* from, const void* to)
{
    // A null from would match the empty entries and bind the new object in all of them.
    if (!from || from == to)
        return;
    forEachEntry([&](VulkanBindingEntry& e) {
        if (e.object == from)
            e.object = to;
    });
    for (const VulkanBuffer*& b : vulkan_state.vertexBuffers)
        if (b == from)
            b = (const VulkanBuffer*)to;
    if (vulkan_state.indexBuffer == from)
        vulkan_state.indexBuffer = (const VulkanBuffer*)to;
    if (vulkan_state.debugBuffer == from)
        vulkan_state.debugBuffer = (const VulkanBuffer*)to;
}

namespace {

// What the open command buffer is in the middle of: nothing in particular, a rendering scope, or
// compute and transfer work, which must stay outside such a scope.
enum class Encoder : uint8_t { None, Render, Outside };

// Selects the destroy call in destroyObject. A queued handle is a bare 64-bit number, so the kind
// is all that tells its type.
enum class DeletionKind : uint8_t {
    Buffer, Image, ImageView, BufferView, Sampler, Memory, Pipeline, DescriptorPool, QueryPool,
    ShaderModule, PipelineLayout, SetLayout,
};

struct PendingDeletion {
    uint64_t object = 0; // the Vulkan handle
    uint64_t value = 0; // the submission after which the GPU no longer uses it
    DeletionKind kind = DeletionKind::Buffer;
};

struct CommandBufferSlot {
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    uint64_t value = 0; // submission number it was last submitted with
};

VkCommandPool sPool = VK_NULL_HANDLE;
std::vector<CommandBufferSlot> sBuffers;
// Index into sBuffers of the open command buffer, or -1 when none is open. An index stays valid
// when the vector grows.
int sCurrent = -1;
// Its counter is the number of the last submission the GPU finished.
VkSemaphore sTimeline = VK_NULL_HANDLE;
// Read by job threads that hand objects to deferred deletion.
std::atomic<uint64_t> sNextValue{1};
Encoder sEncoder = Encoder::None;
// The pass that draws go to. It stays set while its scope is closed, so vulkanRender can reopen
// it.
VulkanPass sPass;
std::vector<VulkanCommitHook> sCommandHooks;
// For the next submission only: vulkanCommit hands them over and clears the list.
std::vector<VkSemaphoreSubmitInfo> sWaits;
uint32_t sDynamicBinds = 0; // sets bound with dynamic offsets into the open command buffer

// Programs rebuilt on job threads release their objects there: the list has a lock.
std::mutex sDeletionLock;
// Advances when something a descriptor set can name is dropped, so that a set kept from before can
// be told from a current one.
std::atomic<uint64_t> sDestructionEpoch{1};
PendingDeletion* sPendingDeletions = nullptr;
uint32_t sPendingDeletionCount = 0;
uint32_t sPendingDeletionCapacity = 0;

void destroyObject(const PendingDeletion& d)
{
    VkDevice device = vkDevice();
    switch (d.kind) {
    case DeletionKind::Buffer: vkDestroyBuffer(device, (VkBuffer)d.object, nullptr); break;
    case DeletionKind::Image: vkDestroyImage(device, (VkImage)d.object, nullptr); break;
    case DeletionKind::ImageView: vkDestroyImageView(device, (VkImageView)d.object, nullptr); break;
    case DeletionKind::BufferView: vkDestroyBufferView(device, (VkBufferView)d.object, nullptr); break;
    case DeletionKind::Sampler: vkDestroySampler(device, (VkSampler)d.object, nullptr); break;
    case DeletionKind::Memory: vulkanFreeMemory((VkDeviceMemory)d.object); break;
    case DeletionKind::Pipeline: vkDestroyPipeline(device, (VkPipeline)d.object, nullptr); break;
    case DeletionKind::DescriptorPool:
        vkDestroyDescriptorPool(device, (VkDescriptorPool)d.object, nullptr);
        break;
    case DeletionKind::QueryPool: vkDestroyQueryPool(device, (VkQueryPool)d.object, nullptr); break;
    case DeletionKind::ShaderModule: vkDestroyShaderModule(device, (VkShaderModule)d.object, nullptr); break;
    case DeletionKind::PipelineLayout:
        vkDestroyPipelineLayout(device, (VkPipelineLayout)d.object, nullptr);
        break;
    case DeletionKind::SetLayout:
        vkDestroyDescriptorSetLayout(device, (VkDescriptorSetLayout)d.object, nullptr);
        break;
    }
}

// The caller holds sDeletionLock. The capacity grows by half but by at least 128 entries: 0, 128,
// 256, 384, 576.
void addPendingDeletion(const PendingDeletion& deletion)
{
    if (sPendingDeletionCount == sPendingDeletionCapacity) {
        const uint32_t half = sPendingDeletionCapacity / 2;
        const uint32_t capacity = sPendingDeletionCapacity + (half <= 128 ? 128 : half);
        auto* grown = (PendingDeletion*)realloc(sPendingDeletions, sizeof(PendingDeletion) * capacity);
        if (!grown) {
            // Leaking beats destroying an object the GPU may still read.
            RUX_ERROR("cannot grow the pending deletion list");
            return;
        }
        sPendingDeletions = grown;
        sPendingDeletionCapacity = capacity;
    }
    sPendingDeletions[sPendingDeletionCount++] = deletion;
}

// Takes the handle away from its owner and queues it; a null handle is ignored. It gets the number
// the open command buffer will be submitted with: after 4 submissions sNextValue is 5, and the
// object goes once the timeline reaches 5, which covers everything recorded so far.
template <class Handle>
void schedule(Handle& handle, DeletionKind kind)
{
    if (handle == VK_NULL_HANDLE)
        return;
    PendingDeletion deletion;
    deletion.object = (uint64_t)handle;
    deletion.kind = kind;
    deletion.value = sNextValue.load();
    handle = VK_NULL_HANDLE;
    // These are the kinds a descriptor set refers to directly; images are reached through their
    // views.
    if (kind == DeletionKind::ImageView || kind == DeletionKind::BufferView || kind == DeletionKind::Sampler ||
        kind == DeletionKind::Buffer)
        ++sDestructionEpoch;
    if (!vulkan_device) // the device is gone: nothing can be using it any more
        return;
    std::lock_guard<std::mutex> lock(sDeletionLock);
    addPendingDeletion(deletion);
}

// Releases every object whose submission has completed; keeps the rest in order.
void releaseDeletions()
{
    // Held during the destroy calls as well, so nothing called from destroyObject may queue
    // another deletion: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(sDeletionLock);
    if (!sPendingDeletionCount)
        return;
    const uint64_t completed = vulkanCompleted();
    uint32_t waiting = 0, released = 0;
    for (uint32_t i = 0; i < sPendingDeletionCount; ++i) {
        if (sPendingDeletions[i].value <= completed) {
            destroyObject(sPendingDeletions[i]);
            // Zero marks the entry as released for the compaction below.
            sPendingDeletions[i].object = 0;
            ++released;
        } else {
            ++waiting;
        }
    }
    // With nothing left to wait for, the array itself goes too, and the next deletion starts again
    // from no capacity.
    if (!waiting) {
        free(sPendingDeletions);
        sPendingDeletions = nullptr;
        sPendingDeletionCount = sPendingDeletionCapacity = 0;
        return;
    }
    if (!released)
        return;
    // The survivors move to an array of exactly their number, so a burst of deletions does not
    // keep its memory: 500 entries with 3 still waiting leave a capacity of 3.
    auto* kept = (PendingDeletion*)malloc(sizeof(PendingDeletion) * waiting);
    if (!kept) {
        // Compact in place instead.
        uint32_t out = 0;
        for (uint32_t i = 0; i < sPendingDeletionCount; ++i)
            if (sPendingDeletions[i].object)
                sPendingDeletions[out++] = sPendingDeletions[i];
        sPendingDeletionCount = out;
        return;
    }
    uint32_t out = 0;
    for (uint32_t i = 0; i < sPendingDeletionCount; ++i)
        if (sPendingDeletions[i].object)
            kept[out++] = sPendingDeletions[i];
    free(sPendingDeletions);
    sPendingDeletions = kept;
    sPendingDeletionCount = sPendingDeletionCapacity = waiting;
}

// Reuses the first command buffer whose submission has finished and allocates one only when all
// are still in flight. On failure sCurrent stays -1 and vulkanCommandBuffer returns null.
bool beginCommandBuffer()
{
    const uint64_t completed = vulkanCompleted();
    sCurrent = -1;
    for (size_t i = 0; i < sBuffers.size(); ++i) {
        if (sBuffers[i].value <= completed) {
            sCurrent = (int)i;
            break;
        }
    }
    if (sCurrent < 0) {
        CommandBufferSlot slot;
        auto info = vkStruct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        info.commandPool = sPool;
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 1;
        const VkResult result = vkAllocateCommandBuffers(vkDevice(), &info, &slot.buffer);
        if (result != VK_SUCCESS) {
            vulkanCheckResult(result, "beginCommandBuffer", __LINE__);
            return false;
        }
        sBuffers.push_back(slot);
        sCurrent = (int)sBuffers.size() - 1;
    }
    CommandBufferSlot& slot = sBuffers[(size_t)sCurrent];
    // No completed number reaches this value, so the slot is not picked again until vulkanCommit
    // stores the real number.
    slot.value = ~0ull; // in use
    // Resetting a single buffer needs the reset flag the pool was created with, and the GPU must
    // be done with it, which the check above established.
    vkResetCommandBuffer(slot.buffer, 0);
    auto begin = vkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.buffer, &begin);
    return true;
}

VkRenderingAttachmentInfo attachmentInfo(const VulkanAttachment& a, VkAttachmentLoadOp load)
{
    auto info = vkStruct<VkRenderingAttachmentInfo>(VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO);
    info.imageView = a.view;
    info.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
    info.loadOp = load;
    // Contents are stored every time, because a scope may be closed in the middle of a pass and
    // reopened with loads.
    info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    return info;
}

// Opens a scope over the pass; loads are per attachment (clear or load).
void beginScope(const VulkanPass& pass, uint32_t clearMask, const float color[4], float depth, uint8_t stencil)
{
    // Bits 0 to 7 of clearMask stand for the color attachments, 0x100 for depth and 0x200 for
    // stencil: 0x103 clears the first two colors and depth and loads the rest.
    VkCommandBuffer cmd = vulkanCommandBuffer();
    for (uint32_t i = 0; i < pass.colorCount; ++i)
        if (pass.color[i].sync)
            vulkanUse(*pass.color[i].sync, VulkanUse::ColorAttachment);
    if (pass.depth.sync)
        vulkanUse(*pass.depth.sync, VulkanUse::DepthAttachment);
    // The attachment uses declared above must become barriers before vkCmdBeginRendering.
    vulkanRecordBarriers(cmd);

    // Room for eight attachments, so pass.colorCount must not exceed 8.
    VkRenderingAttachmentInfo colors[8];
    for (uint32_t i = 0; i < pass.colorCount; ++i) {
        const bool clear = (clearMask >> i) & 1;
        colors[i] = attachmentInfo(pass.color[i], clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD);
        // An unused attachment keeps its index, so the ones after it do not shift, but nothing is
        // loaded or stored for it.
        if (!pass.color[i].view) {
            colors[i].imageView = VK_NULL_HANDLE;
            colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
            colors[i].storeOp = VK_ATTACHMENT_STORE_OP_NONE;
        }
        if (clear) {
            // The clear value is a union read according to the format: numeric 1 takes unsigned
            // integers, 2 signed ones, anything else floats. The casts cut off fractions, so 3.7
            // clears an integer target to 3.
            for (int c = 0; c < 4; ++c) {
                if (pass.color[i].numeric == 1)
                    colors[i].clearValue.color.uint32[c] = (uint32_t)color[c];
                else if (pass.color[i].numeric == 2)
                    colors[i].clearValue.color.int32[c] = (int32_t)color[c];
                else
                    colors[i].clearValue.color.float32[c] = color[c];
            }
        }
    }
    VkRenderingAttachmentInfo depthInfo = attachmentInfo(
        pass.depth, (clearMask & 0x100) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD);
    depthInfo.clearValue.depthStencil = {depth, stencil};
    // Uses the same view as depth but has its own load operation, so either can be cleared while
    // the other keeps its contents.
    VkRenderingAttachmentInfo stencilInfo = attachmentInfo(
        pass.depth, (clearMask & 0x200) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD);
    stencilInfo.clearValue.depthStencil = {depth, stencil};

    auto info = vkStruct<VkRenderingInfo>(VK_STRUCTURE_TYPE_RENDERING_INFO);
    info.renderArea = {{0, 0}, {pass.width, pass.height}};
    info.layerCount = 1;
    info.colorAttachmentCount = pass.colorCount;
    info.pColorAttachments = colors;
    if (pass.depth.view) {
        info.pDepthAttachment = &depthInfo;
        if (pass.stencil)
            info.pStencilAttachment = &stencilInfo;
    }
    vkCmdBeginRendering(cmd, &info);
}

} // namespace

// Needs the device. On success a command buffer is already open, so recording can start at once.
bool vulkanCommandsInit()
{
    auto poolInfo = vkStruct<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = vulkan_device->queueFamily;
    if (vkCreateCommandPool(vkDevice(), &poolInfo, nullptr, &sPool) != VK_SUCCESS) {
        RUX_ERROR("cannot create the command pool");
        return false;
    }
    auto type = vkStruct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    type.initialValue = 0;
    auto semaphoreInfo = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    semaphoreInfo.pNext = &type;
    if (vkCreateSemaphore(vkDevice(), &semaphoreInfo, nullptr, &sTimeline) != VK_SUCCESS) {
        RUX_ERROR("cannot create the timeline semaphore");
        return false;
    }
    // The timeline starts at 0 and the first submission signals 1. Number 0 thus counts as
    // completed from the start, which is what a command buffer that was never submitted carries.
    sNextValue = 1;
    sEncoder = Encoder::None;
    sPass = VulkanPass();
    vulkan_state.dirty = kDirtyAll;
    return beginCommandBuffer();
}

// The open command buffer is ended but not submitted, so work recorded since the last commit is
// dropped.
void vulkanCommandsShutdown()
{
    if (!vulkan_device)
        return;
    if (sCurrent >= 0) {
        vulkanRenderEnd();
        vulkanRecordBarriers(vulkanCommandBuffer());
        vkEndCommandBuffer(sBuffers[(size_t)sCurrent].buffer);
        sCurrent = -1;
    }
    // Once the device is idle no queued object is in use, so the whole list is destroyed whatever
    // the numbers in it.
    vkDeviceWaitIdle(vkDevice());
    for (uint32_t i = 0; i < sPendingDeletionCount; ++i)
        destroyObject(sPendingDeletions[i]);
    free(sPendingDeletions);
    sPendingDeletions = nullptr;
    sPendingDeletionCount = sPendingDeletionCapacity = 0;
    for (CommandBufferSlot& slot : sBuffers)
        vkFreeCommandBuffers(vkDevice(), sPool, 1, &slot.buffer);
    sBuffers.clear();
    vkDestroyCommandPool(vkDevice(), sPool, nullptr);
    sPool = VK_NULL_HANDLE;
    vkDestroySemaphore(vkDevice(), sTimeline, nullptr);
    sTimeline = VK_NULL_HANDLE;
    sCommandHooks.clear();
    sWaits.clear();
}

VkCommandBuffer vulkanCommandBuffer()
{
    return sCurrent >= 0 ? sBuffers[(size_t)sCurrent].buffer : VK_NULL_HANDLE;
}

bool vulkanRenderOpen() { return sEncoder == Encoder::Render; }

// Returns the command buffer with a scope open on the current pass. The result is null when there
// is no pass or its size is zero, and the caller then has nothing to draw into.
VkCommandBuffer vulkanRender()
{
    if (sEncoder == Encoder::Render) {
        if (vulkanBarriersPending()) {
            // Barriers cannot go inside a scope: close it and reopen with loads.
            vulkanRenderEnd();
        } else {
            return vulkanCommandBuffer();
        }
    }
    if (sPass.empty() || !sPass.width || !sPass.height)
        return VK_NULL_HANDLE;
    const float none[4] = {0, 0, 0, 0};
    // A mask of 0 loads every attachment, so earlier clears and draws survive; the color, depth
    // and stencil passed here go unused.
    beginScope(sPass, 0, none, 1.0f, 0);
    sEncoder = Encoder::Render;
    vulkan_state.dirty = kDirtyAll;
    return vulkanCommandBuffer();
}

// Ends the scope but keeps sPass, so the next vulkanRender continues the same pass. Without an
// open scope no command is recorded.
void vulkanRenderEnd()
{
    if (sEncoder == Encoder::Render)
        vkCmdEndRendering(vulkanCommandBuffer());
    sEncoder = Encoder::None;
}

// What the pass rendered to global resources becomes visible to reads by index once
// the pass is left (reads within the pass cannot read their own attachments).
static void passWritesReachTheGlobalTable(const VulkanPass& pass)
{
    for (uint32_t i = 0; i < pass.colorCount; ++i)
        if (pass.color[i].sync && pass.color[i].sync->global)
            vulkanGlobalTableWritten(VulkanUse::ColorAttachment);
    if (pass.depth.sync && pass.depth.sync->global)
        vulkanGlobalTableWritten(VulkanUse::DepthAttachment);
}

// Leaves the rendering scope and records the pending barriers. Callers declare their uses before
// asking for the command buffer; a use declared afterwards gets its barrier only at the next such
// point.
static VkCommandBuffer outside()
{
    if (sEncoder == Encoder::Render) {
        vulkanRenderEnd();
        // Comes before vulkanRecordBarriers below, so the barrier for these writes precedes the
        // work that may read them.
        passWritesReachTheGlobalTable(sPass);
    }
    // Only a change of encoder makes the state dirty; several dispatches or copies in a row keep
    // what is bound.
    if (sEncoder != Encoder::Outside) {
        sEncoder = Encoder::Outside;
        vulkan_state.dirty = kDirtyAll;
    }
    VkCommandBuffer cmd = vulkanCommandBuffer();
    vulkanRecordBarriers(cmd);
    return cmd;
}

VkCommandBuffer vulkanCompute() { return outside(); }
VkCommandBuffer vulkanTransfer() { return outside(); }

// Makes pass the current one and sets the viewport to its full size. No scope is opened yet: the
// first vulkanRender does that.
void vulkanRenderNewPass(const VulkanPass& pass)
{
    vulkanRenderEnd();
    // Refers to the pass being left, so it has to run before sPass is replaced.
    passWritesReachTheGlobalTable(sPass);
    sPass = pass;
    vulkan_state.viewport[0] = 0;
    vulkan_state.viewport[1] = 0;
    vulkan_state.viewport[2] = pass.width;
    vulkan_state.viewport[3] = pass.height;
    vulkan_state.dirty = kDirtyAll;
}

const VulkanPass& vulkanCurrentPass() { return sPass; }

// Called for an image that is going away. If the current pass renders to it, the pass is dropped
// as well, and vulkanRender returns null until a new one is set; otherwise reopening the scope
// would use the old view.
void vulkanForgetImageInPass(VkImage image)
{
    if (!image)
        return;
    bool used = sPass.depth.image == image;
    for (uint32_t i = 0; i < sPass.colorCount; ++i)
        used = used || sPass.color[i].image == image;
    if (used) {
        vulkanRenderEnd();
        sPass = VulkanPass();
    }
}

// Clears by opening a scope with clear operations and closing it without a draw. sPass is not
// touched, so the cleared pass may be another one, and the next vulkanRender returns to the
// current pass with loads.
void vulkanRenderClearPass(const VulkanPass& pass, uint32_t mask, const float color[4], float depth,
                           uint8_t stencil)
{
    if (pass.empty())
        return;
    vulkanRenderEnd();
    beginScope(pass, mask, color, depth, stencil);
    vkCmdEndRendering(vulkanCommandBuffer());
    sEncoder = Encoder::None;
    vulkan_state.dirty = kDirtyAll;
}

// Submits the open command buffer and returns its number, after the GPU finished it when wait is
// set. A result of 0 means that none was open: nothing was submitted, and a new one is begun.
uint64_t vulkanCommit(bool wait)
{
    if (sCurrent < 0) {
        beginCommandBuffer();
        vulkan_state.dirty = kDirtyAll;
        return 0;
    }
    vulkanRenderEnd();
    VkCommandBuffer cmd = vulkanCommandBuffer();
    // Barriers still pending, such as the host read after a read-back copy, must be recorded
    // before the buffer is closed.
    vulkanRecordBarriers(cmd);
    vkEndCommandBuffer(cmd);

    // From here on, objects queued for deletion carry the next number.
    const uint64_t value = sNextValue.fetch_add(1);
    sDynamicBinds = 0;
    auto bufferInfo = vkStruct<VkCommandBufferSubmitInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO);
    bufferInfo.commandBuffer = cmd;
    auto signal = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    signal.semaphore = sTimeline;
    signal.value = value;
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    auto submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &bufferInfo;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signal;
    submit.waitSemaphoreInfoCount = (uint32_t)sWaits.size();
    submit.pWaitSemaphoreInfos = sWaits.data();
    VkResult result = vkQueueSubmit2(vulkan_device->queue, 1, &submit, VK_NULL_HANDLE);
    // Replaces the in-use mark after a failure too: the signal from the host brings the timeline
    // to this number, and the slot becomes free again.
    sBuffers[(size_t)sCurrent].value = value;
    sWaits.clear();
    if (result != VK_SUCCESS) {
        vulkanCheckResult(result, "vulkanCommit", __LINE__);
        // Nothing was submitted: signal from the host so waits on this number return.
        auto host = vkStruct<VkSemaphoreSignalInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO);
        host.semaphore = sTimeline;
        host.value = value;
        vkSignalSemaphore(vkDevice(), &host);
    } else if (wait) {
        vulkanWaitFor(value);
    }
    // No command buffer is open while the hooks run, so vulkanCommandBuffer returns null and a
    // hook cannot record work.
    sCurrent = -1;

    const uint64_t completed = vulkanCompleted();
    for (VulkanCommitHook hook : sCommandHooks)
        hook(completed);
    beginCommandBuffer();
    releaseDeletions();
    vulkan_state.dirty = kDirtyAll;
    // The new command buffer has no pipeline bound, so the remembered one no longer applies.
    vulkan_state.boundPipeline = VK_NULL_HANDLE;
    return value;
}

// The number the open command buffer will be submitted with.
uint64_t vulkanNextValue() { return sNextValue; }

void vulkanCountDynamicBind() { ++sDynamicBinds; }
uint32_t vulkanDynamicBindsRecorded() { return sDynamicBinds; }

// True means the recording was submitted and a new command buffer is open: a command buffer
// fetched before the call is stale and must be fetched again.
bool vulkanSplitLongRecording()
{
    if (sDynamicBinds < kVulkanDynamicBindsPerSubmission)
        return false;
    // State is rebound and an open rendering scope reopens with loads in the new
    // command buffer; submission order keeps the work in order.
    vulkanFlush();
    return true;
}

// The number of the last finished submission, read without blocking; 0 before the timeline exists.
uint64_t vulkanCompleted()
{
    if (!sTimeline)
        return 0;
    uint64_t value = 0;
    const VkResult result = vkGetSemaphoreCounterValue(vkDevice(), sTimeline, &value);
    if (result != VK_SUCCESS)
        vulkanCheckResult(result, "vulkanCompleted", __LINE__);
    return value;
}

// Blocks until the GPU has passed the submission value. The number of the open command buffer is
// refused, because nothing would signal it during the wait: with sNextValue at 5, waiting for 4
// blocks and waiting for 5 returns at once.
void vulkanWaitFor(uint64_t value)
{
    if (!value || !sTimeline || value >= sNextValue)
        return; // nothing submitted carries that number yet
    auto info = vkStruct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
    info.semaphoreCount = 1;
    info.pSemaphores = &sTimeline;
    info.pValues = &value;
    const VkResult result = vkWaitSemaphores(vkDevice(), &info, UINT64_MAX);
    if (result != VK_SUCCESS)
        vulkanCheckResult(result, "vulkanWaitFor", __LINE__);
    // What the finished work held goes now, not at the next commit: a caller that waits
    // and then makes new resources (a second bake in a row) would hold both at once.
    releaseDeletions();
}

// Hooks run at every commit in the order they were added. Shutdown clears them, so they have to be
// added again after a new init.
void vulkanAddCommitHook(VulkanCommitHook hook) { sCommandHooks.push_back(hook); }

// Makes the next submission wait for semaphore at the given stages. The value matters for timeline
// semaphores; Vulkan ignores it for binary ones.
void vulkanAddSubmitWait(VkSemaphore semaphore, uint64_t value, VkPipelineStageFlags2 stages)
{
    auto wait = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    wait.semaphore = semaphore;
    wait.value = value;
    wait.stageMask = stages;
    sWaits.push_back(wait);
}

// The overload picks the kind from the handle type, so the two cannot disagree when destroyObject
// casts back. The caller's handle is null afterwards.
void vulkanDeallocate(VkBuffer& h) { schedule(h, DeletionKind::Buffer); }
void vulkanDeallocate(VkImage& h) { schedule(h, DeletionKind::Image); }
void vulkanDeallocate(VkImageView& h) { schedule(h, DeletionKind::ImageView); }
void vulkanDeallocate(VkBufferView& h) { schedule(h, DeletionKind::BufferView); }
void vulkanDeallocate(VkSampler& h) { schedule(h, DeletionKind::Sampler); }
void vulkanDeallocate(VkDeviceMemory& h) { schedule(h, DeletionKind::Memory); }
void vulkanDeallocate(VkPipeline& h) { schedule(h, DeletionKind::Pipeline); }
void vulkanDeallocate(VkDescriptorPool& h) { schedule(h, DeletionKind::DescriptorPool); }
void vulkanDeallocate(VkQueryPool& h) { schedule(h, DeletionKind::QueryPool); }
void vulkanDeallocate(VkShaderModule& h) { schedule(h, DeletionKind::ShaderModule); }
void vulkanDeallocate(VkPipelineLayout& h) { schedule(h, DeletionKind::PipelineLayout); }
void vulkanDeallocate(VkDescriptorSetLayout& h) { schedule(h, DeletionKind::SetLayout); }

uint64_t vulkanDestructionEpoch() { return sDestructionEpoch.load(); }

uint32_t vulkanPendingDeletionCount()
{
    std::lock_guard<std::mutex> lock(sDeletionLock);
    return sPendingDeletionCount;
}

uint32_t vulkanPendingDeletionCapacity()
{
    std::lock_guard<std::mutex> lock(sDeletionLock);
    return sPendingDeletionCapacity;
}

// Reports the result under the caller's function and line, and passes a lost device or exhausted
// memory on to the callback as well. It does not undo anything, so the caller still has to handle
// the failure.
void vulkanCheckResult(VkResult result, const char* function, int line)
{
    if (result == VK_SUCCESS)
        return;
    Callback::reportArgs("%s", __FILE__, function, line, 0, vulkanResultName(result));
    if (result == VK_ERROR_DEVICE_LOST)
        Callback::sInstance->catchDeviceException();
    else if (result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY)
        Callback::sInstance->catchMemoryException();
}

} // namespace rux
