/*
 * Owns a window surface and its swapchain, and hands out one image at a time between acquire and
 * present. A resize or an outdated result only sets mOutOfDate; the next acquire rebuilds the
 * chain. Each acquire uses a semaphore from a ring of slots, and each slot remembers the
 * submission that waited on it, so that the semaphore is reused only after that work is done.
 * Presenting commits the frame, signals the semaphore belonging to the image and queues the image
 * to the window. The SwapChain methods at the end forward to this implementation.
 */
#include "rux/src/vulkan/VulkanSwapchain.h"

#include "rux/src/Callback.h"
#include "rux/src/Context.h"
#include "rux/src/SwapChain.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"

#include <algorithm>

namespace rux {

namespace {

// An acquire that has no image within this time skips the frame instead of stalling
// the tick.
constexpr uint64_t kAcquireTimeoutNs = 1000000000ull;

// Makes a binary semaphore, the kind that acquire and present require. Returns null on failure,
// which build checks after filling its arrays.
VkSemaphore makeSemaphore()
{
    auto info = vkStruct<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (vkCreateSemaphore(vkDevice(), &info, nullptr, &semaphore) != VK_SUCCESS)
        return VK_NULL_HANDLE;
    return semaphore;
}

void waitIdle()
{
    if (vulkan_device && vulkan_device->device)
        vkDeviceWaitIdle(vulkan_device->device);
}

} // namespace

// Once a device and a surface are there, true means that the surface is held, not that a chain
// exists: with a window of size 0 the chain comes from a later acquire. Any earlier surface and
// chain are destroyed first.
bool VulkanSwapchain::create(VkSurfaceKHR surface, uint32_t width, uint32_t height)
{
    destroy();
    if (!vulkan_device || !surface) {
        RUX_ERROR("no device or no surface to present to");
        if (surface && vulkan_device)
            vkDestroySurfaceKHR(vulkan_device->instance, surface, nullptr);
        return false;
    }
    // From here the surface belongs to this object, and destroy releases it, as it does below when
    // the queue cannot present.
    mSurface = surface;
    VkBool32 supported = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(vulkan_device->physical, vulkan_device->queueFamily, surface, &supported);
    if (!supported) {
        RUX_ERROR("the device's queue cannot present to this window");
        destroy();
        return false;
    }
    mWantWidth = width;
    mWantHeight = height;
    mBuildCount = 0;
    if (!build()) {
        // A window of size 0 has no chain yet; the next acquire tries again.
        return mSurface != VK_NULL_HANDLE;
    }
    return true;
}

// Only records the wanted size, so it may be called many times during a drag at the cost of one
// rebuild at the next acquire. Repeating the current size does nothing.
void VulkanSwapchain::resize(uint32_t width, uint32_t height)
{
    if (width != mWantWidth || height != mWantHeight) {
        mWantWidth = width;
        mWantHeight = height;
        mOutOfDate = true;
    }
}

// Makes a chain from the surface's present capabilities, replacing the old one if there is any.
// The queries come first: when one of them fails or the window has no size, the old chain is left
// untouched and mOutOfDate keeps its value, so an outdated chain is tried again at the next
// acquire.
bool VulkanSwapchain::build()
{
    const VkPhysicalDevice physical = vulkan_device->physical;
    VkSurfaceCapabilitiesKHR caps{};
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, mSurface, &caps) != VK_SUCCESS) {
        RUX_ERROR("cannot query the window surface");
        return false;
    }
    VkExtent2D extent = caps.currentExtent;
    // A width of UINT32_MAX means that the surface takes its size from the swapchain, so the
    // wanted size is used within the limits: 5000 with a maximum of 4096 becomes 4096. Otherwise
    // the surface dictates the size and the wanted one is ignored.
    if (extent.width == UINT32_MAX) {
        extent.width = std::clamp(mWantWidth, caps.minImageExtent.width, caps.maxImageExtent.width);
        extent.height = std::clamp(mWantHeight, caps.minImageExtent.height, caps.maxImageExtent.height);
    }
    if (extent.width == 0 || extent.height == 0)
        return false; // minimised: nothing to present until it has a size again

    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, mSurface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, mSurface, &count, formats.data());
    if (formats.empty()) {
        RUX_ERROR("the window surface offers no formats");
        return false;
    }
    // The first format offered is the fallback if the loop finds no sRGB match.
    VkSurfaceFormatKHR chosen = formats[0];
    bool found = false;
    for (const VkSurfaceFormatKHR& f : formats)
        if (f.format == VK_FORMAT_B8G8R8A8_SRGB && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            chosen = f;
            found = true;
        }
    if (!found)
        RUX_WARNING("the window surface has no B8G8R8A8 sRGB format; colours may be off");

    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, mSurface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, mSurface, &count, modes.data());
    std::vector<uint32_t> modeValues(modes.begin(), modes.end());
    const auto mode = VkPresentModeKHR(SwapChain::choosePresentMode(modeValues.data(), uint32_t(modeValues.size())));

    // One image more than the minimum leaves a spare while the presentation engine holds the
    // others. A maxImageCount of 0 means no limit: minimum 2 and maximum 0 give 3, minimum 2 and
    // maximum 2 give 2.
    uint32_t imageCount = caps.minImageCount + 1;
    if (caps.maxImageCount > 0)
        imageCount = std::min(imageCount, caps.maxImageCount);

    VkImageUsageFlags usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Copying to and from the images is optional for a surface, so these bits are requested only
    // where supported; colour attachment use is guaranteed by Vulkan.
    usage |= caps.supportedUsageFlags & (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    // Without opaque support the lowest supported bit is taken: a mask of 0xC selects 0x4,
    // post-multiplied.
    if (!(caps.supportedCompositeAlpha & alpha))
        for (uint32_t bit = 1; bit <= VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR; bit <<= 1)
            if (caps.supportedCompositeAlpha & bit) {
                alpha = VkCompositeAlphaFlagBitsKHR(bit);
                break;
            }

    // The old chain's images may still be in flight.
    const VkSwapchainKHR old = mSwapchain;
    // The wait also covers the semaphores, which destroyChain deletes below along with the old
    // swapchain.
    if (old)
        waitIdle();

    auto info = vkStruct<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    info.surface = mSurface;
    info.minImageCount = imageCount;
    info.imageFormat = chosen.format;
    info.imageColorSpace = chosen.colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    info.imageUsage = usage;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // Passing the old chain retires it, even if the creation fails, so it can give no further
    // images.
    info.oldSwapchain = old;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    const VkResult result = vkCreateSwapchainKHR(vkDevice(), &info, nullptr, &swapchain);
    // Has to follow the creation, which still needs the old handle, and precede the assignment to
    // mSwapchain, or the new chain would be destroyed instead. On failure mSwapchain is left null,
    // and the next acquire starts afresh.
    destroyChain(false);
    if (result != VK_SUCCESS) {
        RUX_ERRORF("cannot create the window's swapchain (%s)", vulkanResultName(result));
        return false;
    }
    mSwapchain = swapchain;
    mFormat = chosen.format;
    mPresentMode = mode;
    mExtent = extent;
    mOutOfDate = false;
    ++mBuildCount;

    // The driver may create more images than requested, so the arrays below follow this count and
    // not imageCount.
    vkGetSwapchainImagesKHR(vkDevice(), mSwapchain, &count, nullptr);
    mImages.resize(count);
    vkGetSwapchainImagesKHR(vkDevice(), mSwapchain, &count, mImages.data());
    // One semaphore per image: a present gives no sign of when its wait is over, but acquiring the
    // same image again shows that the earlier present is done with it.
    mPresentSemaphores.resize(count, VK_NULL_HANDLE);
    for (VkSemaphore& s : mPresentSemaphores)
        s = makeSemaphore();
    // Acquire semaphores cannot be tied to an image, since the index is known only after the call.
    // They form a ring with one slot more than there are images: 3 images give 4 slots.
    mAcquireSlots.resize(count + 1);
    for (AcquireSlot& slot : mAcquireSlots) {
        slot.semaphore = makeSemaphore();
        slot.submission = 0;
    }
    mNextSlot = 0;
    for (VkSemaphore s : mPresentSemaphores)
        if (!s)
            return false;
    for (const AcquireSlot& slot : mAcquireSlots)
        if (!slot.semaphore)
            return false;
    return true;
}

