#pragma once

// In-place operations on CPU images.

#include <cstdint>

namespace qorv {

class Image;

class ImageEditor {
public:
    // Reverses the row order.
    static void flipVertical(Image* image);
    // Reorders the channels of every pixel of a four-channel 8-bit image: channel i of
    // the result is channel order[i] of the source (2, 1, 0, 3 swaps the first and
    // third). Images of other formats and indices above 3 are left alone.
    static void swizzle(Image* image, const uint8_t order[4]);
};

}  // namespace qorv
