#pragma once

// The average colour of a channel on a tile, as the compositors and the padding read
// it: one RGBA colour quantised to 8 bits per component, kept in a small device buffer
// when the device runs and always on the CPU. Until the paint engine's GPU averager
// lands, averages of textures are taken on the CPU from a read-back.
//
// Main thread only.

#include "core/Vector.h"
#include "rux/src/Buffer.h"

#include <cstdint>

namespace qorv {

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
        // 0 when new, 1 once a colour was written.
        uint32_t state = 0;
        bool pending = false;
        uint8_t rgba[4] = {0, 0, 0, 0};
    };

    // Stores the colour (components 0 to 255, alpha 255) and marks it written;
    // `count` is how many texels it stands for (kept for the device copy only).
    static void setAverageColor(AverageBuffer& target, uint8_t r, uint8_t g, uint8_t b, uint32_t count);
    // The colour (0 to 1 per component, clamped) as setAverageColor stores it.
    static void setAverageColor(AverageBuffer& target, const vec4& color);
    // The mean of the texture's texels (where `coverage`, when given, is not zero);
    // false, leaving the buffer as it was, when the texture cannot be read back.
    static bool computeAverageColor(AverageBuffer& target, TextureResource* texture,
                                    TextureResource* coverage = nullptr);
};

}  // namespace qorv
