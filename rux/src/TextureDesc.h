#pragma once

// The description of a GPU texture and the pixel-format functions.

#include <cstdint>

#include "rux/src/PixelFormat.h"
#include "rux/src/Sampler.h"

namespace rux {

enum TextureType : uint8_t {
    TEXTURE_2D = 0,
    TEXTURE_2D_ARRAY = 1,
    TEXTURE_3D = 2,
    TEXTURE_CUBE = 3,
};

// Swizzle codes: 0 red, 1 green, 2 blue, 3 alpha, 4 zero, 5 one.
enum TextureSwizzle : uint8_t {
    SWIZZLE_RED = 0,
    SWIZZLE_GREEN,
    SWIZZLE_BLUE,
    SWIZZLE_ALPHA,
    SWIZZLE_ZERO,
    SWIZZLE_ONE,
};

// The initial data of one slice (array layer or cube face). The caller owns the memory;
// it is read only during creation.
struct TextureData {
    static constexpr int kMaxMips = 15;
    const void* mips[kMaxMips] = {};
    uint32_t rowPitch[kMaxMips] = {}; // bytes per row (per row of 4x4 blocks for block formats)
    uint32_t slicePitch[kMaxMips] = {}; // bytes of one 2D image of the level

    bool valid(const struct TextureDesc& desc, bool report) const;
};

struct TextureDesc {
    static constexpr int kMaxMipLevels = 15;

    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t depth = 1; // depth of 3D textures, layer count of 2D arrays
    uint8_t mipLevels = 1;
    uint8_t type = TEXTURE_2D;
    uint8_t format = PIXEL_FORMAT_BGRA8;
    uint8_t swizzle[4] = {0, 1, 2, 3};
    bool sRGB = false;
    bool renderTarget = false;
    bool loadStore = false;
    bool global = true;
    bool userFlag = false; // not read by the device layer
    bool allowMipGeneration = false;
    SamplerDesc sampler;

    bool valid(bool report) const;
    bool operator==(const TextureDesc& other) const;
    bool operator!=(const TextureDesc& other) const { return !(*this == other); }

    void determineMipLevelsFromSize();
    void determinePitches(TextureData& data) const;
    uint64_t getMemorySize() const;

    static uint32_t getPixelFormatBitSize(uint8_t format);
    static uint32_t getPixelFormatChannelCount(uint8_t format);
    static bool pixelFormatIsSingleChannel(uint8_t format) { return getPixelFormatChannelCount(format) == 1; }
    static bool pixelFormatIsDualChannel(uint8_t format) { return getPixelFormatChannelCount(format) == 2; }
    static bool pixelFormatisNormalized(uint8_t format);
};

} // namespace rux
