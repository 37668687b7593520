#include "core/BlockArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace qorv {
namespace {

using Indices = BlockArray<uint32_t, 128>;

class BlockArraySizeTest : public testing::TestWithParam<uint64_t> {};

TEST_P(BlockArraySizeTest, UsesOneBlockPerStartedBlockAndCopiesEveryElement)
{
    const uint64_t size = GetParam();
    Indices indices;
    for (uint64_t i = 0; i < size; ++i)
        indices.push_back(static_cast<uint32_t>(i * 3 + 1));
    EXPECT_EQ(indices.size, size);
    EXPECT_EQ(indices.blockCount, (size + 127) / 128);

    constexpr uint32_t kCanary = 0xdeadbeef;
    std::vector<uint32_t> flat(size + 1, kCanary);
    indices.copyTo(flat.data());
    for (uint64_t i = 0; i < size; ++i)
        ASSERT_EQ(flat[i], i * 3 + 1) << "element " << i;
    EXPECT_EQ(flat[size], kCanary) << "copyTo wrote past the elements";
}

INSTANTIATE_TEST_SUITE_P(Sizes, BlockArraySizeTest, testing::Values(0u, 1u, 127u, 128u, 129u, 256u, 300u));

TEST(BlockArray, ReserveAddsWholeBlocksAndNeverMovesThem)
{
    Indices indices;
    indices.reserve(129);
    EXPECT_EQ(indices.blockCount, 2u);
    EXPECT_EQ(indices.size, 0u);
    uint32_t* firstBlock = indices.blocks[0];

    indices.reserve(100);
    EXPECT_EQ(indices.blockCount, 2u);

    indices.push_back(5);
    const uint32_t* firstElement = &indices[0];
    for (uint32_t i = 1; i < 1000; ++i)
        indices.push_back(i);
    EXPECT_EQ(indices.blocks[0], firstBlock);
    EXPECT_EQ(&indices[0], firstElement);
    EXPECT_EQ(indices[0], 5u);
    EXPECT_EQ(indices[999], 999u);
    EXPECT_EQ(indices.blockCount, 8u);
}

TEST(BlockArray, CopyToWritesOnlyTheStoredElementsWhenMoreBlocksAreReserved)
{
    Indices indices;
    indices.reserve(1000);
    for (uint32_t i = 0; i < 128; ++i)
        indices.push_back(i);

    std::vector<uint32_t> flat(129, 7);
    indices.copyTo(flat.data());
    EXPECT_EQ(flat[127], 127u);
    EXPECT_EQ(flat[128], 7u);
}

TEST(BlockArray, ClearFreesEverything)
{
    Indices indices;
    for (uint32_t i = 0; i < 300; ++i)
        indices.push_back(i);
    indices.clear();
    EXPECT_EQ(indices.size, 0u);
    EXPECT_EQ(indices.blockCount, 0u);
    EXPECT_EQ(indices.blocks, nullptr);

    indices.push_back(9);
    EXPECT_EQ(indices.blockCount, 1u);
    EXPECT_EQ(indices[0], 9u);
}

} // namespace
} // namespace qorv
