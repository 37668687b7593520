#pragma once

// Channel formats of paint buffers (component count, bit depth, sRGB, float) and the
// description of a paint buffer.

#include <cstdint>

namespace rux {
struct TextureDesc;
}

namespace qorv {

struct ChannelFormat {
    uint8_t components = 4;
    uint8_t bits = 8;
    bool sRGB = false;
    bool isFloat = false;
    bool normalConvention = false;

    ChannelFormat() = default;
    // From a pixel format: its channel count and bits per channel, with the two flags.
    ChannelFormat(uint8_t pixelFormat, bool sRGB, bool normalConvention);

    // The pixel format of these channels (BGRA8 for four 8-bit channels).
    uint8_t getPixelFormat() const;
    // 64-bit FNV-1 chained onto seed over components, bits and the three flags.
    uint64_t getHash(uint64_t seed) const;
    // A texture of that size and format; the full mip chain when mipmap is set.
    rux::TextureDesc getTextureDesc(uint32_t width, uint32_t height, bool mipmap, bool renderTarget) const;
};

struct BufferDesc {
    uint32_t width = 1;
    uint32_t height = 1;
    ChannelFormat format;
    bool renderTarget = true;
    bool mipmap = false;

    BufferDesc() = default;
    BufferDesc(uint32_t width, uint32_t height, const ChannelFormat& format) : width(width), height(height), format(format) {}

    rux::TextureDesc getTextureDesc() const;
    // 64-bit FNV-1 from seed over width, height, the format's hash (from the FNV basis),
    // the mipmap flag and the render-target flag.
    uint64_t getHash(uint64_t seed) const;
};

}  // namespace qorv
