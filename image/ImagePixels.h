#pragma once

// Per-pixel conversion between every pixel format and four floats (red, green, blue,
// alpha), plain or with sRGB decoding on reading and encoding on writing; half-float and
// packed 11:11:10 conversion; samplers that bind the converters to one image level.
// Depth and block formats have no converters (null function). Converters never check
// their pointers and keep no state: safe on any thread.

#include "core/SmartReference.h"
#include "image/Image.h"

#include <bit>
#include <cstdint>

namespace qorv {

using PixelReadFunction = void (*)(const void* pixel, float* rgba);
using PixelWriteFunction = void (*)(const float* rgba, void* pixel);

struct ImageReader {
    PixelReadFunction function = nullptr;
    // Null for formats without a reader and codes above 44.
    ImageReader(uint8_t format, bool sRGB);
    explicit operator bool() const { return function != nullptr; }
    void operator()(const void* pixel, float* rgba) const { function(pixel, rgba); }
};

struct ImageWriter {
    PixelWriteFunction function = nullptr;
    ImageWriter(uint8_t format, bool sRGB);
    explicit operator bool() const { return function != nullptr; }
    void operator()(const float* rgba, void* pixel) const { function(rgba, pixel); }
};

class HalfFloat {
public:
    // Truncating encoding (no rounding); floats of 65536 or more keep exponent 31.
    static uint16_t fromFloat(float value);
    // Exponent 31 is not special: it decodes to finite values of 65536 or more.
    // Inline: the block encoders call it in their innermost loops.
    static float toFloat(uint16_t half)
    {
        const uint32_t sign = (uint32_t)(half & 0x8000u) << 16;
        if (half & 0x7c00u)
            return std::bit_cast<float>(sign | ((((uint32_t)half & 0x7fffu) << 13) + 0x38000000u));
        const float v = (float)(half & 1023u) * 5.9604644775390625e-8f;  // 2^-24
        return sign ? -v : v;
    }
    // Packed 11:11:10 unsigned floats (red bits 0-10, green 11-21, blue 22-31).
    static uint32_t toPacked(const float* rgb);
    static void toFloat(uint32_t packed, float* rgb);
};

// The converters of one level of an image. Does not hold the image: the caller keeps it.
class ImageSampler {
public:
    const uint8_t* data = nullptr;
    uint32_t pixelSize = 0;
    uint32_t width = 0, height = 0;
    float widthF = 0.0f, heightF = 0.0f;
    PixelReadFunction reader = nullptr;
    PixelWriteFunction writer = nullptr;

    // Views nothing, with the plain BGRA8 converters.
    ImageSampler() : ImageSampler(nullptr, false, 0, 0) {}
    // Without an image: the BGRA8 converters and no data. Indices are not checked.
    ImageSampler(const SmartReference<Image>& image, bool sRGB, uint32_t mip, uint32_t face);
    ImageSampler(Image* image, bool sRGB, uint32_t mip, uint32_t face);

    // Bilinear sample at u, v in 0..1 across the level (clamped to the edge pixels'
    // centres). The sampler must have data and a reader.
    void sampleBilinear(float* rgba, float u, float v) const;
    // Reads pixel (x, y) of the first slice.
    void read(uint32_t x, uint32_t y, float* rgba) const
    {
        reader(data + ((uint64_t)y * width + x) * pixelSize, rgba);
    }
};

// Samplers of the six faces of a cube image; entry 0 views nothing, 1 + f views face f.
class CubeSampler {
public:
    ImageSampler samplers[7];
    CubeSampler(const SmartReference<Image>& image, bool sRGB, uint32_t mip);
};

}  // namespace qorv
