/*
 * Turns declared resource uses into pipeline barriers and gathers them in one pending batch.
 * vulkanUse compares a use with the resource's own sync state, while sGlobalTable tracks resources
 * reachable by index as if they were one. Both paths end in addDependency, which merges masks into
 * sBatch, and new images queue a layout transition beside them. vulkanRecordBarriers writes the
 * batch as a single vkCmdPipelineBarrier2 and empties it, so it has to run between declaring a use
 * and recording the command that relies on it. The batch, the table state and the counter are
 * file-wide and have no locking.
 */
#include "rux/src/vulkan/VulkanBarriers.h"

#include <vector>

#include "rux/src/Callback.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

namespace {

// Vertex and fragment are taken together, so a graphics shader use waits in, or is waited for
// from, both stages.
constexpr VkPipelineStageFlags2 kGraphicsShaders =
    VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;

// Indexed by the value of VulkanUse, so the rows must keep the order of the enum; a row added in
// only one place shifts the masks of the uses after it.
const VulkanUseInfo sUseInfo[(int)VulkanUse::Count] = {
    {0, 0, false}, // None
    {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, false},
    {VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT, true},
    {VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT, false},
    {VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT, VK_ACCESS_2_INDEX_READ_BIT, false},
    {VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT, false},
    {kGraphicsShaders | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_UNIFORM_READ_BIT, false},
    {kGraphicsShaders, VK_ACCESS_2_SHADER_READ_BIT, false},
    {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_READ_BIT, false},
    {kGraphicsShaders, VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_SHADER_READ_BIT, true},
    {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_SHADER_READ_BIT, true},
    {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
     VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true},
    {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
     VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, true},
    {VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT, false},
};

// Dependencies are merged by OR into one memory barrier: A to B and C to D become A|C to B|D,
// which is wider than either but still covers both. Image transitions stay separate because each
// names its own image.
struct PendingBatch {
    VkPipelineStageFlags2 srcStages = 0;
    VkAccessFlags2 srcAccess = 0;
    VkPipelineStageFlags2 dstStages = 0;
    VkAccessFlags2 dstAccess = 0;
    std::vector<VkImageMemoryBarrier2> images;
};

PendingBatch sBatch;
// Every write to a global resource, and every read through the global table, as if the
// table were one resource. Writes accumulate (they touch different resources) until a
// read through the table has waited for them; reads accumulate for the same reason.
VulkanSyncState sGlobalTable;
bool sLogging = false;
// Counts recorded batches, not dependencies: five merged uses still add one.
uint64_t sBarrierCount = 0;

// Write accesses only make sense as the source of a dependency; reads need none.
VkAccessFlags2 writeBits(VkAccessFlags2 access)
{
    return access & (VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT |
                     VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                     VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_HOST_WRITE_BIT);
}

// The source access is filtered here, so callers can pass the full access mask of an earlier use.
// A source of SHADER_WRITE|SHADER_READ goes in as SHADER_WRITE only.
void addDependency(VkPipelineStageFlags2 srcStages, VkAccessFlags2 srcAccess,
                   VkPipelineStageFlags2 dstStages, VkAccessFlags2 dstAccess)
{
    sBatch.srcStages |= srcStages;
    sBatch.srcAccess |= writeBits(srcAccess);
    sBatch.dstStages |= dstStages;
    sBatch.dstAccess |= dstAccess;
}

} // namespace

const VulkanUseInfo& vulkanUseInfo(VulkanUse use)
{
    // A value outside the enum falls back to the None row, whose zero stages make the use
    // functions do nothing.
    const int index = (int)use < (int)VulkanUse::Count ? (int)use : 0;
    return sUseInfo[index];
}

void vulkanGlobalTableWritten(VulkanUse use)
{
    const VulkanUseInfo& info = vulkanUseInfo(use);
    VulkanSyncState& table = sGlobalTable;
    table.writeStages |= info.stages;
    table.writeAccess |= info.access;
    // The new write is not visible to any reader yet, so what earlier barriers made visible no
    // longer counts and the next table read waits again.
    table.visibleStages = 0;
    table.visibleAccess = 0;
}

bool vulkanUseGlobalTable(VulkanUse use)
{
    const VulkanUseInfo& info = vulkanUseInfo(use);
    // None and writing uses are turned away; writes reach the table through
    // vulkanGlobalTableWritten.
    if (!info.stages || info.write)
        return false;
    VulkanSyncState& table = sGlobalTable;
    bool added = false;
    if (table.writeStages &&
        ((table.visibleStages & info.stages) != info.stages || (table.visibleAccess & info.access) != info.access)) {
        addDependency(table.writeStages, table.writeAccess, info.stages, info.access);
        table.visibleStages |= info.stages;
        table.visibleAccess |= info.access;
        added = true;
    }
    // Recorded even when no barrier was added, because a later write to a global resource has to
    // wait for this read.
    table.readStages |= info.stages;
    return added;
}

