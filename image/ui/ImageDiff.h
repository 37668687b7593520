#pragma once

// The image viewer's difference summary of two textures, computed on the GPU: the RMS of
// the channel differences over the whole image and the largest RMS of the 256 slots the
// pixels are spread over (by 16 x 16 tile), both on a 0-to-1 scale.
//
// The shader sums squared differences on a 0-to-255 scale into 256 slots of four 32-bit
// words (sum low, sum high, count, padding), carrying the low word into the high one, so
// the sums stay exact for the largest textures. The count is of channel values compared
// (four per pixel, one for one- and two-channel images), so the RMS is that of every
// channel value, as an array comparison would give.
//
// Main thread only; the device must be running.

#include <cstdint>

namespace rux {
class Texture;
}

namespace qorv {

struct ImageDiffResult {
    float rms = 0.0f;
    float max = 0.0f;
};

class ImageDiff {
public:
    static constexpr uint32_t kSlots = 256;
    static constexpr uint32_t kBufferBytes = 4096;

    // Reference first. (0, 0) when either is missing or the shader, the buffer or its
    // read-back fails.
    static ImageDiffResult compute(const rux::Texture* reference, const rux::Texture* other);
    // The summary of the slots the shader wrote (kBufferBytes / 4 words).
    static ImageDiffResult fromSlots(const uint32_t* words);
};

}  // namespace qorv
