/*
 * Exercises HashTable with the bucket counts and first reserves of three instantiations. Keys are
 * chosen by their low bits to force or avoid collisions: adding a multiple of the bucket count to
 * a key keeps it in the same bucket. The tests look into buckets directly, because order,
 * duplicates and capacity do not show through find() alone. Counted objects reveal when stored
 * values are destroyed.
 */
#include "core/HashTable.h"

#include "core/SmartReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace qorv {
namespace {

using VertexTable = HashTable<unsigned int, HashTableKeyInt, 16384u, 64u>;
using WeldTable = HashTable<int, HashTableKeyInt, 4096u, 16u>;

// The bucket array is allocated apart from the table, so a 16,384-bucket table
// can be a local of a mesh routine.
static_assert(sizeof(VertexTable) <= 32, "buckets belong on the heap");

// Expected buckets for one key in both table sizes. For 0x12345, keeping 12 bits gives 0x345 and
// keeping 14 bits gives 0x2345.
struct BucketCase {
    uint64_t key;
    uint32_t weldBucket;    // 4096 buckets: low 12 bits
    uint32_t vertexBucket;  // 16384 buckets: low 14 bits
};

TEST(HashTable, PicksTheBucketFromTheKeysLowBits)
{
    const BucketCase cases[] = {
        {0, 0, 0},
        {0x345, 0x345, 0x345},
        {0x12345, 0x345, 0x2345},
        {0x3fff, 0xfff, 0x3fff},
        {0x4000, 0, 0},
        {1ull << 40, 0, 0},
        {0x123456789abcdef0ull, 0xef0, 0x1ef0},
        {~0ull, 0xfff, 0x3fff},
    };
    WeldTable weld;
    VertexTable vertices;
    unsigned int value = 0;
    for (const BucketCase& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(WeldTable::bucketIndex(c.key), c.weldBucket);
        EXPECT_EQ(VertexTable::bucketIndex(c.key), c.vertexBucket);

        // The entry really lands in that bucket.
        vertices.add(++value, c.key);
        // Starting the cursor at the expected bucket makes next() return that very bucket if the
        // entry is there, and leaves the cursor one past it. Had the entry landed elsewhere, the
        // cursor would differ or the result would be null.
        uint32_t cursor = c.vertexBucket;
        VertexTable::Bucket* bucket = vertices.next(cursor);
        ASSERT_NE(bucket, nullptr);
        EXPECT_EQ(cursor, c.vertexBucket + 1);
        // Looks at the last entry because several cases share a bucket: 0, 0x4000 and 1 << 40 all
        // fall into bucket 0.
        EXPECT_EQ(bucket->data[bucket->count - 1].key, c.key);
        EXPECT_EQ(bucket->data[bucket->count - 1].value, value);
    }
}

TEST(HashTable, KeepsCollidingKeysApartInInsertionOrder)
{
    VertexTable table;
    const uint64_t base = 0xabcd;
    // Each offset is a multiple of 0x4000 (16384), so all five keys keep the low 14 bits of base
    // and share bucket 0x2bcd.
    const uint64_t keys[] = {base, base + 0x4000, base + 0x8000, base + (1ull << 50), base + 0x4000 * 977};
    for (unsigned int i = 0; i < 5; ++i)
        table.add(100 + i, keys[i]);

    for (unsigned int i = 0; i < 5; ++i) {
        const unsigned int* found = table.find(keys[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, 100 + i);
    }
    EXPECT_EQ(table.find(base + 1), nullptr);  // neighbouring bucket
    EXPECT_EQ(table.find(base + 0xc000), nullptr);  // same bucket, key not there

    const VertexTable::Bucket& bucket = table.getBucket(base);
    ASSERT_EQ(bucket.count, 5u);
    for (unsigned int i = 0; i < 5; ++i)
        EXPECT_EQ(bucket.data[i].key, keys[i]);

    uint32_t cursor = 0;
    // All five entries sit in one bucket, so the walk yields it once and then null.
    EXPECT_EQ(table.next(cursor), &bucket);
    EXPECT_EQ(table.next(cursor), nullptr);
}

TEST(HashTable, AddAppendsEvenWhenTheKeyIsPresent)
{
    WeldTable table;
    table.add(1, 42);
    table.add(2, 42);
    // The earlier entry wins; the second one stays in the bucket but is reachable only by scanning
    // it.
    EXPECT_EQ(*table.find(42), 1);
    EXPECT_EQ(table.getBucket(42).count, 2u);
    EXPECT_EQ(table.getBucket(42).data[1].value, 2);
}

TEST(HashTable, ReservesTheFirstBlockThenGrowsByHalf)
{
    struct Case {
        uint32_t adds;
        uint64_t vertexCapacity;  // first block 64
        uint64_t weldCapacity;    // first block 16
    };
    // The weld bucket grows 16, 24, 36, 54, 81, so 17 entries need 24 and 64 entries need 81. The
    // vertex bucket holds 64 entries in its first block and grows to 96 with the 65th.
    const Case cases[] = {{1, 64, 16}, {16, 64, 16}, {17, 64, 24}, {64, 64, 81}, {65, 96, 81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adds);
        VertexTable vertices;
        WeldTable weld;
        for (uint32_t i = 0; i < c.adds; ++i) {
            // Steps of 0x4000 here and 0x1000 below equal the bucket counts, so every entry goes
            // to bucket 7 and only that bucket grows.
            vertices.add(i, 7 + 0x4000ull * i);
            weld.add(static_cast<int>(i), 7 + 0x1000ull * i);
        }
        EXPECT_EQ(vertices.getBucket(7).capacity, c.vertexCapacity);
        EXPECT_EQ(weld.getBucket(7).capacity, c.weldCapacity);
        // Growth moved the entries without losing any.
        for (uint32_t i = 0; i < c.adds; ++i) {
            ASSERT_NE(vertices.find(7 + 0x4000ull * i), nullptr);
            EXPECT_EQ(*vertices.find(7 + 0x4000ull * i), i);
            EXPECT_EQ(*weld.find(7 + 0x1000ull * i), static_cast<int>(i));
        }
    }
}

TEST(HashTable, NextVisitsEveryNonEmptyBucketOnceInOrder)
{
    WeldTable table;
    // Added out of bucket order on purpose. Key 5 + 4096 shares bucket 5 with key 5 and follows it
    // there, since entries keep their insertion order.
    table.add(1, 4095);
    table.add(2, 5);
    table.add(3, 0);
    table.add(4, 5 + 4096);

    std::vector<uint64_t> seen;
    uint32_t cursor = 0;
    while (const WeldTable::Bucket* bucket = table.next(cursor)) {
        for (const WeldTable::Entry& entry : *bucket)
            seen.push_back(entry.key);
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{0, 5, 5 + 4096, 4095}));
    // Returning bucket 4095 moved the cursor to 4096, the bucket count, so another call finds
    // nothing and leaves it there.
    EXPECT_EQ(cursor, 4096u);
    EXPECT_EQ(table.next(cursor), nullptr);

    const WeldTable& constant = table;
    // Starting at 1 skips the filled bucket 0, so the const overload must come to bucket 5 next.
    cursor = 1;
    EXPECT_EQ(constant.next(cursor), &constant.getBucket(5));
}

// Counts its living instances in a variable of the test, which therefore has to outlive every
// object that refers to it.
class Counted : public SmartReferenceObject {
public:
    explicit Counted(int& live) : mLive(live) { ++mLive; }
    ~Counted() override { --mLive; }

private:
    int& mLive;
};

using PoolTable = HashTable<SmartReference<Counted>, HashTableKeyInt, 32u, 16u>;

// Counted values (the buffer pool's lists) survive bucket growth and are
// released by clear() and by the table's destruction.
TEST(HashTable, ReleasesCountedValuesOnClearAndDestruction)
{
    int live = 0;
    {
        PoolTable table;
        // Plain pointers that hold no reference, so the table is the sole owner; they are not
        // followed after clear(), which destroys the objects.
        std::vector<Counted*> objects;
        for (int i = 0; i < 40; ++i) {  // bucket 3 grows past its first 16 entries
            objects.push_back(new Counted(live));
            table.add(SmartReference<Counted>(objects.back()), 3 + 32ull * i);
        }
        EXPECT_EQ(live, 40);
        for (int i = 0; i < 40; ++i) {
            ASSERT_NE(table.find(3 + 32ull * i), nullptr);
            EXPECT_EQ(table.find(3 + 32ull * i)->get(), objects[i]);
            // A count of 1 after growth shows that moving the entries to larger storage left no
            // extra reference behind.
            EXPECT_EQ(objects[i]->refCount, 1);
        }

        table.clear();
        EXPECT_EQ(live, 0);
        EXPECT_EQ(table.find(3), nullptr);
        uint32_t cursor = 0;
        EXPECT_EQ(table.next(cursor), nullptr);

        // A bucket emptied by clear() reserves its first block again.
        table.add(SmartReference<Counted>(new Counted(live)), 3);
        // These two objects are still in the table when the scope ends, so the final count of 0
        // tests the destructor rather than clear().
        table.add(SmartReference<Counted>(new Counted(live)), 4);
        EXPECT_EQ(table.getBucket(3).capacity, 16u);
        EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(live, 0);
}

} // namespace
} // namespace qorv
