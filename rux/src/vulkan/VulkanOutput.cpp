/*
 * Implements render targets: images that are rendered into, the sets of attachments that form a
 * pass, and clearing, reading back and copying what was drawn. A VulkanRenderBuffer owns its image
 * or wraps one from a display, while a VulkanOutput only points at textures and buffers, which
 * must therefore outlive it and stay in place. Attach calls fill a VulkanPass after onCreate(),
 * onFinishAttachments() adds size and sample count, and onBind() makes it the current pass.
 * Transfers declare each resource's use with vulkanUse() before they fetch the command buffer from
 * vulkanTransfer(), and work on images in the general layout. Callers count rows from the bottom,
 * images from the top, so rectangles are flipped on the way.
 */
#include "rux/src/vulkan/VulkanOutput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "rux/src/Callback.h"
#include "rux/src/Context.h"
#include "rux/src/Output.h"
#include "rux/src/ParamSlots.h"
#include "rux/src/Rect.h"
#include "rux/src/Texture.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanFormats.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanState.h"
#include "rux/src/vulkan/VulkanTexture.h"

namespace rux {

namespace {

// 1 is unsigned, 2 signed and 0 everything else, normalised formats and depth included.
uint8_t outputNumericOf(uint8_t pixelFormat)
{
    return vulkanFormatIsUint(pixelFormat) ? 1 : vulkanFormatIsSint(pixelFormat) ? 2 : 0;
}

// VkClearColorValue is a union, and Vulkan reads the member that matches the format's component
// type. Clearing an unsigned target to 3 must store the integer 3; the bits of 3.0f would be read
// as 1077936128.
VkClearColorValue clearColor(uint8_t pixelFormat, float r, float g, float b, float a)
{
    VkClearColorValue value{};
    const float c[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        if (outputNumericOf(pixelFormat) == 1)
            value.uint32[i] = (uint32_t)c[i];
        else if (outputNumericOf(pixelFormat) == 2)
            value.int32[i] = (int32_t)c[i];
        else
            value.float32[i] = c[i];
    }
    return value;
}

} // namespace

// ---- VulkanRenderBuffer ----

VulkanRenderBuffer::VulkanRenderBuffer(VulkanRenderBuffer&& o) noexcept
    : mImage(std::exchange(o.mImage, nullptr)), mMemory(std::exchange(o.mMemory, nullptr)),
      mView(std::exchange(o.mView, nullptr)), mDepthView(std::exchange(o.mDepthView, nullptr)),
      mVkFormat(o.mVkFormat), mOwned(std::exchange(o.mOwned, false)), mSync(o.mSync)
{
    // The sync state describes the image and moves with it. The binding tables hold the address of
    // the buffer object, not the image handle, so entries that named the old object are pointed at
    // this one.
    o.mSync = VulkanSyncState();
    vulkanRetargetBindings(&o, this);
}

VulkanRenderBuffer& VulkanRenderBuffer::operator=(VulkanRenderBuffer&& o) noexcept
{
    if (this != &o) {
        // The image held so far is let go first; the self-assignment test above keeps this from
        // destroying the very image that is to be moved.
        onDestroy();
        mImage = std::exchange(o.mImage, nullptr);
        mMemory = std::exchange(o.mMemory, nullptr);
        mView = std::exchange(o.mView, nullptr);
        mDepthView = std::exchange(o.mDepthView, nullptr);
        mVkFormat = o.mVkFormat;
        mOwned = std::exchange(o.mOwned, false);
        mSync = o.mSync;
        o.mSync = VulkanSyncState();
        vulkanRetargetBindings(&o, this);
    }
    return *this;
}

// Expects a buffer that holds no image, since the handles are written over. A format without a
// Vulkan counterpart, such as code 0 with sRGB, returns false without a report.
bool VulkanRenderBuffer::onCreate(const RenderBufferDesc& desc)
{
    const VkFormat format = vulkanPixelFormat(desc.format, desc.sRGB);
    if (format == VK_FORMAT_UNDEFINED)
        return false;
    const bool depth = pixelFormatIsDepth(desc.format);
    auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {desc.width, desc.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    // The Vulkan flag for a sample count has the count as its value (4 samples is
    // VK_SAMPLE_COUNT_4_BIT, which is 4), so the cast is right for powers of two from 1 to 64.
    info.samples = (VkSampleCountFlagBits)desc.samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Read-back and copies need the transfer usages besides rendering.
    info.usage = (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (desc.shaderLoad)
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult result = vkCreateImage(vkDevice(), &info, nullptr, &mImage);
    if (result != VK_SUCCESS) {
        mImage = nullptr;
        RUX_ERRORF("cannot create render buffer image: %s", vulkanResultName(result));
        return false;
    }
    // The text goes into the allocator's error messages, so a refused target is reported with its
    // size and format.
    char what[64];
    snprintf(what, sizeof(what), "render buffer %ux%u (format %u)", desc.width, desc.height, (unsigned)desc.format);
    if (!vulkanAllocateImage(mImage, mMemory, what)) {
        // Nothing used the image yet: it goes at once (onDestroy frees only what it owns).
        vkDestroyImage(vkDevice(), mImage, nullptr);
        mImage = nullptr;
        if (mMemory)
            vulkanFreeMemory(mMemory);
        mMemory = nullptr;
        return false;
    }
    // From here the image is this buffer's: a failure below frees it with the rest.
    mOwned = true;
    auto view = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = mImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    // The attachment view covers depth and stencil together when the format has both.
    view.subresourceRange = {vulkanAspect(desc.format), 0, 1, 0, 1};
    result = vkCreateImageView(vkDevice(), &view, nullptr, &mView);
    if (result != VK_SUCCESS) {
        mView = nullptr;
        // mOwned is already set, so onDestroy() releases image and memory as well as any view.
        onDestroy();
        return false;
    }
    if (desc.shaderLoad && depth) {
        // A sampled view may show one aspect only: programs read the depth, never the
        // stencil beside it.
        view.subresourceRange.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
        result = vkCreateImageView(vkDevice(), &view, nullptr, &mDepthView);
        if (result != VK_SUCCESS) {
            mDepthView = nullptr;
            RUX_ERRORF("cannot create the depth view of a render buffer: %s", vulkanResultName(result));
            onDestroy();
            return false;
        }
    }
    mVkFormat = (uint32_t)format;
    // The image was created in the undefined layout, while the copies and clears in this file name
    // the general layout; this call has to come before any of them.
    vulkanInitImageLayout(mSync, mImage, vulkanAspect(desc.format));
    return true;
}

// Wraps an image that belongs to the display: only the view is created here, and mOwned stays
// false so that onDestroy() leaves the image alone. The caller's `desc` is overwritten with what
// the display image turns out to be.
bool VulkanRenderBuffer::onCreateFromDisplay(const DisplayDesc& display, RenderBufferDesc& desc)
{
    if (!display.colorImage || !display.width || !display.height)
        return false;
    const VkFormat format = (VkFormat)display.vulkanFormat;
    desc = RenderBufferDesc();
    desc.width = (uint16_t)display.width;
    desc.height = (uint16_t)display.height;
    desc.samples = 1;
    desc.format = PIXEL_FORMAT_BGRA8;
    // Formats not listed, B8G8R8A8_UNORM among them, keep the BGRA8 preset with sRGB off. The view
    // below uses the display's own format in any case.
    switch (format) {
    case VK_FORMAT_R8G8B8A8_SRGB: desc.format = PIXEL_FORMAT_RGBA8; desc.sRGB = true; break;
    case VK_FORMAT_B8G8R8A8_SRGB: desc.sRGB = true; break;
    case VK_FORMAT_R8G8B8A8_UNORM: desc.format = PIXEL_FORMAT_RGBA8; break;
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32: desc.format = PIXEL_FORMAT_RGB10_A2; break;
    case VK_FORMAT_B10G11R11_UFLOAT_PACK32: desc.format = PIXEL_FORMAT_R11G11B10_FLOAT; break;
    default: break;
    }
    mImage = (VkImage)display.colorImage;
    auto view = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = mImage;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (vkCreateImageView(vkDevice(), &view, nullptr, &mView) != VK_SUCCESS) {
        mImage = nullptr;
        mView = nullptr;
        return false;
    }
    mVkFormat = (uint32_t)format;
    mOwned = false;
    mSync = VulkanSyncState();
    // Nothing here changes the layout of the display's image; the tracking starts from the
    // assumption that it is in the general layout already.
    mSync.layout = (int32_t)VK_IMAGE_LAYOUT_GENERAL;
    return true;
}

// Copies the region at the image's top left corner, of the given size, and only records the
// command. Neither image is scaled or converted, so formats and sample counts have to be
// compatible.
bool VulkanRenderBuffer::onCopy(const VulkanRenderBuffer& source, uint32_t width, uint32_t height)
{
    if (!mImage || !source.mImage)
        return false;
    vulkanUse(source.mSync, VulkanUse::TransferRead);
    vulkanUse(mSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkImageCopy region{};
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    // The buffer keeps no pixel format code, so the aspect is derived from the Vulkan format. Both
    // D24S8 and its fallback D32S8 copy depth and stencil together.
    const VkFormat f = (VkFormat)mVkFormat;
    if (f == VK_FORMAT_D16_UNORM || f == VK_FORMAT_D32_SFLOAT)
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    else if (f == VK_FORMAT_D24_UNORM_S8_UINT || f == VK_FORMAT_D32_SFLOAT_S8_UINT)
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    region.srcSubresource = {aspect, 0, 0, 1};
    region.dstSubresource = {aspect, 0, 0, 1};
    region.extent = {width, height, 1};
    vkCmdCopyImage(cmd, source.mImage, VK_IMAGE_LAYOUT_GENERAL, mImage, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    return true;
}

// Also serves as the clean-up for a creation that failed half-way, and may be called again on an
// empty buffer.
void VulkanRenderBuffer::onDestroy()
{
    // The GPU may still render into it: the image goes through deferred deletion.
    if (vulkan_device)
        vulkanForgetImageInPass(mImage);
    // Binding tables keep raw pointers to this object (see onBindDepth()), and a later draw would
    // follow them after the buffer is gone.
    vulkanForgetBindings(this);
    vulkanDeallocate(mView);
    vulkanDeallocate(mDepthView);
    // For a wrapped display image the views above are released but the image is not; its handle is
    // merely dropped below.
    if (mOwned) {
        vulkanDeallocate(mImage);
        vulkanDeallocate(mMemory);
    }
    mImage = nullptr;
    mMemory = nullptr;
    mOwned = false;
    mSync = VulkanSyncState();
}

// Slots count from 1, and 0 fails the test, so a parameter without a resource slot binds nothing.
// Slot 3 fills entry 2 and raises the count to at least 3. Nothing is sent to the GPU here: the
// dirty flag marks the descriptors for renewal.
void VulkanRenderBuffer::onBindDepth(const ParamSlots& slots) const
{
    if (slots.stage >= VulkanState::kStages || slots.resource < 1 || slots.resource > VulkanStageTables::kResources)
        return;
    VulkanStageTables& stage = vulkan_state.stages[slots.stage];
    stage.resources[slots.resource - 1] = {this, VulkanBindingKind::DepthBuffer, 0};
    stage.resourceCount = std::max<uint16_t>(stage.resourceCount, slots.resource);
    vulkan_state.dirty |= kDirtyDescriptors;
}

// ---- VulkanOutput ----

VulkanOutput::VulkanOutput() = default;
VulkanOutput::~VulkanOutput() { onDestroy(); }

// Leaves the source without a pass, so its attach, bind and clear calls do nothing or return
// false. The attachments' sync pointers stay valid, because they point into the textures and
// buffers and not into the output.
VulkanOutput::VulkanOutput(VulkanOutput&& o) noexcept
    : mPass(std::exchange(o.mPass, nullptr)), mLoadStoreCount(std::exchange(o.mLoadStoreCount, 0))
{
    std::copy(std::begin(o.mSurfaces), std::end(o.mSurfaces), mSurfaces);
    std::copy(std::begin(o.mLoadStore), std::end(o.mLoadStore), mLoadStore);
    std::fill(std::begin(o.mSurfaces), std::end(o.mSurfaces), Surface());
    std::fill(std::begin(o.mLoadStore), std::end(o.mLoadStore), LoadStore());
}

VulkanOutput& VulkanOutput::operator=(VulkanOutput&& o) noexcept
{
    if (this != &o) {
        onDestroy();
        mPass = std::exchange(o.mPass, nullptr);
        mLoadStoreCount = std::exchange(o.mLoadStoreCount, 0);
        std::copy(std::begin(o.mSurfaces), std::end(o.mSurfaces), mSurfaces);
        std::copy(std::begin(o.mLoadStore), std::end(o.mLoadStore), mLoadStore);
        std::fill(std::begin(o.mSurfaces), std::end(o.mSurfaces), Surface());
        std::fill(std::begin(o.mLoadStore), std::end(o.mLoadStore), LoadStore());
    }
    return *this;
}

// Starts over with an empty pass: attachments and load/store entries from before are forgotten.
bool VulkanOutput::onCreate()
{
    onDestroy();
    mPass = new VulkanPass();
    return true;
}

// Slots 0 to 7 are colour targets and 8 is depth. The view is checked before the pass is touched,
// so a failed call leaves the output as it was.
bool VulkanOutput::onAttachTexture(uint32_t slot, const VulkanTexture& texture, uint8_t pixelFormat, uint32_t mip,
                                   uint32_t slice)
{
    if (!mPass || slot > 8)
        return false;
    VulkanAttachment a;
    a.image = texture.image();
    a.view = texture.getAttachmentView(mip, slice);
    a.format = (VkFormat)texture.vulkanFormat();
    // A pointer, not a copy: the pass and any other user of the texture must see one and the same
    // state for layout and access.
    a.sync = &texture.sync();
    a.numeric = outputNumericOf(pixelFormat);
    if (!a.view)
        return false;
    if (slot == 8) {
        mPass->depth = a;
        mPass->stencil = pixelFormat == PIXEL_FORMAT_DEPTH24_STENCIL8;
    } else {
        mPass->color[slot] = a;
        // The count is the highest colour slot plus one, not the number of attached targets.
        // Attaching slot 2 alone gives 3, with slots 0 and 1 left as empty attachments.
        mPass->colorCount = std::max(mPass->colorCount, slot + 1);
    }
    mSurfaces[slot] = {&texture, nullptr, pixelFormat, mip, slice};
    return true;
}

// Works as onAttachTexture() does, except that a render buffer has one level and one layer: the
// last three arguments are ignored, and the surface is recorded with mip and slice 0.
bool VulkanOutput::onAttachBuffer(uint32_t slot, const VulkanRenderBuffer& buffer, uint8_t pixelFormat, uint32_t,
                                  uint32_t, uint32_t)
{
    if (!mPass || slot > 8 || !buffer.hasTexture())
        return false;
    VulkanAttachment a;
    a.image = buffer.image();
    a.view = buffer.view();
    a.format = (VkFormat)buffer.vulkanFormat();
    a.sync = &buffer.sync();
    a.numeric = outputNumericOf(pixelFormat);
    if (slot == 8) {
        mPass->depth = a;
        mPass->stencil = pixelFormat == PIXEL_FORMAT_DEPTH24_STENCIL8;
    } else {
        mPass->color[slot] = a;
        mPass->colorCount = std::max(mPass->colorCount, slot + 1);
    }
    mSurfaces[slot] = {nullptr, &buffer, pixelFormat, 0, 0};
    return true;
}

bool VulkanOutput::onAttachLoadStoreImage(uint32_t slot, const VulkanTexture& texture, uint32_t mip)
{
    if (slot >= (uint32_t)kLoadStore || mLoadStoreCount >= kLoadStore)
        return false;
    mLoadStore[slot] = {&texture, nullptr, (uint8_t)mip};
    ++mLoadStoreCount;
    return true;
}

bool VulkanOutput::onAttachLoadStoreBuffer(uint32_t slot, const VulkanBuffer& buffer)
{
    if (slot >= (uint32_t)kLoadStore || mLoadStoreCount >= kLoadStore)
        return false;
    mLoadStore[slot] = {nullptr, &buffer, 0};
    ++mLoadStoreCount;
    return true;
}

// Comes after the attach calls and before binding. The sample count set here also decides whether
// read-back and copies resolve first, and the size is that of the image they resolve into.
void VulkanOutput::onFinishAttachments(uint32_t width, uint32_t height, uint32_t samples)
{
    if (!mPass)
        return;
    mPass->width = width;
    mPass->height = height;
    mPass->samples = samples;
}

// Tests only that onCreate() has run; it says nothing about the attachments.
bool VulkanOutput::onValidate() const { return mPass != nullptr; }

// Replaces the global load/store table as a whole, so no entry of the output bound before remains
// visible to shaders.
void VulkanOutput::onBind() const
{
    if (!mPass)
        return;
    vulkanRenderNewPass(*mPass);
    VulkanState& s = vulkan_state;
    for (VulkanBindingEntry& e : s.loadStore)
        e = VulkanBindingEntry();
    s.loadStoreCount = 0;
    for (int slot = 0; slot < kLoadStore; ++slot) {
        const LoadStore& ls = mLoadStore[slot];
        if (ls.texture)
            s.loadStore[slot] = {ls.texture, VulkanBindingKind::Texture, ls.mip};
        else if (ls.buffer)
            s.loadStore[slot] = {ls.buffer, VulkanBindingKind::Buffer, 0};
        else
            continue;
        // Empty slots are skipped by `continue`, so the count ends as the last used slot plus one:
        // with slots 0 and 3 in use it is 4, and entries 1 and 2 stay empty.
        s.loadStoreCount = (uint16_t)(slot + 1);
    }
    s.dirty |= kDirtyDescriptors;
}

// Binds an empty pass in place of the current one and empties the load/store table, so shaders no
// longer reach the last output's images and buffers.
void VulkanOutput::onBindNone()
{
    vulkanRenderNewPass(VulkanPass());
    for (VulkanBindingEntry& e : vulkan_state.loadStore)
        e = VulkanBindingEntry();
    vulkan_state.loadStoreCount = 0;
    vulkan_state.dirty |= kDirtyDescriptors;
}

// The debug buffer is taken from load/store slot 0; if that slot is empty or holds a texture, the
// pointer becomes null, the same as in onBindDebugNone(). It is kept apart from the load/store
// table, so binding another output leaves it in place.
void VulkanOutput::onBindDebug() const
{
    vulkan_state.debugBuffer = mLoadStore[0].buffer;
    vulkan_state.dirty |= kDirtyDescriptors;
}

void VulkanOutput::onBindDebugNone()
{
    vulkan_state.debugBuffer = nullptr;
    vulkan_state.dirty |= kDirtyDescriptors;
}

// Mask bits 0 to 7 select colour targets, 8 depth, 9 stencil, and 12 upwards load/store slots.
// 0x1101 therefore clears colour 0, depth and load/store slot 0. Bits for things that are not
// attached are ignored.
void VulkanOutput::onClear(uint64_t mask, float r, float g, float b, float a, float depth, uint8_t stencil) const
{
    if (!mPass)
        return;
    // Fills and image clears cannot be recorded inside a render pass, so the pass is begun anew at
    // the end if anything was cleared.
    bool restart = false;
    for (int i = 0; i < kLoadStore; ++i) {
        if (!(mask & (1ull << (12 + i))))
            continue;
        const LoadStore& ls = mLoadStore[i];
        if (ls.buffer && ls.buffer->buffer()) {
            vulkanUse(ls.buffer->sync(), VulkanUse::TransferWrite);
            VkCommandBuffer cmd = vulkanTransfer();
            // Buffers are filled with zeros whatever colour was passed. Vulkan takes fill sizes in
            // multiples of 4 only, so the size is rounded down: for 10 bytes the first 8 are
            // filled.
            vkCmdFillBuffer(cmd, ls.buffer->buffer(), 0, ls.buffer->size() & ~3ull, 0);
            restart = true;
        } else if (ls.texture && ls.texture->type() != TEXTURE_3D) {
            vulkanUse(ls.texture->sync(), VulkanUse::TransferWrite);
            VkCommandBuffer cmd = vulkanTransfer();
            const VkClearColorValue value = clearColor(ls.texture->pixelFormat(), r, g, b, a);
            // One mip level is cleared, the one that was attached, but in all layers of the
            // texture.
            VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, ls.mip, 1, 0, ls.texture->layers()};
            vkCmdClearColorImage(cmd, ls.texture->image(), VK_IMAGE_LAYOUT_GENERAL, &value, 1, &range);
            restart = true;
        }
    }
    const uint32_t attachmentMask = (uint32_t)(mask & 0x3FF);
    if (attachmentMask) {
        const float color[4] = {r, g, b, a};
        // Colour bits beyond the attached slots are dropped: with colorCount 2 the limit is 0x3,
        // so a request for 0xF clears slots 0 and 1. Depth and stencil bits survive only if the
        // pass has them, and a mask that ends at 0 starts no clear pass.
        uint32_t used = attachmentMask & ((1u << mPass->colorCount) - 1);
        if (mPass->depth.view)
            used |= attachmentMask & 0x100;
        if (mPass->stencil)
            used |= attachmentMask & 0x200;
        if (used) {
            vulkanRenderClearPass(*mPass, used, color, depth, stencil);
            restart = true;
        }
    }
    if (restart)
        vulkanRenderNewPass(*mPass);
}

// A multisampled surface cannot be copied: resolve the rectangle (image rows, origin at
// the top) into a new single-sample image of the same format first. False (reported)
// for depth, which is not resolved.
bool VulkanOutput::resolveSurface(const Surface& surface, VkImage image, VulkanSyncState& sync, uint32_t vkFormat,
                                  int32_t x, int32_t y, uint32_t width, uint32_t height,
                                  VulkanRenderBuffer& resolved) const
{
    if (vulkanAspect(surface.pixelFormat) != VK_IMAGE_ASPECT_COLOR_BIT) {
        RUX_ERROR("a multisampled depth/stencil buffer cannot be copied");
        return false;
    }
    // The target is as large as the whole pass, not the rectangle, so that the rectangle sits at
    // the same offset in both images and callers can go on with the coordinates they have. mPass
    // must exist; both callers test it.
    RenderBufferDesc desc;
    desc.width = (uint16_t)mPass->width;
    desc.height = (uint16_t)mPass->height;
    desc.samples = 1;
    desc.format = surface.pixelFormat;
    // Source and target of a resolve must have the same format. sRGB is set only where the surface
    // has the sRGB variant and that variant differs from the linear one; R16_UNORM, equal in both
    // columns, gives false.
    desc.sRGB = vulkanPixelFormat(surface.pixelFormat, true) == (VkFormat)vkFormat &&
                vulkanPixelFormat(surface.pixelFormat, false) != (VkFormat)vkFormat;
    if (!resolved.onCreate(desc))
        return false;
    // The caller's state object is updated, not a copy, so later uses of the source know of this
    // read.
    vulkanUse(sync, VulkanUse::TransferRead);
    vulkanUse(resolved.sync(), VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkImageResolve region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.srcOffset = {x, y, 0};
    region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstOffset = {x, y, 0};
    region.extent = {width, height, 1};
    vkCmdResolveImage(cmd, image, VK_IMAGE_LAYOUT_GENERAL, resolved.image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    return true;
}

// Blocks until the GPU has delivered the pixels, then writes them tightly packed with the bottom
// row first. An empty rectangle, an empty slot or a null destination returns false before anything
// is recorded. The destination must hold width times height pixels.
bool VulkanOutput::onReadBack(void* destination, const Rect& rect, uint32_t slot, uint32_t outputHeight) const
{
    if (slot > 8 || !destination)
        return false;
    const Surface& surface = mSurfaces[slot];
    VkImage image = VK_NULL_HANDLE;
    VulkanSyncState* sync = nullptr;
    if (surface.texture) {
        image = surface.texture->image();
        sync = &surface.texture->sync();
    } else if (surface.buffer) {
        image = surface.buffer->image();
        sync = &surface.buffer->sync();
    }
    if (!image || !rect.width || !rect.height)
        return false;
    const uint8_t format = surface.pixelFormat;
    VulkanRenderBuffer resolved;
    if (mPass && mPass->samples > 1) {
        const uint32_t vkFormat = surface.texture ? surface.texture->vulkanFormat() : surface.buffer->vulkanFormat();
        // The rectangle is passed in image rows: for output height 100, y 10 and height 20 it
        // starts at row 70 and ends at row 89.
        if (!resolveSurface(surface, image, *sync, vkFormat, (int32_t)rect.x,
                            (int32_t)(outputHeight - rect.y - rect.height), rect.width, rect.height, resolved))
            return false;
        image = resolved.image();
        sync = &resolved.sync();
    }
    const uint32_t bits = TextureDesc::getPixelFormatBitSize(format);
    // Rows have no padding, which matches a copy region whose buffer row length is left at 0. Ten
    // pixels of 32 bits make 40 bytes; the 64-bit type keeps large rectangles from overflowing.
    const uint64_t row = (uint64_t)rect.width * bits / 8;
    const uint64_t size = row * rect.height;
    VulkanBufferAllocation staging;
    if (!staging.create(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VulkanMemoryKind::Readback))
        return false;
    VulkanSyncState stagingSync;
    vulkanUse(*sync, VulkanUse::TransferRead);
    vulkanUse(stagingSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkBufferImageCopy copy{};
    VkImageAspectFlags aspect = vulkanAspect(format);
    // A copy between image and buffer takes a single aspect, so for depth-stencil surfaces the
    // depth is read and the stencil left out.
    if (aspect & VK_IMAGE_ASPECT_DEPTH_BIT)
        aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    // A 3D image has one array layer, so the slice is chosen by the z offset below instead of the
    // layer index.
    const bool is3D = surface.texture && surface.texture->type() == TEXTURE_3D;
    copy.imageSubresource = {aspect, surface.mip, is3D ? 0 : surface.slice, 1};
    // Rectangles count rows from the bottom; the image's rows start at the top.
    copy.imageOffset = {(int32_t)rect.x, (int32_t)(outputHeight - rect.y - rect.height),
                        is3D ? (int32_t)surface.slice : 0};
    copy.imageExtent = {rect.width, rect.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_GENERAL, staging.buffer, 1, &copy);
    // Makes the copy visible to the CPU. This and vulkanFinish() must both come before the mapped
    // bytes are read, or the loop could see old contents.
    vulkanUse(stagingSync, VulkanUse::HostRead);
    vulkanFinish();
    // The last image row (the bottom) comes first.
    const auto* src = (const uint8_t*)staging.mapped;
    auto* dst = (uint8_t*)destination;
    // With 20 rows, destination row 0 comes from staging row 19, the lowest row of the rectangle
    // in the image.
    for (uint32_t y = 0; y < rect.height; ++y)
        memcpy(dst + (uint64_t)y * row, src + (uint64_t)(rect.height - 1 - y) * row, row);
    staging.release();
    return true;
}

// Unlike onReadBack() this only records the copy and does not wait for the GPU. No rows are
// reversed, since source and destination both store the top row first; only the offsets are
// converted.
bool VulkanOutput::onCopyToTexture(const VulkanTexture& texture, uint32_t textureHeight, const Rect& rect, uint32_t x,
                                   uint32_t y, uint32_t slot, uint32_t outputHeight) const
{
    if (slot > 8)
        return false;
    const Surface& surface = mSurfaces[slot];
    VkImage image = surface.texture ? surface.texture->image() : surface.buffer ? surface.buffer->image() : nullptr;
    VulkanSyncState* sync = surface.texture ? &surface.texture->sync()
                            : surface.buffer ? &surface.buffer->sync()
                                             : nullptr;
    if (!image || !texture.image())
        return false;
    VulkanRenderBuffer resolved;
    // The resolved image keeps the rectangle at its old offset, so the source offset below fits
    // with or without a resolve.
    if (mPass && mPass->samples > 1) {
        const uint32_t vkFormat = surface.texture ? surface.texture->vulkanFormat() : surface.buffer->vulkanFormat();
        if (!resolveSurface(surface, image, *sync, vkFormat, (int32_t)rect.x,
                            (int32_t)(outputHeight - rect.y - rect.height), rect.width, rect.height, resolved))
            return false;
        image = resolved.image();
        sync = &resolved.sync();
    }
    VkImageAspectFlags aspect = vulkanAspect(surface.pixelFormat);
    vulkanUse(*sync, VulkanUse::TransferRead);
    vulkanUse(texture.sync(), VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    VkImageCopy region{};
    region.srcSubresource = {aspect, 0, 0, 1};
    region.srcOffset = {(int32_t)rect.x, (int32_t)(outputHeight - rect.y - rect.height), 0};
    region.dstSubresource = {aspect, 0, 0, 1};
    // The flip uses the texture's own height, which may differ from the output's: a block of 64
    // rows at y 0 in a texture of height 256 starts at image row 192.
    region.dstOffset = {(int32_t)x, (int32_t)(textureHeight - y - rect.height), 0};
    region.extent = {rect.width, rect.height, 1};
    vkCmdCopyImage(cmd, image, VK_IMAGE_LAYOUT_GENERAL, texture.image(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    return true;
}

// Frees the pass description and forgets the references; the attached textures and buffers belong
// to others and are not touched. Calling it twice is harmless, because the pass pointer is null
// after the first time.
void VulkanOutput::onDestroy()
{
    delete mPass;
    mPass = nullptr;
    std::fill(std::begin(mSurfaces), std::end(mSurfaces), Surface());
    std::fill(std::begin(mLoadStore), std::end(mLoadStore), LoadStore());
    mLoadStoreCount = 0;
}

} // namespace rux
