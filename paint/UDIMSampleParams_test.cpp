/*
 * Checks the look-up tables without a device: each case builds them from a single texture and
 * compares the slot, the packed index with its channel bits, and the size. The cases cover the
 * edges of the slot range and a column count of zero.
 */
#include "paint/UDIMSampleParams.h"

#include <gtest/gtest.h>

namespace qorv::shader {
namespace {

TEST(UDIMSampleParamsTest, TilesTakeTheirSlotsWithIndexChannelsAndSize)
{
    struct Case {
        const char* name;
        UDIMSampleEntry entry;
        int32_t columns;
        int slot;  // -1: refused
        uint32_t map;
    };
    // With ten columns, tile 259 lands on 9 + 25 x 10 = 259, past the last slot, 255. Tile 260
    // with one column lands on 0 + 26 x 1 = 26, so a higher tile can still fit.
    const Case cases[] = {
        {"tile 12 in 4 columns", {12, 7, 4, 64, 32}, 4, 6, 7u},
        {"first tile, one channel", {0, 9, 1, 16, 16}, 1, 0, 9u | (1u << 30)},
        {"two channels", {3, 9, 2, 16, 16}, 10, 3, 9u | (2u << 30)},
        {"three channels", {11, 5, 3, 16, 16}, 10, 11, 5u | (3u << 30)},
        {"four channels keep the top bits clear", {1, 0x3FFFFFFF, 4, 8, 8}, 10, 1, 0x3FFFFFFFu},
        {"no columns counts as one", {21, 2, 4, 8, 8}, 0, 3, 2u},
        {"the last slot", {255, 1, 4, 8, 8}, 10, 255, 1u},
        {"row 25 of ten columns: beyond", {259, 1, 4, 8, 8}, 10, -1, 0u},
        {"row 26 of one column: inside", {260, 1, 4, 8, 8}, 1, 26, 1u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UDIMSampleTables t = makeUDIMSampleTables({c.entry}, 3, c.columns);
        EXPECT_EQ(t.refused, c.slot < 0 ? 1 : 0);
        // Counting the filled slots also catches an entry written to a second, wrong place.
        int filled = 0;
        for (int i = 0; i < UDIMSampleTables::kSlots; ++i)
            filled += t.maps[size_t(i)] != 0 || t.sizes[size_t(2 * i)] != 0.0f;
        EXPECT_EQ(filled, c.slot < 0 ? 0 : 1);
        // A refused case has no slot, and -1 must not be used as an index.
        if (c.slot < 0)
            continue;
        EXPECT_EQ(t.maps[size_t(c.slot)], c.map);
        EXPECT_EQ(t.sizes[size_t(2 * c.slot)], float(c.entry.width));
        EXPECT_EQ(t.sizes[size_t(2 * c.slot + 1)], float(c.entry.height));
        EXPECT_EQ(t.rows, 3);
        EXPECT_EQ(t.columns, c.columns);
    }
}

}  // namespace
}  // namespace qorv::shader
