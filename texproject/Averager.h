#pragma once

// The average colour of a channel on a tile, as the compositors and the padding read
// it: one colour quantised to 8 bits per component. On the device it is a 16-byte buffer
// of four words (red, green, blue in 0 to 255, then 1), so shaders read computed and
// written colours alike; the CPU keeps a copy. A texture's average is taken on the device
// in one compute pass, with no read-back: the CPU copy follows only when asked for.
//
// Main thread only.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "rux/src/Buffer.h"

#include <cstdint>

namespace qorv {

class ShaderResource;
class TextureResource;

class Averager {
public:
    struct AverageBuffer {
        AverageBuffer() = default;
        AverageBuffer(AverageBuffer&& other) noexcept;
        AverageBuffer& operator=(AverageBuffer&& other) noexcept;
        AverageBuffer(const AverageBuffer&) = delete;
        AverageBuffer& operator=(const AverageBuffer&) = delete;

        rux::Buffer buffer;  // invalid while the device is not running
        // 0 when new, 1 once a colour was written or computed.
        uint32_t state = 0;
        // The device computed a colour the CPU copy does not have yet (readAverageColor).
        bool pending = false;
        uint8_t rgba[4] = {0, 0, 0, 0};
    };

    // Words of the device buffer: red, green, blue, then always 1.
    static constexpr uint64_t kBufferBytes = 16;

    // Stores the colour (components 0 to 255, alpha 255) and marks it written;
    // `count` is how many texels it stands for (kept for the device copy only).
    static void setAverageColor(AverageBuffer& target, uint8_t r, uint8_t g, uint8_t b, uint32_t count);
    // The colour (0 to 1 per component, clamped) as setAverageColor stores it.
    static void setAverageColor(AverageBuffer& target, const vec4& color);
    // The mean of the texture's stored 8-bit values (R8 and RG8: red for all three), over
    // the texels where `coverage`, when given and of the same size, has a red above zero.
    // On the device the colour arrives with the pass and the CPU copy is marked pending;
    // without a device it is taken from the CPU. An empty coverage leaves the colour as it
    // was. False when nothing could be computed.
    static bool computeAverageColor(AverageBuffer& target, TextureResource* texture,
                                    TextureResource* coverage = nullptr);
    // The colour as last written or computed, fetching a pending one from the device first
    // (that waits for the device).
    static const uint8_t* readAverageColor(AverageBuffer& target);
    // Builds the two averaging programs once (plain and masked); false when either is not usable.
    static bool loadResources();
    // The plain and the masked ("USE_PIXEL_MASK") averaging programs; null until
    // loadResources, and again once the device goes.
    static SmartReference<ShaderResource> sShader;
    static SmartReference<ShaderResource> sShaderMasked;
    // A device buffer of the four words: from a colour (red, green, blue in 0..1,
    // rounded to 0..255; then 1), or the words as given. False when the device refuses.
    static bool createBuffer(rux::Buffer& buffer, const float* rgb);
    static bool createBuffer(rux::Buffer& buffer, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
};

}  // namespace qorv
