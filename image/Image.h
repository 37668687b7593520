#pragma once

// The CPU image: a description (size, depth, faces, mip levels, pixel format) and one
// pixel block per face and mip level. Pixel formats are the device layer's codes, so
// CPU images and GPU textures share byte layouts. Rows are stored without padding;
// file readers put the bottom row of the picture first. BC6 and BC7 blocks cannot be
// flipped without decoding, so their block rows are held top-down, as DDS stores them
// (isTopDown); an image marked otherwise holds them bottom-up like every other format.
//
// An image is used by one thread at a time (its reference count is not atomic); it may
// be built on a worker and handed over through its reference.

#include "core/SmartReference.h"

#include <cstdint>
#include <memory>

namespace rux {
struct TextureDesc;
}

namespace qorv {

// Pixel format codes (rux::PixelFormat) and their properties.
namespace ImageFormat {
inline constexpr uint8_t R8 = 0;
inline constexpr uint8_t R8_UINT = 1;
inline constexpr uint8_t R8_SINT = 2;
inline constexpr uint8_t RG8 = 3;
inline constexpr uint8_t RG8_UINT = 4;
inline constexpr uint8_t RG8_SINT = 5;
inline constexpr uint8_t RGBA8 = 6;
inline constexpr uint8_t RGBA8_UINT = 7;
inline constexpr uint8_t RGBA8_SINT = 8;
inline constexpr uint8_t BGRA8 = 9;
inline constexpr uint8_t R16 = 10;
inline constexpr uint8_t R16_UINT = 11;
inline constexpr uint8_t R16_SINT = 12;
inline constexpr uint8_t R_FLOAT16 = 13;
inline constexpr uint8_t RG16 = 14;
inline constexpr uint8_t RG16_UINT = 15;
inline constexpr uint8_t RG16_SINT = 16;
inline constexpr uint8_t RG_FLOAT16 = 17;
inline constexpr uint8_t RGBA16 = 18;
inline constexpr uint8_t RGBA16_UINT = 19;
inline constexpr uint8_t RGBA16_SINT = 20;
inline constexpr uint8_t RGBA_FLOAT16 = 21;
inline constexpr uint8_t R32_UINT = 22;
inline constexpr uint8_t R32_SINT = 23;
inline constexpr uint8_t R_FLOAT32 = 24;
inline constexpr uint8_t RG32_UINT = 25;
inline constexpr uint8_t RG32_SINT = 26;
inline constexpr uint8_t RG_FLOAT32 = 27;
inline constexpr uint8_t RGBA32_UINT = 28;
inline constexpr uint8_t RGBA32_SINT = 29;
inline constexpr uint8_t RGBA_FLOAT32 = 30;
inline constexpr uint8_t DEPTH16 = 31;
inline constexpr uint8_t DEPTH24_UNUSED8 = 32;
inline constexpr uint8_t DEPTH32 = 33;
inline constexpr uint8_t DEPTH24_STENCIL8 = 34;
inline constexpr uint8_t DXT1 = 35;
inline constexpr uint8_t DXT3 = 36;
inline constexpr uint8_t DXT5 = 37;
inline constexpr uint8_t BC4 = 38;
inline constexpr uint8_t BC5 = 39;
inline constexpr uint8_t BC6 = 40;
inline constexpr uint8_t BC7 = 41;
inline constexpr uint8_t BGR5_A1 = 42;
inline constexpr uint8_t RGB10_A2 = 43;
inline constexpr uint8_t R11G11B10_FLOAT = 44;
// Number of formats; as a format argument it means "keep the source's / choose one".
inline constexpr uint8_t COUNT = 45;

// Bits per pixel (per texel of the 4 x 4 block formats); 0 above 44.
uint32_t bitsPerPixel(uint8_t format);
// Bytes per pixel: bits / 8 (0 for the 4-bit block formats and codes above 44).
uint32_t pixelSize(uint8_t format);
// The device layer's channel count; 0 above 44.
uint32_t channelCount(uint8_t format);
// The display name ("BGRA8"); "?" above 44.
const char* name(uint8_t format);
inline bool isBlockCompressed(uint8_t format) { return format >= DXT1 && format <= BC7; }
}  // namespace ImageFormat

struct ImageDesc {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint16_t faceCount = 1;
    uint8_t mipCount = 1;
    uint8_t format = ImageFormat::BGRA8;

    ImageDesc() = default;
    // A flat single-level image of one face.
    ImageDesc(uint32_t width, uint32_t height, uint8_t format) : width(width), height(height), format(format) {}
    // Size, mip count and format of a texture; six faces for a cube texture.
    explicit ImageDesc(const rux::TextureDesc& texture);

    // Bytes of one level of w x h x d pixels of the format (block formats rounded up to
    // whole blocks), in 64 bits.
    static uint64_t levelSize(uint8_t format, uint32_t w, uint32_t h, uint32_t d);
    // Levels of the full chain for the level-0 size (1 for 1 x 1 x 1, 11 for 1024 x 512).
    uint32_t fullChainLength() const;
};

class Image : public SmartReferenceObject {
public:
    // Files can claim any size: readers refuse descriptions whose pixels pass this many
    // bytes (all faces and levels together) before allocating.
    static constexpr uint64_t kMaxReadBytes = 4ull << 30;

