/*
 * Measures GPU time by writing two timestamps into the command stream and subtracting them. Begin
 * writes query 0 and end writes query 1, and both note the submission that carries the command.
 * The ready check and the result compare that number with the submissions made and completed. A
 * number not below vulkanNextValue() belongs to commands still being recorded, which must be
 * flushed before waiting for them.
 */
#include "rux/src/vulkan/VulkanQuery.h"

#include <utility>

#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

VulkanQuery::VulkanQuery(VulkanQuery&& o) noexcept
    : mPool(std::exchange(o.mPool, nullptr)), mEndSubmission(std::exchange(o.mEndSubmission, 0)),
      mUsed(std::exchange(o.mUsed, false))
{
}

VulkanQuery& VulkanQuery::operator=(VulkanQuery&& o) noexcept
{
    if (this != &o) {
        onDestroy();
        mPool = std::exchange(o.mPool, nullptr);
        mEndSubmission = std::exchange(o.mEndSubmission, 0);
        mUsed = std::exchange(o.mUsed, false);
    }
    return *this;
}

bool VulkanQuery::onCreate(uint32_t)
{
    onDestroy();
    // The pool is reset from the CPU, here and in onBegin, which needs this device feature.
    if (!vulkan_device || !vulkan_device->hostQueryReset)
        return false;
    auto info = vkStruct<VkQueryPoolCreateInfo>(VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO);
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    info.queryCount = 2;
    if (vkCreateQueryPool(vkDevice(), &info, nullptr, &mPool) != VK_SUCCESS) {
        mPool = nullptr;
        return false;
    }
    vkResetQueryPool(vkDevice(), mPool, 0, 2);
    return true;
}

bool VulkanQuery::onBegin()
{
    if (!mPool)
        return false;
    // The pool is reset from the host, which needs the GPU to be done with it.
    if (mUsed) {
        if (mEndSubmission >= vulkanNextValue())
            vulkanFlush();
        vulkanWaitFor(mEndSubmission);
        vkResetQueryPool(vkDevice(), mPool, 0, 2);
    }
    mUsed = true;
    vkCmdWriteTimestamp2(vulkanCommandBuffer(), VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, mPool, 0);
    // Noted here too, so a begin that follows another begin without an end still waits for the
    // right submission.
    mEndSubmission = vulkanNextValue();
    return true;
}

bool VulkanQuery::onEnd()
{
    if (!mPool)
        return false;
    vkCmdWriteTimestamp2(vulkanCommandBuffer(), VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, mPool, 1);
    mEndSubmission = vulkanNextValue();
    return true;
}

bool VulkanQuery::onCheckReady()
{
    if (!mPool)
        return false;
    // Neither flushes nor waits: commands not yet submitted count as not ready.
    return mEndSubmission < vulkanNextValue() && vulkanCompleted() >= mEndSubmission;
}

bool VulkanQuery::onGetResult(int64_t& ticks)
{
    if (!mPool)
        return false;
    if (mEndSubmission >= vulkanNextValue())
        vulkanFlush();
    vulkanWaitFor(mEndSubmission);
    uint64_t values[2] = {0, 0};
    if (vkGetQueryPoolResults(vkDevice(), mPool, 0, 2, sizeof(values), values, sizeof(uint64_t),
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT) != VK_SUCCESS)
        return false;
    const uint32_t bits = vulkan_device->timestampValidBits;
    // The counter wraps at its valid bits: with 36 bits, a start of 2^36 - 10 and an end of 5 give
    // 15. A shift by 64 is undefined, hence the separate case.
    const uint64_t mask = bits >= 64 ? ~0ull : ((1ull << bits) - 1);
    ticks = (int64_t)((values[1] - values[0]) & mask);
    return true;
}

void VulkanQuery::onDestroy()
{
    vulkanDeallocate(mPool);
    mEndSubmission = 0;
    mUsed = false;
}

} // namespace rux
