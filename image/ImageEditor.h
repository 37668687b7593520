#pragma once

// Static operations on CPU images. Those returning a new image leave the source
// unchanged; those returning bool change the image in place and check everything before
// they change anything. No state: any thread, one image per thread at a time.

#include "core/SmartReference.h"
#include "core/Vector.h"
#include "image/Image.h"

#include <cstdint>

namespace qorv {

class JobQueue;

class ImageEditor {
public:
    // Reverses the rows of every slice of every level (block formats by block rows, with
    // the rows inside DXT1/3/5 and BC4/5 blocks reversed too; a level taller than 4 whose
    // height is not a multiple of 4 gets new blocks encoded from its decoded rows, since
    // its rows then straddle blocks). False for no image and for BC6 and BC7, which
    // cannot be flipped without decoding.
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

    // Widening to 16 bits per channel (target 45 chooses RGBA16, R16 or RG16 from BGRA8,
    // R8, RG8). May return the image itself (decoded in place with sRGB) when it already
    // has the target format: callers must not assume a copy.
    static SmartReference<Image> convertPixelFormatTo16bit(Image* image, uint8_t format, bool sRGB);
    // Narrowing RGBA16, R16, RG16 to BGRA8, R8, RG8, with optional ordered noise. May
    // return the image itself (encoded in place with sRGB) when it already has 8 bits.
    static SmartReference<Image> convertPixelFormat16to8bit(Image* image, bool dither, bool sRGB);
    static bool sRGBToLinear(Image* image);
    static bool linearTosRGB(Image* image);
    static bool premultiplyAlpha(Image* image, bool sRGB);
    static bool predivideAlpha(Image* image, bool sRGB);

    // Offset from a texel to the texel whose colour it receives; (0, 0) for none.
    struct DilationOffset {
        int16_t dx = 0, dy = 0;
    };
    // One entry per texel of level 0 of face 0 (city-block distance transform over the
    // alpha coverage of RGBA_FLOAT32, RGBA16 or BGRA8); null for other formats. The
    // caller frees the array with delete[].
    static DilationOffset* createDilationTable(Image* image);
    static bool applyDilationTable(Image* image, const DilationOffset* table, int maxDistance, bool opaque);
    static bool dilate(Image* image, int maxDistance, bool opaque);
    // A six-face cube image from an equirectangular panorama (faces of a power of two
    // near 3W / 16, at most 2048) or from a 4 x 3 (3 x 4 when vertical) cross.
    static SmartReference<Image> convertPanoramaToCubeMap(Image* image, uint8_t format, bool sRGB);
    // The face size chosen for a panorama of this width.
    static uint32_t panoramaFaceSize(uint32_t width);
    static SmartReference<Image> convertCrossToCubeMap(Image* image, bool vertical, uint8_t format);
    // A straight line into a BGRA8 image (level 0 of face 0); other formats are left alone.
    static void drawLine(Image* image, int x0, int y0, int x1, int y1, const vec4& colour, bool additive, bool skipFirst);
    // Copies the source level into the target level with its first pixel at (x, y),
    // clipped; face 0 only. False for missing images, differing formats or a mip index
    // out of range.
    static bool blit(Image* target, Image* source, int x, int y, uint32_t targetMip, uint32_t sourceMip);

    // Block compression on the processor. Each returns a new image of the same faces and
    // mip chain in the block format, or null for a null source or a format it does not
    // take: BC4 from R8, RG8, BGRA8 (first channel: red of BGRA8); BC5 from RG8, BGRA8
    // (red and green); BC6H (unsigned) from RGBA_FLOAT16, RGBA_FLOAT32, R11G11B10_FLOAT;
    // BC7 from BGRA8. BC4 and BC5 keep the source's bottom-up rows; BC6H and BC7 images
    // are top-down (Image::isTopDown). threaded spreads stripes of block rows over the
    // queue (null: the main queue) and waits for them; the bytes do not depend on it.
    static SmartReference<Image> encodeBC4(Image* source, bool threaded, JobQueue* queue = nullptr);
    static SmartReference<Image> encodeBC5(Image* source, bool threaded, JobQueue* queue = nullptr);
    static SmartReference<Image> encodeBC6H(Image* source, bool threaded, JobQueue* queue = nullptr);
    static SmartReference<Image> encodeBC7(Image* source, bool threaded, JobQueue* queue = nullptr);
    // Block formats decoded on the processor: a new bottom-up image of the same faces and
    // levels, whatever the source's row order (Image::isTopDown), in BGRA8 from DXT1/3/5
    // and BC7, R8 from BC4, RG8 from BC5 and RGBA_FLOAT16 from BC6 (unsigned). Null for
    // a null or incomplete source, another format or a failed allocation.
    static SmartReference<Image> decodeBlocks(Image* source);
    // A BC6H or BC7 image the other way up (Image::isTopDown toggled), still in its block
    // format: exact for nearly every BC7 block (the rest encoded anew, see
    // bc::flipBC7BlockRows) and for every BC6H block (see bc::flipBC6HBlockRows). Null for
    // a null or incomplete source, another format, a BC6H block that cannot be turned over
    // exactly, a level taller than 4 whose height is not a multiple of 4 (its rows would
    // straddle blocks) or a failed allocation.
    static SmartReference<Image> flipBPTCBlocks(Image* source);
};

}  // namespace qorv