// Deletes the semaphores and, unless told to keep it, the swapchain. The caller must have waited
// for the device to go idle. The images belong to the swapchain, so their handles are just
// forgotten.
void VulkanSwapchain::destroyChain(bool keepSwapchain)
{
    if (!vulkan_device)
        return;
    const VkDevice device = vkDevice();
    for (VkSemaphore& s : mPresentSemaphores)
        if (s)
            vkDestroySemaphore(device, s, nullptr);
    for (AcquireSlot& slot : mAcquireSlots)
        if (slot.semaphore)
            vkDestroySemaphore(device, slot.semaphore, nullptr);
    mPresentSemaphores.clear();
    mAcquireSlots.clear();
    mImages.clear();
    // Ends a pending acquire: present refuses a description that was handed out before the
    // rebuild.
    mCurrentImage = mCurrentSlot = UINT32_MAX;
    if (!keepSwapchain && mSwapchain) {
        vkDestroySwapchainKHR(device, mSwapchain, nullptr);
        mSwapchain = VK_NULL_HANDLE;
    }
}

void VulkanSwapchain::destroy()
{
    // Lets destroy be called repeatedly, or before any create.
    if (!mSurface && !mSwapchain)
        return;
    if (vulkan_device) {
        waitIdle();
        // The swapchain must go before the surface it was made for.
        destroyChain(false);
        if (mSurface)
            vkDestroySurfaceKHR(vulkan_device->instance, mSurface, nullptr);
    }
    mSurface = VK_NULL_HANDLE;
    mSwapchain = VK_NULL_HANDLE;
    mExtent = {0, 0};
    mFormat = VK_FORMAT_UNDEFINED;
}

