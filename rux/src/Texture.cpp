/*
 * Creates, fills, maps, copies and destroys textures, checking arguments here before the Vulkan
 * backend does the work. The shorter create functions all build at most one TextureData and end in
 * the four-argument create(), which is the only place a texture is added to the counters in
 * Render::context(). destroy() takes the same amounts off again, working them out from mDesc, so
 * the descriptor has to keep matching the live image. Whether a texture exists is decided by the
 * backend, not by the descriptor.
 */
#include "rux/src/Texture.h"

#include <utility>

#include "rux/src/BackendImpl.h"
#include "rux/src/Buffer.h"
#include "rux/src/Callback.h"
#include "rux/src/Render.h"
#include "rux/src/vulkan/VulkanBuffer.h"
#include "rux/src/vulkan/VulkanTexture.h"

namespace rux {

// Placed here because VulkanTexture is a complete type in this file.
template class Backend<VulkanTexture>;

Texture::Texture(Texture&& other) noexcept : mDesc(other.mDesc), mDelegate(std::move(other.mDelegate))
{
    // The context counters stay as they are: the image still exists and has only changed owner.
    other.mDesc = TextureDesc();
}

Texture& Texture::operator=(Texture&& other) noexcept
{
    if (this != &other) {
        // Must run before mDesc is replaced, since destroy() works out the bytes to subtract from
        // the old descriptor.
        destroy(true);
        mDesc = other.mDesc;
        mDelegate = std::move(other.mDelegate);
        other.mDesc = TextureDesc();
    }
    return *this;
}

// A null data pointer means no initial contents, whatever count says. A globalIndex of -1 means
// the caller names no index; any other value needs desc.global.
bool Texture::create(const TextureDesc& desc, const TextureData* data, uint32_t count, int32_t globalIndex)
{
    // The old texture goes before anything is checked, so a failed create leaves no texture rather
    // than the previous one.
    destroy(true);
    if (!data)
        count = 0;
    if (desc.type == TEXTURE_CUBE && count != 0 && count != 6) {
        RUX_ERROR("expected TextureData count of 6 for TEXTURE_CUBE");
        return false;
    }
    // An array takes one record per layer or none: with depth 4, only counts of 0 and 4 pass.
    if (desc.type == TEXTURE_2D_ARRAY && count != 0 && count != desc.depth) {
        RUX_ERRORF("expected TextureData count of 0 or %i", (int)desc.depth);
        return false;
    }
    if (desc.type == TEXTURE_3D && count >= 2) {
        RUX_ERROR("expected TextureData count of 1 or 0 for TEXTURE_3D");
        return false;
    }
    if (desc.type == TEXTURE_2D && count > 1) {
        // Only one slice exists; further records would be read past what the image holds.
        RUX_ERROR("expected TextureData count of 1 or 0 for TEXTURE_2D");
        return false;
    }
    if (globalIndex != -1 && !desc.global) {
        RUX_ERROR("global resource index cannot be specified for non-global textures");
        return false;
    }
    if (!desc.valid(true)) {
        RUX_ERROR("invalid TextureDesc");
        return false;
    }
    // Runs after desc itself has been validated, since each record is checked against it.
    for (uint32_t i = 0; i < count; ++i) {
        if (!data[i].valid(desc, true)) {
            RUX_ERROR("invalid TextureData");
            return false;
        }
    }
    if (!Render::getInitialized()) {
        RUX_ERROR("the device layer is not initialized");
        return false;
    }
    mDesc = desc;
    // The sampler is attempted only once the image exists, because || stops at the first failure.
    if (!mDelegate->onCreate(desc, data, count, globalIndex) || !mDelegate->onCreateSampler(desc.sampler)) {
        // Calls the backend directly instead of destroy(), which could subtract this texture from
        // counters it has not been added to yet.
        mDelegate->onDestroy(true);
        mDesc = TextureDesc();
        return false;
    }
    Context& context = Render::context();
    // destroy() computes this again from mDesc, so both places must arrive at the same number or
    // the totals drift.
    const uint64_t bytes = desc.getMemorySize();
    context.textureCount += 1;
    context.textureBytes += bytes;
    if (desc.renderTarget) {
        context.renderTargetCount += 1;
        context.renderTargetBytes += bytes;
    }
    return true;
}

bool Texture::create(const TextureDesc& desc, const void* pixels)
{
    // One pointer cannot describe six faces, and a cube accepts 0 or 6 records, so a cube is
    // created without contents and pixels is ignored.
    if (!pixels || desc.type == TEXTURE_CUBE)
        return create(desc, nullptr, 0, -1);
    TextureData data;
    data.mips[0] = pixels;
    desc.determinePitches(data);
    // Passes exactly one record, so a 2D array with more than one layer is refused here; it needs
    // the overload that takes a count.
    return create(desc, &data, 1, -1);
}

bool Texture::create(const TextureDesc& desc, const TextureData& data) { return create(desc, &data, 1, -1); }

// The range belongs to no Texture object, so the caller has to remember type, first index and
// count to give it back through releaseGlobalRange.
int32_t Texture::allocateGlobalRange(uint8_t type, uint32_t count)
{
    return VulkanTexture::onAllocateGlobalResourceIndex(type, count);
}

void Texture::releaseGlobalRange(uint8_t type, int32_t first, uint32_t count)
{
    VulkanTexture::onDeallocateGlobalResourceIndex(type, first, count);
}

// Follows the same path as the pixel overload of create(), except that the caller picks the index,
// which makes desc.global a requirement.
bool Texture::createWithGlobalIndex(const TextureDesc& desc, int32_t globalIndex, const void* pixels)
{
    if (!pixels || desc.type == TEXTURE_CUBE)
        return create(desc, nullptr, 0, globalIndex);
    TextureData data;
    data.mips[0] = pixels;
    desc.determinePitches(data);
    return create(desc, &data, 1, globalIndex);
}

bool Texture::createWithGlobalIndex(const TextureDesc& desc, int32_t globalIndex, const TextureData& data)
{
    return create(desc, &data, 1, globalIndex);
}

bool Texture::createSampler(const SamplerDesc& desc)
{
    // Asks quietly because the message below says more than the general one valid() would log.
    if (!valid(false)) {
        RUX_ERROR("cannot create sampler, texture is not valid (call create() successfully first)");
        return false;
    }
    mDesc.sampler = desc;
    return mDelegate->onCreateSampler(desc);
}

bool Texture::valid(bool report) const
{
    if (!mDelegate->valid()) {
        if (report)
            RUX_ERROR("texture not allocated");
        return false;
    }
    return true;
}

// Each failure returns a default-constructed MappedTexture, so callers have to examine the result.
MappedTexture Texture::map(uint8_t mode, uint32_t mip, uint32_t slice)
{
    MappedTexture result;
    if (mip >= mDesc.mipLevels) {
        RUX_ERROR("invalid value (mipLevel)");
        return result;
    }
    // A 3D texture has one slice here however deep it is; only cube faces and array layers are
    // addressed by slice.
    const uint32_t slices = mDesc.type == TEXTURE_CUBE ? 6 : mDesc.type == TEXTURE_2D_ARRAY ? mDesc.depth : 1;
    if (slice >= slices) {
        RUX_ERROR("invalid value (slice)");
        return result;
    }
    // Modes 0 and 1 are accepted. The order matters: onMap is reached only for a texture that
    // exists.
    if (mode >= 2 || !valid(true) || !mDelegate->onMap(mode, mip, slice, result)) {
        RUX_ERROR("delegate failed to map texture");
        // Returns a new object rather than result, which the failed onMap may have partly filled.
        return MappedTexture();
    }
    return result;
}

bool Texture::unmap(uint32_t mip, uint32_t slice)
{
    if (!mDelegate->onUnmap(mip, slice)) {
        RUX_ERROR("delegate failed to unmap texture");
        return false;
    }
    return true;
}

// Copies the whole texture, so type, size and mip count must match exactly.
bool Texture::copyFrom(const Texture& other)
{
    if (other.mDesc.type != mDesc.type) {
        RUX_ERROR("texture types do not match");
        return false;
    }
    // Only the bits per pixel have to agree, so two different 32-bit formats can be copied to each
    // other without conversion.
    if (getDesc().getPixelFormatBitSize(other.mDesc.format) != TextureDesc::getPixelFormatBitSize(mDesc.format)) {
        RUX_ERROR("texture formats are not compatible");
        return false;
    }
    if (other.mDesc.width != mDesc.width || other.mDesc.height != mDesc.height || other.mDesc.depth != mDesc.depth) {
        RUX_ERROR("texture sizes do not match");
        return false;
    }
    if (other.mDesc.mipLevels != mDesc.mipLevels) {
        RUX_ERROR("texture mip counts do not match");
        return false;
    }
    if (!mDelegate->onCopy(*other.mDelegate)) {
        RUX_ERROR("texture copy failed");
        return false;
    }
    return true;
}

bool Texture::copyFrom(const Buffer& buffer, uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height,
                       uint32_t depth, uint32_t rowPitch, uint32_t mipLevel, uint32_t slice, uint64_t bufferOffset)
{
    if (!valid(true) || !buffer.valid(true))
        return false;
    // Each mip level halves the size but never drops below 1: a width of 5 gives 2, 1, then 1
    // again, where the plain shift would give 0.
    const uint32_t w = mDesc.width >> mipLevel ? mDesc.width >> mipLevel : 1;
    const uint32_t h = mDesc.height >> mipLevel ? mDesc.height >> mipLevel : 1;
    // Only 3D textures shrink in depth. For other types the limit is 1, so array layers have to be
    // chosen with slice, not z.
    const uint32_t d = mDesc.type == TEXTURE_3D ? (mDesc.depth >> mipLevel ? mDesc.depth >> mipLevel : 1) : 1;
    // The sums are made in 64 bits because 32-bit ones could wrap: x = 4294967295 with width 2
    // would come out as 1 and pass.
    if ((uint64_t)x + width > w || (uint64_t)y + height > h || (uint64_t)z + depth > d) {
        RUX_ERRORF("specified region (x,y,z = %i,%i,%i; w,h,d = %i,%i,%i) is outside of texture bounds", (int)x, (int)y,
                   (int)z, (int)width, (int)height, (int)depth);
        return false;
    }
    if (pixelFormatIsBlockCompressed(mDesc.format)) {
        // These formats store 4×4 pixel blocks, so a copy can start only on a block edge.
        if (x % 4 || y % 4) {
            RUX_ERRORF("x and y offsets (%i x %i) for compressed texture formats must be multiples of 4", (int)x, (int)y);
            return false;
        }
        // Rounds up to whole blocks: 5 becomes 8, while 4 stays 4. It has to follow the bounds
        // check, because a mip 2 pixels wide still occupies a 4-pixel block and the rounded width
        // would be refused.
        width = (width + 3) & ~3u;
        height = (height + 3) & ~3u;
    }
    if (mipLevel >= mDesc.mipLevels) {
        RUX_ERRORF("mip value (%i) exceeds mipmap count for texture (%i)", (int)mipLevel, (int)mDesc.mipLevels);
        return false;
    }
    const uint32_t slices = mDesc.type == TEXTURE_CUBE ? 6 : mDesc.type == TEXTURE_2D_ARRAY ? mDesc.depth : 1;
    if (slice >= slices) {
        RUX_ERRORF("slice value (%i) exceeds slice count for texture (%i)", (int)slice, (int)slices);
        return false;
    }
    if (rowPitch % 256) {
        RUX_ERRORF("row pitch (%i) must be 256-byte aligned", (int)rowPitch);
        return false;
    }
    // The copy reads rowPitch bytes for every row of every depth slice after the offset.
    const uint64_t needed = (uint64_t)rowPitch * height * (depth ? depth : 1);
    const uint64_t size = buffer.getDesc().size;
    // Testing the offset first keeps size - bufferOffset from wrapping below zero. For example, a
    // pitch of 256 and 4 rows need 1024 bytes, so a 1024-byte buffer with offset 256 has only 768
    // left and is refused.
    if (bufferOffset > size || needed > size - bufferOffset) {
        RUX_ERRORF("buffer region (offset %llu + row pitch %i x %i rows) exceeds buffer size (%llu)",
                   (unsigned long long)bufferOffset, (int)rowPitch, (int)(height * (depth ? depth : 1)),
                   (unsigned long long)size);
        return false;
    }
    if (!mDelegate->onCopy(buffer.getDelegate(), x, y, z, width, height, depth, rowPitch, mipLevel, slice,
                          bufferOffset)) {
        RUX_ERROR("texture copy from buffer failed");
        return false;
    }
    return true;
}

bool Texture::generateMipmaps()
{
    // Tested before the level count, so even a single-level texture fails without this flag.
    if (!mDesc.allowMipGeneration) {
        RUX_ERROR("cannot generate mipmaps, this texture was not created with allowMipGeneration set to true");
        return false;
    }
    // With a single level there is nothing to fill in, which counts as success.
    if (mDesc.mipLevels < 2)
        return true;
    if (!mDelegate->onGenerateMipmaps()) {
        RUX_ERROR("delegate failed to generate mipmaps (type/format not supported?)");
        return false;
    }
    return true;
}

int32_t Texture::getGlobalResourceIndex() const
{
    return mDelegate->globalIndex();
}

void Texture::setDebugName(const char* name)
{
    mDelegate->onSetDebugName(name);
}

bool Texture::setGlobalResourceIndex(int32_t index)
{
    // Only textures created with global set may be given an index, the same rule create() applies
    // to its globalIndex.
    if (!mDesc.global) {
        RUX_ERROR("global resource index can only be set for global textures");
        return false;
    }
    mDelegate->onSetGlobalResourceIndex(index);
    return true;
}

void* Texture::getHandle() const
{
    valid(true);
    return nullptr;
}

// Can be called on a texture that was never created: the counters are then left alone, and only
// the detach and the backend call run. The flag is passed on to the backend; create() and move
// assignment pass true.
void Texture::destroy(bool releaseGlobalIndex)
{
    // Has to be asked before onDestroy, while the backend can still tell whether this texture was
    // counted.
    if (mDelegate->valid()) {
        Context& context = Render::context();
        const uint64_t bytes = mDesc.getMemorySize();
        context.textureCount -= 1;
        context.textureBytes -= bytes;
        if (mDesc.renderTarget) {
            context.renderTargetCount -= 1;
            context.renderTargetBytes -= bytes;
        }
    }
    Render::detach(this);
    mDelegate->onDestroy(releaseGlobalIndex);
}

} // namespace rux
