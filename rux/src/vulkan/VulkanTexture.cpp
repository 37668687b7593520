/*
 * Owns a Vulkan image together with its cached views, optional sampler, staging buffer for mapping
 * and slot in the global binding table. Creation makes the image, gives it memory, puts it in its
 * working layout, uploads initial levels and then publishes a view in the global table. Uploads,
 * mapping, copies and mipmap generation follow one pattern: declare the use on the shared sync
 * state, fetch the transfer command buffer, record the command with the image in the GENERAL
 * layout. Binding stores a pointer to the texture in per-stage tables and marks descriptors dirty,
 * so moving and destroying must update those tables too.
 */
#include "rux/src/vulkan/VulkanTexture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Texture.h"
#include "rux/src/vulkan/VulkanBinding.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanCommands.h"
#include "rux/src/vulkan/VulkanCore.h"
#include "rux/src/vulkan/VulkanFormats.h"
#include "rux/src/vulkan/VulkanMemory.h"
#include "rux/src/vulkan/VulkanSampler.h"
#include "rux/src/vulkan/VulkanState.h"

namespace rux {

namespace {

// Indexed by the texture's swizzle bytes: 0 to 3 pick a channel, 4 gives constant zero and 5
// constant one.
const VkComponentSwizzle sSwizzle[6] = {
    VK_COMPONENT_SWIZZLE_R, VK_COMPONENT_SWIZZLE_G, VK_COMPONENT_SWIZZLE_B,
    VK_COMPONENT_SWIZZLE_A, VK_COMPONENT_SWIZZLE_ZERO, VK_COMPONENT_SWIZZLE_ONE,
};

// Halves per level and never drops below 1, so a width of 5 gives 5, 2, 1, 1. The level must stay
// below 32, the bit width of the shifted value.
uint32_t levelSize(uint32_t size, uint32_t level) { return std::max(1u, size >> level); }
// Rounds up to the 4-texel edge of a compressed block: 5 becomes 8, while 8 stays 8.
uint32_t textureRoundUp4(uint32_t x) { return (x + 3) & ~3u; }

// Bytes of a tightly packed region of w x h x d texels (block formats: whole blocks).
uint64_t regionBytes(uint8_t format, uint32_t w, uint32_t h, uint32_t d)
{
    // The size is counted in bits per texel because compressed formats can use less than a byte
    // each. At 4 bits, a 5x5 region counts as 8x8 texels, which is 32 bytes or four 8-byte blocks.
    const uint64_t bits = TextureDesc::getPixelFormatBitSize(format);
    if (pixelFormatIsBlockCompressed(format))
        return (uint64_t)textureRoundUp4(w) * textureRoundUp4(h) * d * bits / 8;
    return (uint64_t)w * h * d * bits / 8;
}

// Bytes of one row as Vulkan walks it in a buffer: texel rows, or rows of blocks.
uint64_t rowBytes(uint8_t format, uint32_t w)
{
    // A block row spans four texel rows, hence the factor 4. At 4 bits per texel, a width of 5
    // gives 8 * 4 * 4 / 8 = 16 bytes, two blocks.
    const uint64_t bits = TextureDesc::getPixelFormatBitSize(format);
    if (pixelFormatIsBlockCompressed(format))
        return (uint64_t)textureRoundUp4(w) * 4 * bits / 8;
    return (uint64_t)w * bits / 8;
}

// Counts the rows that rowBytes measures; a compressed height of 5 has 2 block rows. The two must
// be used together, since their product is the size of one depth plane.
uint32_t rowCount(uint8_t format, uint32_t h)
{
    return pixelFormatIsBlockCompressed(format) ? textureRoundUp4(h) / 4 : h;
}

} // namespace

// Takes over every handle and leaves the source empty, so destroying the source later releases
// nothing. Handles already held here are overwritten, not released, which is why the assignment
// operator calls onDestroy first.
void VulkanTexture::moveFrom(VulkanTexture& o)
{
    mImage = std::exchange(o.mImage, nullptr);
    mMemory = std::exchange(o.mMemory, nullptr);
    mViews = std::move(o.mViews);
    // The standard leaves a moved-from vector unspecified, and a view left behind would be
    // released a second time by the source's onDestroy.
    o.mViews.clear();
    mSampler = std::exchange(o.mSampler, nullptr);
    mStaging = std::exchange(o.mStaging, nullptr);
    mStagingMemory = std::exchange(o.mStagingMemory, nullptr);
    mStagingPointer = std::exchange(o.mStagingPointer, nullptr);
    mMapMode = std::exchange(o.mMapMode, kUnmapped);
    // The global slot follows the image. With -1 left behind, the source cannot unstage a slot
    // that now belongs to this object.
    mGlobalIndex = std::exchange(o.mGlobalIndex, -1);
    mMappedMip = std::exchange(o.mMappedMip, 0);
    // Plain description is copied and stays in the source as well; without an image it has no
    // effect there.
    mType = o.mType;
    mFormat = o.mFormat;
    mVkFormat = o.mVkFormat;
    mAspect = o.mAspect;
    mWidth = o.mWidth;
    mHeight = o.mHeight;
    mDepth = o.mDepth;
    mLayers = o.mLayers;
    mMipLevels = o.mMipLevels;
    memcpy(mSwizzle, o.mSwizzle, 4);
    mSync = o.mSync;
    o.mSync = VulkanSyncState();
    // The stage tables hold raw texture pointers written by onBind, so entries that name the old
    // object have to be pointed at this one.
    vulkanRetargetBindings(&o, this);
}

VulkanTexture::VulkanTexture(VulkanTexture&& other) noexcept { moveFrom(other); }

VulkanTexture& VulkanTexture::operator=(VulkanTexture&& other) noexcept
{
    if (this != &other) {
        // Releases the image and gives its global index back before moveFrom overwrites both.
        onDestroy(true);
        moveFrom(other);
    }
    return *this;
}

// The type argument is ignored, as all texture types draw from the same table. The allocator's
// invalid marker becomes -1, the value used throughout for "no slot".
int32_t VulkanTexture::onAllocateGlobalResourceIndex(uint8_t, uint32_t count)
{
    const uint32_t first = vulkanAllocateGlobalBindings(count);
    return first == BitmapAllocator::kInvalid ? -1 : (int32_t)first;
}

void VulkanTexture::onDeallocateGlobalResourceIndex(uint8_t, int32_t first, uint32_t count)
{
    // A negative index means that nothing was allocated; cast to unsigned it would name a huge
    // slot.
    if (first >= 0)
        vulkanDeallocateGlobalBindings((uint32_t)first, count);
}

// No image may be held on entry, because the new handle is written straight into mImage. Each
// failure after the image exists releases what was made so far, so false leaves no image behind. A
// non-negative globalIndex is a slot chosen by the caller; otherwise a global texture allocates
// its own.
bool VulkanTexture::onCreate(const TextureDesc& desc, const TextureData* data, uint32_t count, int32_t globalIndex)
{
    const VkFormat format = vulkanPixelFormat(desc.format, desc.sRGB);
    if (format == VK_FORMAT_UNDEFINED) {
        RUX_ERROR("pixel format has no Vulkan format");
        return false;
    }
    mType = desc.type;
    mFormat = desc.format;
    mVkFormat = (uint32_t)format;
    mAspect = vulkanAspect(desc.format);
    mWidth = desc.width;
    mHeight = desc.height;
    // The descriptor's depth has two meanings. With depth 8, a 3D texture gets mDepth 8 and
    // mLayers 1, and a 2D array gets mDepth 1 and mLayers 8. A cube has 6 layers whatever the
    // depth says.
    mDepth = desc.type == TEXTURE_3D ? desc.depth : 1;
    mLayers = desc.type == TEXTURE_2D_ARRAY ? desc.depth : desc.type == TEXTURE_CUBE ? 6 : 1;
    mMipLevels = desc.mipLevels;
    memcpy(mSwizzle, desc.swizzle, 4);

    auto info = vkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = desc.type == TEXTURE_3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {mWidth, mHeight, mDepth};
    info.mipLevels = mMipLevels;
    info.arrayLayers = mLayers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Both transfer directions are requested for every texture, since mapping, copying, uploading
    // and mipmap generation may each need them later.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (desc.loadStore)
        info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (desc.renderTarget)
        info.usage |= pixelFormatIsDepth(desc.format) ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                                                      : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.type == TEXTURE_CUBE)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if (desc.type == TEXTURE_3D && desc.renderTarget)
        info.flags |= VK_IMAGE_CREATE_2D_ARRAY_COMPATIBLE_BIT; // its depth planes are attached as 2D
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    const VkResult result = vkCreateImage(vkDevice(), &info, nullptr, &mImage);
    if (result != VK_SUCCESS) {
        // onDestroy and the copy methods take a non-null mImage as proof of an image.
        mImage = nullptr;
        RUX_ERRORF("cannot create image: %s", vulkanResultName(result));
        return false;
    }
    char what[64];
    snprintf(what, sizeof(what), "texture %ux%ux%u (format %u)", mWidth, mHeight, mDepth * mLayers,
             (unsigned)desc.format);
    if (!vulkanAllocateImage(mImage, mMemory, what)) {
        vkDestroyImage(vkDevice(), mImage, nullptr);
        mImage = nullptr;
        if (mMemory)
            vulkanFreeMemory(mMemory);
        mMemory = nullptr;
        return false;
    }
    // Must come before any transfer, as the copies and blits in this class name the GENERAL
    // layout. It also starts the sync state that later uses build on.
    vulkanInitImageLayout(mSync, mImage, mAspect);
    // Set before the upload, so that the tracking already knows the texture is reachable by index
    // when the first write is declared.
    mSync.global = desc.global;
    if (count && data && !uploadInitialData(desc, data, count)) {
        onDestroy(true);
        return false;
    }
    if (desc.global) {
        const int32_t slot = globalIndex >= 0 ? globalIndex : onAllocateGlobalResourceIndex(desc.type, 1);
        if (slot < 0) {
            // The table is full (reported). A global texture without a slot would hand
            // its readers index -1, a read past the table.
            onDestroy(true);
            return false;
        }
        mGlobalIndex = slot;
        // Comes last, when the image has its memory, layout and contents, because the table entry
        // needs a view of the finished image.
        writeGlobal();
    }
    return true;
}

