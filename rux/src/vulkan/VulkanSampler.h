#pragma once

#include "rux/src/ParamSlots.h"
#include "rux/src/vulkan/VulkanHandles.h"

namespace rux {

struct SamplerDesc;

// The Vulkan half of a sampler: one VkSampler.
class VulkanSampler {
public:
    VulkanSampler() = default;
    VulkanSampler(VulkanSampler&& other) noexcept;
    VulkanSampler& operator=(VulkanSampler&& other) noexcept;
    VulkanSampler(const VulkanSampler&) = delete;
    VulkanSampler& operator=(const VulkanSampler&) = delete;

    // Builds a sampler from a description; shared with the textures' own samplers.
    static VkSampler createState(const SamplerDesc& desc);

    bool onCreate(const SamplerDesc& desc);
    void onBind(const ParamSlots& slots) const;
    void onBindNone(const ParamSlots& slots) const;
    bool valid() const { return mState != nullptr; }
    void onDestroy();
    void onSetDebugName(const char*) {}

    VkSampler state() const { return mState; }

private:
    VkSampler mState = nullptr;
};

} // namespace rux
