/*
 * Allocates and sizes CPU pixel storage: one zeroed, 16-byte-aligned block per face and mip level,
 * stored face by face. Blocks are made in allocateChain, with sizes from ImageDesc::levelSize. The
 * Image constructor corrects a bad description, while Image::create and createImageForReader
 * refuse it through imageDescFits before allocating; the reader path also compares the byte total
 * with the memory the system reports. A mip count of 1 means one level and any other count the
 * full chain, a rule the constructor, imageDescFits and createImageForReader must all apply alike.
 */
#include "image/Image.h"

#include "core/Log.h"
#include "rux/src/TextureDesc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qorv {

namespace {

// Indexed directly by format code, so the order must match the ImageFormat constants: entry 9 is
// "BGRA8" because BGRA8 is 9.
const char* const sNames[45] = {
    "R8", "R8_UINT", "R8_SINT", "RG8", "RG8_UINT", "RG8_SINT", "RGBA8", "RGBA8_UINT", "RGBA8_SINT", "BGRA8",
    "R16", "R16_UINT", "R16_SINT", "R_FLOAT16", "RG16", "RG16_UINT", "RG16_SINT", "RG_FLOAT16", "RGBA16",
    "RGBA16_UINT", "RGBA16_SINT", "RGBA_FLOAT16", "R32_UINT", "R32_SINT", "R_FLOAT32", "RG32_UINT", "RG32_SINT",
    "RG_FLOAT32", "RGBA32_UINT", "RGBA32_SINT", "RGBA_FLOAT32", "DEPTH16", "DEPTH24_UNUSED8", "DEPTH32",
    "DEPTH24_STENCIL8", "DXT1", "DXT3", "DXT5", "BC4", "BC5", "BC6", "BC7", "BGR5_A1", "RGB10_A2",
    "R11G11B10_FLOAT",
};

// Blocks are rounded up to 16 bytes so 8-byte row moves never pass the end.
uint8_t* allocateBlock(uint64_t size)
{
    // 20 bytes become 32. A saturated size of UINT64_MAX wraps to 14 and rounds down to 0, so the
    // test below rejects it together with an empty block.
    const uint64_t rounded = (size + 15) & ~uint64_t(15);
    if (rounded == 0 || rounded > (uint64_t)SIZE_MAX)
        return nullptr;
    // aligned_alloc expects a size that is a multiple of the alignment, which the rounding
    // provides. The block is released with std::free in ~MipLevel.
    void* block = std::aligned_alloc(16, (size_t)rounded);
    if (block)
        std::memset(block, 0, (size_t)rounded);
    return static_cast<uint8_t*>(block);
}

}  // namespace

uint32_t ImageFormat::bitsPerPixel(uint8_t format) { return format < COUNT ? rux::PixelFormatSizes[format] : 0; }

uint32_t ImageFormat::pixelSize(uint8_t format) { return bitsPerPixel(format) / 8; }

uint32_t ImageFormat::channelCount(uint8_t format)
{
    return format < COUNT ? rux::TextureDesc::getPixelFormatChannelCount(format) : 0;
}

const char* ImageFormat::name(uint8_t format) { return format < COUNT ? sNames[format] : "?"; }

ImageDesc::ImageDesc(const rux::TextureDesc& texture)
    : width(texture.width),
      height(texture.height),
      depth(texture.depth),
      faceCount(texture.type == rux::TEXTURE_CUBE ? 6 : 1),
      mipCount(texture.mipLevels),
      format(texture.format)
{
}

uint64_t ImageDesc::levelSize(uint8_t format, uint32_t w, uint32_t h, uint32_t d)
{
    // Block formats store whole 4 x 4 blocks: a 5 x 3 DXT1 level counts as 8 x 4 texels, and 32
    // texels at 4 bits give 16 bytes, two blocks.
    if (ImageFormat::isBlockCompressed(format)) {
        w = (uint32_t)(((uint64_t)w + 3) & ~uint64_t(3));
        h = (uint32_t)(((uint64_t)h + 3) & ~uint64_t(3));
    }
    // At most 128 x 2^32 x 2^32 x 2^32 would overflow: callers keep sizes within 32 bits
    // each, and readers check the product before allocating.
    const unsigned __int128 bits = (unsigned __int128)ImageFormat::bitsPerPixel(format) * w * h * d;
    const unsigned __int128 bytes = bits / 8;
    // Saturates instead of wrapping, so that a huge level still fails the limit in imageDescFits
    // rather than passing as a small one.
    return bytes > UINT64_MAX ? UINT64_MAX : (uint64_t)bytes;
}

