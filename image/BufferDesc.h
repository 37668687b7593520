#pragma once

// Channel formats of paint buffers (component count, bit depth, sRGB, float) and the
// description of a paint buffer.

#include <cstdint>

namespace rux {
struct TextureDesc;
}

namespace qorv {

// How one channel of a texture project is stored on the GPU. The components and bits
// of a format outside the table of setPixelFormat are 0, which maps back to no format
// (ImageFormat::COUNT): a caller that allocates from it gets a refused description
// rather than a texture of some other layout.
struct ChannelFormat {
    // The texture stores sRGB-encoded values, decoded by the sampler.
    bool srgb = true;
    // Perceptually encoded values in a format the sampler does not decode.
    bool perceptual = false;
    // Bits per component: 4 (BC4/BC5), 8, 16 or 32.
    int32_t bits = 8;
    // 1 to 4; three components are stored as four.
    int32_t components = 4;
    // A normal map of the opposite tangent handedness.
    bool flipY = false;
    bool isFloat = false;

    ChannelFormat() = default;
    ChannelFormat(int32_t components, int32_t bits, bool srgb) : srgb(srgb), bits(bits), components(components) {}
    // From a device texture description: its sRGB flag and pixel format.
    explicit ChannelFormat(const rux::TextureDesc& desc);
    // From a pixel format; with `uncompressed` a block-compressed format is first
    // replaced by the plain format its content is edited in.
    ChannelFormat(uint8_t pixelFormat, bool srgb, bool uncompressed);

    // Components, bits and float from the pixel format; the three flags stay.
    void setPixelFormat(uint8_t pixelFormat);
    // The pixel format of these components (BGRA8 for four 8-bit ones); COUNT (no
    // format) for a combination no channel can have.
    uint8_t getPixelFormat() const;
    // A 2D texture of that size (clamped to the device's 16-bit sizes) and format, a
    // render target unless block-compressed, with load/store access unless also sRGB;
    // the full mip chain when mipmapped.
    rux::TextureDesc getTextureDesc(uint32_t width, uint32_t height, bool mipmapped, bool globalBinding) const;
    // 64-bit FNV-1 continued from seed over the six fields.
    uint64_t getHash(uint64_t seed) const;
    // Several components stored sRGB: not writable by compute passes.
    bool DOESNOTCOMPUTE() const { return components >= 3 && srgb; }
    bool operator==(const ChannelFormat& other) const = default;

    // Whether copying from a precise format into this one needs dithering: false for
    // the 16- and 32-bit, BC6/BC7 and 10/11-bit formats, true for every other code.
    static bool isLowPrecision(uint8_t pixelFormat);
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
