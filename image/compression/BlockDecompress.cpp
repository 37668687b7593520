// ImageEditor::decodeBlocks: block-compressed images back to pixels on the processor,
// level by level, into a bottom-up image.

#include "image/ImageEditor.h"
#include "image/compression/BlockDecoders.h"

#include <cstring>

namespace qorv {

namespace {

// COUNT stands for "not a block format", and decodeBlocks turns it into a null result. A format
// added here also needs its case in decodeBlock and its block size in decodeBlocks.
uint8_t decodedFormat(uint8_t format)
{
    switch (format) {
    case ImageFormat::DXT1:
    case ImageFormat::DXT3:
    case ImageFormat::DXT5:
    case ImageFormat::BC7: return ImageFormat::BGRA8;
    case ImageFormat::BC4: return ImageFormat::R8;
    case ImageFormat::BC5: return ImageFormat::RG8;
    case ImageFormat::BC6: return ImageFormat::RGBA_FLOAT16;
    default: return ImageFormat::COUNT;
    }
}

// One block's 16 pixels in the decoded format's bytes (at most 8 per pixel).
void decodeBlock(uint8_t format, const uint8_t* block, uint8_t pixels[16][8])
{
    uint8_t rgba[16][4] = {};
    switch (format) {
    case ImageFormat::BC6: {
        uint16_t rgb[16][3];
        bc::decodeBC6HBlock(block, false, rgb);
        // 0x3C00 is 1.0 as a half float. The decoder yields three channels, 6 bytes, so the last 2
        // bytes of each pixel are filled with an opaque alpha.
        const uint16_t one = 0x3C00;
        for (int i = 0; i < 16; ++i) {
            std::memcpy(pixels[i], rgb[i], 6);
            std::memcpy(pixels[i] + 6, &one, 2);
        }
        return;
    }
    case ImageFormat::BC7: bc::decodeBC7Block(block, rgba); break;
    case ImageFormat::BC4: {
        uint8_t values[16];
        bc::decodeBC4Block(block, values);
        for (int i = 0; i < 16; ++i)
            pixels[i][0] = values[i];
        return;
    }
    case ImageFormat::BC5: {
        uint8_t red[16], green[16];
        bc::decodeBC4Block(block, red);
        // A BC5 block is two BC4 blocks back to back, 8 bytes each, red first.
        bc::decodeBC4Block(block + 8, green);
        for (int i = 0; i < 16; ++i) {
            pixels[i][0] = red[i];
            pixels[i][1] = green[i];
        }
        return;
    }
    // Only DXT1, DXT3 and DXT5 get here from decodeBlocks, because decodedFormat has already
    // turned away the uncompressed formats.
    default: bc::decodeDXTBlock(format, block, rgba); break;
    }
    for (int i = 0; i < 16; ++i) {  // BGRA8
        pixels[i][0] = rgba[i][2];
        pixels[i][1] = rgba[i][1];
        pixels[i][2] = rgba[i][0];
        pixels[i][3] = rgba[i][3];
    }
}

}  // namespace

// Returns null when the source is null, unallocated or not block-compressed, or when the result
// can't be allocated. The source is only read.
SmartReference<Image> ImageEditor::decodeBlocks(Image* source)
{
    if (!source || !source->isAllocated())
        return nullptr;
    const uint8_t format = source->getFormat();
    const uint8_t target = decodedFormat(format);
    if (target == ImageFormat::COUNT)
        return nullptr;
    ImageDesc desc = source->getDesc();
    desc.format = target;
    SmartReference<Image> result(Image::create(desc, "ImageEditor::decodeBlocks"));
    if (!result)
        return nullptr;
    // The loop below indexes both images with the same level number, so their chains must be
    // equally long.
    if (result->getMipCount() != source->getMipCount())
        result->allocateChain(source->getMipCount());
    if (!result->isAllocated())
        return nullptr;
    const bool topDown = source->isTopDown();
    const uint32_t pixelSize = ImageFormat::pixelSize(target);
    const uint32_t blockBytes = format == ImageFormat::DXT1 || format == ImageFormat::BC4 ? 8 : 16;
    for (uint32_t i = 0; i < source->getLevelCount(); ++i) {
        const Image::MipLevel& s = source->getLevel(i);
        Image::MipLevel& d = result->getLevel(i);
        // Rounded up, since a partly covered block is still stored whole: width 5 takes 2 columns,
        // and a 1x1 level takes one block.
        const uint32_t columns = (s.width + 3) / 4, rows = (s.height + 3) / 4;
        const uint64_t sliceBlocks = (uint64_t)columns * rows;
        for (uint32_t z = 0; z < s.depth; ++z)
            for (uint32_t by = 0; by < rows; ++by)
                for (uint32_t bx = 0; bx < columns; ++bx) {
                    // For a 10x6 level with 16-byte blocks, columns is 3 and sliceBlocks 6, so
                    // z=1, by=1, bx=2 gives (6 + 3 + 2) * 16 = 176.
                    const uint64_t offset = ((uint64_t)z * sliceBlocks + (uint64_t)by * columns + bx) * blockBytes;
                    // A block that would run past the level's data is skipped, and its pixels are
                    // not written.
                    if (offset + blockBytes > s.size)
                        continue;
                    uint8_t pixels[16][8];
                    decodeBlock(format, s.data + offset, pixels);
                    for (uint32_t t = 0; t < 16; ++t) {
                        // Pixels run row by row within the block: t=6 is column 2, row 1.
                        const uint32_t x = 4 * bx + t % 4, y = 4 * by + t / 4;
                        // Drops the padding pixels of edge blocks, which would otherwise land in
                        // the next row or beyond the level.
                        if (x >= s.width || y >= s.height)
                            continue;
                        // With height 6, a top-down source's row 0 goes to row 5.
                        const uint32_t row = topDown ? s.height - 1 - y : y;
                        const uint64_t at = (((uint64_t)z * s.height + row) * s.width + x) * pixelSize;
                        std::memcpy(d.data + at, pixels[t], pixelSize);
                    }
                }
    }
    return result;
}

}  // namespace qorv
