// BC6H blocks turned upside down without decoding, as BC7RowFlip.cpp does for BC7: the
// indices move with their pixels, the shape becomes the table's shape of the moved
// regions and endpoints trade places for the anchors. The first endpoint is the base the
// others are stored as offsets from, so the offsets are worked out anew (in another mode
// of the same endpoint bits when that has room); where none fits, the block is encoded
// anew instead.

#include "image/ImagePixels.h"
#include "image/compression/BC6HBlock.h"
#include "image/compression/BlockDecoders.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockShapes.h"

#include <algorithm>
#include <cstring>

namespace qorv::bc {

namespace {

bool flipBC6Fields(const BC6Fields& f, uint32_t rows, BC6Fields& g)
{
    const BC6Mode& mode = kBC6Modes[f.mode];
    const int regions = mode.partitionBits ? 2 : 1;
    int e[4][3], moved[4][3];
    bc6Endpoints(f, false, e);
    std::memcpy(moved, e, sizeof(e));
    g = f;
    if (regions == 2) {
        const ShapeMatch& m = flippedShape(2, 32, rows, f.partition);
        if (m.shape < 0)
            return false;
        g.partition = (uint32_t)m.shape;
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k)
                std::memcpy(moved[2 * m.region[r] + k], e[2 * r + k], sizeof(e[0]));
    }
    for (uint32_t i = 0; i < 16; ++i)
        g.index[i] = f.index[flipSource(i, rows)];
    const uint32_t indexBits = regions == 2 ? 3 : 4;
    for (int s = 0; s < regions; ++s) {
        if (!(g.index[bc6Anchor(g, s)] >> (indexBits - 1)))
            continue;
        for (int c = 0; c < 3; ++c)
            std::swap(moved[2 * s][c], moved[2 * s + 1][c]);
        for (uint32_t i = 0; i < 16; ++i)
            if (bc6Region(g, i) == s)
                g.index[i] = (uint8_t)((1u << indexBits) - 1 - g.index[i]);
    }
    if (bc6SetEndpoints(g, moved))
        return true;
    // Modes of the same endpoint bits share the unquantised values and the palette; one
    // of them may have room for the new offsets.
    for (uint32_t m = 0; m < 14; ++m) {
        const BC6Mode& other = kBC6Modes[m];
        if (m == f.mode || other.endpointBits != mode.endpointBits || other.partitionBits != mode.partitionBits)
            continue;
        g.mode = m;
        if (bc6SetEndpoints(g, moved))
            return true;
    }
    return false;
}

}  // namespace

bool flipBC6HBlockRows(const uint8_t in[16], uint32_t rows, uint8_t out[16])
{
    uint16_t before[16][3], flipped[16][3];
    // A reserved block decodes to black everywhere, and one row has nowhere to move.
    if (rows < 2 || !decodeBC6HBlock(in, false, before)) {
        std::memcpy(out, in, 16);
        return true;
    }
    for (uint32_t i = 0; i < 16; ++i)
        std::memcpy(flipped[i], before[flipSource(i, rows)], sizeof(flipped[0]));
    BC6Fields f, g;
    if (readBC6H(in, f) && flipBC6Fields(f, rows, g)) {
        writeBC6H(g, out);
        // The block's own decode is the judge, as for BC7.
        uint16_t after[16][3];
        decodeBC6HBlock(out, false, after);
        if (std::memcmp(after, flipped, sizeof(after)) == 0)
            return true;
    }
    float rgb[16][3];
    for (uint32_t i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c)
            rgb[i][c] = HalfFloat::toFloat(flipped[i][c]);
    encodeBC6HBlock(rgb, out);
    return false;
}

}  // namespace qorv::bc
