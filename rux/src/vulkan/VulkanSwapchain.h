#pragma once

// The Vulkan half of rux::SwapChain (SwapChain.h): surface, swapchain, its images and
// the semaphores that order acquire, rendering and presentation.
//
// Ordering: the acquire semaphore is waited on by the next submission (all stages);
// the image moves UNDEFINED -> GENERAL at the start of the frame (the layout every
// other image of the backend lives in) and GENERAL -> PRESENT_SRC at its end; after the
// frame's commit an empty submission signals the image's present semaphore, which the
// present waits on. Semaphore signals cover everything submitted before them on the
// queue, so the present sees the whole frame.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace rux {

struct DisplayDesc;
struct PresentDesc;

class VulkanSwapchain {
public:
    VulkanSwapchain() = default;
    ~VulkanSwapchain() { destroy(); }
    VulkanSwapchain(const VulkanSwapchain&) = delete;
    VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;

    bool create(VkSurfaceKHR surface, uint32_t width, uint32_t height);
    void resize(uint32_t width, uint32_t height);
    bool acquire(DisplayDesc& display, PresentDesc& present);
    bool present(const PresentDesc& present);
    void destroy();

    bool valid() const { return mSwapchain != VK_NULL_HANDLE; }
    uint32_t width() const { return mExtent.width; }
    uint32_t height() const { return mExtent.height; }
    uint32_t imageCount() const { return uint32_t(mImages.size()); }
    VkFormat format() const { return mFormat; }
    VkPresentModeKHR presentMode() const { return mPresentMode; }
    uint32_t buildCount() const { return mBuildCount; }

private:
    struct AcquireSlot {
        VkSemaphore semaphore = VK_NULL_HANDLE;
        uint64_t submission = 0;  // the submission that waited on it; 0 when free
    };

    // (Re)makes the chain for the wanted size; false when it cannot exist now.
    bool build();
    void destroyChain(bool keepSwapchain);
    void transition(VkImage image, VkImageLayout from, VkImageLayout to);

    VkSurfaceKHR mSurface = VK_NULL_HANDLE;
    VkSwapchainKHR mSwapchain = VK_NULL_HANDLE;
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkPresentModeKHR mPresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkExtent2D mExtent = {0, 0};
    uint32_t mWantWidth = 0;
    uint32_t mWantHeight = 0;
    bool mOutOfDate = false;
    uint32_t mBuildCount = 0;
    std::vector<VkImage> mImages;
    std::vector<VkSemaphore> mPresentSemaphores;  // one per image
    std::vector<AcquireSlot> mAcquireSlots;  // images + 1, used in turn
    uint32_t mNextSlot = 0;
    uint32_t mCurrentSlot = UINT32_MAX;
    uint32_t mCurrentImage = UINT32_MAX;
};

}  // namespace rux
