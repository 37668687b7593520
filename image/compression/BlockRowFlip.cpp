// The row flip of block-compressed levels whose last block row is partial: the picture's
// rows then straddle blocks once reversed, so the blocks are rebuilt from decoded pixels.

#include "image/Image.h"
#include "image/compression/BlockDecoders.h"
#include "image/compression/BlockEncoders.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qorv::bc {

bool flipRowsByReencoding(uint8_t format, uint8_t* slice, uint32_t width, uint32_t height)
{
    const bool dxt = format == ImageFormat::DXT1 || format == ImageFormat::DXT3 || format == ImageFormat::DXT5;
    if (!dxt && format != ImageFormat::BC4 && format != ImageFormat::BC5)
        return false;
    const uint32_t blockBytes = format == ImageFormat::DXT1 || format == ImageFormat::BC4 ? 8 : 16;
    const uint32_t columns = (width + 3) / 4, rows = (height + 3) / 4;
    // The picture as RGBA bytes, rows as the blocks hold them.
    std::vector<uint8_t> pixels((size_t)width * height * 4, 0);
    for (uint32_t by = 0; by < rows; ++by)
        for (uint32_t bx = 0; bx < columns; ++bx) {
            const uint8_t* block = slice + ((size_t)by * columns + bx) * blockBytes;
            uint8_t rgba[16][4] = {};
            if (dxt) {
                decodeDXTBlock(format, block, rgba);
            } else {
                uint8_t values[16];
                for (uint32_t channel = 0; channel < (format == ImageFormat::BC5 ? 2u : 1u); ++channel) {
                    decodeBC4Block(block + 8 * channel, values);
                    for (int i = 0; i < 16; ++i)
                        rgba[i][channel] = values[i];
                }
            }
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = 4 * bx + i % 4, y = 4 * by + i / 4;
                if (x < width && y < height)
                    std::memcpy(&pixels[((size_t)y * width + x) * 4], rgba[i], 4);
            }
        }
    // Each new block from the reversed rows; pixels past the edge repeat the last ones.
    for (uint32_t by = 0; by < rows; ++by)
        for (uint32_t bx = 0; bx < columns; ++bx) {
            uint8_t rgba[16][4];
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = std::min(4 * bx + i % 4, width - 1), y = std::min(4 * by + i / 4, height - 1);
                std::memcpy(rgba[i], &pixels[((size_t)(height - 1 - y) * width + x) * 4], 4);
            }
            uint8_t* out = slice + ((size_t)by * columns + bx) * blockBytes;
            switch (format) {
            case ImageFormat::DXT1: encodeDXT1ColourBlock(rgba, true, out); break;
            case ImageFormat::DXT3:
                encodeExplicitAlphaBlock(rgba, out);
                encodeDXT1ColourBlock(rgba, false, out + 8);
                break;
            default: {
                // DXT5's alpha and the channels of BC4 and BC5 are BC4 blocks.
                const uint32_t first = format == ImageFormat::DXT5 ? 3 : 0;
                const uint32_t count = format == ImageFormat::BC5 ? 2 : 1;
                for (uint32_t k = 0; k < count; ++k) {
                    uint8_t values[16];
                    for (int i = 0; i < 16; ++i)
                        values[i] = rgba[i][first + k];
                    encodeBC4Block(values, out + 8 * k);
                }
                if (format == ImageFormat::DXT5)
                    encodeDXT1ColourBlock(rgba, false, out + 8);
                break;
            }
            }
        }
    return true;
}

}  // namespace qorv::bc
