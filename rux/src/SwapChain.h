#pragma once

// Presentation to a window: the chain of images a window shows, created on a surface
// the window system made. Images are B8G8R8A8 sRGB; the present mode prefers
// IMMEDIATE, then MAILBOX, then FIFO (the program paces itself). A chain that no longer
// fits its window (resized, or reported out of date) is made again at the next acquire,
// and that frame is skipped.
//
// Between acquire and present the image is the device's display: render into it through
// an output made from the DisplayDesc. No Vulkan types here; handles travel as void*.
//
// Main thread only.

#include <cstdint>

namespace rux {

struct DisplayDesc;
struct PresentDesc;
class VulkanSwapchain;

class SwapChain {
public:
    SwapChain();
    ~SwapChain();
    SwapChain(const SwapChain&) = delete;
    SwapChain& operator=(const SwapChain&) = delete;

    // Instance extensions the window system needs for its surfaces; give them before the
    // device starts.
    static void setInstanceExtensions(const char* const* names, uint32_t count);
    // The device's VkInstance, for the window system to create a surface on; null before
    // the device exists.
    static void* getInstanceHandle();

    // Takes ownership of the surface (VkSurfaceKHR) and makes a chain of width × height
    // pixels. False (logged) when the device cannot present to it; the surface is then
    // released.
    bool create(void* surface, uint32_t width, uint32_t height);
    // The window's drawable changed size: the chain is made again at the next acquire.
    void resize(uint32_t width, uint32_t height);
    // The next image, described for an output, and the present description that goes
    // with it. False when there is none this frame (size 0, chain out of date and made
    // again, no image in time): skip drawing and presenting.
    bool acquire(DisplayDesc& display, PresentDesc& present);
    // Submits the frame's work and presents the image. False when presentation failed;
    // an out-of-date chain is made again at the next acquire.
    bool present(const PresentDesc& present);
    // Waits for the GPU and releases the chain and the surface.
    void destroy();

    bool valid() const;
    uint32_t getWidth() const;
    uint32_t getHeight() const;
    uint32_t getImageCount() const;
    // VkFormat and VkPresentModeKHR values in use (0 before create).
    uint32_t getFormat() const;
    uint32_t getPresentMode() const;
    // Chains made since create (1 after create; each recreation adds one).
    uint32_t getBuildCount() const;

    // The preferred present mode among those offered: IMMEDIATE (0), then MAILBOX (1),
    // then FIFO (2), which every device has.
    static uint32_t choosePresentMode(const uint32_t* modes, uint32_t count);
    static const char* presentModeName(uint32_t mode);

private:
    VulkanSwapchain* mImpl = nullptr;
};

}  // namespace rux
