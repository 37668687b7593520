#pragma once
// A constant stand-in for a channel's average buffer, for padding what has no channel
// average (a mask, a math cache): the texels beyond the padding's reach take this one
// colour. Four words as the padding reads an average (0 to 255 each, then 1), made on
// the device at first use.

#include "rux/src/Buffer.h"

#include <cstdint>

namespace qorv {

class PaddingAverageBuffer {
public:
    // The colour in 0 to 255 per component.
    PaddingAverageBuffer(uint32_t r, uint32_t g, uint32_t b);

    // Null when the device refuses the buffer.
    const rux::Buffer* get() const;

private:
    uint32_t mWords[4];
    mutable rux::Buffer mBuffer;
};

}  // namespace qorv
