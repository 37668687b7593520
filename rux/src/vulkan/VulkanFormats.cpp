/*
 * Translates the program's pixel format codes, 0 to 44, into Vulkan formats, image aspects and
 * shader component types, and records what the device can do with each code. Lookups read one
 * table with a linear and an sRGB column, and the flag sHasD24S8 redirects the 24-bit
 * depth-stencil entry on devices that lack it. The flag starts as true and is settled by
 * vulkanFillFormatSupport(), so that call has to come before format lookups can be relied on to
 * fit the device. The integer tests repeat table positions as plain numbers, so a change to the
 * table's order must be carried over to them.
 */
#include "rux/src/vulkan/VulkanFormats.h"

#include "rux/src/Context.h"
#include "rux/src/PixelFormat.h"
#include "rux/src/vulkan/VulkanCore.h"

namespace rux {

namespace {

// Without and with sRGB, by pixel format code.
const VkFormat sFormats[45][2] = {
    {VK_FORMAT_R8_UNORM, VK_FORMAT_UNDEFINED},
    {VK_FORMAT_R8_UINT, VK_FORMAT_R8_UINT},
    {VK_FORMAT_R8_SINT, VK_FORMAT_R8_SINT},
    {VK_FORMAT_R8G8_UNORM, VK_FORMAT_UNDEFINED},
    {VK_FORMAT_R8G8_UINT, VK_FORMAT_R8G8_UINT},
    {VK_FORMAT_R8G8_SINT, VK_FORMAT_R8G8_SINT},
    {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_SRGB},
    {VK_FORMAT_R8G8B8A8_UINT, VK_FORMAT_R8G8B8A8_UINT},
    {VK_FORMAT_R8G8B8A8_SINT, VK_FORMAT_R8G8B8A8_SINT},
    {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_B8G8R8A8_SRGB},
    {VK_FORMAT_R16_UNORM, VK_FORMAT_R16_UNORM},
    {VK_FORMAT_R16_UINT, VK_FORMAT_R16_UINT},
    {VK_FORMAT_R16_SINT, VK_FORMAT_R16_SINT},
    {VK_FORMAT_R16_SFLOAT, VK_FORMAT_R16_SFLOAT},
    {VK_FORMAT_R16G16_UNORM, VK_FORMAT_R16G16_UNORM},
    {VK_FORMAT_R16G16_UINT, VK_FORMAT_R16G16_UINT},
    {VK_FORMAT_R16G16_SINT, VK_FORMAT_R16G16_SINT},
    {VK_FORMAT_R16G16_SFLOAT, VK_FORMAT_R16G16_SFLOAT},
    {VK_FORMAT_R16G16B16A16_UNORM, VK_FORMAT_R16G16B16A16_UNORM},
    {VK_FORMAT_R16G16B16A16_UINT, VK_FORMAT_R16G16B16A16_UINT},
    {VK_FORMAT_R16G16B16A16_SINT, VK_FORMAT_R16G16B16A16_SINT},
    {VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT},
    {VK_FORMAT_R32_UINT, VK_FORMAT_R32_UINT},
    {VK_FORMAT_R32_SINT, VK_FORMAT_R32_SINT},
    {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32_SFLOAT},
    {VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32_UINT},
    {VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32_SINT},
    {VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32_SFLOAT},
    {VK_FORMAT_R32G32B32A32_UINT, VK_FORMAT_R32G32B32A32_UINT},
    {VK_FORMAT_R32G32B32A32_SINT, VK_FORMAT_R32G32B32A32_SINT},
    {VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
    {VK_FORMAT_D16_UNORM, VK_FORMAT_D16_UNORM},
    {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT},
    {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT},
    {VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
    {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, VK_FORMAT_BC1_RGBA_SRGB_BLOCK},
    {VK_FORMAT_BC2_UNORM_BLOCK, VK_FORMAT_BC2_SRGB_BLOCK},
    {VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK},
    {VK_FORMAT_BC4_UNORM_BLOCK, VK_FORMAT_BC4_UNORM_BLOCK},
    {VK_FORMAT_BC5_UNORM_BLOCK, VK_FORMAT_BC5_UNORM_BLOCK},
    {VK_FORMAT_BC6H_UFLOAT_BLOCK, VK_FORMAT_BC6H_UFLOAT_BLOCK},
    {VK_FORMAT_BC7_UNORM_BLOCK, VK_FORMAT_BC7_SRGB_BLOCK},
    // B5G5R5A1 in the sense of its channel order from the low bits: blue in bits 0-4.
    {VK_FORMAT_A1R5G5B5_UNORM_PACK16, VK_FORMAT_A1R5G5B5_UNORM_PACK16},
    {VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
    {VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_FORMAT_B10G11R11_UFLOAT_PACK32},
};

// A plain bool with no lock: vulkanFillFormatSupport() writes it and vulkanPixelFormat() reads it,
// so the fill must not run beside lookups on other threads.
bool sHasD24S8 = true;

// Covers optimal tiling, not linear. An undefined format yields 0, so every capability test made
// on it fails without the driver being asked.
VkFormatFeatureFlags optimalFeatures(VkFormat format)
{
    if (format == VK_FORMAT_UNDEFINED)
        return 0;
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(vulkan_device->physical, format, &properties);
    return properties.optimalTilingFeatures;
}

} // namespace

// Codes from 45 up give VK_FORMAT_UNDEFINED, and so do codes 0 and 3 when sRGB is asked for. Where
// both columns are equal the sRGB request has no effect: code 10 is R16_UNORM either way.
VkFormat vulkanPixelFormat(uint8_t format, bool sRGB)
{
    if (format >= 45)
        return VK_FORMAT_UNDEFINED;
    const VkFormat f = sFormats[format][sRGB ? 1 : 0];
    if (f == VK_FORMAT_D24_UNORM_S8_UINT && !sHasD24S8)
        return VK_FORMAT_D32_SFLOAT_S8_UINT;
    return f;
}

VkImageAspectFlags vulkanAspect(uint8_t format)
{
    if (format == PIXEL_FORMAT_DEPTH24_STENCIL8)
        return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    if (pixelFormatIsDepth(format))
        return VK_IMAGE_ASPECT_DEPTH_BIT;
    return VK_IMAGE_ASPECT_COLOR_BIT;
}

// The numbers are positions in sFormats: 7 is R8G8B8A8_UINT and 28 is R32G32B32A32_UINT.
bool vulkanFormatIsUint(uint8_t f)
{
    return f == 1 || f == 4 || f == 7 || f == 11 || f == 15 || f == 19 || f == 22 || f == 25 || f == 28;
}

// No code is in both lists. One that is in neither, such as 6 (R8G8B8A8_UNORM), counts as float.
bool vulkanFormatIsSint(uint8_t f)
{
    return f == 2 || f == 5 || f == 8 || f == 12 || f == 16 || f == 20 || f == 23 || f == 26 || f == 29;
}

void vulkanFillFormatSupport(Context& context)
{
    // The flag must be settled before the loop, because vulkanPixelFormat() below depends on it:
    // without D24 support, code 34 is then judged by the features of D32_SFLOAT_S8_UINT.
    const VkFormatFeatureFlags d24 = optimalFeatures(VK_FORMAT_D24_UNORM_S8_UINT);
    sHasD24S8 = (d24 & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
    for (uint8_t code = 0; code < 45; ++code) {
        FormatSupport& caps = context.formats[code];
        caps = FormatSupport();
        const VkFormat plain = vulkanPixelFormat(code, false);
        const VkFormatFeatureFlags f = optimalFeatures(plain);
        const bool transfers = (f & VK_FORMAT_FEATURE_TRANSFER_SRC_BIT) && (f & VK_FORMAT_FEATURE_TRANSFER_DST_BIT);
        caps.texture = (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) && transfers;
        if (pixelFormatIsDepth(code)) {
            // Depth formats are attachments that shaders may read.
            caps.renderTarget = caps.texture && (f & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
            caps.texture = caps.renderTarget;
            continue;
        }
        caps.renderTarget = caps.texture && (f & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT);
        caps.loadStore = caps.texture && (f & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
        // Mip generation needs linear filtered blits in both directions, which integer and
        // block-compressed formats are excluded from whatever the driver reports.
        const bool integer = vulkanFormatIsUint(code) || vulkanFormatIsSint(code);
        caps.mipGeneration = caps.texture && !integer && !pixelFormatIsBlockCompressed(code) &&
                             (f & VK_FORMAT_FEATURE_BLIT_SRC_BIT) && (f & VK_FORMAT_FEATURE_BLIT_DST_BIT) &&
                             (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
        const VkFormat srgb = sFormats[code][1];
        // Equal columns mean there is no separate sRGB variant, so the sRGB fields keep their
        // defaults. Code 6 passes and has R8G8B8A8_SRGB queried on its own; code 1 (R8_UINT twice)
        // and code 0 (undefined) do not.
        if (srgb != VK_FORMAT_UNDEFINED && srgb != plain) {
            const VkFormatFeatureFlags s = optimalFeatures(srgb);
            caps.srgb = caps.texture && (s & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT);
            caps.srgbLoadStore = caps.srgb && (s & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT);
        }
    }
}

} // namespace rux
