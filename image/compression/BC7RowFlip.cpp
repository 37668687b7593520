// BC7 blocks turned upside down without decoding: the indices move with their pixels,
// the partition becomes the table's shape of the moved regions, and a region's endpoints
// trade places where its anchor pixel's index would need the bit the format drops there.
// The palettes' weights are symmetric (w and 64 - w), so the colours come out exactly.

#include "image/ImageEditor.h"
#include "image/compression/BC7Block.h"
#include "image/compression/BlockDecoders.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockShapes.h"

#include <algorithm>
#include <cstring>

namespace qorv {
namespace bc {

namespace {

bool flipBC7Fields(const BC7Fields& f, uint32_t rows, BC7Fields& g)
{
    const BC7Mode& mode = kBC7Modes[f.mode];
    g = f;
    if (mode.subsets > 1) {
        const ShapeMatch& m = flippedShape(mode.subsets, f.mode == 0 ? 16 : 64, rows, f.partition);
        if (m.shape < 0)
            return false;
        g.partition = (uint32_t)m.shape;
        for (int r = 0; r < mode.subsets; ++r)
            for (int k = 0; k < 2; ++k) {
                std::memcpy(g.endpoint[2 * m.region[r] + k], f.endpoint[2 * r + k], sizeof(g.endpoint[0]));
                g.pbit[2 * m.region[r] + k] = f.pbit[2 * r + k];
            }
    }
    for (uint32_t i = 0; i < 16; ++i) {
        g.index[i] = f.index[flipSource(i, rows)];
        g.index2[i] = f.index2[flipSource(i, rows)];
    }
    // Each index set's anchors must keep their top bit clear: reverse the set's palette
    // (swap the endpoints it drives) where it is set.
    const bool twoSets = mode.index2Bits != 0;
    for (int s = 0; s < mode.subsets; ++s) {
        const uint32_t anchor = bc7Anchor(g, s);
        if (g.index[anchor] >> (mode.indexBits - 1)) {
            // One set drives every channel; of two, the selector says which the first drives.
            const int first = twoSets ? (g.selector ? 3 : 0) : 0, last = twoSets ? (g.selector ? 3 : 2) : 3;
            for (int c = first; c <= last; ++c)
                std::swap(g.endpoint[2 * s][c], g.endpoint[2 * s + 1][c]);
            if (!twoSets)
                std::swap(g.pbit[2 * s], g.pbit[2 * s + 1]);
            for (uint32_t i = 0; i < 16; ++i)
                if (bc7Region(g, i) == s)
                    g.index[i] = (uint8_t)((1u << mode.indexBits) - 1 - g.index[i]);
        }
    }
    if (twoSets && g.index2[0] >> (mode.index2Bits - 1)) {
        const int first = g.selector ? 0 : 3, last = g.selector ? 2 : 3;
        for (int c = first; c <= last; ++c)
            std::swap(g.endpoint[0][c], g.endpoint[1][c]);
        for (uint32_t i = 0; i < 16; ++i)
            g.index2[i] = (uint8_t)((1u << mode.index2Bits) - 1 - g.index2[i]);
    }
    return true;
}

}  // namespace

bool flipBC7BlockRows(const uint8_t in[16], uint32_t rows, uint8_t out[16])
{
    // A reserved block decodes to black everywhere, and one row has nowhere to move.
    if (in[0] == 0 || rows < 2) {
        std::memcpy(out, in, 16);
        return true;
    }
    uint8_t before[16][4], flipped[16][4];
    decodeBC7Block(in, before);
    for (uint32_t i = 0; i < 16; ++i)
        std::memcpy(flipped[i], before[flipSource(i, rows)], 4);
    BC7Fields f, g;
    if (readBC7(in, f) && flipBC7Fields(f, rows, g)) {
        writeBC7(g, out);
        // The block's own decode is the judge: anything the format could not hold falls
        // through to a new encoding.
        uint8_t after[16][4];
        decodeBC7Block(out, after);
        if (std::memcmp(after, flipped, sizeof(after)) == 0)
            return true;
    }
    encodeBC7Block(flipped, out, BC7Settings());
    return false;
}

}  // namespace bc

SmartReference<Image> ImageEditor::flipBPTCBlocks(Image* source)
{
    if (!source || !source->isAllocated() ||
        (source->getFormat() != ImageFormat::BC7 && source->getFormat() != ImageFormat::BC6))
        return nullptr;
    const bool hdr = source->getFormat() == ImageFormat::BC6;
    const auto flip = hdr ? &bc::flipBC6HBlockRows : &bc::flipBC7BlockRows;
    for (uint32_t i = 0; i < source->getLevelCount(); ++i) {
        const uint32_t height = source->getLevel(i).height;
        if (height > 4 && height % 4 != 0)
            return nullptr;
    }
    SmartReference<Image> result(source->duplicate());
    if (!result)
        return nullptr;
    for (uint32_t i = 0; i < result->getLevelCount(); ++i) {
        Image::MipLevel& level = result->getLevel(i);
        const Image::MipLevel& from = source->getLevel(i);
        const uint32_t columns = (level.width + 3) / 4, rows = (level.height + 3) / 4;
        const uint64_t rowBytes = (uint64_t)columns * 16, sliceBytes = rowBytes * rows;
        const uint32_t pictureRows = std::min(level.height, 4u);
        for (uint32_t z = 0; z < level.depth; ++z)
            for (uint32_t r = 0; r < rows; ++r)
                for (uint32_t c = 0; c < columns; ++c) {
                    const uint8_t* in = from.data + sliceBytes * z + rowBytes * (rows - 1 - r) + 16 * c;
                    // Our BC6H encoder's blocks would show among exact ones: such an image
                    // is left to be decoded instead.
                    if (!flip(in, pictureRows, level.data + sliceBytes * z + rowBytes * r + 16 * c) && hdr)
                        return nullptr;
                }
    }
    result->setTopDown(!source->isTopDown());
    return result;
}

}  // namespace qorv
