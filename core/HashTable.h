#pragma once
// Fixed-size bucketed table from keys to values.
//
// The number of buckets is fixed when the table is made and the table is never
// resized: a key's bucket is its low bits (key AND (BucketCount - 1)). Each
// bucket is an Array of {key, value} entries in insertion order; the first
// entry put into an empty bucket reserves FirstReserve entries, later growth
// follows Array (the larger of what is needed and 1.5 times the capacity).
//
// add() appends without looking for the key, so a key may stand in a bucket
// more than once; find() returns its first entry. Callers that compare
// something more than the key scan getBucket() themselves.
//
// The bucket array is on the heap (16,384 buckets take 384 KiB), so a table can
// live on the stack. Not thread-safe.

#include "core/Array.h"

#include <cstdint>
#include <utility>

namespace qorv {

// Integer keys, stored as 64 bits; the bucket comes from the low bits as they stand.
struct HashTableKeyInt {
    using Key = uint64_t;
    static constexpr uint64_t bucketBits(Key key) { return key; }
    static constexpr bool equal(Key a, Key b) { return a == b; }
};

template <class Value, class KeyPolicy, uint32_t BucketCount, uint32_t FirstReserve>
class HashTable {
    static_assert(BucketCount > 0 && (BucketCount & (BucketCount - 1)) == 0,
                  "buckets are picked by the key's low bits, so their number is a power of two");

public:
    using Key = typename KeyPolicy::Key;
    struct Entry {
        Key key;
        Value value;
    };
    using Bucket = Array<Entry>;

    static constexpr uint32_t kBucketCount = BucketCount;
    static constexpr uint32_t kFirstReserve = FirstReserve;

    HashTable() { mBuckets.resize(BucketCount); }
    // Copies would duplicate every bucket behind the caller's back.
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    static constexpr uint32_t bucketIndex(Key key)
    {
        return static_cast<uint32_t>(KeyPolicy::bucketBits(key) & (BucketCount - 1));
    }

    // Appends {key, value} to the key's bucket and returns the stored value. The
    // reference stays valid until the next add() to the same bucket or clear().
    Value& add(const Value& value, Key key) { return append(Entry{key, value}); }
    Value& add(Value&& value, Key key) { return append(Entry{key, std::move(value)}); }

    // The value of the first entry with this key, or null.
    Value* find(Key key)
    {
        Bucket& bucket = getBucket(key);
        for (Entry& entry : bucket) {
            if (KeyPolicy::equal(entry.key, key))
                return &entry.value;
        }
        return nullptr;
    }
    const Value* find(Key key) const { return const_cast<HashTable*>(this)->find(key); }

    // The bucket a key falls in, for callers that scan it themselves.
    Bucket& getBucket(Key key) { return mBuckets[bucketIndex(key)]; }
    const Bucket& getBucket(Key key) const { return mBuckets[bucketIndex(key)]; }

    // Iterates the non-empty buckets in bucket order: start with cursor 0; each
    // call returns the next non-empty bucket at or after the cursor and moves the
    // cursor past it; null once none is left.
    Bucket* next(uint32_t& cursor)
    {
        for (; cursor < BucketCount; ++cursor) {
            if (mBuckets[cursor].count > 0)
                return &mBuckets[cursor++];
        }
        return nullptr;
    }
    const Bucket* next(uint32_t& cursor) const { return const_cast<HashTable*>(this)->next(cursor); }

    // Destroys every entry and frees every bucket's storage; the buckets stay.
    void clear()
    {
        for (Bucket& bucket : mBuckets)
            bucket.clear();
    }

private:
    Value& append(Entry&& entry)
    {
        Bucket& bucket = getBucket(entry.key);
        if (bucket.count == 0 && bucket.capacity < FirstReserve)
            bucket.reserve(FirstReserve);
        return bucket.emplace_back(std::move(entry)).value;
    }

    Array<Bucket> mBuckets;
};

} // namespace qorv
