#pragma once

// The Vulkan halves of the fixed-function states. Applying a state writes into the
// backend's state record and marks the matching part dirty; the next draw sends it.

#include <cstdint>

namespace rux {

struct BlendStateDesc;
struct RasterStateDesc;
struct DepthStencilStateDesc;
struct VulkanDepthStencilValues;

class VulkanBlendState {
public:
    bool onCreate(const BlendStateDesc& desc);
    void onApply(const BlendStateDesc& desc) const;
    static void onSetBlendColor(const float color[4]);
    void onDestroy() { mTag = 0; }

    uint64_t tag() const { return mTag; }
    static uint64_t computeTag(const BlendStateDesc& desc);

    uint64_t mTag = 0; // 0 when destroyed
};

class VulkanRasterState {
public:
    void onApply(const RasterStateDesc& desc) const;
};

class VulkanDepthStencilState {
public:
    VulkanDepthStencilState() = default;
    ~VulkanDepthStencilState() { onDestroy(); }
    VulkanDepthStencilState(VulkanDepthStencilState&& other) noexcept;
    VulkanDepthStencilState& operator=(VulkanDepthStencilState&& other) noexcept;
    VulkanDepthStencilState(const VulkanDepthStencilState&) = delete;
    VulkanDepthStencilState& operator=(const VulkanDepthStencilState&) = delete;

    bool onCreate(const DepthStencilStateDesc& desc);
    void onApply(const DepthStencilStateDesc& desc) const;
    static void onSetStencilRef(uint8_t value, const DepthStencilStateDesc& desc);
    void onDestroy();

    const VulkanDepthStencilValues* values() const { return mValues; }

private:
    VulkanDepthStencilValues* mValues = nullptr; // owned
};

} // namespace rux
