// Flipped partition shapes, found by comparing every shape of a table with every moved one.

#include "image/compression/BlockShapes.h"

#include "image/compression/BlockTables.h"

namespace qorv::bc {

namespace {

// Tries, for each shape of a table, the shapes of the same table in rising order until one equals
// it with its first rows reversed, up to a renumbering of the regions. The constructor fills in
// the results on the first call of flippedShape, whose static instance then only serves lookups.
// An entry without a match keeps ShapeMatch's defaults, so its shape is -1.
struct ShapeTables {
    // [rows - 2][table][shape]: tables two regions of 32 and of 64 shapes, three regions
    // of 16 and of 64.
    ShapeMatch match[3][4][64];

    static int regionOf(int regions, uint32_t shape, uint32_t i)
    {
        // Two-region shapes hold one bit a pixel, three-region shapes two: pixel 5 of the latter
        // sits in bits 10 and 11.
        return regions == 2 ? (int)(kPartitions2[shape] >> i & 1) : (int)(kPartitions3[shape] >> (2 * i) & 3);
    }

    ShapeTables()
    {
        const int tableRegions[4] = {2, 2, 3, 3};
        const uint32_t tableCount[4] = {32, 64, 16, 64};
        for (uint32_t rows = 2; rows <= 4; ++rows)
            for (int t = 0; t < 4; ++t) {
                const int regions = tableRegions[t];
                const uint32_t count = tableCount[t];
                for (uint32_t p = 0; p < count; ++p)
                    for (uint32_t q = 0; q < count; ++q) {
                        int map[3] = {-1, -1, -1};
                        bool fits = true;
                        for (uint32_t i = 0; i < 16 && fits; ++i) {
                            // With rows 4, pixel 1 of the candidate is compared with pixel 13 of
                            // the old shape; with rows 2, with pixel 5.
                            const int from = regionOf(regions, p, flipSource(i, rows)), to = regionOf(regions, q, i);
                            if (map[from] == -1)
                                map[from] = to;
                            fits = map[from] == to;
                        }
                        // Two regions landing on one would not be a renumbering.
                        for (int a = 0; a < regions && fits; ++a)
                            for (int b = a + 1; b < regions && fits; ++b)
                                fits = map[a] != map[b];
                        if (!fits)
                            continue;
                        ShapeMatch& m = match[rows - 2][t][p];
                        m.shape = (int)q;
                        for (int r = 0; r < regions; ++r)
                            m.region[r] = (uint8_t)map[r];
                        break;
                    }
            }
    }
};

}  // namespace

const ShapeMatch& flippedShape(int regions, uint32_t count, uint32_t rows, uint32_t shape)
{
    static const ShapeTables tables;
    // A match must lie within the first count shapes, so 32 and 64 have separate results.
    const int t = regions == 2 ? (count == 32 ? 0 : 1) : (count == 16 ? 2 : 3);
    return tables.match[rows - 2][t][shape];
}

}  // namespace qorv::bc