uint32_t ImageDesc::fullChainLength() const
{
    uint32_t w = width ? width : 1, h = height ? height : 1, d = depth ? depth : 1;
    uint32_t n = 1;
    // Runs until every dimension is 1, so the largest one decides: 5 x 3 x 1 goes to 2 x 1 x 1 and
    // then 1 x 1 x 1, three levels. 32-bit sizes give at most 32.
    while (w > 1 || h > 1 || d > 1) {
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
        d = d > 1 ? d >> 1 : 1;
        ++n;
    }
    return n;
}

Image::MipLevel::~MipLevel() { std::free(data); }

Image::Image(const ImageDesc& desc) : mDesc(desc)
{
    // The corrections come before allocation because a zero dimension would give a zero level
    // size, for which allocateBlock returns no block.
    if (mDesc.width == 0)
        mDesc.width = 1;
    if (mDesc.height == 0)
        mDesc.height = 1;
    if (mDesc.depth == 0)
        mDesc.depth = 1;
    if (mDesc.format >= ImageFormat::COUNT)
        mDesc.format = ImageFormat::BGRA8;
    if (mDesc.mipCount == 1)
        allocateChain(1);
    else
        allocateMipmaps();
}

Image::~Image() = default;

Image* Image::create(const ImageDesc& desc, const char* what)
{
    // Checked first because the constructor would silently turn a zero size or unknown format into
    // a valid one.
    if (!imageDescFits(desc, what))
        return nullptr;
    Image* image = new Image(desc);
    if (!image->isAllocated()) {
        Log::error("%s: cannot allocate %llu bytes for the image", what, (unsigned long long)image->getTotalSize());
        delete image;
        return nullptr;
    }
    return image;
}

uint32_t Image::allocateMipmaps() { return allocateChain(mDesc.fullChainLength()); }

uint32_t Image::allocateChain(uint32_t n)
{
    if (n == 0)
        n = 1;
    // The count is stored in the 8-bit mipCount, so a larger value would be cut off and no longer
    // match the array.
    if (n > 255)
        n = 255;
    const uint32_t faces = mDesc.faceCount;
    // Zero during construction, when no level array exists yet and mDesc.mipCount is only the
    // requested count.
    const uint32_t oldMips = mLevels ? mDesc.mipCount : 0;
    std::unique_ptr<MipLevel[]> levels(new MipLevel[(size_t)faces * n]);
    for (uint32_t f = 0; f < faces; ++f) {
        uint32_t w = mDesc.width, h = mDesc.height, d = mDesc.depth;
        for (uint32_t m = 0; m < n; ++m) {
            MipLevel& level = levels[(size_t)f * n + m];
            level.width = w;
            level.height = h;
            level.depth = d;
            level.size = ImageDesc::levelSize(mDesc.format, w, h, d);
            // The old array is indexed with the old mip count. With two faces growing from 1 to 3
            // levels, level 0 of face 1 moves from index 1 to index 3.
            MipLevel* old = m < oldMips ? &mLevels[(size_t)f * oldMips + m] : nullptr;
            if (old && old->size == level.size && old->data) {
                level.data = old->data;
                // Ownership moves to the new level; without this the old array's destructor would
                // free the block still in use.
                old->data = nullptr;
            } else {
                level.data = allocateBlock(level.size);
            }
            w = w > 1 ? w >> 1 : 1;
            h = h > 1 ? h >> 1 : 1;
            d = d > 1 ? d >> 1 : 1;
        }
    }
    mLevels = std::move(levels);
    mDesc.mipCount = (uint8_t)n;
    return n;
}

Image* Image::duplicate() const
{
    Image* copy = new Image(mDesc);
    for (uint32_t i = 0; i < getLevelCount(); ++i) {
        // Only a block that the source has and the copy lacks is a failure; a level without data
        // in the source is skipped.
        if (!copy->mLevels[i].data && mLevels[i].data) {
            delete copy;
            return nullptr;
        }
        if (mLevels[i].data)
            std::memcpy(copy->mLevels[i].data, mLevels[i].data, mLevels[i].size);
    }
    // The constructor starts every image bottom-up, so the mark has to be carried over separately.
    copy->mTopDown = mTopDown;
    return copy;
}

bool Image::isAllocated() const
{
    for (uint32_t i = 0; i < getLevelCount(); ++i)
        if (!mLevels[i].data)
            return false;
    return true;
}