bool vulkanUse(VulkanSyncState& state, VulkanUse use)
{
    const VulkanUseInfo& info = vulkanUseInfo(use);
    if (!info.stages)
        return false;
    bool added = false;
    if (info.write && state.global) {
        // Reads through the table may have read this resource: write after read. The
        // write then joins the table's writes, which the next read by index waits for;
        // attachments join when their pass ends (vulkanGlobalTableWritten), since no
        // draw may read what its own pass renders to.
        VulkanSyncState& table = sGlobalTable;
        if (table.readStages) {
            // Access 0 is enough for write after read: the write must start after the reads
            // finish, but reads leave nothing to flush.
            addDependency(table.readStages, 0, info.stages, info.access);
            added = true;
        }
        if (use != VulkanUse::ColorAttachment && use != VulkanUse::DepthAttachment)
            vulkanGlobalTableWritten(use);
    }
    if (info.write) {
        // Write after write and write after read both need the earlier work to finish.
        const VkPipelineStageFlags2 src = state.writeStages | state.readStages;
        if (src) {
            addDependency(src, state.writeAccess, info.stages, info.access);
            added = true;
        }
        // This write now stands for all earlier work, since whatever follows it also follows what
        // it waited for. The read and visibility masks therefore start again from zero.
        state.writeStages = info.stages;
        state.writeAccess = info.access;
        state.visibleStages = 0;
        state.visibleAccess = 0;
        state.readStages = 0;
    } else {
        // A read needs a barrier only if there was a write that this stage or access does not see
        // yet. After a ComputeWrite the first ComputeRead adds one, a second adds none, and a
        // GraphicsRead adds another because its stages are missing from visibleStages.
        if (state.writeStages && ((state.visibleStages & info.stages) != info.stages ||
                                  (state.visibleAccess & info.access) != info.access)) {
            addDependency(state.writeStages, state.writeAccess, info.stages, info.access);
            state.visibleStages |= info.stages;
            state.visibleAccess |= info.access;
            added = true;
        }
        state.readStages |= info.stages;
    }
    return added;
}

void vulkanInitImageLayout(VulkanSyncState& state, VkImage image, VkImageAspectFlags aspect)
{
    auto barrier = vkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    // UNDEFINED discards the contents, so there is no earlier work to wait for. The destination
    // covers every command and memory access, which lets the first real use go without a barrier
    // of its own.
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_NONE;
    barrier.srcAccessMask = 0;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0, VK_REMAINING_ARRAY_LAYERS};
    sBatch.images.push_back(barrier);
    // The history is cleared but the global flag is kept, as it says how the resource is reached
    // and not what happened to it. The layout is noted as GENERAL already, although the transition
    // takes effect only when the batch is recorded.
    const bool global = state.global;
    state = VulkanSyncState();
    state.global = global;
    state.layout = (int32_t)VK_IMAGE_LAYOUT_GENERAL;
}

void vulkanForgetImage(VkImage image)
{
    for (size_t i = 0; i < sBatch.images.size();) {
        // The index stays put after an erase because the next entry has moved into its place.
        if (sBatch.images[i].image == image)
            sBatch.images.erase(sBatch.images.begin() + (ptrdiff_t)i);
        else
            ++i;
    }
}

bool vulkanBarriersPending() { return sBatch.srcStages != 0 || !sBatch.images.empty(); }

void vulkanRecordBarriers(VkCommandBuffer cmd)
{
    if (!vulkanBarriersPending())
        return;
    auto memory = vkStruct<VkMemoryBarrier2>(VK_STRUCTURE_TYPE_MEMORY_BARRIER_2);
    memory.srcStageMask = sBatch.srcStages;
    memory.srcAccessMask = sBatch.srcAccess;
    memory.dstStageMask = sBatch.dstStages;
    memory.dstAccessMask = sBatch.dstAccess;
    auto dependency = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    // With only image transitions pending the memory barrier is left out, as its masks are all
    // zero.
    if (sBatch.srcStages) {
        dependency.memoryBarrierCount = 1;
        dependency.pMemoryBarriers = &memory;
    }
    dependency.imageMemoryBarrierCount = (uint32_t)sBatch.images.size();
    dependency.pImageMemoryBarriers = sBatch.images.data();
    vkCmdPipelineBarrier2(cmd, &dependency);
    ++sBarrierCount;
    if (sLogging)
        Callback::reportArgs("barrier: stages 0x%llx -> 0x%llx, access 0x%llx -> 0x%llx, %u image(s)",
                             __FILE__, "vulkanRecordBarriers", __LINE__, 1,
                             (unsigned long long)sBatch.srcStages, (unsigned long long)sBatch.dstStages,
                             (unsigned long long)sBatch.srcAccess, (unsigned long long)sBatch.dstAccess,
                             (unsigned)sBatch.images.size());
    sBatch.srcStages = sBatch.dstStages = 0;
    sBatch.srcAccess = sBatch.dstAccess = 0;
    sBatch.images.clear();
}

void vulkanSetBarrierLogging(bool on) { sLogging = on; }
uint64_t vulkanBarrierCount() { return sBarrierCount; }

} // namespace rux