// Records a layout change of the whole image, which has one mip level and one layer.
void VulkanSwapchain::transition(VkImage image, VkImageLayout from, VkImageLayout to)
{
    VkCommandBuffer cmd = vulkanTransfer();
    auto barrier = vkStruct<VkImageMemoryBarrier2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2);
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // From UNDEFINED the old contents are dropped, so there are no writes to make available.
    barrier.srcAccessMask = from == VK_IMAGE_LAYOUT_UNDEFINED ? 0 : VK_ACCESS_2_MEMORY_WRITE_BIT;
    // Nothing on the queue uses the image after the change to the present layout; the semaphore
    // signalled in present orders the presentation after it.
    barrier.dstStageMask = to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ? VK_PIPELINE_STAGE_2_NONE : VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = to == VK_IMAGE_LAYOUT_PRESENT_SRC_KHR ? 0 : (VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT);
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    auto dependency = vkStruct<VkDependencyInfo>(VK_STRUCTURE_TYPE_DEPENDENCY_INFO);
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(cmd, &dependency);
}

// Takes the next image and fills both descriptions. False means that there is nothing to draw to
// in this frame, often only for the moment, and the descriptions are then left at their defaults.
// After true, present must be called before another image can be acquired.
bool VulkanSwapchain::acquire(DisplayDesc& display, PresentDesc& present)
{
    display = DisplayDesc();
    present = PresentDesc();
    if (!mSurface || !vulkan_device)
        return false;
    if (!mSwapchain || mOutOfDate) {
        // The frame that finds the chain outdated only makes it again.
        const bool hadChain = mSwapchain != VK_NULL_HANDLE;
        // If there was no chain before, a successful build goes straight on to acquire an image in
        // this call.
        if (!build() || hadChain)
            return false;
    }
    if (mCurrentImage != UINT32_MAX)
        return false; // the previous image was never presented

    AcquireSlot& slot = mAcquireSlots[mNextSlot];
    // A semaphore may be passed to an acquire only when no wait on it is pending. With 4 slots,
    // the fifth frame returns to slot 0 and waits here for the first frame's submission; 0 means
    // that there is nothing to wait for.
    if (slot.submission)
        vulkanWaitFor(slot.submission);
    slot.submission = 0;
    uint32_t index = 0;
    const VkResult result =
        vkAcquireNextImageKHR(vkDevice(), mSwapchain, kAcquireTimeoutNs, slot.semaphore, VK_NULL_HANDLE, &index);
    // The failing returns leave mNextSlot alone: the semaphore was not signalled, so the same slot
    // serves the next attempt.
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        mOutOfDate = true;
        return false;
    }
    if (result == VK_TIMEOUT || result == VK_NOT_READY)
        return false;
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        if (result == VK_ERROR_SURFACE_LOST_KHR)
            RUX_ERROR("the window's surface was lost");
        else
            vulkanCheckResult(result, "vkAcquireNextImageKHR", __LINE__);
        return false;
    }
    if (result == VK_SUBOPTIMAL_KHR)
        mOutOfDate = true; // this image is still presentable; rebuild after it

    // The signalled semaphore has to be consumed by a submission before it can be used again. The
    // wait covers all stages, matching the source stage of the barrier in transition.
    vulkanAddSubmitWait(slot.semaphore, 0, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    // Remembered so that present can store the submission number in this slot.
    mCurrentSlot = mNextSlot;
    mNextSlot = (mNextSlot + 1) % uint32_t(mAcquireSlots.size());
    mCurrentImage = index;
    // Whatever the image held is discarded: every frame clears it.
    transition(mImages[index], VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_GENERAL);

    display.colorImage = mImages[index];
    display.width = mExtent.width;
    display.height = mExtent.height;
    display.vulkanFormat = uint32_t(mFormat);
    present.swapchain = this;
    present.imageIndex = index;
    return true;
}