// Adds the computed sizes, not the rounded allocations. Sizes are set even where allocation
// failed, so create can report the total afterwards.
uint64_t Image::getTotalSize() const
{
    uint64_t total = 0;
    for (uint32_t i = 0; i < getLevelCount(); ++i)
        total += mLevels[i].size;
    return total;
}

bool imageDescFits(const ImageDesc& desc, const char* what)
{
    bool ok = desc.width && desc.height && desc.depth && desc.faceCount && desc.format < ImageFormat::COUNT;
    uint64_t total = 0;
    if (ok) {
        const uint32_t mips = desc.mipCount == 1 ? 1 : desc.fullChainLength();
        uint32_t w = desc.width, h = desc.height, d = desc.depth;
        for (uint32_t m = 0; m < mips && ok; ++m) {
            const uint64_t level = ImageDesc::levelSize(desc.format, w, h, d);
            // Dividing the limit keeps the product with the face count from overflowing: each face
            // of a cube may use 715827882 bytes per level. A level that fails ends the loop, and
            // its total is not used.
            ok = level <= Image::kMaxReadBytes / desc.faceCount;
            total += level * desc.faceCount;
            w = w > 1 ? w >> 1 : 1;
            h = h > 1 ? h >> 1 : 1;
            d = d > 1 ? d >> 1 : 1;
        }
        ok = ok && total <= Image::kMaxReadBytes;
    }
    if (!ok)
        Log::error("%s: image too large or invalid (%u x %u)", what, desc.width, desc.height);
    return ok;
}

uint64_t availableMemoryBytes()
{
    std::FILE* file = std::fopen("/proc/meminfo", "r");
    // UINT64_MAX stands for unknown here and below, and makes imageFitsMemory accept any size.
    if (!file)
        return UINT64_MAX;
    char line[128];
    unsigned long long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), file))
        found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
    std::fclose(file);
    return found && kib < UINT64_MAX / 1024 ? kib * 1024 : UINT64_MAX;
}

bool imageFitsMemory(uint64_t bytes, uint64_t available, const char* what)
{
    if (bytes <= available)
        return true;
    // The need is rounded up and the free amount down, so a refusal never prints two equal
    // numbers: 10.5 MiB against 10.4 MiB shows as 11 and 10.
    Log::error("%s: the image needs %llu MiB, more than the %llu MiB of memory free", what,
               (unsigned long long)((bytes + (1 << 20) - 1) >> 20), (unsigned long long)(available >> 20));
    return false;
}

SmartReference<Image> createImageForReader(const ImageDesc& desc, const char* what)
{
    if (!imageDescFits(desc, what))
        return nullptr;
    // Asked before allocating: a system that overcommits grants the block and ends the
    // program when the pixels are written.
    uint64_t bytes = 0;
    const uint32_t mips = desc.mipCount == 1 ? 1 : desc.fullChainLength();
    // Shifting level 0 by m gives the same sizes as the repeated halving in allocateChain. The
    // shift is capped at 31 because shifting a 32-bit value by 32 is undefined. The sum cannot
    // overflow, since imageDescFits has already bounded it.
    for (uint32_t m = 0; m < mips; ++m)
        bytes += ImageDesc::levelSize(desc.format, std::max(1u, desc.width >> std::min(m, 31u)),
                                      std::max(1u, desc.height >> std::min(m, 31u)),
                                      std::max(1u, desc.depth >> std::min(m, 31u))) * desc.faceCount;
    if (!imageFitsMemory(bytes, availableMemoryBytes(), what))
        return nullptr;
    return SmartReference<Image>(Image::create(desc, what));
}

// The view borrows the level's pixels, so the image must outlive it and must not reallocate its
// levels meanwhile. Level sizes are at least 1, which keeps the reciprocals finite.
ispc::Image::Image(qorv::Image* image, ImageWrapMode mode, uint32_t level) : wrapMode(mode)
{
    const qorv::Image::MipLevel& l = image->getLevel(level);
    width = l.width;
    height = l.height;
    data = l.data;
    recipWidth = 1.0f / (float)width;
    recipHeight = 1.0f / (float)height;
    switch (image->getFormat()) {
    case ImageFormat::R_FLOAT32: channelCount = 1; break;
    case ImageFormat::RG_FLOAT32: channelCount = 2; break;
    case ImageFormat::RGBA_FLOAT32: channelCount = 4; break;
    default: channelCount = 0; break;
    }
}

}  // namespace qorv
