#include "rux/src/vulkan/VulkanCommands.h"

#include <gtest/gtest.h>

#include "rux/src/Buffer.h"
#include "rux/src/GpuTestSupport.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {
namespace {

class VulkanCommandsTest : public test::GpuTest {};

TEST_F(VulkanCommandsTest, DeletionWaitsUntilTheGpuPassedTheSubmission)
{
    Render::finish();
    ASSERT_EQ(0u, vulkanPendingDeletionCount());

    // Hold the GPU back: the next submission waits for a semaphore only the test signals.
    auto type = vkStruct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    auto info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    info.pNext = &type;
    VkSemaphore gate = VK_NULL_HANDLE;
    ASSERT_EQ(VK_SUCCESS, vkCreateSemaphore(vkDevice(), &info, nullptr, &gate));

    BufferDesc d;
    d.size = 256;
    d.type = BUFFER_SHADER;  // written through a staging buffer (small vertex buffers are not)
    d.shaderStride = 4;
    const uint8_t bytes[256] = {};
    d.data = bytes;
    Buffer buffer;
    ASSERT_TRUE(buffer.create(d)); // records an upload into the open command buffer
    buffer.destroy();
    const uint32_t pending = vulkanPendingDeletionCount();
    EXPECT_GE(pending, 2u); // the buffer, its memory and the staging buffer

    vulkanAddSubmitWait(gate, 1, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    const uint64_t held = Render::flush();
    Render::flush();
    Render::flush();
    EXPECT_LT(vulkanCompleted(), held);
    EXPECT_EQ(pending, vulkanPendingDeletionCount()) << "released while the GPU may still use them";

    auto signal = vkStruct<VkSemaphoreSignalInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO);
    signal.semaphore = gate;
    signal.value = 1;
    ASSERT_EQ(VK_SUCCESS, vkSignalSemaphore(vkDevice(), &signal));
    Render::finish();
    EXPECT_GE(vulkanCompleted(), held);
    EXPECT_EQ(0u, vulkanPendingDeletionCount());
    EXPECT_EQ(0u, vulkanPendingDeletionCapacity()); // nothing waits: the list is freed
    vkDestroySemaphore(vkDevice(), gate, nullptr);
}

// A wait on a submission also destroys what was held for it: without a later commit,
// a caller that waits and makes new resources would otherwise hold the old ones too.
TEST_F(VulkanCommandsTest, WaitingForASubmissionReleasesWhatItHeld)
{
    Render::finish();
    ASSERT_EQ(0u, vulkanPendingDeletionCount());
    auto type = vkStruct<VkSemaphoreTypeCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_TYPE_CREATE_INFO);
    type.semaphoreType = VK_SEMAPHORE_TYPE_TIMELINE;
    auto info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    info.pNext = &type;
    VkSemaphore gate = VK_NULL_HANDLE;
    ASSERT_EQ(VK_SUCCESS, vkCreateSemaphore(vkDevice(), &info, nullptr, &gate));

    BufferDesc d;
    d.size = 256;
    d.type = BUFFER_SHADER;
    d.shaderStride = 4;
    const uint8_t bytes[256] = {};
    d.data = bytes;
    Buffer buffer;
    ASSERT_TRUE(buffer.create(d));
    buffer.destroy();
    ASSERT_GE(vulkanPendingDeletionCount(), 2u);
    // Held back, so the commit itself finds nothing it may release.
    vulkanAddSubmitWait(gate, 1, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    const uint64_t held = Render::flush();
    ASSERT_GE(vulkanPendingDeletionCount(), 2u);
    auto signal = vkStruct<VkSemaphoreSignalInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SIGNAL_INFO);
    signal.semaphore = gate;
    signal.value = 1;
    ASSERT_EQ(VK_SUCCESS, vkSignalSemaphore(vkDevice(), &signal));
    Render::wait(held);
    EXPECT_EQ(0u, vulkanPendingDeletionCount());
    vkDestroySemaphore(vkDevice(), gate, nullptr);
}

TEST_F(VulkanCommandsTest, SubmissionNumbersCountEveryCommit)
{
    const uint64_t a = Render::flush();
    const uint64_t b = Render::flush(); // nothing recorded in between: still a submission
    EXPECT_EQ(a + 1, b);
    Render::wait(b);
    EXPECT_GE(vulkanCompleted(), b);
    Render::wait(0); // returns at once
}

} // namespace
} // namespace rux