// The data array holds one entry per slice, and levels with a null pointer are skipped and keep
// undefined contents. Finding nothing to upload counts as success. All regions go through a single
// copy command, so one declared write covers them.
bool VulkanTexture::uploadInitialData(const TextureDesc& desc, const TextureData* data, uint32_t count)
{
    // Pack every given level of every slice tightly into one staging buffer.
    struct Region {
        uint32_t slice, level, w, h, d;
        uint64_t offset;
    };
    std::vector<Region> regions;
    uint64_t total = 0;
    for (uint32_t slice = 0; slice < count; ++slice) {
        for (uint32_t level = 0; level < mMipLevels; ++level) {
            if (!data[slice].mips[level])
                continue;
            Region r{slice, level, levelSize(mWidth, level), levelSize(mHeight, level), levelSize(mDepth, level), 0};
            // Vulkan wants the buffer offset of a copy to be a multiple of the texel or block
            // size; a multiple of 16 suits sizes of 1, 2, 4, 8 and 16 bytes. A total of 20 moves
            // the next region to 32.
            total = (total + 15) & ~15ull;
            r.offset = total;
            total += regionBytes(desc.format, r.w, r.h, r.d);
            regions.push_back(r);
        }
    }
    if (regions.empty())
        return true;
    VulkanBufferAllocation staging;
    if (!staging.create(total, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VulkanMemoryKind::Upload))
        return false;
    std::vector<VkBufferImageCopy> copies;
    for (const Region& r : regions) {
        const TextureData& d = data[r.slice];
        const uint64_t row = rowBytes(desc.format, r.w);
        const uint32_t rows = rowCount(desc.format, r.h);
        // A pitch of 0, or one smaller than a packed row, is taken as tightly packed. With 16-byte
        // rows, a pitch of 0 gives 16 and a pitch of 64 is kept. The slice pitch below is handled
        // the same way, based on the row pitch chosen here.
        const uint64_t srcRow = std::max<uint64_t>(d.rowPitch[r.level], row);
        const uint64_t srcSlice = std::max<uint64_t>(d.slicePitch[r.level], srcRow * rows);
        auto* out = (uint8_t*)staging.mapped + r.offset;
        // Source rows may be padded while the staging copy is tight, so rows are copied one at a
        // time. The region leaves its row length and image height at 0, which tells Vulkan that
        // the buffer is tightly packed.
        for (uint32_t z = 0; z < r.d; ++z)
            for (uint32_t y = 0; y < rows; ++y)
                memcpy(out + (z * rows + y) * row, (const uint8_t*)d.mips[r.level] + z * srcSlice + y * srcRow, row);
        VkBufferImageCopy copy{};
        copy.bufferOffset = r.offset;
        // A copy between buffer and image must name exactly one aspect, so a depth-stencil image
        // transfers only its depth. A 3D image has a single layer, and its planes are covered by
        // the extent's depth instead.
        copy.imageSubresource = {mAspect & VK_IMAGE_ASPECT_DEPTH_BIT ? (VkImageAspectFlags)VK_IMAGE_ASPECT_DEPTH_BIT
                                                                     : (VkImageAspectFlags)mAspect,
                                 r.level, desc.type == TEXTURE_3D ? 0 : r.slice, 1};
        copy.imageExtent = {r.w, r.h, r.d};
        copies.push_back(copy);
    }
    vulkanUse(mSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    vkCmdCopyBufferToImage(cmd, staging.buffer, mImage, VK_IMAGE_LAYOUT_GENERAL, (uint32_t)copies.size(),
                           copies.data());
    staging.release();
    return true;
}

// Publishes the view that matches the texture's own type, and does nothing without a slot.
// onSetGlobalResourceIndex relies on that when it clears the index.
void VulkanTexture::writeGlobal() const
{
    if (mGlobalIndex < 0)
        return;
    uint8_t kind = (uint8_t)VulkanViewKind::Tex2D;
    if (mType == TEXTURE_2D_ARRAY)
        kind = (uint8_t)VulkanViewKind::Tex2DArray;
    else if (mType == TEXTURE_3D)
        kind = (uint8_t)VulkanViewKind::Tex3D;
    else if (mType == TEXTURE_CUBE)
        kind = (uint8_t)VulkanViewKind::Cube;
    vulkanWriteGlobalImage((uint32_t)mGlobalIndex, (VulkanViewKind)kind, getSampledView(kind));
}

bool VulkanTexture::onCreateSampler(const SamplerDesc& desc)
{
    // The new sampler is made before the old one is let go, so a failure leaves the current
    // sampler in place.
    VkSampler sampler = VulkanSampler::createState(desc);
    if (!sampler)
        return false;
    vulkanDeallocate(mSampler);
    mSampler = sampler;
    // Descriptors may still name the previous sampler, so they have to be written again before the
    // next draw.
    vulkan_state.dirty |= kDirtyDescriptors;
    return true;
}

// Returns a cached view or creates one and adds it to mViews. The texture keeps ownership, so
// callers must not destroy the result, and it is valid only until onDestroy. A null result means
// no image or a failed creation; failures are not cached, so the next call tries again.
VkImageView VulkanTexture::getView(uint8_t kind, uint32_t baseMip, uint32_t levels, uint32_t baseLayer,
                                   uint32_t layers, bool storage) const
{
    if (!mImage)
        return VK_NULL_HANDLE;
    // Zero asks for all levels from baseMip down: with 5 levels, baseMip 2 gives 3. The clamp
    // keeps the count at 1 or more when baseMip is past the end. It is resolved before the lookup,
    // so 0 and the equal explicit count share one cached view.
    if (levels == 0)
        levels = mMipLevels - std::min(baseMip, mMipLevels - 1);
    for (const View& v : mViews)
        if (v.kind == kind && v.storage == storage && v.baseMip == baseMip && v.levels == levels &&
            v.baseLayer == baseLayer && v.layers == layers)
            return v.view;
    auto info = vkStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    info.image = mImage;
    info.viewType = vulkanViewType((VulkanViewKind)kind);
    info.format = (VkFormat)mVkFormat;
    // Vulkan requires the identity swizzle for storage and attachment views, which the zeroed
    // components already mean. The flag is part of the cache key because the same range can exist
    // with and without a swizzle.
    if (!storage) {
        // The modulo keeps any swizzle byte inside the six-entry table.
        info.components = {sSwizzle[mSwizzle[0] % 6], sSwizzle[mSwizzle[1] % 6], sSwizzle[mSwizzle[2] % 6],
                           sSwizzle[mSwizzle[3] % 6]};
    }
    // Views of depth-stencil images show the depth.
    const VkImageAspectFlags aspect =
        (mAspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? (VkImageAspectFlags)VK_IMAGE_ASPECT_DEPTH_BIT : (VkImageAspectFlags)mAspect;
    info.subresourceRange = {aspect, baseMip, levels, baseLayer, layers};
    VkImageView view = VK_NULL_HANDLE;
    const VkResult result = vkCreateImageView(vkDevice(), &info, nullptr, &view);
    if (result != VK_SUCCESS) {
        RUX_ERRORF("cannot create image view: %s", vulkanResultName(result));
        return VK_NULL_HANDLE;
    }
    mViews.push_back({kind, (uint8_t)storage, (uint8_t)baseMip, (uint8_t)levels, (uint16_t)baseLayer,
                      (uint16_t)layers, view});
    return view;
}

// Gives the view a shader's declared kind needs, over all mip levels, or null when the image
// cannot serve that kind. Arrays and cubes can be read as Tex2D, which shows layer 0, or as
// Tex2DArray, which shows all layers; 3D images only as Tex3D.
VkImageView VulkanTexture::getSampledView(uint8_t kind) const
{
    switch ((VulkanViewKind)kind) {
    case VulkanViewKind::Tex2D:
        if (mType == TEXTURE_3D)
            return VK_NULL_HANDLE;
        return getView(kind, 0, 0, 0, 1, false);
    case VulkanViewKind::Tex2DArray:
        if (mType == TEXTURE_3D)
            return VK_NULL_HANDLE;
        return getView(kind, 0, 0, 0, mLayers, false);
    case VulkanViewKind::Tex3D:
        return mType == TEXTURE_3D ? getView(kind, 0, 0, 0, 1, false) : VK_NULL_HANDLE;
    case VulkanViewKind::Cube:
        return mType == TEXTURE_CUBE ? getView(kind, 0, 0, 0, 6, false) : VK_NULL_HANDLE;
    case VulkanViewKind::CubeArray:
        // Cube array views depend on an optional device feature. The result is an array of one
        // cube, using the same 6 layers as the Cube case.
        return mType == TEXTURE_CUBE && vulkan_device->imageCubeArray ? getView(kind, 0, 0, 0, 6, false)
                                                                      : VK_NULL_HANDLE;
    default: return VK_NULL_HANDLE;
    }
}

// Storage views cover exactly one mip level. There is no cube case: a cube is written as a 2D
// array of its 6 faces.
VkImageView VulkanTexture::getStorageView(uint8_t kind, uint32_t mip) const
{
    if (mip >= mMipLevels)
        return VK_NULL_HANDLE;
    switch ((VulkanViewKind)kind) {
    case VulkanViewKind::Tex2D:
        return mType == TEXTURE_3D ? VK_NULL_HANDLE : getView(kind, mip, 1, 0, 1, true);
    case VulkanViewKind::Tex2DArray:
        return mType == TEXTURE_3D ? VK_NULL_HANDLE : getView(kind, mip, 1, 0, mLayers, true);
    case VulkanViewKind::Tex3D:
        return mType == TEXTURE_3D ? getView(kind, mip, 1, 0, 1, true) : VK_NULL_HANDLE;
    default: return VK_NULL_HANDLE;
    }
}

// Passes true for storage although this is an attachment, because that is what makes getView leave
// out the texture's swizzle.
VkImageView VulkanTexture::getAttachmentView(uint32_t mip, uint32_t slice) const
{
    // A 3D texture's depth plane is a layer of its 2D-array-compatible view.
    return getView((uint8_t)VulkanViewKind::Tex2D, mip, 1, slice, 1, true);
}

// Slot numbers start at 1, and 0 means the shader has no such parameter. Resource slot 3 fills
// resources[2] and raises resourceCount to at least 3. Only this object's address is recorded; it
// must stay valid until it is unbound, moved or destroyed.
void VulkanTexture::onBind(const ParamSlots& slots) const
{
    if (slots.stage >= VulkanState::kStages)
        return;
    VulkanStageTables& stage = vulkan_state.stages[slots.stage];
    if (slots.resource >= 1 && slots.resource <= VulkanStageTables::kResources) {
        stage.resources[slots.resource - 1] = {this, VulkanBindingKind::Texture, 0};
        stage.resourceCount = std::max<uint16_t>(stage.resourceCount, slots.resource);
    }
    if (slots.sampler >= 1 && slots.sampler <= VulkanStageTables::kSamplers) {
        stage.samplers[slots.sampler - 1] = {this, VulkanBindingKind::TextureSampler, 0};
        stage.samplerCount = std::max<uint16_t>(stage.samplerCount, slots.sampler);
    }
    vulkan_state.dirty |= kDirtyDescriptors;
}

// Clears the entries but leaves the counts as they are, since higher slots may still be in use. An
// empty entry inside the counted range is therefore normal.
void VulkanTexture::onBindNone(const ParamSlots& slots) const
{
    if (slots.stage >= VulkanState::kStages)
        return;
    VulkanStageTables& stage = vulkan_state.stages[slots.stage];
    if (slots.resource >= 1 && slots.resource <= VulkanStageTables::kResources)
        stage.resources[slots.resource - 1] = VulkanBindingEntry();
    if (slots.sampler >= 1 && slots.sampler <= VulkanStageTables::kSamplers)
        stage.samplers[slots.sampler - 1] = VulkanBindingEntry();
    vulkan_state.dirty |= kDirtyDescriptors;
}

// Maps one level of one slice through a staging buffer, as an optimally tiled image has no layout
// the CPU could address. Reading copies the image out and waits for the GPU. Any other mode
// returns staging memory without the image's current contents, so the caller has to fill the whole
// level. Only one mapping can exist at a time.
bool VulkanTexture::onMap(uint8_t mode, uint32_t mip, uint32_t slice, MappedTexture& out)
{
    if (mMapMode != kUnmapped) {
        RUX_ERROR("this texture is already mapped; call unmap first");
        return false;
    }
    const uint32_t w = levelSize(mWidth, mip), h = levelSize(mHeight, mip), d = levelSize(mDepth, mip);
    const uint64_t size = regionBytes(mFormat, w, h, d);
    VulkanBufferAllocation staging;
    const bool read = mode == BUFFER_MAP_READ;
    if (!staging.create(size, read ? VK_BUFFER_USAGE_TRANSFER_DST_BIT : VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                        read ? VulkanMemoryKind::Readback : VulkanMemoryKind::Upload))
        return false;
    // The staging buffer now belongs to the texture and is kept until onUnmap or onDestroy.
    mStaging = staging.buffer;
    mStagingMemory = staging.memory;
    mStagingPointer = staging.mapped;
    if (read) {
        VulkanSyncState stagingSync;
        vulkanUse(mSync, VulkanUse::TransferRead);
        vulkanUse(stagingSync, VulkanUse::TransferWrite);
        VkCommandBuffer cmd = vulkanTransfer();
        VkBufferImageCopy copy{};
        copy.imageSubresource = {(mAspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? (VkImageAspectFlags)VK_IMAGE_ASPECT_DEPTH_BIT
                                                                      : (VkImageAspectFlags)mAspect,
                                 mip, mType == TEXTURE_3D ? 0 : slice, 1};
        copy.imageExtent = {w, h, d};
        vkCmdCopyImageToBuffer(cmd, mImage, VK_IMAGE_LAYOUT_GENERAL, mStaging, 1, &copy);
        // Declared after the copy, so that the transfer's writes become visible to the CPU; the
        // finish that follows makes sure the copy has run before the pointer is handed out.
        vulkanUse(stagingSync, VulkanUse::HostRead);
        vulkanFinish();
    }
    mMapMode = mode;
    mMappedMip = (uint16_t)mip;
    out.data = mStagingPointer;
    // The staging data is tight, so the pitch is the size divided by all rows. A 5x5 level at 4
    // bits per texel has 32 bytes in 2 block rows, giving 16. For compressed formats this is the
    // pitch of a block row, not of a texel row.
    out.rowPitch = (uint32_t)(size / ((uint64_t)d * rowCount(mFormat, h)));
    out.slicePitch = (uint32_t)(size / d);
    return true;
}

// Ends the mapping and, after a write, records the copy from staging into the image. The level
// must be the one that was mapped, because the staging buffer was sized for it. A rejected call
// leaves the mapping intact.
bool VulkanTexture::onUnmap(uint32_t mip, uint32_t slice)
{
    if (mMapMode == kUnmapped) {
        RUX_ERROR("cannot unmap this texture; it is not mapped");
        return false;
    }
    if (mip != mMappedMip) {
        RUX_ERRORF("cannot unmap this mip level (%i), it does not correspond to the level passed to map()", (int)mip);
        return false;
    }
    // A read mapping changed nothing in the image, so it skips straight to releasing the staging
    // buffer.
    if (mMapMode == 1) { // BUFFER_MAP_WRITE
        const uint32_t w = levelSize(mWidth, mip), h = levelSize(mHeight, mip), d = levelSize(mDepth, mip);
        vulkanUse(mSync, VulkanUse::TransferWrite);
        VkCommandBuffer cmd = vulkanTransfer();
        VkBufferImageCopy copy{};
        copy.imageSubresource = {(mAspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? (VkImageAspectFlags)VK_IMAGE_ASPECT_DEPTH_BIT
                                                                      : (VkImageAspectFlags)mAspect,
                                 mip, mType == TEXTURE_3D ? 0 : std::min(slice, mLayers - 1), 1};
        copy.imageExtent = {w, h, d};
        vkCmdCopyBufferToImage(cmd, mStaging, mImage, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    }
    vulkanDeallocate(mStaging);
    vulkanDeallocate(mStagingMemory);
    mStagingPointer = nullptr;
    mMapMode = kUnmapped;
    mMappedMip = 0;
    return true;
}

// Copies all levels and layers. The regions are sized by this texture, so the source needs at
// least as many levels and layers and levels at least as large.
bool VulkanTexture::onCopy(const VulkanTexture& source)
{
    if (!mImage || !source.mImage)
        return false;
    std::vector<VkImageCopy> regions;
    for (uint32_t level = 0; level < mMipLevels; ++level) {
        VkImageCopy r{};
        r.srcSubresource = {mAspect & VK_IMAGE_ASPECT_COLOR_BIT ? (VkImageAspectFlags)VK_IMAGE_ASPECT_COLOR_BIT
                                                                : (VkImageAspectFlags)source.mAspect,
                            level, 0, mLayers};
        r.dstSubresource = {mAspect, level, 0, mLayers};
        r.srcSubresource.aspectMask = source.mAspect;
        r.extent = {levelSize(mWidth, level), levelSize(mHeight, level), levelSize(mDepth, level)};
        regions.push_back(r);
    }
    vulkanUse(source.mSync, VulkanUse::TransferRead);
    vulkanUse(mSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    vkCmdCopyImage(cmd, source.mImage, VK_IMAGE_LAYOUT_GENERAL, mImage, VK_IMAGE_LAYOUT_GENERAL,
                   (uint32_t)regions.size(), regions.data());
    return true;
}

// Records a copy from a buffer into one level. The row pitch is in bytes per texel row, while
// Vulkan wants the row length in texels, so a pitch that is not a whole number of texels or blocks
// is refused before anything is recorded.
bool VulkanTexture::onCopy(const VulkanBuffer& buffer, uint32_t x, uint32_t y, uint32_t z, uint32_t width,
                           uint32_t height, uint32_t depth, uint32_t rowPitch, uint32_t mip, uint32_t slice,
                           uint64_t offset)
{
    if (!mImage || !buffer.buffer())
        return false;
    const uint32_t bits = TextureDesc::getPixelFormatBitSize(mFormat);
    uint32_t rowLength = 0; // in texels
    if (pixelFormatIsBlockCompressed(mFormat)) {
        // A 4x4 block holds 16 texels, so its bytes are 16 * bits / 8. At 4 bits that is 8 bytes;
        // a rowPitch of 4 makes a block row of 16 bytes, two blocks, and so a row length of 8
        // texels.
        const uint32_t blockBytes = 2 * bits; // 16 texels
        const uint64_t blockRow = 4ull * rowPitch;
        if (blockRow % blockBytes)
            return false;
        rowLength = (uint32_t)(blockRow / blockBytes * 4);
    } else {
        const uint32_t texelBytes = std::max(1u, bits / 8);
        if (rowPitch % texelBytes)
            return false;
        // With 32-bit texels, a pitch of 256 bytes gives a row length of 64.
        rowLength = rowPitch / texelBytes;
    }
    VkBufferImageCopy copy{};
    copy.bufferOffset = offset;
    copy.bufferRowLength = rowLength;
    copy.bufferImageHeight = height;
    copy.imageSubresource = {(mAspect & VK_IMAGE_ASPECT_DEPTH_BIT) ? (VkImageAspectFlags)VK_IMAGE_ASPECT_DEPTH_BIT
                                                                  : (VkImageAspectFlags)mAspect,
                             mip, mType == TEXTURE_3D ? 0 : slice, 1};
    copy.imageOffset = {(int32_t)x, (int32_t)y, (int32_t)z};
    // Block formats copy whole blocks; the region may end at the level's edge.
    uint32_t w = width, h = height;
    if (pixelFormatIsBlockCompressed(mFormat)) {
        // On a level 2 texels wide, a request for a whole block of 4 is cut to 2, which Vulkan
        // accepts because the region reaches the edge. The origin must lie inside the level, as
        // the subtraction is unsigned.
        w = std::min(w, levelSize(mWidth, mip) - x);
        h = std::min(h, levelSize(mHeight, mip) - y);
    }
    copy.imageExtent = {w, h, depth};
    vulkanUse(buffer.sync(), VulkanUse::TransferRead);
    vulkanUse(mSync, VulkanUse::TransferWrite);
    VkCommandBuffer cmd = vulkanTransfer();
    vkCmdCopyBufferToImage(cmd, buffer.buffer(), mImage, VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    return true;
}

// Fills each level by a filtered blit from the one above, so level 0 must hold its contents first
// and the levels must go in order. All layers are handled in one blit. Only the colour aspect is
// named, and 3D textures are refused because the blits cover a single depth plane.
bool VulkanTexture::onGenerateMipmaps()
{
    if (!mImage || mType == TEXTURE_3D)
        return false;
    for (uint32_t level = 1; level < mMipLevels; ++level) {
        // The previous level is read right after it was written.
        vulkanUse(mSync, VulkanUse::TransferRead);
        // The sync state covers the whole image, not single levels, so the read and the write of
        // each step are both declared on it.
        vulkanUse(mSync, VulkanUse::TransferWrite);
        VkCommandBuffer cmd = vulkanTransfer();
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, mLayers};
        // The first offset stays zero, so the blit spans the full level. An 8x2 image goes to 4x1,
        // 2x1 and 1x1.
        blit.srcOffsets[1] = {(int32_t)levelSize(mWidth, level - 1), (int32_t)levelSize(mHeight, level - 1), 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, mLayers};
        blit.dstOffsets[1] = {(int32_t)levelSize(mWidth, level), (int32_t)levelSize(mHeight, level), 1};
        vkCmdBlitImage(cmd, mImage, VK_IMAGE_LAYOUT_GENERAL, mImage, VK_IMAGE_LAYOUT_GENERAL, 1, &blit,
                       VK_FILTER_LINEAR);
    }
    return true;
}

// Moves the texture to another slot, or out of the table when the index is negative. The old entry
// is unstaged with false, the value that in onDestroy stands for not releasing the index, so the
// caller remains in charge of it.
void VulkanTexture::onSetGlobalResourceIndex(int32_t index)
{
    if (index == mGlobalIndex)
        return;
    if (mGlobalIndex >= 0)
        vulkanUnstageGlobalBinding((uint32_t)mGlobalIndex, false);
    mGlobalIndex = index;
    if (index >= 0)
        mSync.global = true; // reads by index now reach it
    writeGlobal();
}

// Releases everything held and returns to the empty state, so a second call does nothing. The
// argument decides whether the global index is given back for reuse or stays reserved for the
// caller.
void VulkanTexture::onDestroy(bool releaseGlobalIndex)
{
    if (!mImage && !mSampler && !mStaging)
        return;
    // References are dropped before the handles go: the stage tables point at this object and the
    // current pass may name its image.
    vulkanForgetBindings(this);
    vulkanForgetImageInPass(mImage);
    if (mGlobalIndex >= 0)
        vulkanUnstageGlobalBinding((uint32_t)mGlobalIndex, releaseGlobalIndex);
    mGlobalIndex = -1;
    // Views refer to the image, so they are released before it, and the image before its memory.
    for (View& v : mViews)
        vulkanDeallocate(v.view);
    mViews.clear();
    vulkanDeallocate(mImage);
    vulkanDeallocate(mMemory);
    vulkanDeallocate(mSampler);
    vulkanDeallocate(mStaging);
    vulkanDeallocate(mStagingMemory);
    mStagingPointer = nullptr;
    mMapMode = kUnmapped;
    mMappedMip = 0;
    // A later image in this object must not inherit the stages, layout or global flag of the old
    // one.
    mSync = VulkanSyncState();
}

} // namespace rux
