#pragma once

#include <cstdint>

#include "rux/src/vulkan/VulkanHandles.h"

namespace rux {

// GPU elapsed time from a pair of timestamps.
class VulkanQuery {
public:
    VulkanQuery() = default;
    ~VulkanQuery() { onDestroy(); }
    VulkanQuery(VulkanQuery&& other) noexcept;
    VulkanQuery& operator=(VulkanQuery&& other) noexcept;
    VulkanQuery(const VulkanQuery&) = delete;
    VulkanQuery& operator=(const VulkanQuery&) = delete;

    bool onCreate(uint32_t type);
    bool onBegin();
    bool onEnd();
    bool onCheckReady();
    bool onGetResult(int64_t& ticks);
    void onDestroy();

private:
    VkQueryPool mPool = nullptr;
    uint64_t mEndSubmission = 0; // the submission that records the end
    bool mUsed = false;
};

} // namespace rux
