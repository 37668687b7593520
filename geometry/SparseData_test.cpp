// The block coverage map: its three states from block values, bounds, intersection
// with chained keys, and the index list of covered blocks.
#include "geometry/SparseData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qorv {
namespace {

using CoverageMap = SparseData_t<16, 16>;

// Builds a 16 x 16 map in which just the listed blocks are nonzero. A block's index is y * 16 + x,
// so 17 means column 1, row 1. Indices must stay below 256, the size of the value array.
CoverageMap coverageFromBlocks(std::initializer_list<uint32_t> covered, uint64_t key = 0)
{
    std::vector<uint32_t> values(256, 0);
    for (uint32_t i : covered)
        values[i] = 7;
    CoverageMap map(values.data(), 16, 16);
    map.key = key;
    return map;
}

TEST(SparseData, StatesFromBlockValues)
{
    std::vector<uint32_t> zeros(256, 0), ones(256, 3);
    struct StateCase {
        const char* name;
        CoverageMap map;
        bool partial;
        uint64_t hash;
        float coverage;
        float bounds[4];
    };
    // Bounds are x, y, width and height as fractions of the map. Block 36 is 2 * 16 + 4 and block
    // 54 is 3 * 16 + 6, so the rectangle starts at column 4, row 2 and spans 3 columns and 2 rows.
    // A null value pointer gives coverage 1 with zero bounds, while a 0 x 0 grid counts as full.
    const StateCase cases[] = {
        {"no values", CoverageMap(nullptr, 16, 16), false, 0, 1.0f, {0, 0, 0, 0}},
        {"all zero", CoverageMap(zeros.data(), 16, 16), false, 0, 0.0f, {0, 0, 0, 0}},
        {"none zero", CoverageMap(ones.data(), 16, 16), false, 1, 1.0f, {0, 0, 1, 1}},
        {"no blocks", CoverageMap(zeros.data(), 0, 0), false, 1, 1.0f, {0, 0, 1, 1}},
        {"block 17", coverageFromBlocks({17}), true, 0, 1.0f / 256.0f, {1 / 16.f, 1 / 16.f, 1 / 16.f, 1 / 16.f}},
        {"a 3 x 2 rectangle", coverageFromBlocks({36, 37, 38, 52, 53, 54}), true, 0, 6.0f / 256.0f,
         {4 / 16.f, 2 / 16.f, 3 / 16.f, 2 / 16.f}},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.map.partial, c.partial);
        EXPECT_FLOAT_EQ(c.map.coverage, c.coverage);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(c.map.bounds[i], c.bounds[i]) << i;
        // A partial map hashes its 256 mask bytes; the other states carry the fixed 0 or 1 from
        // the table.
        if (c.partial)
            EXPECT_EQ(c.map.hash, Hash().bytes(c.map.mask, 256).get());
        else
            EXPECT_EQ(c.map.hash, c.hash);
    }
    // The input value 7 is stored as 1, so equal sets of blocks hash alike whatever their values
    // were.
    EXPECT_EQ(coverageFromBlocks({17}).mask[17], 1u);
    EXPECT_TRUE(CoverageMap(ones.data(), 16, 16).isFull());
    EXPECT_TRUE(CoverageMap(zeros.data(), 16, 16).isEmpty());
}

TEST(SparseData, CalcBoundsTurnsACoveredOrClearedMapFullOrEmpty)
{
    CoverageMap map = coverageFromBlocks({5});
    // A direct write to the mask leaves state, bounds and hash stale until calcBounds derives them
    // again.
    map.mask[5] = 0;
    map.calcBounds();
    EXPECT_TRUE(map.isEmpty());
    EXPECT_EQ(map.hash, 0u);
    CoverageMap all = coverageFromBlocks({5});
    for (uint8_t& b : all.mask)
        b = 1;
    all.calcBounds();
    EXPECT_TRUE(all.isFull());
    CoverageMap full;
    full.setFull();
    full.bounds[2] = std::nanf("");
    EXPECT_TRUE(full.isFull()) << "a NaN width is not 0";
}

TEST(SparseData, IntersectionAndChainedKeys)
{
    std::vector<uint32_t> ones(256, 1), zeros(256, 0);
    CoverageMap full(ones.data(), 16, 16);
    full.key = 11;
    CoverageMap empty(zeros.data(), 16, 16);
    empty.key = 12;
    const CoverageMap left = coverageFromBlocks({0, 1, 2, 100}, 13);
    const CoverageMap right = coverageFromBlocks({2, 3, 100}, 14);
    const CoverageMap apart = coverageFromBlocks({200}, 15);

    const CoverageMap fullAndLeft = full & left;
    EXPECT_TRUE(fullAndLeft.partial);
    EXPECT_EQ(fullAndLeft.hash, left.hash);
    // The left operand's key seeds the hash and the right one is mixed in, so swapping the
    // operands keeps the mask hash but changes the key.
    EXPECT_EQ(fullAndLeft.key, Hash(11).mix(uint64_t(13)).get());
    EXPECT_EQ((left & full).hash, left.hash);
    EXPECT_EQ((left & full).key, Hash(13).mix(uint64_t(11)).get());
    EXPECT_TRUE((left & empty).isEmpty());
    EXPECT_TRUE((empty & left).isEmpty());
    EXPECT_TRUE((left & apart).isEmpty()) << "disjoint blocks";

    const CoverageMap both = left & right;
    // Blocks 2 and 100 are common, at (2, 0) and (4, 6). The box covers columns 2 to 4 and rows 0
    // to 6, hence width 3 and height 7.
    EXPECT_EQ(both.hash, coverageFromBlocks({2, 100}).hash);
    EXPECT_FLOAT_EQ(both.coverage, 2.0f / 256.0f);
    EXPECT_FLOAT_EQ(both.bounds[0], 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(both.bounds[1], 0.0f);
    EXPECT_FLOAT_EQ(both.bounds[2], 3.0f / 16.0f);
    EXPECT_FLOAT_EQ(both.bounds[3], 7.0f / 16.0f);
    EXPECT_TRUE((full & full).isFull());
}

TEST(SparseData, IndirectionMaskListsCoveredBlocks)
{
    std::vector<uint32_t> ones(256, 1), zeros(256, 0);
    uint8_t indices[256];
    int count = -1;
    // Binding the temporary to a const reference extends its life to the end of the test, where
    // full is used again.
    const AnySparseData& full = CoverageMap(ones.data(), 16, 16);
    full.fillIndirectionMask(indices, count);
    ASSERT_EQ(count, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(indices[i], uint8_t(i));
    CoverageMap(zeros.data(), 16, 16).fillIndirectionMask(indices, count);
    EXPECT_EQ(count, 0);
    // The blocks are given unsorted, but the list comes out in ascending index order.
    coverageFromBlocks({250, 3, 77}).fillIndirectionMask(indices, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(indices[0], 3u);
    EXPECT_EQ(indices[1], 77u);
    EXPECT_EQ(indices[2], 250u);
    EXPECT_EQ(full.getXCount(), 16u);
}

} // namespace
} // namespace qorv