// Accepts only the image that is currently acquired from this chain; a second present of the same
// description returns false.
bool VulkanSwapchain::present(const PresentDesc& desc)
{
    if (desc.swapchain != this || mCurrentImage == UINT32_MAX || desc.imageIndex != mCurrentImage)
        return false;
    const uint32_t index = mCurrentImage;
    transition(mImages[index], VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR);
    // The commit must come before the submit below, whose signal covers the work submitted earlier
    // to the queue and so fires after the frame is drawn.
    const uint64_t submission = vulkanCommit(false);
    if (mCurrentSlot < mAcquireSlots.size())
        mAcquireSlots[mCurrentSlot].submission = submission;
    // Cleared before the calls that can fail, so that a failed present does not block the next
    // acquire.
    mCurrentImage = mCurrentSlot = UINT32_MAX;

    auto signal = vkStruct<VkSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO);
    signal.semaphore = mPresentSemaphores[index];
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // This submission carries no command buffers; it exists to signal the image's semaphore.
    auto submit = vkStruct<VkSubmitInfo2>(VK_STRUCTURE_TYPE_SUBMIT_INFO_2);
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signal;
    VkResult result = vkQueueSubmit2(vulkan_device->queue, 1, &submit, VK_NULL_HANDLE);
    if (result != VK_SUCCESS) {
        vulkanCheckResult(result, "vkQueueSubmit2", __LINE__);
        return false;
    }

    auto info = vkStruct<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &mPresentSemaphores[index];
    info.swapchainCount = 1;
    info.pSwapchains = &mSwapchain;
    info.pImageIndices = &index;
    result = vkQueuePresentKHR(vulkan_device->queue, &info);
    // Both results cause a rebuild at the next acquire, but a suboptimal image was still shown and
    // counts as success.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR) {
        mOutOfDate = true;
        return result == VK_SUBOPTIMAL_KHR;
    }
    if (result != VK_SUCCESS) {
        if (result == VK_ERROR_SURFACE_LOST_KHR)
            RUX_ERROR("the window's surface was lost");
        else
            vulkanCheckResult(result, "vkQueuePresentKHR", __LINE__);
        return false;
    }
    return true;
}

// ---- Front end ----

SwapChain::SwapChain() : mImpl(new VulkanSwapchain()) {}
SwapChain::~SwapChain() { delete mImpl; }

// Vulkan fixes the extensions when the instance is created, so the names have to be set before the
// device is brought up.
void SwapChain::setInstanceExtensions(const char* const* names, uint32_t count)
{
    vulkanSetInstanceExtensions(names, count);
}

// Null while there is no device. The surface given to create must be made from this instance,
// because destroy uses the same instance to release it.
void* SwapChain::getInstanceHandle() { return vulkan_device ? (void*)vulkan_device->instance : nullptr; }

bool SwapChain::create(void* surface, uint32_t width, uint32_t height)
{
    return mImpl->create(VkSurfaceKHR(surface), width, height);
}

void SwapChain::resize(uint32_t width, uint32_t height) { mImpl->resize(width, height); }
bool SwapChain::acquire(DisplayDesc& display, PresentDesc& present) { return mImpl->acquire(display, present); }
bool SwapChain::present(const PresentDesc& present) { return mImpl->present(present); }
void SwapChain::destroy() { mImpl->destroy(); }
bool SwapChain::valid() const { return mImpl->valid(); }
uint32_t SwapChain::getWidth() const { return mImpl->width(); }
uint32_t SwapChain::getHeight() const { return mImpl->height(); }
uint32_t SwapChain::getImageCount() const { return mImpl->imageCount(); }
uint32_t SwapChain::getFormat() const { return uint32_t(mImpl->format()); }
uint32_t SwapChain::getPresentMode() const { return uint32_t(mImpl->presentMode()); }
uint32_t SwapChain::getBuildCount() const { return mImpl->buildCount(); }

// Goes by preference and not by the order of the list: FIFO, MAILBOX, IMMEDIATE gives IMMEDIATE,
// and FIFO, MAILBOX gives MAILBOX. FIFO is returned without being looked for, also for a null or
// empty list, since Vulkan requires every surface to support it.
uint32_t SwapChain::choosePresentMode(const uint32_t* modes, uint32_t count)
{
    const uint32_t preference[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
    for (uint32_t wanted : preference)
        for (uint32_t i = 0; modes && i < count; ++i)
            if (modes[i] == wanted)
                return wanted;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Returns string literals, which the caller must not free; a value outside the four cases gives
// "unknown".
const char* SwapChain::presentModeName(uint32_t mode)
{
    switch (mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
    case VK_PRESENT_MODE_FIFO_KHR: return "FIFO";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED";
    default: return "unknown";
    }
}

} // namespace rux
