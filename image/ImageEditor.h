#pragma once

// Static operations on CPU images. Those returning a new image leave the source
// unchanged; those returning bool change the image in place and check everything before
// they change anything. No state: any thread, one image per thread at a time.

#include "core/SmartReference.h"
#include "image/Image.h"

#include <cstdint>

namespace qorv {

class ImageEditor {
public:
    // Reverses the rows of every slice of every level (block formats by block rows, with
    // the rows inside DXT1/3/5 and BC4/5 blocks reversed too). False for no image and
    // for BC6 and BC7, which cannot be flipped without decoding.
    static bool flipVertical(Image* image);
    // Channel i of every pixel becomes channel map[i] of the pixel as it was. False for
    // no image, an index above 3 or a format without converters; single-channel and depth
    // formats are left alone (true).
    static bool swizzle(Image* image, const uint32_t map[4]);
    static bool swizzle(Image* image, const uint8_t map[4]);
    // A new single-level image of the new size in the given format (45 keeps the
    // source's), filtered by a box of bilinear taps (sRGB: in linear light). Null when
    // the size is 0 or the formats have no converters.
    static SmartReference<Image> resize(Image* image, uint32_t width, uint32_t height, bool sRGB,
                                        uint8_t format = ImageFormat::COUNT);
    // Allocates the full chain and fills each level from the one above. False for no
    // image, volumes (depth above 1) and formats without converters.
    static bool generateMipmaps(Image* image, bool sRGB);
    // A copy in another format (DXT1/3/5 decoded in software), no colour-space change.
    // Null for a target without a writer or a source without a reader.
    static SmartReference<Image> convertPixelFormat(Image* image, uint8_t format);
};

}  // namespace qorv
