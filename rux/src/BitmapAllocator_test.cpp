#include "rux/src/BitmapAllocator.h"

#include <gtest/gtest.h>

namespace rux {
namespace {

TEST(BitmapAllocator, BitsAreCountedFromTheMostSignificant)
{
    BitmapAllocator a;
    ASSERT_TRUE(a.resize(16));
    a.bits[0] = 0b11000111;
    a.freeCount = 16 - 5;
    a.firstFree = 2;
    EXPECT_EQ(2u, a.allocate(3));
    EXPECT_EQ(0xFFu, a.bits[0]);
    EXPECT_EQ(8u, a.firstFree);
    EXPECT_EQ(5u, a.end);
}

TEST(BitmapAllocator, RunsSpanBytesAndFirstFitSkipsShortGaps)
{
    BitmapAllocator a;
    ASSERT_TRUE(a.resize(32));
    EXPECT_EQ(0u, a.allocate(6));
    EXPECT_EQ(6u, a.allocate(1));
    a.deallocate(2, 2); // a gap of two at 2..3
    EXPECT_EQ(7u, a.allocate(12)); // does not fit the gap; spans bytes 0..2
    EXPECT_EQ(2u, a.allocate(2)); // the gap is found again
    EXPECT_EQ(19u, a.end);
    EXPECT_EQ(32u - 19u, a.freeCount);
}

TEST(BitmapAllocator, FailuresAndFreeing)
{
    BitmapAllocator a;
    ASSERT_TRUE(a.resize(8));
    EXPECT_EQ(BitmapAllocator::kInvalid, a.allocate(0));
    EXPECT_EQ(BitmapAllocator::kInvalid, a.allocate(9));
    EXPECT_EQ(0u, a.allocate(8));
    EXPECT_EQ(BitmapAllocator::kInvalid, a.allocate(1));
    a.deallocate(4, 4); // the tail: end comes down
    EXPECT_EQ(4u, a.end);
    EXPECT_EQ(4u, a.freeCount);
    a.deallocate(4, 4); // freeing twice does not count twice
    EXPECT_EQ(4u, a.freeCount);
    a.deallocate(6, 10); // beyond the bitmap: ignored
    EXPECT_EQ(4u, a.freeCount);
    EXPECT_EQ(4u, a.allocate(4));
}

TEST(BitmapAllocator, ResizeKeepsBitsAndOnlyGrows)
{
    BitmapAllocator a;
    ASSERT_TRUE(a.resize(8));
    EXPECT_EQ(0u, a.allocate(8));
    ASSERT_TRUE(a.resize(20)); // rounds up to 24 slots
    EXPECT_EQ(24u, a.slotCount());
    EXPECT_EQ(16u, a.freeCount);
    EXPECT_TRUE(a.taken(7));
    EXPECT_EQ(8u, a.allocate(1));
    ASSERT_TRUE(a.resize(8));
    EXPECT_EQ(24u, a.slotCount());
}

} // namespace
} // namespace rux
