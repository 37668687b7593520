#pragma once

// Pixel formats in Vulkan terms, and the per-format capabilities of the device.

#include <vulkan/vulkan.h>

#include <cstdint>

namespace rux {

struct Context;

// The Vulkan format of a pixel format code; the depth-stencil format falls back to
// 32-bit float depth with stencil where 24-bit depth with stencil is missing.
VkFormat vulkanPixelFormat(uint8_t format, bool sRGB);
VkImageAspectFlags vulkanAspect(uint8_t format);
// Component type that shaders read: float (including normalised), unsigned or signed.
bool vulkanFormatIsUint(uint8_t format);
bool vulkanFormatIsSint(uint8_t format);

// Fills the context's 45 format records from the device's format properties.
void vulkanFillFormatSupport(Context& context);

} // namespace rux