    // One pixel block. Owns its 16-byte-aligned data.
    struct MipLevel {
        uint8_t* data = nullptr;
        uint64_t size = 0;
        uint32_t width = 0, height = 0, depth = 0;

        MipLevel() = default;
        ~MipLevel();
        MipLevel(const MipLevel&) = delete;
        MipLevel& operator=(const MipLevel&) = delete;
    };

    // Corrects the description (zero sizes become 1, a format above 44 becomes BGRA8),
    // then allocates one level per face for a mip count of exactly 1 and the full chain
    // for any other count. Blocks start zeroed; a block that cannot be allocated is left
    // without data (see isAllocated).
    explicit Image(const ImageDesc& desc);
    ~Image() override;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // For callers that need a complete image: null (logged) for a zero size, a format
    // above 44, a size above kMaxReadBytes or a block that could not be allocated.
    // `what` names the caller in the message.
    static Image* create(const ImageDesc& desc, const char* what = "Image::create");

    // Allocates the full chain and returns its length. Blocks whose size is unchanged
    // keep their pixels (so level 0 survives); new blocks start zeroed.
    uint32_t allocateMipmaps();
    // Replaces the level array by face count x n levels (n at least 1) and returns n.
    uint32_t allocateChain(uint32_t n);
    // A copy of every level of every face; null when a block cannot be allocated.
    Image* duplicate() const;

    // True when every level has its pixel block.
    bool isAllocated() const;
    // Total bytes of every level of every face.
    uint64_t getTotalSize() const;

    const ImageDesc& getDesc() const { return mDesc; }
    uint32_t getWidth() const { return mDesc.width; }
    uint32_t getHeight() const { return mDesc.height; }
    uint32_t getDepth() const { return mDesc.depth; }
    uint8_t getFormat() const { return mDesc.format; }
    uint32_t getMipCount() const { return mDesc.mipCount; }
    uint32_t getFaceCount() const { return mDesc.faceCount; }
    uint32_t getLevelCount() const { return (uint32_t)mDesc.faceCount * mDesc.mipCount; }
    uint32_t getPixelSize() const { return ImageFormat::pixelSize(mDesc.format); }

    // Entry face x mip count + mip of the level array. The caller keeps the index in range.
    MipLevel& getLevel(uint32_t face, uint32_t mip) { return mLevels[(size_t)face * mDesc.mipCount + mip]; }
    const MipLevel& getLevel(uint32_t face, uint32_t mip) const { return mLevels[(size_t)face * mDesc.mipCount + mip]; }
    MipLevel& getLevel(uint32_t index) { return mLevels[index]; }
    const MipLevel& getLevel(uint32_t index) const { return mLevels[index]; }

    // Level 0 of face 0: its bytes, the bytes of one of its rows and of the whole block.
    uint8_t* getData() { return getLevelCount() ? mLevels[0].data : nullptr; }
    const uint8_t* getData() const { return getLevelCount() ? mLevels[0].data : nullptr; }
    uint64_t getRowSize() const { return (uint64_t)mDesc.width * getPixelSize(); }
    uint64_t getDataSize() const { return getLevelCount() ? mLevels[0].size : 0; }

    // True when row 0 (block row 0) is the top of the picture. Only BC6 and BC7 images
    // are made top-down (by their encoders and readers); a new image starts bottom-up and
    // duplicate keeps the mark.
    bool isTopDown() const { return mTopDown; }
    void setTopDown(bool topDown) { mTopDown = topDown; }

private:
    ImageDesc mDesc;
    bool mTopDown = false;
    std::unique_ptr<MipLevel[]> mLevels;
};

// Checks a description made from file data before an image is allocated for it:
// non-zero sizes, a known format and at most Image::kMaxReadBytes in all levels, computed
// without overflow. Logs "<what>: image too large or invalid (W x H)" and returns null
// otherwise, or when a block cannot be allocated. The image starts zeroed.
SmartReference<Image> createImageForReader(const ImageDesc& desc, const char* what);
// The check alone (logged as above).
bool imageDescFits(const ImageDesc& desc, const char* what);
// The memory the system can still give without swapping out other programs, in bytes
// (UINT64_MAX when it cannot be told). createImageForReader refuses an image larger
// than this.
uint64_t availableMemoryBytes();
// False, logging "<what>: the image needs N MiB, more than the M MiB of memory free",
// when `bytes` is above `available`.
bool imageFitsMemory(uint64_t bytes, uint64_t available, const char* what);

namespace ispc {

enum ImageWrapMode : uint32_t {
    WRAP_CLAMP = 0,
    WRAP_REPEAT = 1,
    WRAP_MIRROR = 2,
};

// A flat view of one level for the vectorised kernels; does not own the pixels.
struct Image {
    uint32_t width = 0, height = 0;
    uint32_t channelCount = 0;
    ImageWrapMode wrapMode = WRAP_CLAMP;
    float recipWidth = 0.0f, recipHeight = 0.0f;
    void* data = nullptr;

    Image() = default;
    // Entry `level` of the image's level array (face x mip count + mip, computed by the
    // caller). Channel count 1, 2 or 4 for the 32-bit float formats, else 0.
    Image(qorv::Image* image, ImageWrapMode wrapMode, uint32_t level);
};

}  // namespace ispc

}  // namespace qorv
