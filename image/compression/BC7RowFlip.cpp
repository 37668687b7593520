// BC7 blocks turned upside down without decoding: the indices move with their pixels,
// the partition becomes the table's shape of the moved regions, and a region's endpoints
// trade places where its anchor pixel's index would need the bit the format drops there.
// The palettes' weights are symmetric (w and 64 - w), so the colours come out exactly.

#include "image/ImageEditor.h"
#include "image/compression/BC7Block.h"
#include "image/compression/BlockDecoders.h"
#include "image/compression/BlockEncoders.h"
#include "image/compression/BlockTables.h"

#include <algorithm>
#include <cstring>

namespace qorv {
namespace bc {

namespace {

// The pixel that lands on pixel i when the first `rows` rows reverse.
inline uint32_t source(uint32_t i, uint32_t rows)
{
    const uint32_t y = i / 4;
    return y < rows ? (rows - 1 - y) * 4 + i % 4 : i;
}

// For every shape of a region count and table range, the shape of its moved regions and
// how the regions renumber; -1 where the table has no such shape.
struct ShapeMatch {
    int shape = -1;
    uint8_t region[3] = {0, 1, 2};
};

struct ShapeTables {
    // [rows - 2][kind][shape]: kind 0 two regions (64 shapes), 1 three regions of the first
    // 16 shapes (mode 0), 2 three regions (64 shapes).
    ShapeMatch match[3][3][64];

    static int regionOf(int kind, uint32_t shape, uint32_t i)
    {
        return kind == 0 ? (int)(kPartitions2[shape] >> i & 1) : (int)(kPartitions3[shape] >> (2 * i) & 3);
    }

    ShapeTables()
    {
        for (uint32_t rows = 2; rows <= 4; ++rows)
            for (int kind = 0; kind < 3; ++kind) {
                const uint32_t count = kind == 1 ? 16 : 64;
                for (uint32_t p = 0; p < count; ++p)
                    for (uint32_t q = 0; q < count; ++q) {
                        int map[3] = {-1, -1, -1};
                        bool fits = true;
                        for (uint32_t i = 0; i < 16 && fits; ++i) {
                            const int from = regionOf(kind, p, source(i, rows)), to = regionOf(kind, q, i);
                            if (map[from] == -1)
                                map[from] = to;
                            fits = map[from] == to;
                        }
                        // Two regions landing on one would not be a renumbering.
                        const int regions = kind == 0 ? 2 : 3;
                        for (int a = 0; a < regions && fits; ++a)
                            for (int b = a + 1; b < regions && fits; ++b)
                                fits = map[a] != map[b];
                        if (!fits)
                            continue;
                        ShapeMatch& m = match[rows - 2][kind][p];
                        m.shape = (int)q;
                        for (int r = 0; r < regions; ++r)
                            m.region[r] = (uint8_t)map[r];
                        break;
                    }
            }
    }
};

const ShapeTables& shapeTables()
{
    static const ShapeTables tables;
    return tables;
}

bool flipFields(const BC7Fields& f, uint32_t rows, BC7Fields& g)
{
    const BC7Mode& mode = kBC7Modes[f.mode];
    g = f;
    if (mode.subsets > 1) {
        const int kind = mode.subsets == 2 ? 0 : f.mode == 0 ? 1 : 2;
        const ShapeMatch& m = shapeTables().match[rows - 2][kind][f.partition];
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
        g.index[i] = f.index[source(i, rows)];
        g.index2[i] = f.index2[source(i, rows)];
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
        std::memcpy(flipped[i], before[source(i, rows)], 4);
    BC7Fields f, g;
    if (readBC7(in, f) && flipFields(f, rows, g)) {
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

SmartReference<Image> ImageEditor::flipBC7Blocks(Image* source)
{
    if (!source || !source->isAllocated() || source->getFormat() != ImageFormat::BC7)
        return nullptr;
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
                    bc::flipBC7BlockRows(in, pictureRows, level.data + sliceBytes * z + rowBytes * r + 16 * c);
                }
    }
    result->setTopDown(!source->isTopDown());
    return result;
}

}  // namespace qorv
